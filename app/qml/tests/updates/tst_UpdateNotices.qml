import QtQuick
import QtTest
import imageenhance

// The update badge, dialogs, download panel and when the dialog opens by itself.
TestCase {
    id: tc
    name: "UpdateNotices"
    when: windowShown
    visible: true
    width: 900
    height: 700

    QtObject {
        id: mainSettings
        property var snoozeUpdateDialogUntil: "1970-01-01 00:00:00"
    }
    QtObject {
        id: updateAvailableDialogLoader
        property bool active: false
    }
    QtObject {
        id: fakeUpdater
        property bool isUpdateAvailable: false
        property var updateVersions: []
    }

    // 2025-03-30 is the day summer time starts in this test's time zone.
    property var now: new Date(2025, 2, 30, 14, 0, 0)

    function entry(version, compatible) {
        return { app_version: version, release_datetime: "2023-03-05T12:00:00",
                 release_notes_url: "https://example.org/notes/" + version,
                 release_highlights: "<p>Faster. <a href=\"http://example.org/x\">plain</a> "
                                     + "<a href=\"https://example.org/y\">secure</a></p>",
                 inapp_installer_file_size_bytes: 350000000, is_compatible: compatible }
    }
    function entries(count, compatible = true) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(entry("2." + i + ".0", compatible))
        return list
    }

    Component {
        id: indicatorComp
        TUpdateIndicator {
            width: 116
            height: 22
            updater: fakeUpdater
        }
    }
    Component {
        id: dialogComp
        TUpdateAvailableDialog {
            width: tc.width
            height: tc.height
            appName: "Velmora Lumicor Alpha"
            refreshing: false
            clock: TClock { function now(): date { return tc.now } }
        }
    }
    Component {
        id: noticeComp
        TUpdateNotAvailableDialog {
            width: tc.width
            height: tc.height
        }
    }
    Component {
        id: progressComp
        TDownloadProgressBar {}
    }
    Component {
        id: policyComp
        TUpdatePolicy {
            updater: fakeUpdater
            clock: TClock { function now(): date { return tc.now } }
        }
    }
    SignalSpy {
        id: spy
    }

    function watch(target, signalName) {
        spy.target = null
        spy.signalName = signalName
        spy.target = target
        spy.clear()
    }

    function test_indicator_data() {
        return [
            { tag: "none offered", list: [], available: false, text: "Update Available", color: "#00000000" },
            { tag: "two incompatible", list: entries(2, false), available: true, text: "Update Available",
              color: baseTheme.color.primary70 },
            { tag: "one", list: entries(1), available: true, text: "Update Available", color: baseTheme.color.primary70 },
            { tag: "two", list: entries(2), available: true, text: "2 Updates Available", color: baseTheme.color.primary70 },
            { tag: "three", list: entries(3), available: true, text: "3 Updates Available", color: baseTheme.color.alert70 },
            { tag: "nine", list: entries(9), available: true, text: "9 Updates Available", color: baseTheme.color.alert70 },
            { tag: "twelve", list: entries(12), available: true, text: "9+ Updates Available", color: baseTheme.color.alert70 },
        ]
    }

    function test_indicator(data) {
        fakeUpdater.updateVersions = data.list
        fakeUpdater.isUpdateAvailable = data.available
        const indicator = createTemporaryObject(indicatorComp, tc)
        const label = findChild(indicator, "indicatorText")
        compare(label.visible, data.available)
        compare(label.text, data.text)
        compare(Qt.colorEqual(indicator.color, data.color), true)
        if (data.available) {
            updateAvailableDialogLoader.active = false
            mouseClick(label)
            compare(updateAvailableDialogLoader.active, true)
        }
    }

    function test_opensByItself_data() {
        return [
            { tag: "5 automatic", count: 5, manual: false, snooze: "1970-01-01 00:00:00", opens: false },
            { tag: "6 automatic", count: 6, manual: false, snooze: "1970-01-01 00:00:00", opens: true },
            { tag: "6 automatic, snoozed", count: 6, manual: false, snooze: new Date(2025, 3, 6), opens: false },
            { tag: "6 automatic, snooze just now", count: 6, manual: false, snooze: new Date(2025, 2, 30, 14, 0, 0),
              opens: false },
            { tag: "6 automatic, snooze passed", count: 6, manual: false, snooze: new Date(2025, 2, 30), opens: true },
            { tag: "1 asked for, snoozed", count: 1, manual: true, snooze: new Date(2025, 3, 6), opens: true },
        ]
    }

    function test_opensByItself(data) {
        fakeUpdater.updateVersions = entries(data.count)
        mainSettings.snoozeUpdateDialogUntil = data.snooze
        const policy = createTemporaryObject(policyComp, tc)
        compare(policy.opensDialog(data.manual), data.opens)
    }

    function test_remindMeShownFromSixEntries_data() {
        return [
            { tag: "5", count: 5, shown: false },
            { tag: "6", count: 6, shown: true },
        ]
    }

    function test_remindMeShownFromSixEntries(data) {
        mainSettings.snoozeUpdateDialogUntil = "1970-01-01 00:00:00"
        const dialog = createTemporaryObject(dialogComp, tc, { appUpdates: entries(data.count) })
        compare(findChild(dialog, "remindLabel").visible, data.shown)
        compare(findChild(dialog, "remindLabel").text, "Remind me:")
        compare(findChild(dialog, "snoozeBox").currentText, "Next Session")
        // Every showing snoozes until the moment it opened, so the next start may show it again.
        compare(mainSettings.snoozeUpdateDialogUntil.getTime(), tc.now.getTime())
    }

    function test_snooze_data() {
        return [
            { tag: "1 Week across summer time", now: new Date(2025, 2, 30, 14, 0), picks: [2],
              until: new Date(2025, 3, 6, 0, 0, 0, 0), utc: Date.UTC(2025, 3, 5, 22, 0, 0) },
            { tag: "1 Day then Next Session", now: new Date(2025, 2, 30, 14, 0), picks: [1, 0],
              until: new Date(2025, 2, 30, 0, 0, 0, 0), utc: Date.UTC(2025, 2, 29, 23, 0, 0) },
            { tag: "1 Month rolls the month over", now: new Date(2025, 0, 31, 9, 30), picks: [4],
              until: new Date(2025, 2, 2, 0, 0, 0, 0), utc: Date.UTC(2025, 2, 1, 23, 0, 0) },
            { tag: "2 Weeks rolls the year over", now: new Date(2025, 11, 25, 23, 59), picks: [3],
              until: new Date(2026, 0, 8, 0, 0, 0, 0), utc: Date.UTC(2026, 0, 7, 23, 0, 0) },
        ]
    }

    function test_snooze(data) {
        tc.now = data.now
        const dialog = createTemporaryObject(dialogComp, tc, { appUpdates: entries(6) })
        const box = findChild(dialog, "snoozeBox")
        for (const pick of data.picks) {
            box.currentIndex = pick
            box.activated(pick)
        }
        const stored = mainSettings.snoozeUpdateDialogUntil
        compare(stored.getTime(), data.until.getTime())
        compare(stored.getTime(), data.utc)
        tc.now = new Date(2025, 2, 30, 14, 0, 0)
    }

    function test_dialogContent() {
        const dialog = createTemporaryObject(dialogComp, tc, { appUpdates: [entry("2.1.0", true)] })
        compare(findChild(dialog, "titleText").text, "Velmora Lumicor Alpha - Update Available")
        compare(findChild(dialog, "subtitleText").text,
                "Velmora | Update Size - " + TFormat.formatMemoryString(350000000))
        compare(findChild(dialog, "countText").text, "• 1 Updates")
        const list = findChild(dialog, "updateList")
        tryCompare(list, "count", 1)
        const delegate = list.itemAtIndex(0)
        compare(findChild(delegate, "versionText").text, "2.1.0")
        compare(findChild(delegate, "dateText").text, "MARCH 5, 2023")
        const panel = findChild(dialog, "panel")
        compare(panel.width, 650)
        verify(panel.height <= dialog.height - 40)
    }

    function test_updateTakesTheFirstCompatibleEntry_data() {
        return [
            { tag: "first compatible", list: [entry("3.0.0", false), entry("2.5.0", true), entry("2.4.0", true)],
              updates: "2.5.0" },
            { tag: "none compatible", list: [entry("3.0.0", false)], updates: "" },
        ]
    }

    function test_updateTakesTheFirstCompatibleEntry(data) {
        const dialog = createTemporaryObject(dialogComp, tc, { appUpdates: data.list })
        const list = findChild(dialog, "updateList")
        const button = findChild(list.headerItem, "updateButton")
        compare(button.enabled, data.updates !== "")
        const updates = []
        let closes = 0
        dialog.update.connect(update => updates.push(update.app_version))
        dialog.close.connect(() => closes++)
        mouseClick(button)
        compare(updates, data.updates === "" ? [] : [data.updates])
        compare(closes, data.updates === "" ? 0 : 1)
    }

    function test_refresh() {
        const dialog = createTemporaryObject(dialogComp, tc, { appUpdates: entries(2) })
        const refresh = findChild(dialog, "refreshButton")
        watch(dialog, "checkForUpdates")
        mouseClick(refresh)
        compare(spy.count, 1)
        dialog.refreshing = true
        compare(refresh.enabled, false)
        dialog.refreshing = false
        compare(refresh.enabled, true)
    }

    function test_sectionCollapses() {
        const dialog = createTemporaryObject(dialogComp, tc, { appUpdates: entries(3) })
        const list = findChild(dialog, "updateList")
        tryCompare(list, "count", 3)
        mouseClick(findChild(list.headerItem, "sectionToggle"))
        compare(list.count, 0)
        compare(list.headerItem.height, 48)
        mouseClick(findChild(list.headerItem, "sectionToggle"))
        compare(list.count, 3)
    }

    function test_dialogCloses_data() {
        return [
            { tag: "escape", how: "escape", closes: 1 },
            { tag: "overlay", how: "overlay", closes: 1 },
            { tag: "close button", how: "button", closes: 1 },
            { tag: "panel", how: "panel", closes: 0 },
        ]
    }

    function test_dialogCloses(data) {
        const dialog = createTemporaryObject(dialogComp, tc, { appUpdates: entries(2) })
        watch(dialog, "close")
        const panel = findChild(dialog, "panel")
        if (data.how === "escape")
            keyClick(Qt.Key_Escape)
        else if (data.how === "overlay")
            mouseClick(dialog, 5, 5)
        else if (data.how === "button")
            mouseClick(findChild(dialog, "closeButton"))
        else
            mouseClick(panel, 300, panel.height - 5)
        compare(spy.count, data.closes)
    }

    function test_noticeClosesOnAnyClick_data() {
        return [
            { tag: "escape", how: "escape" },
            { tag: "panel", how: "panel" },
            { tag: "outside", how: "outside" },
        ]
    }

    function test_noticeClosesOnAnyClick(data) {
        const notice = createTemporaryObject(noticeComp, tc)
        watch(notice, "close")
        if (data.how === "escape")
            keyClick(Qt.Key_Escape)
        else if (data.how === "panel")
            mouseClick(findChild(notice, "panel"))
        else
            mouseClick(notice, 5, 5)
        compare(spy.count, 1)
    }

    function test_linksOpenOnlyWhenHttps() {
        urlOpener.clear()
        const dialog = createTemporaryObject(dialogComp, tc, { appUpdates: [entry("2.1.0", true)] })
        const list = findChild(dialog, "updateList")
        tryCompare(list, "count", 1)
        const delegate = list.itemAtIndex(0)
        mouseClick(findChild(delegate, "notesLink"))
        const highlights = findChild(delegate, "highlights")
        ignoreWarning("Not opening a link that is not an https address: http://example.org/x")
        highlights.linkActivated("http://example.org/x")
        highlights.linkActivated("https://example.org/y")
        ignoreWarning("Not opening a link that is not an https address: javascript:alert(1)")
        verify(!delegate.openLink("javascript:alert(1)"))
        compare(urlOpener.urls, ["https://example.org/notes/2.1.0", "https://example.org/y"])
    }

    function test_downloadPanel_data() {
        return [
            { tag: "35 %", downloading: true, read: 350, total: 1000, visible: true, text: "350MB / 1GB", fill: 0.35 },
            { tag: "total 0", downloading: true, read: 350, total: 0, visible: false },
            { tag: "not downloading", downloading: false, read: 350, total: 1000, visible: false },
            { tag: "finished", downloading: true, read: 1000, total: 1000, visible: false },
            { tag: "failed", downloading: true, read: 350, total: 1000, failed: true, visible: false },
        ]
    }

    function test_downloadPanel(data) {
        const panel = createTemporaryObject(progressComp, tc, {
            isDownloading: data.downloading, currDownloadAmount: data.read, fullDownloadAmount: data.total,
            failed: data.failed === true })
        compare(panel.visible, data.visible)
        if (!data.visible)
            return
        compare(panel.width, 300)
        compare(findChild(panel, "amountText").text, data.text)
        const bar = findChild(panel, "bar")
        fuzzyCompare(findChild(panel, "filled").width, bar.width * data.fill, 0.5)
    }
}
