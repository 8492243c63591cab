import QtQuick
import TImageIO
import TImageSettings

// When the window asks the engine for Autopilot and for processing, for which region, and
// which of the engine's answers belong to the current image. The window keeps the results
// and does what lies outside the engine when told to (reading the image again, centring
// the preview).
QtObject {
    id: _top

    required property var engine
    required property var controlStateRef
    required property bool loading
    required property bool exporting
    required property bool controlsLocked
    // The preview's region to process and its before-image (null until it has one).
    required property rect procRoi
    required property var beforeImage
    // The current image-data map, and the reader, whose camera-profile choice is read when
    // needed (it announces no change of it).
    required property var imageData
    required property TImageReader reader

    // The current image was read with the other camera-profile choice than an export needs.
    signal rereadRequested()
    // Autopilot has answered for the first image shown; the preview may move to its centre.
    signal autoPilotApplied()

    // Subject or face editing stops the processing of the shown region.
    onControlsLockedChanged: {
        if (controlsLocked)
            engine.cancelProc()
    }

    function runAutoPilot(options = {}, showProcessing = true) {
        engine.cancelProc()
        if (showProcessing)
            controlStateRef.setAutoPilotStatus(TImageSettings.Processing)
        engine.autoPilot(engine.inputImage, options)
    }

    function procCurrentRoi() {
        if (loading || !engine.inputImage?.uid)
            return
        const controls = controlStateRef.currentControls
        if (exporting || controls?.autoPilot === TImageSettings.Processing || controlsLocked)
            return
        const enhance = controls?.Enhance?.params
        if (enhance?.updated === true) {
            console.info("Skipping proc due to update flag on Enhance", enhance.updated)
            const params = Object.assign({}, enhance)
            params.updated = false
            controlStateRef.setParams("Enhance", params)
            return
        }
        // A view still without a region asks for itself once it has one.
        if (imageUtils.isEmpty(procRoi))
            return
        engine.procRequest(procRoi)
    }

    // Once in this turn of the event loop, however often it is asked for.
    function scheduleProcCurrentRoi() {
        if (engine.inputImage?.uid)
            Qt.callLater(procCurrentRoi)
    }

    // Not while the preview shows the original, without an open image or during an export,
    // nor for an empty region.
    function previewRequested(roi: rect, viewOriginal: bool, imageOpen: bool) {
        if (viewOriginal || !imageOpen || exporting || roi.width <= 0 || roi.height <= 0)
            return
        console.count("Requesting proc - " + JSON.stringify(roi))
        scheduleProcCurrentRoi()
    }

    function procFull() {
        const applyProfile = imageData?.applyCameraProfile ?? false
        if (applyProfile !== reader.applyCameraProfile) {
            rereadRequested()
            return
        }
        const size = imageUtils.imageSize(engine.inputImage.image)
        engine.procRequest(Qt.rect(0, 0, size.width, size.height))
    }

    function isCurrent(uid: string): bool {
        return uid !== "" && uid === engine.inputImage?.uid
    }

    // A new input starts Autopilot unless the image has it off; an export processes it whole.
    function inputChanged() {
        const uid = engine.inputImage?.uid ?? ""
        if (uid !== "" && controlStateRef.currentControls?.autoPilot !== TImageSettings.Off) {
            engine.cancelProc()
            engine.autoPilot(engine.inputImage)
        } else if (exporting) {
            console.info("Exporting proc full")
            procFull()
        }
    }

    // Tells whether the answer was the current image's, and so taken.
    function autoPilotFinished(uid: string, settings): bool {
        if (!isCurrent(uid))
            return false
        controlStateRef.setAutoPilotStatus(TImageSettings.On)
        controlStateRef.setAutopilotSettings(settings)
        if (exporting) {
            console.info("Exporting proc full")
            procFull()
        } else {
            autoPilotApplied()
        }
        const scale = controlStateRef.currentControls?.Enhance?.params?.scale
        if (scale !== undefined && scale !== 1)
            controlStateRef.setParam("Enhance", "enabled", true)
        return true
    }

    // Without Autopilot's answer the image keeps the settings it has. Tells whether the
    // failure was the current image's.
    function autoPilotFailed(uid: string, message: string): bool {
        if (!isCurrent(uid))
            return false
        console.error("Autopilot failed:", message)
        controlStateRef.setAutoPilotStatus(TImageSettings.Off)
        return true
    }

    function paramsChanged() {
        if (!beforeImage)
            return
        // Later in this turn: the call may change the controls that the params are bound to.
        if (!imageUtils.isEmpty(beforeImage) && !imageUtils.isEmpty(procRoi))
            scheduleProcCurrentRoi()
    }

    // A mask drawn for other subject settings than the current ones is stale.
    function acceptsMask(uid: string, settings): bool {
        return isCurrent(uid) && JSON.stringify(settings) === JSON.stringify(controlStateRef.subjectSettings)
    }
}
