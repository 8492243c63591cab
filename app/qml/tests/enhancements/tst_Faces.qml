import QtQuick
import QtTest
import TControls
import ControlsTestSupport
import imageenhance

// The Face Recovery module, its lock and the face selection panel.
TestCase {
    id: tc
    name: "Faces"
    when: windowShown
    visible: true
    width: 320
    height: 400

    FocusScope { id: globalFocus }

    TControls {
        id: controls
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(controls, {})
            loadImages(["/photos/a.jpg"])
        }
    }

    QtObject {
        id: engine
        property var faceLandmarks: [[0, 0, 10, 10], [20, 0, 10, 10], [40, 0, 10, 10]]
    }

    // The frame configured as the panel does, with the module's lock and switch rule.
    Component {
        id: frameComp
        TEnhancement {
            id: frame
            width: 300
            controlState: controls
            category: "Face Recovery"
            labelText: "Recover Faces"
            locked: contentItem ? contentItem.locked : false
            lockedText: contentItem ? contentItem.lockedText : ""
            onToggledEnabled: contentItem.toggled()
            TFaceEnhancement { controlState: controls; faceCount: engine.faceLandmarks.length }
        }
    }
    Component {
        id: facesComp
        TFacesControls { width: 300; controlState: controls; imageProcessor: engine }
    }

    SignalSpy { id: doneSpy; signalName: "done" }

    function init() {
        engine.faceLandmarks = [[0, 0, 10, 10], [20, 0, 10, 10], [40, 0, 10, 10]]
        controls.setParams("Face Recovery", { "enabled": false, "params": { "param1": 0.5, "selectedFaces": [] } })
        controls.setAutopilotSettings({})
    }

    function selection() {
        return controls.currentControls["Face Recovery"].params.selectedFaces
    }

    function test_lock_data() {
        return [
            { tag: "detection has not run", auto: {}, faces: 3, enabled: false, locked: true,
              text: "Face detection must be ran on this image before using face recovery" },
            { tag: "no faces found", auto: { "selectedFaces": [] }, faces: 0, enabled: false, locked: true,
              text: "No faces detected in this image." },
            { tag: "faces found", auto: { "selectedFaces": [0] }, faces: 3, enabled: false, locked: false },
            { tag: "an enabled module is never locked", auto: {}, faces: 0, enabled: true, locked: false },
        ]
    }

    function test_lock(data) {
        engine.faceLandmarks = new Array(data.faces).fill([0, 0, 1, 1])
        controls.setAutopilotSettings({ "Face Recovery": { "category": "Face Recovery", "enabled": false,
                                                           "params": data.auto } })
        controls.setParam("Face Recovery", "enabled", data.enabled)
        const frame = createTemporaryObject(frameComp, tc)
        verify(frame !== null)
        compare(frame.locked, data.locked)
        compare(findChild(frame, "moduleSwitch").enabled, !data.locked)
        if (data.locked) {
            compare(frame.lockedText, data.text)
            mouseClick(findChild(frame, "title"))
            compare(controls.currentControls["Face Recovery"].enabled, false)
        }
    }

    function test_switchKeepsSelectionInStep_data() {
        return [
            { tag: "on with no selection selects all", enabled: false, before: [], after: [0, 1, 2] },
            { tag: "on with a selection keeps it", enabled: false, before: [2], after: [2] },
            { tag: "off empties the selection", enabled: true, before: [0, 1], after: [] },
        ]
    }

    function test_switchKeepsSelectionInStep(data) {
        controls.setAutopilotSettings({ "Face Recovery": { "category": "Face Recovery", "enabled": true,
                                                           "params": { "selectedFaces": [0] } } })
        controls.setParams("Face Recovery", { "enabled": data.enabled, "params": { "selectedFaces": data.before } })
        const frame = createTemporaryObject(frameComp, tc)
        mouseClick(findChild(frame, "moduleSwitch"))
        compare(selection(), data.after)
        compare(findChild(frame, "selectionCount").text, data.after.length + " faces selected")
    }

    function test_selectAllAndNone_data() {
        return [
            { tag: "none selected", selected: [], all: true, none: false },
            { tag: "some selected", selected: [1], all: true, none: true },
            { tag: "all selected", selected: [2, 0, 1], all: false, none: true },
        ]
    }

    function test_selectAllAndNone(data) {
        controls.setParam("Face Recovery", "selectedFaces", data.selected)
        const faces = createTemporaryObject(facesComp, tc)
        const all = findChild(faces, "selectAll")
        const none = findChild(faces, "selectNone")
        compare(all.enabled, data.all)
        compare(none.enabled, data.none)
        if (data.all) {
            mouseClick(all)
            compare(selection(), [0, 1, 2])
            verify(!all.enabled)
        }
        mouseClick(none)
        compare(selection(), [])
        verify(!none.enabled)
    }

    function test_cancelRestoresTheSelection_data() {
        return [
            { tag: "back to a selection, module on", start: [1], enabled: true },
            { tag: "back to none, module off", start: [], enabled: false },
        ]
    }

    function test_cancelRestoresTheSelection(data) {
        controls.setParams("Face Recovery", { "enabled": data.enabled, "params": { "selectedFaces": data.start } })
        const faces = createTemporaryObject(facesComp, tc, { visible: false })
        doneSpy.clear()
        doneSpy.target = faces
        faces.visible = true
        controls.setParam("Face Recovery", "selectedFaces", [0, 2])
        controls.setParam("Face Recovery", "enabled", !data.enabled)
        faces.cancel()
        compare(selection(), data.start)
        compare(controls.currentControls["Face Recovery"].enabled, data.enabled)
        compare(doneSpy.count, 1)
    }

    function test_strengthWritesOnlyUserChanges() {
        controls.setParam("Face Recovery", "param1", 0.555)
        const frame = createTemporaryObject(frameComp, tc)
        const strength = findChild(frame.contentItem, "strength")
        compare(strength.value, 56)
        compare(controls.currentControls["Face Recovery"].params.param1, 0.555)
        const box = findChild(strength, "textBox")
        box.forceActiveFocus()
        keyClick("7"); keyClick("0")
        keyClick(Qt.Key_Return)
        compare(controls.currentControls["Face Recovery"].params.param1, 0.7)
    }
}
