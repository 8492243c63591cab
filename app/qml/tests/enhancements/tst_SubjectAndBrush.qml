import QtQuick
import QtTest
import TControls
import ControlsTestSupport
import imageenhance

// The subject and brush controls against the real controls model, with the main window's
// mask requests and the engine played by small doubles.
TestCase {
    id: tc
    name: "SubjectAndBrush"
    when: windowShown
    visible: true
    width: 320
    height: 600

    FocusScope { id: globalFocus; width: 1; height: 1 }

    QtObject {
        id: mainSettings
        property color maskOverlayColor: "red"
        property real maskOverlayOpacity: 0.5
    }

    TControls {
        id: controls
        defaultSubjectType: "Subject"
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(controls, {})
            loadImages(["/photos/a.jpg", "/photos/b.jpg"])
        }
    }

    // The engine: records mask requests (the main window asks on every subject change) and
    // lets the test answer them with a mask or a failure.
    QtObject {
        id: engine
        property var inputImage: ({ "uid": "a" })
        property var mask: null
        property var maskRequests: []
        signal maskFailed(string message)
        signal superpixelsFailed(string message)
        function editSubjectMask(input, settings) {
            maskRequests = maskRequests.concat([settings])
        }
    }
    Connections {
        target: controls
        function onSubjectSettingsChanged(settings) {
            engine.editSubjectMask(engine.inputImage, settings)
        }
    }

    // The preview's superpixel selection as far as the brush uses it.
    QtObject {
        id: selection
        property string mode: "add"
        property real brushSize: 0.25
        signal superpixelsChanged()
    }

    Component {
        id: subjectComp
        TSubjectControls {
            property int maskAsks: 0
            width: 300; controlState: controls; imageProcessor: engine; visible: false
            onProcMask: ++maskAsks
        }
    }
    Component {
        id: brushComp
        TBrushControls { width: 300; controlState: controls; superpixelController: selection; imageProcessor: engine }
    }

    SignalSpy { id: doneSpy; signalName: "done" }
    SignalSpy { id: procMaskSpy; signalName: "procMask" }
    SignalSpy { id: superpixelSpy; signalName: "procSuperpixels" }

    readonly property var strokeA: ({ "mode": "add", "brushSize": 0.25, "indices": [1, 2] })
    readonly property var strokeB: ({ "mode": "sub", "brushSize": 0.25, "indices": [3] })
    readonly property var strokeC: ({ "mode": "add", "brushSize": 0.5, "indices": [4] })

    function init() {
        controls.currentIndex = 1
        controls.setSubjectSettings({ "model": "Subject", "feathering": 0.2, "strokes": [] })
        controls.currentIndex = 0
        controls.setSubjectSettings({ "model": "Subject", "feathering": 0.2, "strokes": [] })
        selection.mode = "add"
        selection.brushSize = 0.25
        mainSettings.maskOverlayColor = "red"
        engine.maskRequests = []
    }

    // What the main window does with a stroke the user painted.
    function paint(stroke) {
        controls.setSubjectSettings({ "strokes": Array.from(controls.subjectSettings.strokes).concat([stroke]) })
    }

    function makeSubject() {
        const subject = createTemporaryObject(subjectComp, tc)
        verify(subject !== null)
        subject.visible = true
        wait(0)
        engine.mask = ({}) // the first mask of the image arrived
        doneSpy.clear(); doneSpy.target = subject
        procMaskSpy.clear(); procMaskSpy.target = subject
        engine.maskRequests = []
        return subject
    }

    function makeBrush() {
        const brush = createTemporaryObject(brushComp, tc)
        verify(brush !== null)
        wait(0)
        superpixelSpy.clear(); superpixelSpy.target = brush
        return brush
    }

    function clickRow(list, row) {
        mouseClick(list, list.width / 2, 2 + row * 42 + 21)
    }

    function test_cancelRestoresTheSubject() {
        const subject = makeSubject()
        const list = findChild(subject, "subjectList")
        compare(list.currentText, "Default")
        clickRow(list, 1)
        compare(controls.subjectSettings.model, "Portrait")
        verify(subject.generatingMask)
        verify(!list.enabled)
        engine.mask = ({}) // the main window replaced the mask
        verify(!subject.generatingMask)
        paint(strokeA)
        paint(strokeB)
        engine.maskRequests = []
        subject.cancel()
        compare(controls.subjectSettings.model, "Subject")
        compare(controls.subjectSettings.strokes, [])
        compare(engine.maskRequests.length, 1)
        compare(engine.maskRequests[0].model, "Subject")
        compare(doneSpy.count, 1)
    }

    function test_maskFailureEndsTheBusyState() {
        const subject = makeSubject()
        clickRow(findChild(subject, "subjectList"), 2)
        verify(subject.generatingMask)
        engine.maskFailed("No image to process")
        verify(!subject.generatingMask)
        verify(findChild(subject, "subjectList").enabled)
    }

    function test_showingWritesNothing() {
        controls.setSubjectSettings({ "model": "Landscape", "feathering": 0.456 })
        engine.maskRequests = []
        const subject = makeSubject()
        const other = JSON.stringify(controls.getControls(1).subjectSettings)
        controls.currentIndex = 1
        controls.currentIndex = 0
        wait(0)
        verify(!subject.generatingMask)
        compare(JSON.stringify(controls.getControls(1).subjectSettings), other)
        compare(controls.subjectSettings.model, "Landscape")
        compare(controls.subjectSettings.feathering, 0.456)
        compare(findChild(subject, "feathering").value, 46)
        compare(findChild(subject, "subjectList").currentText, "Landscape")
    }

    function test_featheringStoredOnRelease() {
        const subject = makeSubject()
        const slider = findChild(subject, "feathering")
        compare(slider.value, 20)
        const box = findChild(slider, "textBox")
        box.forceActiveFocus()
        keyClick("3"); keyClick("5")
        compare(controls.subjectSettings.feathering, 0.2)
        keyClick(Qt.Key_Return)
        compare(controls.subjectSettings.feathering, 0.35)
    }

    function test_colorPicker_data() {
        return [
            { tag: "accepted dialog sets the colour", accept: true, value: "#0000ff" },
            { tag: "cancelled dialog changes nothing", accept: false, value: "#ff0000" },
        ]
    }

    function test_colorPicker(data) {
        const subject = makeSubject()
        const picker = findChild(subject, "overlayColor")
        const dialog = findChild(picker, "colorDialog")
        verify(Qt.colorEqual(dialog.selectedColor, "red"))
        mouseClick(picker)
        tryVerify(() => dialog.visible)
        dialog.selectedColor = "#0000ff"
        if (data.accept)
            dialog.accept()
        else
            dialog.reject()
        verify(Qt.colorEqual(picker.value, data.value))
        verify(Qt.colorEqual(mainSettings.maskOverlayColor, data.value))
        compare(procMaskSpy.count, data.accept ? 1 : 0)
    }

    // A new panel starts at the stored colour, which is no change: it asks for no mask (at the
    // window's start there is no image to make one of).
    function test_newPanelAsksForNoMask() {
        const subject = createTemporaryObject(subjectComp, tc)
        verify(subject !== null)
        wait(0)
        compare(subject.maskAsks, 0)
    }

    // The colour a panel stored is the one the next panel starts at.
    function test_nextPanelStartsAtTheStoredColour() {
        let subject = makeSubject()
        findChild(subject, "overlayColor").value = "#00ff00"
        subject.destroy()
        wait(0)
        subject = makeSubject()
        verify(Qt.colorEqual(findChild(subject, "overlayColor").value, "#00ff00"))
    }

    function test_overlaySettings() {
        const subject = makeSubject()
        const picker = findChild(subject, "overlayColor")
        verify(Qt.colorEqual(picker.value, "red"))
        picker.value = "#00ff00"
        verify(Qt.colorEqual(mainSettings.maskOverlayColor, "#00ff00"))
        compare(procMaskSpy.count, 1)
        const opacity = findChild(subject, "overlayOpacity")
        compare(opacity.value, 50)
        const box = findChild(opacity, "textBox")
        box.forceActiveFocus()
        keyClick("8"); keyClick("0")
        keyClick(Qt.Key_Return)
        compare(mainSettings.maskOverlayOpacity, 0.8)
        compare(engine.maskRequests.length, 0)
    }

    // Strokes painted, undone and redone, as [stroke names] after each step.
    function test_undoRedo_data() {
        return [
            { tag: "undo twice, redo once", steps: ["paint A", "paint B", "undo", "undo", "redo"],
              strokes: ["A"], history: ["B"] },
            { tag: "a redo after a new stroke appends", steps: ["paint A", "paint B", "undo", "paint C", "redo"],
              strokes: ["A", "C", "B"], history: [] },
            { tag: "undo without strokes", steps: ["undo"], strokes: [], history: [] },
            { tag: "redo without history", steps: ["paint A", "redo"], strokes: ["A"], history: [] },
            { tag: "another image empties the history", steps: ["paint A", "undo", "switch", "switch back"],
              strokes: [], history: [] },
        ]
    }

    function test_undoRedo(data) {
        const brush = makeBrush()
        const named = { "A": strokeA, "B": strokeB, "C": strokeC }
        for (const step of data.steps) {
            if (step.startsWith("paint "))
                paint(named[step.slice(6)])
            else if (step === "undo")
                brush.undo()
            else if (step === "redo")
                brush.redo()
            else
                controls.currentIndex = step === "switch" ? 1 : 0
        }
        const names = list => Array.from(list).map(s => Object.keys(named).find(k => named[k].indices[0] === s.indices[0]))
        compare(names(controls.subjectSettings.strokes), data.strokes)
        compare(names(brush.strokesHistory), data.history)
    }

    function test_brushSize_data() {
        return [
            { tag: "decrease from Medium", start: 0.25, step: "decrease", size: 0.5, text: "Small", requests: 1 },
            { tag: "increase from Medium", start: 0.25, step: "increase", size: 0.125, text: "Large", requests: 1 },
            { tag: "decrease at Tiny", start: 1, step: "decrease", size: 1, text: "Tiny", requests: 0 },
            { tag: "increase at Large", start: 0.125, step: "increase", size: 0.125, text: "Large", requests: 0 },
        ]
    }

    function test_brushSize(data) {
        selection.brushSize = data.start
        const brush = makeBrush()
        selection.superpixelsChanged()
        verify(!brush.generatingSuperpixels)
        if (data.step === "decrease")
            brush.decreaseBrush()
        else
            brush.increaseBrush()
        compare(selection.brushSize, data.size)
        compare(findChild(brush, "brushSizeList").currentText, data.text)
        compare(superpixelSpy.count, data.requests)
        compare(brush.generatingSuperpixels, data.requests > 0)
    }

    function test_superpixelBusyState() {
        const brush = makeBrush()
        verify(brush.generatingSuperpixels)
        verify(!findChild(brush, "modeToggle").enabled)
        selection.superpixelsChanged()
        verify(!brush.generatingSuperpixels)
        clickRow(findChild(brush, "brushSizeList"), 0)
        compare(selection.brushSize, 1)
        compare(superpixelSpy.count, 1)
        verify(brush.generatingSuperpixels)
        engine.superpixelsFailed("Invalid brush size")
        verify(!brush.generatingSuperpixels)
    }

    function test_mode() {
        const brush = makeBrush()
        selection.superpixelsChanged()
        const toggle = findChild(brush, "modeToggle")
        compare(toggle.value, 0)
        brush.toggleMode()
        compare(selection.mode, "sub")
        compare(toggle.value, 1)
        mouseClick(findChild(toggle, "half0"))
        compare(selection.mode, "add")
        selection.mode = ""
        brush.toggleMode()
        compare(selection.mode, "sub")
    }
}
