import QtQuick
import QtTest
import TControls
import TImageSettings
import TImageProcessor
import ControlsTestSupport
import imageenhance
import "../support/finditem.js" as Items
import "../support/settle.js" as Settle

// The right panel against the real controls model, with an engine double whose reports the
// tests send themselves.
TestCase {
    id: tc
    name: "TRightPanel"
    when: windowShown
    visible: true
    width: 620
    height: 900

    FocusScope { id: globalFocus; width: 1; height: 1 }

    QtObject {
        id: mainSettings
        property color maskOverlayColor: "red"
        property real maskOverlayOpacity: 0.5
    }

    QtObject {
        id: imageReader
        property bool loading: false
    }

    readonly property var sizes: ({ "/photos/a.jpg": { width: 4000, height: 3000 },
                                    "/photos/b.jpg": { width: 800, height: 600 },
                                    "/photos/c.jpg": { width: 800, height: 600 } })

    QtObject {
        id: imageUtils
        function imageSize(path) {
            const size = tc.sizes[path]
            return size ? Qt.size(size.width, size.height) : Qt.size(-1, -1)
        }
    }

    QtObject {
        id: engine
        property var inputImage: ({ uid: "/photos/a.jpg" })
        property var faceLandmarks: [[0, 0, 10, 10], [20, 0, 10, 10], [40, 0, 10, 10]]
        property var mask: null
        property var editRequests: []
        signal autoProblemsUpdated(string uid, var problems)
        signal startAutoPilot(var inputImage, var params, bool soft)
        function editSubjectMask(input, settings) {
            editRequests.push(settings)
        }
    }

    QtObject {
        id: writer
        property var filesBeingEstimated: []
    }

    QtObject {
        id: superpixels
        property string mode: "add"
        property real brushSize: 0.25
        signal superpixelsChanged()
    }

    TEngineController { id: models }

    TControls {
        id: controls
        modelParamInfo: models.modelParamInfo
        defaultSubjectType: "Subject"
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(controls, tc.sizes)
            loadImages(["/photos/a.jpg"])
        }
    }

    // One panel for every test: the subject controls' colour dialog does not survive being
    // created again after a destruction (the script engine fails at its teardown).
    TRightPanel {
        id: thePanel
        x: 320
        width: 300
        height: 900
        controlState: controls
        imageWriter: writer
        imageProcessor: engine
        superpixelController: superpixels
        onAutoPilotRequested: soft => tc.emitted.push("autoPilotRequested(" + soft + ")")
        onEstimateFileSize: tc.emitted.push("estimateFileSize()")
        onProcSuperpixels: tc.emitted.push("procSuperpixels()")
    }

    SignalSpy { id: autoPilotSpy; signalName: "autoPilotRequested" }
    SignalSpy { id: estimateSpy; signalName: "estimateFileSize" }
    SignalSpy { id: procSpy; signalName: "procRequested" }
    SignalSpy { id: superpixelSpy; signalName: "procSuperpixels" }

    property var emitted: []

    function init() {
        tIntegrations.isPluginMode = false
        controls.currentIndex = 0
        controls.setAutoPilotStatus(TImageSettings.On)
        controls.setParams("Enhance", { "enabled": false, "params": { "scale": 1, "mode": "scale" } })
        controls.setParams("Face Recovery", { "enabled": false, "params": { "selectedFaces": [] } })
        controls.setSubjectSettings({ "strokes": [] })
        engine.faceLandmarks = [[0, 0, 10, 10], [20, 0, 10, 10], [40, 0, 10, 10]]
        tc.emitted = []
    }

    function make() {
        const panel = thePanel
        panel.closeRefineMode()
        Settle.nextTurn(tc)
        tc.emitted = []
        for (const spy of [autoPilotSpy, estimateSpy, procSpy, superpixelSpy]) {
            spy.target = panel
            spy.clear()
        }
        return panel
    }

    function find(item, name) {
        return Items.find(item, name)
    }

    function test_upscalingChange_data() {
        return [
            { tag: "equal values", status: TImageSettings.On, params: { "scale": 1, "mode": "scale" }, emitted: [] },
            { tag: "Off", status: TImageSettings.Off, params: { "scale": 2 }, emitted: ["estimateFileSize()"] },
            { tag: "On", status: TImageSettings.On, params: { "scale": 2 },
              emitted: ["autoPilotRequested(true)", "estimateFileSize()"] },
            { tag: "Manual", status: TImageSettings.Manual, params: { "scale": 2 },
              emitted: ["autoPilotRequested(true)", "estimateFileSize()"] },
            { tag: "Processing", status: TImageSettings.Processing, params: { "scale": 4 },
              emitted: ["autoPilotRequested(true)", "estimateFileSize()"] },
        ]
    }

    function test_upscalingChange(data) {
        controls.setAutoPilotStatus(data.status)
        const panel = make()
        find(panel, "scalingControls").update(data.params)
        compare(tc.emitted, data.emitted)
    }

    function test_fileSizeEstimate_data() {
        return [
            { tag: "scale 2", enabled: true, scale: 2, size: 1000, shown: 4000 },
            { tag: "scale 0.5", enabled: true, scale: 0.5, size: 1000, shown: 250 },
            { tag: "Enhance off", enabled: false, scale: 2, size: 1000, shown: 1000 },
            { tag: "zero", enabled: true, scale: 2, size: 0, shown: 0 },
        ]
    }

    function test_fileSizeEstimate(data) {
        controls.setParams("Enhance", { "enabled": data.enabled, "params": { "scale": data.scale } })
        const panel = make()
        const scaling = find(panel, "scalingControls")
        panel.fileSizeEstimateError("disk full")
        compare(scaling.fileSizeError, "disk full")
        panel.updateFileSizeEstimate(data.size)
        compare(scaling.fileSize, data.shown)
        compare(scaling.fileSizeError, "")
        panel.fileSizeEstimateError("disk full")
        controls.loadImages(["/photos/b.jpg"]) // another image becomes current
        compare(scaling.fileSize, 0)
        compare(scaling.fileSizeError, "")
        controls.closeImage(1)
    }

    function test_faceSwitch_data() {
        return [
            { tag: "on without a selection selects every face", enable: true, before: [], after: [0, 1, 2] },
            { tag: "on keeps a selection", enable: true, before: [1], after: [1] },
            { tag: "off empties the selection", enable: false, before: [0, 2], after: [] },
        ]
    }

    function test_faceSwitch(data) {
        controls.setAutopilotSettings({ "Face Recovery": { "category": "Face Recovery", "model": "Face Standard",
                                                           "enabled": true, "params": { "selectedFaces": [0] } } })
        controls.setParams("Face Recovery", { "enabled": !data.enable, "params": { "selectedFaces": data.before } })
        const panel = make()
        const frame = find(panel, "Face Recovery")
        controls.setParam("Face Recovery", "enabled", data.enable)
        frame.toggledEnabled()
        compare(JSON.stringify(controls.currentControls["Face Recovery"].params.selectedFaces),
                JSON.stringify(data.after))
    }

    function test_faceLock_data() {
        return [
            { tag: "detection has not run", auto: {}, faces: 3, enabled: false, locked: true,
              text: "Face detection must be ran on this image before using face recovery" },
            { tag: "no faces", auto: { "selectedFaces": [] }, faces: 0, enabled: false, locked: true,
              text: "No faces detected in this image." },
            { tag: "enabled is never locked", auto: {}, faces: 0, enabled: true, locked: false },
        ]
    }

    function test_faceLock(data) {
        engine.faceLandmarks = new Array(data.faces).fill([0, 0, 1, 1])
        controls.setAutopilotSettings({ "Face Recovery": { "category": "Face Recovery", "enabled": false,
                                                           "params": data.auto } })
        controls.setParam("Face Recovery", "enabled", data.enabled)
        const frame = find(make(), "Face Recovery")
        compare(frame.locked, data.locked)
        if (data.locked)
            compare(frame.lockedText, data.text)
    }

    // Whether some clipping ancestor of the item cuts part of it away.
    function clippedAway(item) {
        for (let ancestor = item.parent; ancestor; ancestor = ancestor.parent) {
            if (!ancestor.clip)
                continue
            const r = item.mapToItem(ancestor, 0, 0, item.width, item.height)
            if (r.x < 0 || r.y < 0 || r.x + r.width > ancestor.width || r.y + r.height > ancestor.height)
                return true
        }
        return false
    }

    // The lock's explanation stands left of the panel, over the preview, and nothing clips it.
    function test_faceLockTooltipShows() {
        engine.faceLandmarks = []
        controls.setAutopilotSettings({ "Face Recovery": { "category": "Face Recovery", "enabled": false,
                                                           "params": {} } })
        controls.setParam("Face Recovery", "enabled", false)
        const frame = find(make(), "Face Recovery")
        verify(frame.locked)
        const tooltip = findChild(frame, "lockTooltip")
        mouseMove(tc, 5, 5)
        mouseMove(findChild(frame, "lock"))
        tryVerify(() => tooltip.visible)
        compare(tooltip.text, frame.lockedText)
        const place = tooltip.mapToItem(thePanel, 0, 0)
        verify(place.x + tooltip.width <= 0, "the tooltip covers the panel at " + place.x)
        verify(!clippedAway(tooltip))
        grabImage(tc).save(screenshotDirectory + "/face-lock-tooltip.png")
        mouseMove(tc, 5, 5)
        tryVerify(() => !tooltip.visible)
    }

    function test_enhanceLock_data() {
        return [
            { tag: "1x", scale: 1, locked: false },
            { tag: "2x", scale: 2, locked: true },
            { tag: "missing", scale: undefined, locked: true },
        ]
    }

    function test_enhanceLock(data) {
        controls.setParams("Enhance", { "params": { "scale": data.scale } })
        const frame = find(make(), "Enhance")
        compare(frame.locked, data.locked)
    }

    function test_faceRefine_data() {
        return [
            { tag: "Done with none selected disables", selection: [], button: "doneButton", enabled: false },
            { tag: "Done with one selected enables", selection: [1], button: "doneButton", enabled: true },
            { tag: "Cancel restores the selection", selection: [], button: "cancelButton", enabled: true,
              restored: [0, 2] },
        ]
    }

    function test_faceRefine(data) {
        controls.setParams("Face Recovery", { "enabled": true, "params": { "selectedFaces": [0, 2] } })
        const panel = make()
        find(panel, "autoPilotControls").openRefineMode("faces")
        verify(panel.controlsAreLocked)
        verify(panel.shouldShowFaces)
        compare(find(panel, "header").text, "Faces")
        controls.setParam("Face Recovery", "selectedFaces", data.selection)
        waitForRendering(panel)
        mouseClick(find(panel, data.button))
        verify(!panel.controlsAreLocked)
        compare(controls.currentControls["Face Recovery"].enabled, data.enabled)
        if (data.restored)
            compare(JSON.stringify(controls.currentControls["Face Recovery"].params.selectedFaces),
                    JSON.stringify(data.restored))
        compare(procSpy.count, 0) // on the next turn of the event loop, once
        tryCompare(procSpy, "count", 1)
        Settle.nextTurn(tc)
        compare(procSpy.count, 1)
        compare(autoPilotSpy.count, 0)
    }

    function test_subjectRefine_data() {
        return [
            { tag: "Cancel restores the strokes", button: "cancelButton", strokes: 0 },
            { tag: "Done keeps the strokes", button: "doneButton", strokes: 1 },
        ]
    }

    function test_subjectRefine(data) {
        const panel = make()
        find(panel, "autoPilotControls").openRefineMode("subject")
        compare(tc.emitted, ["procSuperpixels()"])
        verify(panel.controlsAreLocked && panel.editingSubject && panel.shouldShowSubject)
        compare(find(panel, "header").text, "Subject")
        controls.setSubjectSettings({ "strokes": [{ "points": [[1, 1]], "mode": "add" }] })
        verify(find(panel, "clearStrokes").enabled)
        waitForRendering(panel)
        mouseClick(find(panel, data.button))
        verify(!panel.controlsAreLocked)
        compare(controls.subjectSettings.strokes.length, data.strokes)
        compare(tc.emitted, ["procSuperpixels()", "autoPilotRequested(false)"])
    }

    function test_closeRefineMode() {
        const panel = make()
        panel.closeRefineMode()
        compare(tc.emitted, [])
        find(panel, "autoPilotControls").openRefineMode("elsewhere")
        verify(!panel.controlsAreLocked)
        find(panel, "autoPilotControls").openRefineMode("subject")
        panel.closeRefineMode()
        verify(!panel.controlsAreLocked)
        compare(tc.emitted, ["procSuperpixels()", "autoPilotRequested(false)"])
    }

    function test_lockedLayout_data() {
        return [
            { tag: "browsing", mode: "", header: "Autopilot", locked: false },
            { tag: "subject", mode: "subject", header: "Subject", locked: true },
            { tag: "faces", mode: "faces", header: "Faces", locked: true },
        ]
    }

    function test_lockedLayout(data) {
        const panel = make()
        find(panel, "autoPilotControls").openRefineMode(data.mode)
        compare(find(panel, "header").text, data.header)
        for (const name of ["gear", "Sharpen", "Face Recovery", "Enhance", "upscaleBox", "saveButton"])
            compare(find(panel, name).visible, !data.locked, name)
        compare(find(panel, "doneButton").visible, data.locked)
        compare(find(panel, "brushControls").visible, data.mode === "subject")
        compare(find(panel, "subjectControls").visible, data.mode === "subject")
        compare(find(panel, "facesControls").visible, data.mode === "faces")
        compare(find(panel, "autoPilotControls").visible, !data.locked)
    }

    function test_saveText_data() {
        return [
            { tag: "one image", plugin: false, images: 1, text: "Save Image" },
            { tag: "three images", plugin: false, images: 3, text: "Save 3 Images" },
            { tag: "plug-in, one image", plugin: true, images: 1, text: "Save to Foo" },
            { tag: "plug-in, two images", plugin: true, images: 2, text: "Save 2 Images to Foo" },
        ]
    }

    function test_saveText(data) {
        tIntegrations.isPluginMode = data.plugin
        tIntegrations.pluginDisplayName = "Foo"
        const extra = ["/photos/b.jpg", "/photos/c.jpg"].slice(0, data.images - 1)
        controls.loadImages(extra, true)
        const panel = make()
        compare(find(panel, "saveButton").text, data.text)
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'saveRequested' }", tc)
        spy.target = panel
        waitForRendering(panel)
        mouseClick(find(panel, "saveButton"))
        compare(spy.count, 1)
        for (let i = extra.length; i > 0; --i)
            controls.closeImage(i)
    }

    function test_processingDisablesModules() {
        controls.setAutoPilotStatus(TImageSettings.Processing)
        const panel = make()
        verify(!find(panel, "Sharpen").parent.enabled)
        verify(!find(panel, "scalingControls").enabled)
        compare(String(find(panel, "upscaleBox").color), String(baseTheme.color.base80))
        controls.setAutoPilotStatus(TImageSettings.On)
        verify(find(panel, "scalingControls").enabled)
    }

    // The Sharpen module's subject-only mark has the preview show the subject.
    function test_sharpenSubjectHover() {
        const panel = make()
        const sharpen = find(panel, "Sharpen").contentItem
        verify(!panel.shouldShowSubject)
        sharpen.isSubjectHoveredChanged(true)
        verify(panel.shouldShowSubject)
        verify(!panel.shouldShowFaces)
        sharpen.isSubjectHoveredChanged(false)
        verify(!panel.shouldShowSubject)
    }

    function test_modifiedFromAutopilot() {
        controls.setAutopilotSettings({ "Sharpen": { "category": "Sharpen", "model": "Sharpen Standard",
                                                     "enabled": true, "params": {} } })
        controls.applyAutopilotToImage()
        const panel = make()
        verify(!panel.controlsModified)
        controls.setParam("Sharpen", "enabled", false)
        verify(panel.controlsModified)
        compare(find(panel, "resetButton").text, "Reset to Autopilot Settings")
    }
}
