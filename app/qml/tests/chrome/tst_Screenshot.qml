import QtQuick
import QtQuick.Controls
import QtTest
import TImageIO
import TImageUtils
import imageenhance
import "../support/settle.js" as Settle

// The window as a user sees it on this system: drawn title bar, update badge and an open
// menu, written to screenshots/ for review.
TestCase {
    id: tc
    name: "Screenshot"
    when: windowShown

    QtObject {
        id: mainSettings
        property bool lensCorrectionEnabled: true
        property bool promptRawLRC: true
        property var snoozeUpdateDialogUntil: null
    }
    QtObject {
        id: controlState
        property var loadedImages: ["/photos/a.jpg", "/photos/b.jpg"]
        property string currentImage: "/photos/a.jpg"
        property var currentControls: ({})
        property bool areFiltersEnabled: true
        function isModifiedFromAutopilot(path) { return path === "/photos/b.jpg" }
        function doCurrentControlsMatchImage(path) { return path === "/photos/a.jpg" }
        function applyAutopilotToImage(path) {}
    }
    QtObject {
        id: osUtils
        function showFileInGraphicalShell(path) {}
    }
    QtObject {
        id: applyAutopilotToAllPrompt
        function open() {}
    }
    QtObject {
        id: applyCurrentSettingsToAllPrompt
        function open() {}
    }
    QtObject {
        id: updateAvailableDialogLoader
        property bool active: false
    }
    QtObject {
        id: fakeUpdater
        property bool isUpdateAvailable: true
        property var updateVersions: [{ is_compatible: true }, { is_compatible: true }]
    }

    // The program's own face, as the program sets it for the whole application.
    FontLoader {
        id: roboto
        source: "qrc:/fonts/Roboto-Regular.ttf"
    }

    Component {
        id: windowComp
        ApplicationWindow {
            id: window
            font.family: roboto.name
            font.pointSize: 12
            width: 1200
            height: 420
            visible: true
            flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.Window | Qt.WindowMinimizeButtonHint
            color: baseTheme.color.base90
            readonly property alias bar: bar
            WinTitleBar {
                id: bar
                width: parent.width
                window: window
                windowTitle: "a.jpg - Velmora Lumicor Alpha 1.0.0"
                menuBar: WinAppMenu {
                    deviceList: ["Auto", "CPU", "Mesa llvmpipe"]
                    deviceId: -2
                    disabled: false
                    imageOpen: true
                    imageCount: 2
                    controlsAreLocked: false
                    editingSubject: false
                    strokes: 0
                    strokesHistory: 0
                    brushSize: 0.25
                }
                updateIndicator: TUpdateIndicator {
                    updater: fakeUpdater
                }
            }
            TResizeHandles {
                window: window
            }
        }
    }

    TImageUtils {
        id: imageUtils
    }
    QtObject {
        id: batchControls
        readonly property string dir: Qt.resolvedUrl("../../../../tests/fixtures/").toString().replace("file://", "")
        property var loadedImages: ["raw/RAW_NIKON_D1.NEF", "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff",
                                    "images/skimage_coffee.png", "raw/Canon_PowerShot_G2_CRW_0304.CRW",
                                    "images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg", "missing.jpg"]
                                   .map(f => dir + f)
        property int currentIndex: 1
        function getControls(index) {
            return [
                { "Denoise": { enabled: true, model: "Low Light", params: { param1: 0.4, param2: 0.2 } },
                  "Enhance": { enabled: true, model: "Standard", params: { scale: 2.5, mode: "scale" } },
                  autoPilotSettings: { "Denoise": { enabled: true, model: "Low Light", params: { param1: 0.4, param2: 0.25 } } } },
                { "Sharpen": { enabled: true, model: "Sharpen Standard", params: { lensblur: 0.6, motionblur: 0.1, noise: 0.3 } } },
                {}, { "Face Recovery": { enabled: true, params: { param1: 0.8 } } }, {}, {}][index]
        }
        function isModifiedFromAutopilot(path) { return path.endsWith(".tiff") || path.endsWith(".png") }
        function isAutopilotCalculated(path) { return !path.endsWith(".jpg") }
    }
    QtObject {
        id: closedMenu
        property bool visible: false
    }
    Component {
        id: batchWindowComp
        ApplicationWindow {
            id: batchWindow
            width: 700
            height: 420
            visible: true
            font.family: roboto.name
            font.pointSize: 12
            color: baseTheme.color.base90
            readonly property alias view: view
            TBatchFileView {
                id: view
                anchors.bottom: parent.bottom
                width: parent.width
                height: 80
                controlState: batchControls
                contextMenu: closedMenu
            }
        }
    }

    function test_batchStrip() {
        const window = createTemporaryObject(batchWindowComp, tc)
        tryVerify(() => window.view.list.count === 6)
        for (let i = 0; i < 5; ++i)
            tryCompare(window.view.list.itemAtIndex(i).thumbnail, "status", TThumbnail.Ready, 10000)
        mouseMove(window.view.list.itemAtIndex(0), 50, 40)
        tryCompare(window.view.tooltip, "visible", true)
        Settle.settledGrab(tc, window.contentItem).save("screenshots/batch-strip.png")
    }

    Component {
        id: dialogWindowComp
        ApplicationWindow {
            id: dialogWindow
            width: 1000
            height: 640
            visible: true
            font.family: roboto.name
            font.pointSize: 12
            color: baseTheme.color.base90
            TUpdateAvailableDialog {
                anchors.fill: parent
                appName: "Velmora Lumicor Alpha"
                refreshing: false
                appUpdates: [0, 1, 2, 3, 4, 5].map(i => ({
                    app_version: "1." + (6 - i) + ".0", release_datetime: "2026-0" + (6 - i) + "-05T10:00:00",
                    release_notes_url: "https://example.org/notes", inapp_installer_file_size_bytes: 352000000,
                    is_compatible: i !== 0,
                    release_highlights: "<p>Sharper faces in low light and <a href=\"https://example.org\">faster</a> "
                                        + "raw decoding.</p>" }))
            }
        }
    }

    function test_updateDialog() {
        const window = createTemporaryObject(dialogWindowComp, tc)
        tryVerify(() => window.visible)
        Settle.settledGrab(tc, window.contentItem).save("screenshots/update-dialog.png")
    }

    function test_menuOpen_data() {
        return [
            { tag: "file", menu: 0, file: "window-chrome-file-menu.png" },
            { tag: "edit", menu: 1, file: "window-chrome-edit-menu.png" },
            { tag: "processor", menu: 3, file: "window-chrome-processor-menu.png" },
            { tag: "preferences", menu: 4, file: "window-chrome-preferences-menu.png" },
        ]
    }

    function test_menuOpen(data) {
        const window = createTemporaryObject(windowComp, tc)
        tryVerify(() => window.active || window.visible)
        Settle.settledGrab(tc, window.contentItem) // laid out and drawn, so the click lands
        const menuBar = findChild(window.bar, "menuSlot").item
        const title = menuBar.contentChildren[data.menu]
        mouseClick(title)
        const menu = menuBar.menuAt(data.menu)
        tryCompare(menu, "opened", true)
        const image = Settle.settledGrab(tc, window.contentItem)
        image.save("screenshots/" + data.file)
        // Every entry shows its whole text.
        for (let i = 0; i < menu.count; ++i) {
            const text = findChild(menu.itemAt(i), "itemText")
            if (text)
                verify(!text.truncated, text.text)
        }
        menu.close()
    }
}
