import QtQuick
import QtTest
import TControls
import TImageSettings
import ControlsTestSupport
import imageenhance

// The upscaling box and the Enhance module's re-synchronisation, writing into the real
// controls model as the panel does.
TestCase {
    id: tc
    name: "TScalingControls"
    when: windowShown
    visible: true
    width: 320
    height: 400

    FocusScope { id: globalFocus; width: 1; height: 1 }

    readonly property var sizes: ({
        "/photos/a.jpg": { "width": 4000, "height": 3000 },
        "/photos/b.jpg": { "width": 10000, "height": 5000 },
        "/photos/c.jpg": { "width": 20000, "height": 10000 },
        "/photos/d.jpg": { "width": 40000, "height": 20000 },
        "/photos/e.jpg": { "width": 2999, "height": 2000 }
    })
    readonly property var paths: ["/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg", "/photos/d.jpg",
                                  "/photos/e.jpg", "/photos/unreadable.jpg"]

    // The main window's image utilities, as far as the box reads them.
    QtObject {
        id: imageUtils
        function imageSize(path) {
            const size = tc.sizes[path]
            return size ? Qt.size(size.width, size.height) : Qt.size(-1, -1)
        }
    }

    TControls {
        id: imageControls
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(imageControls, tc.sizes)
            loadImages(tc.paths)
        }
    }

    Component {
        id: boxComp
        Column {
            property alias scaling: scaling
            width: 256
            TScalingControls {
                id: scaling
                width: 256
                controlState: imageControls
                loading: false
                onUpdate: params => imageControls.setParams("Enhance", params)
            }
            TEnhanceEnhancement { width: 256; controlState: imageControls; scaleControlsRef: scaling }
        }
    }

    SignalSpy { id: updates; signalName: "update" }

    function init() {
        tIntegrations.isPluginMode = false
        tIntegrations.resizingSupported = true
        tIntegrations.pluginDisplayName = ""
        for (let i = 0; i < tc.paths.length; ++i) {
            imageControls.currentIndex = i
            imageControls.setAutoPilotStatus(TImageSettings.On)
            imageControls.setParams("Enhance", { "model": "Standard", "enabled": true,
                                            "params": { "scale": 1, "mode": "scale" } })
        }
        imageControls.currentIndex = -1
    }

    // A box showing the image at index, its re-synchronisation done.
    function boxFor(index) {
        const box = createTemporaryObject(boxComp, tc)
        verify(box !== null)
        updates.target = box.scaling
        imageControls.currentIndex = index
        wait(0)
        settle(box.scaling)
        updates.clear()
        return box.scaling
    }

    // Clicks land where the buttons are only once the rows have been laid out. The rows are
    // nested layouts: only the box's own layout is polished, and it arranges them.
    function settle(scaling) {
        verify(waitForItemPolished(scaling))
    }

    function lastUpdate() {
        return updates.signalArguments[updates.count - 1][0]
    }

    function enhanceParams() {
        return imageControls.currentControls["Enhance"].params
    }

    function test_shortcuts_data() {
        return [
            { tag: "4000 x 3000", index: 0, maxScale: 6, shown: ["scale1x", "scale2x", "scale4x", "scaleMax"],
              max: [24000, 18000], widthRange: [2000, 24000] },
            { tag: "10000 x 5000", index: 1, maxScale: 3.2, shown: ["scale1x", "scale2x", "scaleMax"],
              max: [32000, 16000], widthRange: [5000, 32000] },
            { tag: "20000 x 10000", index: 2, maxScale: 1.6, shown: ["scale1x", "scaleMax"],
              max: [32000, 16000], widthRange: [10000, 32000] },
            { tag: "40000 x 20000 shrinks at Max", index: 3, maxScale: 0.8, shown: ["scale1x", "scaleMax"],
              max: [32000, 16000], widthRange: [20000, 32000] },
            { tag: "odd width truncates the minimum", index: 4, maxScale: 6, shown: ["scale1x", "scale2x", "scale4x", "scaleMax"],
              max: [17994, 12000], widthRange: [1499, 17994] },
        ]
    }

    function test_shortcuts(data) {
        const box = boxFor(data.index)
        compare(box.maxScale, data.maxScale)
        for (const name of ["scale1x", "scale2x", "scale4x", "scaleMax"])
            compare(findChild(box, name).visible, data.shown.indexOf(name) >= 0, name)
        const size = tc.sizes[tc.paths[data.index]]
        if (data.shown.indexOf("scale2x") >= 0) {
            mouseClick(findChild(box, "scale2x"))
            compare(updates.count, 1)
            compare(lastUpdate(), { "scale": 2, "width": size.width * 2, "height": size.height * 2,
                                    "mode": "scale", "updated": true })
        }
        mouseClick(findChild(box, "scaleMax"))
        compare(lastUpdate().width, data.max[0])
        compare(lastUpdate().height, data.max[1])
        compare(enhanceParams().width, data.max[0])
        const field = findChild(box, "widthField")
        compare(field.validator.bottom, data.widthRange[0])
        compare(field.validator.top, data.widthRange[1])
    }

    function test_fieldEntries_data() {
        return [
            { tag: "width 5000", field: "widthField", text: "5000",
              update: { "scale": 1.25, "width": 5000, "height": 3750, "mode": "width", "updated": true } },
            { tag: "height 1999", field: "heightField", text: "1999",
              update: { "scale": 1999 / 3000, "width": 2665, "height": 1999, "mode": "height", "updated": true } },
            { tag: "width below the minimum", field: "widthField", text: "1000", update: null, restored: "4000" },
            { tag: "the text it had emits nothing", field: "widthField", text: "4000", update: null, restored: "4000" },
        ]
    }

    function test_fieldEntries(data) {
        const box = boxFor(0)
        const field = findChild(box, data.field)
        field.forceActiveFocus()
        for (const key of data.text)
            keyClick(key)
        keyClick(Qt.Key_Return)
        if (data.update) {
            compare(updates.count, 1)
            compare(lastUpdate(), data.update)
            verify(!field.activeFocus)
            compare(enhanceParams().mode, data.update.mode)
        } else {
            compare(updates.count, 0)
            globalFocus.forceActiveFocus()
            compare(field.text, data.restored)
        }
        // The field shows the size set by other means, whatever was typed into it.
        mouseClick(findChild(box, "scale2x"))
        compare(findChild(box, "widthField").text, "8000")
        compare(findChild(box, "heightField").text, "6000")
    }

    function test_storedSizeCorrectedOnImageChange_data() {
        return [
            { tag: "scale above the limit", params: { "mode": "scale", "scale": 8 },
              update: { "scale": 6, "width": 24000, "height": 18000, "mode": "scale", "updated": false } },
            { tag: "width above the limit", params: { "mode": "width", "width": 30000, "scale": 7.5 },
              update: { "scale": 6, "width": 24000, "height": 18000, "mode": "width", "updated": false } },
            { tag: "height below the minimum", params: { "mode": "height", "height": 100, "scale": 0.1 },
              update: { "scale": 0.5, "width": 2000, "height": 1500, "mode": "height", "updated": false } },
        ]
    }

    function test_storedSizeCorrectedOnImageChange(data) {
        imageControls.currentIndex = 0
        imageControls.setParams("Enhance", { "params": data.params })
        imageControls.currentIndex = -1
        const box = createTemporaryObject(boxComp, tc)
        updates.target = box.scaling
        updates.clear()
        imageControls.currentIndex = 0
        wait(0)
        compare(updates.count, 1)
        compare(lastUpdate(), data.update)
        compare(enhanceParams().scale, data.update.scale)
        compare(enhanceParams().updated, false)
    }

    function test_severalChangesOneEmission() {
        const box = boxFor(0)
        box.controls = { "scale": 2, "width": 8000, "height": 6000, "mode": "scale" }
        box.controls = { "scale": 3, "width": 12000, "height": 9000, "mode": "scale" }
        box.controls = { "scale": 1.5, "width": 6000, "height": 4500, "mode": "scale" }
        compare(updates.count, 0)
        wait(0)
        compare(updates.count, 1)
        compare(lastUpdate().scale, 1.5)
        // The same values again change nothing.
        box.controls = { "scale": 1.5, "width": 6000, "height": 4500, "mode": "scale" }
        wait(0)
        compare(updates.count, 1)
    }

    function test_preview_data() {
        return [
            { tag: "scale 1", button: "scale1x", loading: false, original: "Preserving original size: 4000x3000px",
              arrow: false },
            { tag: "scale 2", button: "scale2x", loading: false, original: "4000x3000px", arrow: true,
              output: "8000x6000px", estimate: "(~1.2MB)" },
            { tag: "estimate running", button: "scale2x", loading: true, original: "4000x3000px", arrow: true,
              output: "8000x6000px", estimate: "" },
        ]
    }

    function test_preview(data) {
        const box = boxFor(0)
        box.fileSize = 1234567
        box.loading = data.loading
        mouseClick(findChild(box, data.button))
        compare(findChild(box, "originalSize").text, data.original)
        compare(findChild(box, "arrow").visible, data.arrow)
        if (data.arrow) {
            compare(findChild(box, "arrow").text, "→")
            compare(findChild(box, "outputSize").text, data.output)
            compare(findChild(box, "estimate").text, data.estimate)
        }
    }

    function test_resizingNotSupported_data() {
        return [
            { tag: "named host", name: "Gallery", notice: "Resizing is not supported in Gallery plugin" },
            { tag: "unnamed host", name: "", notice: "Resizing is not supported in this plugin" },
        ]
    }

    function test_resizingNotSupported(data) {
        tIntegrations.resizingSupported = false
        tIntegrations.pluginDisplayName = data.name
        const box = boxFor(0)
        verify(findChild(box, "scale1x").enabled)
        for (const name of ["scale2x", "scale4x", "scaleMax", "widthField", "heightField"])
            verify(!findChild(box, name).enabled, name)
        compare(findChild(box, "resizingNotice").text, data.notice)
        verify(findChild(box, "resizingNotice").visible)
        verify(!findChild(box, "preview").visible)
    }

    // An image whose size cannot be read gives no limits: the box is inert and emits nothing.
    function test_unknownSizeDisablesTheBox() {
        const box = boxFor(5)
        compare(updates.count, 0)
        for (const name of ["scale1x", "scale2x", "scale4x", "scaleMax", "widthField", "heightField"])
            verify(!findChild(box, name).enabled, name)
        verify(!findChild(box, "preview").visible)
        mouseClick(findChild(box, "scale1x"))
        box.controls = { "scale": 2, "width": 8000, "height": 6000, "mode": "scale" }
        wait(0)
        compare(updates.count, 0)
        compare(enhanceParams().scale, 1)
        // A readable image makes it usable again.
        imageControls.currentIndex = 0
        wait(0)
        verify(findChild(box, "scale2x").enabled)
        verify(findChild(box, "preview").visible)
    }

    function test_hostImageSizeInPluginMode() {
        tIntegrations.isPluginMode = true
        tIntegrations.hostImageSize = Qt.size(1000, 500)
        const box = boxFor(0)
        compare(box.maxScale, 6)
        mouseClick(findChild(box, "scaleMax"))
        compare(lastUpdate().width, 6000)
        compare(lastUpdate().height, 3000)
        verify(!findChild(box, "preview").visible)
        verify(!findChild(box, "rule").visible)
    }
}
