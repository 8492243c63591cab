import QtQuick
import QtTest
import TControls
import TImageSettings
import ControlsTestSupport
import imageenhance

// The "RAW" and "Denoise" modules against the real controls model.
TestCase {
    id: tc
    name: "NoiseModules"
    when: windowShown
    visible: true
    width: 320
    height: 400

    FocusScope { id: globalFocus }

    TControls {
        id: controls
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(controls, {})
            loadImages(["/photos/a.cr2", "/photos/b.jpg", "/photos/c.jpg"])
        }
    }

    Component {
        id: rawComp
        TRAWEnhancement { width: 300; controlState: controls }
    }
    Component {
        id: denoiseComp
        TDenoiseEnhancement { width: 300; controlState: controls }
    }
    // The two frames as the panel shows them: exactly one, by the kind of the current image.
    Component {
        id: framesComp
        Column {
            TEnhancement {
                objectName: "rawFrame"; width: 300; visible: controls.isRaw
                controlState: controls; category: "RAW"; labelText: "Raw Remove Noise"
                TRAWEnhancement { controlState: controls }
            }
            TEnhancement {
                objectName: "denoiseFrame"; width: 300; visible: !controls.isRaw
                controlState: controls; category: "Denoise"; labelText: "Remove Noise"
                TDenoiseEnhancement { controlState: controls }
            }
        }
    }

    SignalSpy { id: modelChanges; target: controls; signalName: "currentControlsChanged" }

    function seed(index, category, map) {
        controls.currentIndex = index
        controls.setParams(category, map)
    }

    function init() {
        seed(0, "RAW", { "model": "RAW", "enabled": true,
                         "params": { "param1": 0.456, "param2": 0.3, "param1_strong": 0.8, "param2_strong": 0.7 } })
        seed(1, "Denoise", { "model": "Severe Noise", "enabled": true, "params": { "param1": 0.2, "param2": 0.9 } })
        seed(2, "Denoise", { "enabled": true, "params": { "param1": 0.61 } })
        controls.currentIndex = 0
    }

    function make(comp) {
        const item = createTemporaryObject(comp, tc)
        verify(item !== null)
        wait(0) // the lists take their stored values on the next turn
        modelChanges.clear()
        return item
    }

    function params(category) {
        return controls.currentControls[category].params
    }

    function test_oneFrameByImageKind() {
        const frames = make(framesComp)
        const raw = findChild(frames, "rawFrame")
        const denoise = findChild(frames, "denoiseFrame")
        verify(raw.visible && !denoise.visible)
        compare(findChild(raw, "title").text, "Raw Remove Noise")
        controls.currentIndex = 1
        verify(!raw.visible && denoise.visible)
        compare(findChild(denoise, "title").text, "Remove Noise")
    }

    // What the sliders and the list show for each stored state, and that showing writes nothing.
    function test_shownValues_data() {
        return [
            { tag: "RAW normal", comp: "raw", index: 0, list: "Normal", strength: 46, detail: 30 },
            { tag: "Denoise strong", comp: "denoise", index: 1, list: "Strong", strength: 20, detail: 90 },
            { tag: "Denoise without model, missing detail", comp: "denoise", index: 2, list: "Normal",
              strength: 61, detail: 1 },
        ]
    }

    function test_shownValues(data) {
        controls.currentIndex = data.index
        const module = make(data.comp === "raw" ? rawComp : denoiseComp)
        const category = data.comp === "raw" ? "RAW" : "Denoise"
        const before = JSON.stringify(controls.currentControls[category])
        compare(findChild(module, "modelList").currentText, data.list)
        compare(findChild(module, "strength").value, data.strength)
        compare(findChild(module, "detail").value, data.detail)
        compare(JSON.stringify(controls.currentControls[category]), before)
        compare(modelChanges.count, 0)
    }

    function test_storedValueKeptUntilTheUserMoves() {
        const module = make(rawComp)
        const strength = findChild(module, "strength")
        compare(strength.value, 46)
        compare(params("RAW").param1, 0.456)
        // Focus and leave the number box without a change: still nothing written.
        const box = findChild(strength, "textBox")
        box.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(params("RAW").param1, 0.456)
        // The user's own change writes value / 100.
        const handle = findChild(strength, "control")
        mouseClick(handle, handle.width * 0.2, handle.height / 2)
        verify(strength.value !== 46)
        compare(params("RAW").param1, strength.value / 100)
        box.forceActiveFocus()
        keyClick("4"); keyClick("6")
        keyClick(Qt.Key_Return)
        compare(params("RAW").param1, 0.46)
    }

    function test_strongEditsItsOwnPair() {
        const module = make(rawComp)
        const list = findChild(module, "modelList")
        mouseClick(list, list.width / 2, 42 + 21)
        compare(controls.currentControls["RAW"].model, "RAW Strong")
        compare(findChild(module, "strength").value, 80)
        compare(findChild(module, "detail").value, 70)
        const box = findChild(findChild(module, "strength"), "textBox")
        box.forceActiveFocus()
        keyClick("5"); keyClick("5")
        keyClick(Qt.Key_Return)
        compare(params("RAW").param1_strong, 0.55)
        compare(params("RAW").param1, 0.456)
        mouseClick(list, list.width / 2, 21)
        compare(controls.currentControls["RAW"].model, "RAW")
        compare(findChild(module, "strength").value, 46)
        compare(findChild(module, "detail").value, 30)
        compare(params("RAW").param1, 0.456)
    }

    function test_linearRawHidesTheList() {
        controls.setParams("RAW", { "model": "Linear RAW" })
        const module = make(rawComp)
        const list = findChild(module, "modelList")
        verify(!list.visible)
        compare(list.currentIndex, -1)
        compare(findChild(module, "strength").value, 46)
        compare(controls.currentControls["RAW"].model, "Linear RAW")
    }

    // Switching images never writes a value shown for one image into the next one.
    function test_imageSwitchWritesNothing() {
        const module = make(denoiseComp)
        const snapshot = [0, 1, 2].map(i => JSON.stringify(controls.getControls(i)))
        controls.currentIndex = 1
        compare(findChild(module, "strength").value, 20)
        controls.currentIndex = 2
        compare(findChild(module, "strength").value, 61)
        controls.currentIndex = 0
        controls.currentIndex = 1
        compare([0, 1, 2].map(i => JSON.stringify(controls.getControls(i))), snapshot)
    }

    function test_autopilotMarks_data() {
        return [
            { tag: "same model marks sliders", autoModel: "Severe Noise", enabled: true, strength: 40, listMark: "Strong" },
            { tag: "other model marks only the list", autoModel: "Low Light", enabled: true, strength: -1, listMark: "Normal" },
            { tag: "Autopilot off marks nothing", autoModel: "Severe Noise", enabled: false, strength: -1, listMark: "" },
        ]
    }

    function test_autopilotMarks(data) {
        controls.currentIndex = 1
        controls.setAutopilotSettings({ "Denoise": { "category": "Denoise", "model": data.autoModel,
                                                     "enabled": data.enabled, "params": { "param1": 0.4 } } })
        const module = make(denoiseComp)
        compare(findChild(module, "strength").autoValue, data.strength)
        const list = findChild(module, "modelList")
        compare(list.autoValue === null ? "" : (list.autoValue === "Severe Noise" ? "Strong" : "Normal"), data.listMark)
    }
}
