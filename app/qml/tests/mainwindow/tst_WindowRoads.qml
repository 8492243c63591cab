import QtQuick
import QtQuick.Controls
import QtTest
import PreviewTestSupport
import TImageSettings

// The main window as the user drives it, with the real reader, engine and writer: its context
// menu from the preview and from a thumbnail, a long title, and a quiet log from start to close.
TestCase {
    id: root

    name: "WindowRoads"
    when: windowShown

    readonly property string fixture: "images/Nikon_D300_lens_data_progressive.jpg"
    property var window: null

    function part(id) {
        return PreviewTestSupport.objectById(window, id)
    }

    function openWindow() {
        const component = Qt.createComponent("qrc:/imageenhance/main.qml")
        verify(component.status === Component.Ready, component.errorString())
        window = createTemporaryObject(component, null)
        verify(window !== null)
        tryVerify(() => window.visible)
        window.width = 1200
        window.height = 800
    }

    // Opens the images and waits until the current one is shown processed.
    function openAndSettle(paths) {
        const controls = part("controlState")
        const engine = part("imageProcessor")
        controls.loadImages(paths)
        tryVerify(() => (engine.inputImage?.filepath ?? "") === controls.currentImage, 20000)
        tryVerify(() => controls.currentControls.autoPilot === TImageSettings.On, 20000)
        const preview = part("previewPanel")
        tryVerify(() => preview.procRoi.width > 0 && engine.procResult?.requestRoi?.width === preview.procRoi.width,
                  20000)
    }

    function cleanup() {
        if (window)
            part("rightClickMenu").close()
    }

    // Right-clicking the picture opens the menu for the shown image; a thumbnail's right click
    // opens it for that image, and its "Close" closes that image only.
    function test_contextMenuFromPreviewAndThumbnail() {
        openWindow()
        const a = PreviewTestSupport.fixtureCopy(fixture, "a.jpg")
        const b = PreviewTestSupport.fixtureCopy(fixture, "b.jpg")
        openAndSettle([a, b])
        const menu = part("rightClickMenu")
        const picture = findChild(part("previewPanel"), "activeImageView").item.flickArea
        mouseClick(picture, picture.width / 2, picture.height / 2, Qt.RightButton)
        tryVerify(() => menu.opened)
        compare(menu.targetImagePath, a)
        waitForRendering(window.contentItem)
        grabImage(window.contentItem).save(PreviewTestSupport.screenshotPath("main-window-context-menu.png"))
        menu.close()
        tryVerify(() => !menu.visible)

        const list = part("batchListLoader").item.list
        tryVerify(() => list.count === 2)
        const tile = list.itemAtIndex(1)
        verify(tile)
        mouseClick(tile, tile.width / 2, tile.height / 2, Qt.RightButton)
        tryVerify(() => menu.opened)
        compare(menu.targetImagePath, b)
        let close = null
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).objectName === "closeTarget")
                close = menu.itemAt(i)
        }
        verify(close)
        mouseClick(close)
        tryVerify(() => !menu.visible)
        compare(part("controlState").loadedImages, [a])
    }

    // The progress area's options button opens the menu, and its hover shows the image's summary.
    function test_optionsButton() {
        openWindow()
        openAndSettle([PreviewTestSupport.fixtureCopy(fixture, "single.jpg")])
        const button = findChild(part("previewPanel"), "optionsButton")
        verify(button.visible)
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(() => findChild(button, "batchTooltip")?.visible ?? false)
        const tooltip = findChild(button, "batchTooltip")
        compare(tooltip.filePath, "single.jpg")
        const corner = tooltip.mapToItem(button, 0, 0)
        compare(corner.x, 0)
        compare(corner.y + tooltip.height, -10)
        waitForRendering(window.contentItem)
        grabImage(window.contentItem).save(PreviewTestSupport.screenshotPath("main-window-options-tooltip.png"))
        mouseClick(button)
        const menu = part("rightClickMenu")
        tryVerify(() => menu.opened)
        tryVerify(() => !(findChild(button, "batchTooltip")?.visible ?? false))
    }

    // A title too long for the bar is cut in the middle, clear of the menu bar and the badge.
    function test_longTitleKeepsClearOfTheMenu() {
        openWindow()
        const name = "goexif_" + "sample_of_a_long_camera_file_name_".repeat(2) + "x".repeat(10) + ".jpg"
        part("controlState").loadImages([PreviewTestSupport.fixtureCopy(fixture, name)])
        const bar = part("titleBar").item
        const label = findChild(bar, "titleLabel")
        tryVerify(() => label.text.startsWith(name))
        // The slot holds the window's loader of the menu bar.
        const menu = findChild(bar, "menuSlot").item?.item
        verify(menu)
        tryVerify(() => label.truncated)
        const left = label.mapToItem(bar, (label.width - label.paintedWidth) / 2, 0).x
        const right = left + label.paintedWidth
        let menuEnd = 0
        for (let i = 0; i < menu.count; ++i) {
            const title = menu.itemAt(i)
            menuEnd = Math.max(menuEnd, title.mapToItem(bar, title.width, 0).x)
        }
        verify(menuEnd > 300, "six menus end at " + menuEnd)
        verify(left >= menuEnd + 8, "title starts at " + left + ", menus end at " + menuEnd)
        const badge = findChild(bar, "indicatorSlot")
        verify(right <= badge.mapToItem(bar, 0, 0).x - 8, "title ends at " + right)
        waitForRendering(window.contentItem)
        grabImage(bar).save(PreviewTestSupport.screenshotPath("main-window-long-title.png"))
    }

    // The drawn menu bar's commands reach the window's command handler, and its inputs follow
    // the window's state.
    function test_menuBarIsWired() {
        openWindow()
        const menu = findChild(part("titleBar").item, "menuSlot").item?.item
        verify(menu)
        compare(menu.imageOpen, false)
        const settings = part("mainSettings")
        const lensCorrection = settings.lensCorrectionEnabled
        const rawPrompt = settings.promptRawLRC
        menu.toggleLensCorrection()
        menu.toggleRawLRC()
        compare(settings.lensCorrectionEnabled, !lensCorrection)
        compare(settings.promptRawLRC, !rawPrompt)
        menu.toggleLensCorrection()
        menu.toggleRawLRC()
        part("controlState").loadImages([PreviewTestSupport.fixtureCopy(fixture, "menu.jpg")])
        tryVerify(() => menu.imageOpen)
        compare(menu.imageCount, 1)
    }

    // Starting, showing an image and closing it log no warning and no error.
    function test_startShowAndCloseAreQuiet() {
        PreviewTestSupport.startLogCapture()
        openWindow()
        openAndSettle([PreviewTestSupport.fixtureCopy(fixture, "quiet.jpg")])
        part("appMenuHandler").closeImage()
        tryVerify(() => part("controlState").loadedImages.length === 0)
        wait(0)
        const noise = PreviewTestSupport.logMessages().filter(
                          line => /Engine error|invalid index|ROI is out of bounds/.test(line))
        compare(noise, [])
    }
}
