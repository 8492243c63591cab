import QtQuick
import QtTest
import TImageIO
import TImageSettings
import TImageUtils
import PreviewTestSupport
import imageenhance

// When the window's requests go to the engine, and which answers it takes, against doubles
// of the engine and the controls model that record what they are asked.
TestCase {
    id: tc
    name: "TEngineRequests"

    TImageUtils { id: imageUtils }

    QtObject {
        id: engineDouble
        property var inputImage: ({})
        property var calls: []
        function record(name, args) { calls = calls.concat([[name].concat(args)]) }
        function cancelProc() { record("cancelProc", []) }
        function autoPilot(image, options) { record("autoPilot", [image.uid, options ?? {}]) }
        function procRequest(region) { record("procRequest", [region]) }
    }

    QtObject {
        id: controlsDouble
        property var currentControls: ({})
        property var subjectSettings: ({})
        property var calls: []
        function record(name, args) { calls = calls.concat([[name].concat(args)]) }
        function setAutoPilotStatus(status) { record("setAutoPilotStatus", [status]) }
        function setAutopilotSettings(settings) { record("setAutopilotSettings", [settings]) }
        function setParams(category, params) { record("setParams", [category, params]) }
        function setParam(category, key, value) { record("setParam", [category, key, value]) }
    }

    TImageReader { id: fileReader }

    Component {
        id: requestsComp
        TEngineRequests {
            engine: engineDouble
            controlStateRef: controlsDouble
            loading: false
            exporting: false
            controlsLocked: false
            procRoi: Qt.rect(10, 20, 30, 40)
            beforeImage: null
            imageData: ({ applyCameraProfile: true })
            reader: fileReader
        }
    }

    SignalSpy { id: rereadSpy; signalName: "rereadRequested" }
    SignalSpy { id: appliedSpy; signalName: "autoPilotApplied" }

    readonly property var image: PreviewTestSupport.solidImage(64, 48, "grey")

    function make(properties) {
        const requests = createTemporaryObject(requestsComp, tc, properties ?? {})
        verify(requests !== null)
        rereadSpy.target = requests
        rereadSpy.clear()
        appliedSpy.target = requests
        appliedSpy.clear()
        return requests
    }

    function init() {
        engineDouble.inputImage = { uid: "a", image: image }
        engineDouble.calls = []
        controlsDouble.currentControls = { autoPilot: TImageSettings.On }
        controlsDouble.subjectSettings = { strokes: [] }
        controlsDouble.calls = []
        fileReader.applyCameraProfile = true
    }

    // Runs what Qt.callLater has queued so far.
    function settleLaterCalls() {
        let settled = false
        Qt.callLater(() => settled = true)
        tryVerify(() => settled)
    }

    function test_procCurrentRoi_data() {
        const region = Qt.rect(10, 20, 30, 40)
        return [
            { tag: "the preview's region", calls: [["procRequest", region]] },
            { tag: "while loading", properties: { loading: true }, calls: [] },
            { tag: "no input", input: {}, calls: [] },
            { tag: "while exporting", properties: { exporting: true }, calls: [] },
            { tag: "while Autopilot runs", controls: { autoPilot: TImageSettings.Processing }, calls: [] },
            { tag: "while the controls are locked", properties: { controlsLocked: true }, calls: [] },
            { tag: "no region yet", properties: { procRoi: Qt.rect(0, 0, 0, 0) }, calls: [] },
        ]
    }

    function test_procCurrentRoi(data) {
        if (data.input)
            engineDouble.inputImage = data.input
        if (data.controls)
            controlsDouble.currentControls = data.controls
        const requests = make(data.properties)
        // Created locked, the object has already cancelled once.
        engineDouble.calls = []
        requests.procCurrentRoi()
        compare(engineDouble.calls, data.calls)
        compare(controlsDouble.calls, [])
    }

    // The engine's settings mark Enhance updated: that one request is skipped, the flag cleared.
    function test_updatedEnhanceSkipsOneRequest() {
        controlsDouble.currentControls = { autoPilot: TImageSettings.On,
                                     Enhance: { params: { scale: 2, updated: true } } }
        const requests = make()
        requests.procCurrentRoi()
        compare(engineDouble.calls, [])
        compare(controlsDouble.calls, [["setParams", "Enhance", { scale: 2, updated: false }]])
        controlsDouble.currentControls = { autoPilot: TImageSettings.On, Enhance: { params: { scale: 2, updated: false } } }
        requests.procCurrentRoi()
        compare(engineDouble.calls, [["procRequest", Qt.rect(10, 20, 30, 40)]])
    }

    function test_scheduledRequestsCoalesce() {
        const requests = make()
        requests.scheduleProcCurrentRoi()
        requests.scheduleProcCurrentRoi()
        requests.scheduleProcCurrentRoi()
        compare(engineDouble.calls, [])
        settleLaterCalls()
        compare(engineDouble.calls, [["procRequest", Qt.rect(10, 20, 30, 40)]])
    }

    // The preview's own requests, coalesced like the others.
    function test_previewRequested_data() {
        const region = Qt.rect(10, 20, 30, 40)
        return [
            { tag: "a region", roi: region, requests: 1 },
            { tag: "showing the original", roi: region, viewOriginal: true, requests: 0 },
            { tag: "no image open", roi: region, imageOpen: false, requests: 0 },
            { tag: "while exporting", roi: region, exporting: true, requests: 0 },
            { tag: "no width", roi: Qt.rect(10, 20, 0, 40), requests: 0 },
            { tag: "no height", roi: Qt.rect(10, 20, 30, 0), requests: 0 },
        ]
    }

    function test_previewRequested(data) {
        const requests = make({ exporting: data.exporting ?? false })
        requests.previewRequested(data.roi, data.viewOriginal ?? false, data.imageOpen ?? true)
        requests.previewRequested(data.roi, data.viewOriginal ?? false, data.imageOpen ?? true)
        settleLaterCalls()
        compare(engineDouble.calls.length, data.requests)
    }

    // Editing the subject or the faces stops processing; ending it asks nothing.
    function test_lockingControlsCancels() {
        const requests = make()
        requests.controlsLocked = true
        compare(engineDouble.calls, [["cancelProc"]])
        requests.controlsLocked = false
        compare(engineDouble.calls, [["cancelProc"]])
    }

    function test_paramsChanged_data() {
        return [
            { tag: "no before-image", before: null, requests: 0 },
            { tag: "empty before-image", before: imageUtils.blankImage(), requests: 0 },
            { tag: "no region", before: image, roi: Qt.rect(0, 0, 0, 0), requests: 0 },
            { tag: "an image and a region", before: image, requests: 1 },
        ]
    }

    function test_paramsChanged(data) {
        const requests = make({ beforeImage: data.before, procRoi: data.roi ?? Qt.rect(10, 20, 30, 40) })
        requests.paramsChanged()
        settleLaterCalls()
        compare(engineDouble.calls.length, data.requests)
    }

    // The whole image, unless it was read with the other camera-profile choice.
    function test_procFull_data() {
        return [
            { tag: "same camera profile", applies: true, reader: true, calls: [["procRequest", Qt.rect(0, 0, 64, 48)]] },
            { tag: "read for a DNG", applies: true, reader: false, calls: [], reread: 1 },
            { tag: "profile absent, reader off", applies: undefined, reader: false,
              calls: [["procRequest", Qt.rect(0, 0, 64, 48)]] },
        ]
    }

    function test_procFull(data) {
        fileReader.applyCameraProfile = data.reader
        make({ imageData: { applyCameraProfile: data.applies } }).procFull()
        compare(engineDouble.calls, data.calls)
        compare(rereadSpy.count, data.reread ?? 0)
    }

    function test_inputChanged_data() {
        return [
            { tag: "Autopilot on", calls: [["cancelProc"], ["autoPilot", "a", {}]] },
            { tag: "Autopilot off", autoPilot: TImageSettings.Off, calls: [] },
            { tag: "Autopilot off while exporting", autoPilot: TImageSettings.Off, exporting: true,
              calls: [["procRequest", Qt.rect(0, 0, 64, 48)]] },
            { tag: "no uid while exporting", uid: "", exporting: true, calls: [["procRequest", Qt.rect(0, 0, 64, 48)]] },
        ]
    }

    function test_inputChanged(data) {
        controlsDouble.currentControls = { autoPilot: data.autoPilot ?? TImageSettings.On }
        engineDouble.inputImage = { uid: data.uid ?? "a", image: image }
        make({ exporting: data.exporting ?? false }).inputChanged()
        compare(engineDouble.calls, data.calls)
    }

    function test_runAutoPilot_data() {
        return [
            { tag: "shown", show: true, options: {}, status: [["setAutoPilotStatus", TImageSettings.Processing]] },
            { tag: "soft", show: false, options: {}, status: [] },
            { tag: "faces", show: true, options: { faceDetectionEnabled: true },
              status: [["setAutoPilotStatus", TImageSettings.Processing]] },
        ]
    }

    function test_runAutoPilot(data) {
        make().runAutoPilot(data.options, data.show)
        compare(engineDouble.calls, [["cancelProc"], ["autoPilot", "a", data.options]])
        compare(controlsDouble.calls, data.status)
    }

    // Answers for an image the user has left change nothing.
    function test_autoPilotFinished_data() {
        const settings = { Denoise: { enabled: true } }
        const stored = [["setAutoPilotStatus", TImageSettings.On], ["setAutopilotSettings", settings]]
        return [
            { tag: "another image", uid: "b", taken: false, controls: [], calls: [], applied: 0 },
            { tag: "no uid", uid: "", taken: false, controls: [], calls: [], applied: 0 },
            { tag: "the current image", uid: "a", taken: true, controls: stored, calls: [], applied: 1 },
            { tag: "upscaled: Enhance on", uid: "a", scale: 2, taken: true,
              controls: stored.concat([["setParam", "Enhance", "enabled", true]]), calls: [], applied: 1 },
            { tag: "while exporting: processed whole", uid: "a", exporting: true, taken: true, controls: stored,
              calls: [["procRequest", Qt.rect(0, 0, 64, 48)]], applied: 0 },
        ].map(row => Object.assign(row, { settings: settings }))
    }

    function test_autoPilotFinished(data) {
        controlsDouble.currentControls = { autoPilot: TImageSettings.Processing,
                                     Enhance: { params: { scale: data.scale ?? 1 } } }
        const requests = make({ exporting: data.exporting ?? false })
        compare(requests.autoPilotFinished(data.uid, data.settings), data.taken)
        compare(controlsDouble.calls, data.controls)
        compare(engineDouble.calls, data.calls)
        compare(appliedSpy.count, data.applied)
    }

    function test_autoPilotFailed_data() {
        return [
            { tag: "another image", uid: "b", taken: false, controls: [] },
            { tag: "the current image", uid: "a", taken: true, controls: [["setAutoPilotStatus", TImageSettings.Off]] },
        ]
    }

    function test_autoPilotFailed(data) {
        compare(make().autoPilotFailed(data.uid, "no model"), data.taken)
        compare(controlsDouble.calls, data.controls)
    }

    // A mask made for strokes the user has added to since is stale.
    function test_acceptsMask_data() {
        return [
            { tag: "current image and settings", uid: "a", settings: { strokes: [] }, accepted: true },
            { tag: "other settings", uid: "a", settings: { strokes: [{ points: [] }] }, accepted: false },
            { tag: "another image", uid: "b", settings: { strokes: [] }, accepted: false },
        ]
    }

    function test_acceptsMask(data) {
        compare(make().acceptsMask(data.uid, data.settings), data.accepted)
    }
}
