import QtQuick
import QtQuick.Controls
import QtTest
import PreviewTestSupport
import TImageSettings
import "../support/settle.js" as Settle

// The main window with the real reader, engine and writer: what opening an image sets off,
// which engine answers it takes, and how it reports failed reads. Engine answers for other
// inputs are played by emitting the engine's own signals; its requests are observed on the
// signals it hands to its worker.
TestCase {
    id: root

    name: "MainWindow"
    when: windowShown

    readonly property string appSuffix: appContext.appName + " " + appContext.appVersion
    readonly property string lensFixture: "images/Nikon_D300_lens_data_progressive.jpg"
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
    }

    // Opens the image and waits until Autopilot's proposal is stored and the shown region
    // has been processed.
    function openAndSettle(path) {
        const controls = part("controlState")
        const engine = part("imageProcessor")
        controls.loadImages([path])
        tryVerify(() => (engine.inputImage?.filepath ?? "") === path, 20000)
        tryVerify(() => controls.currentControls.autoPilot === TImageSettings.On, 20000)
        const preview = part("previewPanel")
        tryVerify(() => preview.procRoi.width > 0 && sameRect(engine.procResult?.requestRoi, preview.procRoi), 20000)
    }

    function sameRect(a, b) {
        return a !== undefined && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height
    }

    function alerts() {
        return macUtils.calls.filter(call => call.name === "showAlert")
    }

    SignalSpy {
        id: autopilotStarts
        signalName: "startAutoPilot"
    }

    SignalSpy {
        id: inputChanges
        signalName: "inputImageChanged"
    }

    SignalSpy {
        id: processRequests
        signalName: "workProcess"
    }

    function cleanup() {
        tIntegrations.isPluginMode = false
        tIntegrations.loadingError = ""
    }

    function init() {
        macUtils.clearCalls()
        openWindow()
        autopilotStarts.target = part("imageProcessor")
        processRequests.target = part("imageProcessor")
        autopilotStarts.clear()
        processRequests.clear()
    }

    function test_welcomeScreen() {
        waitForRendering(window.contentItem)
        const picture = grabImage(window.contentItem)
        picture.save(PreviewTestSupport.screenshotPath("main-window-welcome.png"))
        const corner = picture.pixel(2, 40)
        const centre = picture.pixel(window.width / 2, window.height / 2)
        verify(corner !== centre, "the welcome screen draws a panel on the window's background")
        compare(window.title, appSuffix)
    }

    function test_title_data() {
        return [
            { tag: "97 characters, shown whole", length: 97, shortened: false },
            { tag: "98 characters, shortened to the last 97 of the image part", length: 98, shortened: true },
        ]
    }

    function test_title(data) {
        const name = "n".repeat(data.length - 4) + ".jpg"
        const path = PreviewTestSupport.fixtureCopy(lensFixture, name)
        part("controlState").loadImages([path])
        tryVerify(() => window.title.endsWith(" - " + appSuffix))
        verify(window.title.endsWith("Velmora Lumicor Alpha 1.1.6.0.rc"))
        const imagePart = window.title.slice(0, -appSuffix.length)
        if (data.shortened) {
            verify(imagePart.startsWith("..."), imagePart)
            compare(imagePart.length, 100)
            compare(imagePart, "..." + (name + " - ").slice(-97))
        } else {
            compare(imagePart, name + " - ")
        }
    }

    // Read failures are told in a drawn message (this system has no native alerts): the failed
    // image is closed at once, or in plug-in mode once the message is dismissed.
    function test_readErrorIsToldAndCloses_data() {
        return [
            { tag: "opened here", pluginMode: false },
            { tag: "from a host", pluginMode: true },
        ]
    }

    function test_readErrorIsToldAndCloses(data) {
        const path = PreviewTestSupport.fixtureCopy(lensFixture, "corrupt.jpg", 600)
        const controls = part("controlState")
        const reader = part("imageReader")
        const prompt = part("imageReadErrorDlg")
        tIntegrations.isPluginMode = data.pluginMode
        for (let attempt = 1; attempt <= 2; ++attempt) {
            controls.loadImages([path])
            if (data.pluginMode)
                tIntegrations.loadingError = "Cannot read the host's image " + attempt
            tryVerify(() => prompt.opened, 20000)
            compare(prompt.text, "Cannot open file: " + path)
            verify(prompt.detailedText !== "")
            compare(reader.filepath, "")
            compare(controls.loadedImages.length, data.pluginMode ? 1 : 0)
            if (attempt === 1 && !data.pluginMode) {
                waitForRendering(window.contentItem)
                grabImage(window.contentItem).save(PreviewTestSupport.screenshotPath("main-window-read-error.png"))
            }
            mouseClick(prompt.standardButton(Dialog.Close))
            tryVerify(() => !prompt.visible)
            compare(controls.loadedImages.length, 0)
            if (data.pluginMode) {
                // The last host image is closed, and the window with it.
                tryVerify(() => !window.visible)
                return
            }
        }
        compare(alerts().length, 0)
    }

    // What the reader noticed about an image that still opened is told in the window, here for
    // an image a host delivered.
    function test_readWarningIsTold() {
        tIntegrations.isPluginMode = true
        const path = "/host/cut.tif"
        const warning = "The file ends early: part of the picture is missing"
        part("controlState").loadImages([path])
        tIntegrations.pluginImageLoaded(path, { filepath: path, readWarning: warning })
        const prompt = part("imageReadWarningDlg")
        tryVerify(() => prompt.opened)
        compare(prompt.text, warning)
        compare(prompt.informativeText, path)
        waitForRendering(window.contentItem)
        grabImage(window.contentItem).save(PreviewTestSupport.screenshotPath("main-window-read-warning.png"))
        mouseClick(prompt.standardButton(Dialog.Close))
        tryVerify(() => !prompt.visible)
    }

    // In plug-in mode the export dialog's estimate for an image other than the current one
    // waits for the host to deliver it, and is asked for as soon as it is there.
    function test_pluginModeEstimatesWhatTheHostDelivers() {
        tIntegrations.isPluginMode = true
        tIntegrations.clearCalls()
        const connection = part("integrationsConnection")
        const writer = part("imageWriter")
        const other = "/host/other.tif"
        connection.estimateFileSize(other)
        compare(connection.currentPathForEstimating, other)
        const loads = tIntegrations.calls.filter(call => call.name === "loadImage")
        compare(loads.length, 1)
        compare(loads[0].args, [other, true])
        verify(writer.filesBeingEstimated.indexOf(other) < 0)
        tIntegrations.pluginImageLoaded(other, { filepath: other, image: PreviewTestSupport.solidImage(8, 8, "grey") })
        compare(connection.currentImageForEstimating.filepath, other)
        verify(writer.filesBeingEstimated.indexOf(other) >= 0)
    }

    function test_realEngineProcessesTheShownRegion() {
        const path = PreviewTestSupport.fixtureCopy(lensFixture)
        openAndSettle(path)
        const engine = part("imageProcessor")
        verify(engine.inputImage.uid !== "")
        compare(autopilotStarts.count, 1)
        const preview = part("previewPanel")
        tryVerify(() => !preview.showOriginal)
        // The original has been on screen since the image opened; the result is painted over
        // it when its pixels are ready, so it is the one waited for.
        part("globalFocus").spaceHeld = true
        tryVerify(() => preview.showOriginal)
        waitForRendering(preview)
        const original = grabImage(preview)
        part("globalFocus").spaceHeld = false
        tryVerify(() => !preview.showOriginal)
        let processed = null
        tryVerify(() => {
            processed = grabImage(preview)
            return !processed.equals(original)
        }, 10000, "the processed result is painted over the original")
        processed.save(PreviewTestSupport.screenshotPath("main-window-processed.png"))
    }

    function test_answersForOtherInputsAreDropped() {
        openAndSettle(PreviewTestSupport.fixtureCopy(lensFixture))
        const engine = part("imageProcessor")
        const controls = part("controlState")
        const uid = engine.inputImage.uid

        controls.setAutoPilotStatus(TImageSettings.Processing)
        engine.autoPilotFinished("another image", {})
        compare(controls.currentControls.autoPilot, TImageSettings.Processing)
        engine.autoPilotFinished(uid, controls.currentControls.autoPilotSettings ?? {})
        compare(controls.currentControls.autoPilot, TImageSettings.On)

        const utils = part("imageUtils")
        const maskImage = PreviewTestSupport.solidImage(8, 8, "white")
        engine.maskGenerated(uid, maskImage, maskImage, { strokes: [[1, 2]] })
        verify(utils.isEmpty(engine.mask), "a mask for other subject settings is dropped")
        engine.maskGenerated("another image", maskImage, maskImage, controls.subjectSettings)
        verify(utils.isEmpty(engine.mask), "a mask for another image is dropped")
        engine.maskGenerated(uid, maskImage, maskImage, controls.subjectSettings)
        verify(!utils.isEmpty(engine.mask))

        engine.autoProblemsUpdated("another image", { faceLandmarks: [[1, 2, 3, 4]] })
        compare(engine.faceLandmarks.length, 0)
        engine.autoProblemsUpdated(uid, { faceLandmarks: [[1, 2, 3, 4]], viewportCenter: Qt.point(5, 6) })
        compare(engine.faceLandmarks.length, 1)
        compare(engine.viewportCenter, Qt.point(5, 6))
    }

    function test_newInputImageForgetsFaces() {
        const engine = part("imageProcessor")
        openAndSettle(PreviewTestSupport.fixtureCopy(lensFixture))
        engine.autoProblemsUpdated(engine.inputImage.uid, { faceLandmarks: [[1, 2, 3, 4]] })
        compare(engine.faceLandmarks.length, 1)
        const facesAtChange = []
        const record = () => facesAtChange.push(engine.faceLandmarks.length)
        engine.inputImageChanged.connect(record)
        part("controlState").loadImages([PreviewTestSupport.fixtureCopy("images/skimage_coffee.png")])
        tryVerify(() => facesAtChange.length > 0, 20000)
        engine.inputImageChanged.disconnect(record)
        compare(facesAtChange[0], 0)
    }

    function test_enhanceUpdateFlagSkipsOneRequest() {
        openAndSettle(PreviewTestSupport.fixtureCopy(lensFixture))
        const controls = part("controlState")
        processRequests.clear()
        PreviewTestSupport.startLogCapture()
        const params = Object.assign({}, controls.currentControls.Enhance.params, { updated: true })
        controls.setParams("Enhance", params)
        tryVerify(() => processRequests.count > 0)
        Settle.nextTurn(root)
        const skips = PreviewTestSupport.logMessages().filter(line => line.includes("Skipping proc due to update flag on Enhance"))
        compare(skips.length, 1)
        compare(controls.currentControls.Enhance.params.updated, false)
        compare(processRequests.count, 1)
    }

    function test_autopilotStatusOffSkipsAutopilot() {
        const path = PreviewTestSupport.fixtureCopy(lensFixture)
        openAndSettle(path)
        const controls = part("controlState")
        const engine = part("imageProcessor")
        controls.setAutoPilotStatus(TImageSettings.Off)
        autopilotStarts.clear()
        inputChanges.target = engine
        inputChanges.clear()
        verify(part("imageReader").loadImage(path, true))
        tryVerify(() => inputChanges.count > 0 && (engine.inputImage?.uid ?? "") !== "", 20000)
        compare(autopilotStarts.count, 0)
        compare(controls.currentControls.autoPilot, TImageSettings.Off)
    }

    function test_unusablePathsPrompt() {
        const prompt = part("invalidImagesErrorPrompt")
        urlOpener.clear()
        PreviewTestSupport.startLogCapture()
        tIntegrations.invalidImages(["/photos/Grüße/a.jpg", "relative/bæ.jpg"])
        verify(PreviewTestSupport.logMessages().some(line => line.startsWith("Invalid images passed:")))
        tryVerify(() => prompt.opened)
        compare(prompt.text, "Could not open one or more images due to unsupported file path.")
        compare(prompt.informativeText,
                "Each path below is not a full path from the root folder, names no file, names a file that "
                + "cannot be read, or names a file of a kind that cannot be opened.")
        compare(findChild(prompt.contentItem, "promptDetailedText").text, "/photos/Grüße/a.jpg\nrelative/bæ.jpg")
        waitForRendering(window.contentItem)
        grabImage(window.contentItem).save(PreviewTestSupport.screenshotPath("main-window-unusable-paths.png"))
        mouseClick(prompt.standardButton(Dialog.Close))
        tryVerify(() => !prompt.visible)
        compare(urlOpener.urls, [])
    }

    function test_closingTheLastImageClearsTheReader() {
        const controls = part("controlState")
        const reader = part("imageReader")
        controls.loadImages([PreviewTestSupport.fixtureCopy(lensFixture), PreviewTestSupport.fixtureCopy(lensFixture, "b.jpg")])
        tryVerify(() => (reader.imagedata?.uid ?? "") !== "" && !reader.loading, 20000)
        controls.closeImage(controls.currentIndex)
        verify((reader.imagedata?.uid ?? "") !== "" || reader.loading, "one image is left to show")
        tryVerify(() => (reader.imagedata?.uid ?? "") !== "" && !reader.loading, 20000)
        controls.closeImage(controls.currentIndex)
        compare(controls.loadedImages.length, 0)
        compare(reader.imagedata.uid ?? "", "")
        verify(window.visible, "outside plug-in mode the window stays")
    }

    function test_sameImageAgainStartsNoRead() {
        const path = PreviewTestSupport.fixtureCopy(lensFixture)
        const reader = part("imageReader")
        part("controlState").loadImages([path])
        tryCompare(reader, "filepath", path)
        verify(!reader.loadImage(path))
        verify(reader.loadImage(path, true))
        verify(reader.loading)
    }

    function test_lensCorrectionSwitch_data() {
        return [
            { tag: "image with a lens profile is read again", fixture: lensFixture },
            { tag: "image without one is not", fixture: "images/skimage_coffee.png" },
        ]
    }

    function test_lensCorrectionSwitch(data) {
        const reader = part("imageReader")
        const settings = part("mainSettings")
        part("controlState").loadImages([PreviewTestSupport.fixtureCopy(data.fixture)])
        tryVerify(() => reader.imagedata?.uid !== undefined && reader.imagedata.uid !== "" && !reader.loading, 20000)
        const before = settings.lensCorrectionEnabled
        const hasProfile = reader.hasLensCorrection()
        part("_private").toggleLensCorrection()
        compare(settings.lensCorrectionEnabled, !before)
        compare(reader.loading, hasProfile)
        part("_private").toggleLensCorrection()
    }

    function test_estimateFailureOnlyForEstimatedPaths() {
        const path = PreviewTestSupport.fixtureCopy(lensFixture)
        const writer = part("imageWriter")
        writer.filesBeingEstimated = [path]
        writer.errorSaving("/elsewhere/exported.jpg", "disk full")
        compare(writer.filesBeingEstimated, [path])
        writer.errorSaving(path, "cannot estimate")
        compare(writer.filesBeingEstimated, [])
    }

    function test_newImageGetsAnEstimate() {
        const path = PreviewTestSupport.fixtureCopy(lensFixture)
        const writer = part("imageWriter")
        const estimates = []
        const record = (id, extension) => estimates.push({ id: id, extension: extension })
        writer.fileSizeEstimated.connect(record)
        part("controlState").loadImages([path])
        tryVerify(() => estimates.length > 0, 20000)
        writer.fileSizeEstimated.disconnect(record)
        compare(estimates[0].id, path)
        compare(estimates[0].extension, "jpg")
        compare(writer.filesBeingEstimated, [])
    }
}
