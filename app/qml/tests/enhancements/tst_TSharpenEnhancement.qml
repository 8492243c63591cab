import QtQuick
import QtTest
import TControls
import ControlsTestSupport
import imageenhance

TestCase {
    id: tc
    name: "TSharpenEnhancement"
    when: windowShown
    visible: true
    width: 320
    height: 400

    FocusScope { id: globalFocus }

    TControls {
        id: controls
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(controls, {})
            loadImages(["/photos/a.jpg", "/photos/b.jpg"])
        }
    }

    // The engine as far as the module reads it.
    QtObject {
        id: engine
        property var inputImage: ({ "uid": "a" })
        signal autoProblemsUpdated(string uid, var problems)
    }

    Component {
        id: sharpenComp
        TSharpenEnhancement { width: 300; controlState: controls; imageProcessor: engine }
    }

    SignalSpy { id: hoverSpy; signalName: "isSubjectHoveredChanged" }

    readonly property var autoSharpen: ({ "category": "Sharpen", "model": "Sharpen Standard", "enabled": true,
                                          "params": { "param2": 0.7, "lensblur": 0.2, "motionblur": 0.6, "noise": 0.3 } })

    function init() {
        controls.currentIndex = 0
        controls.setParams("Sharpen", { "model": "Sharpen Standard", "enabled": true,
                                        "params": { "motionblur": 0.4, "lensblur": 0, "noise": 0.25, "param1": 0.5,
                                                    "param2": 0.1, "mask": false } })
        controls.setAutopilotSettings({ "Sharpen": autoSharpen })
        controls.currentIndex = 1
        controls.setParams("Sharpen", { "model": "Sharpen Motionblur", "enabled": true,
                                        "params": { "param1": 0.33, "param2": 0.66, "lensblur": 0.9 } })
        controls.currentIndex = 0
        engine.inputImage = { "uid": "a" }
    }

    function make() {
        const module = createTemporaryObject(sharpenComp, tc)
        verify(module !== null)
        wait(0)
        hoverSpy.clear()
        hoverSpy.target = module
        return module
    }

    function params() {
        return controls.currentControls["Sharpen"].params
    }

    function pick(module, text) {
        const list = findChild(module, "blurTypeList")
        const row = ["Standard", "Lens Blur", "Motion Blur"].indexOf(text)
        mouseClick(list, list.width / 2, 2 + row * 42 + 21)
        compare(list.currentText, text)
    }

    function test_derivedBlurType_data() {
        return [
            { tag: "Motionblur model is Standard", model: "Sharpen Motionblur", lens: 0.9, motion: 0.1, type: "Standard" },
            { tag: "lens above motion", model: "Sharpen Standard", lens: 0.5, motion: 0.1, type: "Lens Blur" },
            { tag: "equal values", model: "Sharpen Standard", lens: 0.3, motion: 0.3, type: "Motion Blur" },
            { tag: "missing values", model: "Sharpen Standard", lens: undefined, motion: undefined, type: "Motion Blur" },
        ]
    }

    function test_derivedBlurType(data) {
        controls.setParams("Sharpen", { "model": data.model, "params": { "lensblur": data.lens, "motionblur": data.motion } })
        const module = make()
        compare(findChild(module, "blurTypeList").currentText, data.type)
    }

    // The picking table: Strength carries over, the other values come from Autopilot or are 0.
    function test_pickingBlurTypes() {
        const module = make()
        const strength = findChild(module, "strength")
        const clarity = findChild(module, "clarity")
        compare(findChild(module, "blurTypeList").currentText, "Motion Blur")
        compare(strength.value, 40)
        compare(clarity.value, 25)

        pick(module, "Lens Blur")
        compare(controls.currentControls["Sharpen"].model, "Sharpen Standard")
        compare(params().lensblur, 0.4)
        compare(params().motionblur, 0)
        compare(params().param2, 0.7)
        compare(strength.value, 40)
        compare(clarity.value, 25) // Lens and Motion Blur share "noise"

        pick(module, "Standard")
        compare(controls.currentControls["Sharpen"].model, "Sharpen Motionblur")
        compare(params().param2, 0.4)
        compare(params().lensblur, 0.2)
        compare(params().motionblur, 0.6)
        compare(strength.value, 40)
        compare(clarity.value, 50) // Standard keeps its own clarity in param1
        compare(params().noise, 0.25)
    }

    function test_imageSwitchLeavesOtherImageUnchanged() {
        const module = make()
        const other = JSON.stringify(controls.getControls(1))
        const own = JSON.stringify(controls.getControls(0))
        controls.currentIndex = 1
        compare(findChild(module, "blurTypeList").currentText, "Standard")
        compare(findChild(module, "strength").value, 66)
        compare(findChild(module, "clarity").value, 33)
        controls.currentIndex = 0
        compare(findChild(module, "blurTypeList").currentText, "Motion Blur")
        compare(findChild(module, "strength").value, 40)
        compare(JSON.stringify(controls.getControls(1)), other)
        compare(JSON.stringify(controls.getControls(0)), own)
    }

    function test_autopilotSuggestion_data() {
        return [
            { tag: "motion suggested, motion shown", auto: { "model": "Sharpen Standard", "lensblur": 0.2, "motionblur": 0.6 },
              suggested: "motionblur", strengthMark: 60 },
            { tag: "only motionblur known", auto: { "model": "Sharpen Standard", "motionblur": 0.6 },
              suggested: null, strengthMark: -1 },
            { tag: "Standard suggested, motion shown", auto: { "model": "Sharpen Motionblur", "param2": 0.5 },
              suggested: "smallblur", strengthMark: -1 },
        ]
    }

    function test_autopilotSuggestion(data) {
        const params = Object.assign({}, data.auto)
        delete params.model
        controls.setAutopilotSettings({ "Sharpen": { "category": "Sharpen", "model": data.auto.model,
                                                     "enabled": true, "params": params } })
        const module = make()
        compare(findChild(module, "blurTypeList").autoValue, data.suggested)
        compare(findChild(module, "strength").autoValue, data.strengthMark)
    }

    function test_subjectOnly() {
        const module = make()
        const row = findChild(module, "subjectRow")
        verify(!row.visible)
        engine.autoProblemsUpdated("other", { "salientRatio": 0.4 })
        verify(!row.visible)
        engine.autoProblemsUpdated("a", { "salientRatio": 0.4 })
        verify(row.visible)
        const maskSwitch = findChild(module, "maskSwitch")
        tryVerify(() => !isPolishScheduled(row))
        mouseClick(maskSwitch)
        compare(params().mask, true)
        verify(maskSwitch.checked)
        engine.autoProblemsUpdated("a", {})
        verify(!row.visible)
        controls.setSubjectSettings({ "strokes": [{ "indices": [1] }] })
        verify(row.visible)

        mouseMove(findChild(module, "subjectHoverArea"))
        tryCompare(hoverSpy, "count", 1)
        compare(hoverSpy.signalArguments[0][0], true)
        mouseMove(module, 1, 1)
        tryCompare(hoverSpy, "count", 2)
        compare(hoverSpy.signalArguments[1][0], false)
        module.destroy()
        tryCompare(hoverSpy, "count", 3)
        compare(hoverSpy.signalArguments[2][0], false)
        controls.setSubjectSettings({ "strokes": [] })
    }
}
