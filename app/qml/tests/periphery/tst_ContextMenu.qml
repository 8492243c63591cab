import QtQuick
import QtTest
import TControls
import TImageUtils
import ControlsTestSupport
import imageenhance

// The context menu's entries for one image and for a batch.
TestCase {
    id: tc
    name: "ContextMenu"
    when: windowShown
    visible: true
    width: 600
    height: 500

    TImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    QtObject {
        id: mainSettings
        property int deviceId: -2
        property bool promptRawLRC: true
    }
    TControls {
        id: controls
        Component.onCompleted: ControlsTestSupport.useImageSizes(controls, {})
    }
    TAppMenuHandler {
        id: menuHandler
        controlStateRef: controls
    }
    Component {
        id: menuComp
        TContextMenu {
            controlStateRef: controls
            handler: menuHandler
            batchEnabled: controls.loadedImages.length > 1
        }
    }

    function entry(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.objectName === name || (name === "Apply" && item.subMenu))
                return item
        }
        return null
    }

    function test_entries_data() {
        return [
            { tag: "one image", images: ["/photos/a.jpg"], single: true },
            { tag: "two images", images: ["/photos/a.jpg", "/photos/b.jpg"], single: false },
        ]
    }

    function test_entries(data) {
        controls.reset()
        controls.loadImages(data.images)
        const menu = createTemporaryObject(menuComp, tc)
        menu.popup(tc, 10, 10)
        tryVerify(() => menu.opened)
        compare(entry(menu, "singleApplyAutopilot").visible, data.single)
        compare(entry(menu, "Apply").visible, !data.single)
        compare(entry(menu, "closeAllImages").visible, !data.single)
        verify(entry(menu, "openImages").visible)
        compare(entry(menu, "showInFileManager").text, "Show in Folder")
        compare(menu.targetImagePath, "/photos/a.jpg")
        verify(menu.isCurrentlyPreviewedImage)
        menu.close()
    }

    // "Close" on a thumbnail acts on that image, not the current one.
    function test_closeActsOnTarget() {
        controls.reset()
        controls.loadImages(["/photos/a.jpg", "/photos/b.jpg"])
        for (let i = 0; i < 2; ++i) {
            controls.currentIndex = i
            controls.setAutopilotSettings(controls.currentControls)
        }
        controls.currentIndex = 0
        const menu = createTemporaryObject(menuComp, tc)
        menu.popup(tc, 10, 10)
        tryVerify(() => menu.opened)
        menu.targetImagePath = "/photos/b.jpg"
        verify(!menu.isCurrentlyPreviewedImage)
        entry(menu, "closeTarget").triggered()
        compare(controls.loadedImages, ["/photos/a.jpg"])
    }
}
