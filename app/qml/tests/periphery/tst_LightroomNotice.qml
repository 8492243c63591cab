import QtQuick
import QtTest
import TImageUtils
import imageenhance

// The raw-workflow card: for which images it shows, once per run, and what its buttons do.
TestCase {
    id: tc
    name: "LightroomNotice"
    when: windowShown
    visible: true
    width: 400
    height: 600

    TImageUtils { id: imageUtils }
    QtObject {
        id: mainSettings
        property bool promptRawLRC: true
    }
    Component {
        id: ruleComp
        TLightroomNoticeRule {}
    }
    Component {
        id: noticeComp
        TLightroomNotice {}
    }

    function init() {
        mainSettings.promptRawLRC = true
        tIntegrations.pluginDisplayName = "Adobe Lightroom Classic"
        urlOpener.clear()
    }

    function test_whenShown_data() {
        return [
            { tag: "raw copy", metadata: { "XMP:RawFileName": "x.CR2" }, shows: true },
            { tag: "preserved raw name", metadata: { "XMP:RawFileName": "", "XMP:PreservedFileName": "y.nef" },
              shows: true },
            { tag: "raw name not raw, preserved raw", metadata: { "XMP:RawFileName": "x.tif",
                                                                  "XMP:PreservedFileName": "y.NEF" }, shows: true },
            { tag: "no raw origin", metadata: { "XMP:RawFileName": "x.tif" }, shows: false },
            { tag: "NIKON Z 9", metadata: { "XMP:RawFileName": "x.NEF", "EXIF:Model": "NIKON Z 9" }, shows: false },
            { tag: "other host", metadata: { "XMP:RawFileName": "x.CR2" }, host: "Capture One", shows: false },
            { tag: "opened directly", metadata: { "XMP:RawFileName": "x.CR2" }, host: "", shows: false },
            { tag: "turned off", metadata: { "XMP:RawFileName": "x.CR2" }, off: true, shows: false },
            { tag: "while exporting", metadata: { "XMP:RawFileName": "x.CR2" }, busy: true, shows: false },
        ]
    }

    function test_whenShown(data) {
        const rule = createTemporaryObject(ruleComp, tc)
        if (data.host !== undefined)
            tIntegrations.pluginDisplayName = data.host
        if (data.off)
            mainSettings.promptRawLRC = false
        compare(rule.shouldShow({ metadata: data.metadata }, data.busy ?? false), data.shows)
        // At most once per run.
        if (data.shows)
            verify(!rule.shouldShow({ metadata: data.metadata }, false))
    }

    function test_buttons_data() {
        return [
            { tag: "close button", name: "noticeCloseButton", keepsPrompt: true },
            { tag: "Close", name: "noticeCloseTextButton", keepsPrompt: true },
            { tag: "Don't show this again", name: "dontShowAgain", keepsPrompt: false },
            { tag: "Learn More", name: "learnMoreButton", keepsPrompt: true, staysOpen: true,
              url: "https://support.velmora-lumicor.com/article/134-the-recommended-raw-workflow-in-lightroom-classic" },
        ]
    }

    function test_buttons(data) {
        const notice = createTemporaryObject(noticeComp, tc)
        verify(!notice.visible)
        notice.visible = true
        compare(notice.width, 358)
        const button = findChild(notice, data.name)
        verify(button)
        waitForRendering(notice)
        mouseClick(button)
        compare(notice.visible, data.staysOpen ?? false)
        compare(mainSettings.promptRawLRC, data.keepsPrompt)
        compare(urlOpener.urls, data.url ? [data.url] : [])
    }
}
