import QtQuick
import QtTest
import imageenhance

// When checks open which update dialog, and the refreshing state of a check asked for.
TestCase {
    id: tc
    name: "UpdateCheck"

    QtObject {
        id: mainSettings
        property var snoozeUpdateDialogUntil: "1970-01-01 00:00:00"
    }
    // The checker as the window sees it; it answers as the test says.
    QtObject {
        id: checker
        property var updateVersions: []
        readonly property bool isUpdateAvailable: updateVersions.length > 0
        property var asked: []
        signal updateAvailable(bool manual)
        signal noUpdateAvailable(bool manual)
        signal checkFailed(bool manual, string error)
        signal updateDownloadProgressChanged(int read, int total)
        signal closeApp()
        function checkForUpdates(manual = false) { asked = asked.concat([manual]) }
        // Plays the answer to the last check.
        function answer(count: int) {
            updateVersions = Array.from({ length: count }, (_, i) => ({ app_version: "2." + i + ".0",
                                                                         is_compatible: true }))
            const manual = asked[asked.length - 1]
            if (count > 0)
                updateAvailable(manual)
            else
                noUpdateAvailable(manual)
        }
    }
    // 30 March 2025, 14:00 local time.
    property var now: new Date(2025, 2, 30, 14, 0, 0)
    TUpdateCheck {
        id: updates
        checker: checker
        clock: TClock { function now(): date { return tc.now } }
    }
    SignalSpy { id: available; target: updates; signalName: "showUpdatesRequested" }
    SignalSpy { id: notAvailable; target: updates; signalName: "showNoUpdatesRequested" }

    function init() {
        for (const spy of [available, notAvailable])
            spy.clear()
        mainSettings.snoozeUpdateDialogUntil = "1970-01-01 00:00:00"
    }

    function test_answers_data() {
        return [
            { tag: "6 automatic", count: 6, manual: false, opens: 1 },
            { tag: "5 automatic", count: 5, manual: false, opens: 0 },
            { tag: "6 automatic, snoozed", count: 6, manual: false, snooze: new Date(2025, 3, 6), opens: 0 },
            { tag: "1 asked for", count: 1, manual: true, opens: 1 },
            { tag: "none asked for", count: 0, manual: true, opens: 0, noneShown: 1 },
            { tag: "none automatic", count: 0, manual: false, opens: 0, noneShown: 0 },
        ]
    }

    function test_answers(data) {
        if (data.snooze)
            mainSettings.snoozeUpdateDialogUntil = data.snooze
        if (data.manual)
            updates.checkManually()
        else
            updates.checkAutomatically()
        verify(updates.checkingUpdates === data.manual)
        compare(checker.asked[checker.asked.length - 1], data.manual)
        checker.answer(data.count)
        compare(available.count, data.opens)
        compare(notAvailable.count, data.noneShown ?? 0)
        compare(checker.isUpdateAvailable, data.count > 0)
        verify(!updates.checkingUpdates)
    }

    function test_failedCheckEndsRefreshing() {
        updates.checkManually()
        verify(updates.checkingUpdates)
        ignoreWarning("Update check failed: true Cannot open the update feed")
        checker.checkFailed(true, "Cannot open the update feed")
        verify(!updates.checkingUpdates)
        compare(available.count + notAvailable.count, 0)
    }

    // "1 Week" in the dialog snoozes to midnight seven days later, here across the change to
    // summer time; an automatic check before then opens nothing, one after it does.
    function test_snoozeOneWeek() {
        const dialog = createTemporaryObject(dialogComp, tc)
        dialog.chooseSnooze(dialog.snoozeChoices.find(choice => choice.text === "1 Week").value)
        const until = mainSettings.snoozeUpdateDialogUntil
        compare(until instanceof Date ? until.getTime() : new Date(String(until).replace(" ", "T")).getTime(),
                new Date(2025, 3, 6, 0, 0, 0).getTime())
        updates.checkAutomatically()
        checker.answer(6)
        compare(available.count, 0)
        tc.now = new Date(2025, 3, 6, 0, 0, 1)
        updates.checkAutomatically()
        checker.answer(6)
        compare(available.count, 1)
        tc.now = new Date(2025, 2, 30, 14, 0, 0)
    }

    Component {
        id: dialogComp
        TUpdateAvailableDialog {
            appName: "Velmora Lumicor Alpha"
            appUpdates: checker.updateVersions
            refreshing: updates.checkingUpdates
            clock: TClock { function now(): date { return tc.now } }
        }
    }
}
