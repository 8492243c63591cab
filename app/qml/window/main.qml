import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Qt.labs.settings
import TImageIO
import TImageProcessor
import TImageUtils
import TNetwork
import TControls
import TImageSettings

// The application window: it owns the back-end objects of the graphical mode and the
// theme, lays out the welcome screen, the preview and the right-hand column, and wires the
// reader, the engine and the writer to them. Other components reach these objects through
// the ids declared here.
ApplicationWindow {
    id: appWindow

    minimumWidth: 1280
    minimumHeight: 720
    maximumWidth: osUtils.maxWidth
    maximumHeight: osUtils.maxHeight
    width: 1280
    height: 800
    flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.Window | Qt.WindowMinimizeButtonHint
    title: _state.windowTitle
    visible: false
    color: baseTheme.color.base90

    BaseTheme {
        id: baseTheme
        needScaling: appContext.isWindows
    }

    // The persistent settings of the user interface, at the top level of the store that the
    // command line reads too: key names, types and defaults are a shared format.
    Settings {
        id: mainSettings

        property rect windowGeometry: Qt.rect(0, 0, 0, 0)
        property string uniqueId: ""
        property date snoozeUpdateDialogUntil: new Date(1970, 0, 1, 0, 0, 0)
        property int deviceId: -2
        property string autopilotSubjectType: "Subject"
        property bool autopilotFaceDetection: true
        property var autopilotSharpenBlurs: ["medium", "high"]
        property string autopilotUpscalingType: "auto"
        property int autopilotUpscalingFactor: 2
        property color maskOverlayColor: "red"
        property double maskOverlayOpacity: 0.5
        property bool lensCorrectionEnabled: true
        property string savePrefix: ""
        property string saveSuffix: "-velmora"
        property bool saveAppendFilters: true
        property bool saveAllowOverwrite: false
        property string saveFolderValue: "preserve"
        property string saveImageFormat: "preserve"
        property int saveJpegQuality: 95
        property string saveTiffCompression: "zip"
        property string saveTiffBitDepth: "16"
        property int lastViewMode: 2
        property int windowVisibility: Window.Windowed
        property var outputFolderList: [{ text: "Original Folder", value: "preserve" },
                                        { text: "Browse...", value: "browse" }]
        // Nothing leaves the machine unless the user turns these on.
        property bool trackAllowSendingImages: false
        property bool allowEventTracking: false
        property bool promptRawLRC: true
        // Where the open dialog was last used; it starts there next time.
        property string openImageFolder: ""

        // The folder list drops folders deleted since; it is written back only when one was.
        function keepExistingFolders() {
            const kept = outputFolderList.filter(entry => entry.value === "preserve"
                                                 || entry.value === "browse"
                                                 || osUtils.fileExists(entry.value))
            if (kept.length !== outputFolderList.length)
                outputFolderList = kept
        }

        Component.onCompleted: {
            if (uniqueId === "")
                uniqueId = osUtils.generateUuid()
            keepExistingFolders()
        }
    }

    TControls {
        id: controlState

        modelParamInfo: imageProcessor.modelParamInfo
        autopilotUpscalingType: tIntegrations.resizingSupported ? mainSettings.autopilotUpscalingType : "none"
        autopilotUpscalingFactor: mainSettings.autopilotUpscalingFactor
        defaultSubjectType: mainSettings.autopilotSubjectType

        onCurrentIndexChanged: imageLoading.readCurrentImage()
        // Its argument is how many were closed; what counts here is whether any is left.
        onImagesClosed: {
            if (loadedImages.length > 0)
                return
            if (tIntegrations.isPluginMode)
                appWindow.close()
            imageReader.clear()
        }
        onImagesOpened: images => usageEvents.imagesOpened(images, loadedImages.length)
        onSubjectSettingsChanged: subjectSettings => {
            if (imageProcessor.inputImage?.uid)
                imageProcessor.editSubjectMask(imageProcessor.inputImage, subjectSettings)
        }
    }

    TImageUtils {
        id: imageUtils
    }

    OSUtils {
        id: osUtils
    }

    Connections {
        target: osUtils

        function onFolderNotOpened(folder) {
            folderNotOpenedPrompt.detailedText = folder
            folderNotOpenedPrompt.show()
        }
    }

    TImageReader {
        id: imageReader

        applyCameraProfile: !_state.exportingDng
        applyLensCorrection: mainSettings.lensCorrectionEnabled

        // Starts a read when the path changes; forced, the current path is read again.
        function loadImage(fileUrl: string, force = false): bool {
            return imageLoading.read(fileUrl, force)
        }

        onErrorChanged: imageLoading.loadingError(error)
    }

    TImageWriter {
        id: imageWriter

        property alias filesBeingEstimated: exportHandOver.filesBeingEstimated

        // Asked once the picture is read: the engine's new input asks again then.
        function estimateFileSizeRequest(imageData) {
            exportHandOver.requestEstimate(imageData)
        }

        onImageSaved: (outputPath, fileSize) => {
            console.info("Successfully saved image", outputPath, fileSize)
            imageExporter.imageSaved(outputPath)
            if (_state.saveDialog)
                _state.saveDialog.setActualFileSize(outputPath, fileSize)
        }
        onWriteProgress: (outputPath, progress) => {
            console.info("Writing progress changed: ", outputPath, progress)
            imageExporter.updateSaveProgress(outputPath, progress)
        }
        // One signal reports failed writes and failed estimates; only an estimate under way
        // for the path makes it an estimate error.
        onErrorSaving: (path, why) => {
            console.error("Could not save image:", why)
            const wasEstimate = exportHandOver.finishEstimate(path)
            if (!wasEstimate) {
                imageExporter.imageError(path, why)
                return
            }
            if (_state.saveDialog) {
                _state.saveDialog.fileSizeError = why
                _state.saveDialog.fileSizeEstimateError(path, why)
            }
            if (path === controlState.currentImage && _state.rightPanel)
                _state.rightPanel.fileSizeEstimateError(why)
        }
        onFileSizeEstimated: (id, extension, saveOptions, fileSize) => {
            console.info("Updating file size for", id, "as", extension, "with", JSON.stringify(saveOptions),
                         "to", fileSize)
            exportHandOver.finishEstimate(id)
            if (_state.saveDialog)
                _state.saveDialog.updateFileSizeEstimate(id, extension, saveOptions, fileSize)
            if (exportHandOver.estimateIsCurrent(id, extension, saveOptions) && _state.rightPanel)
                _state.rightPanel.updateFileSizeEstimate(fileSize)
        }
        onMissingCameraInfo: (make, model) => usageEvents.missingCameraInfo(make, model)
    }

    TEngineController {
        id: imageProcessor

        property var mask: imageUtils.blankImage()
        property var processedMask: imageUtils.blankImage()
        property var superpixels: imageUtils.blankImage()
        property var superpixelsBounds: []
        property var faceLandmarks: []
        property point viewportCenter: Qt.point(0, 0)
        property bool needsCentering: true

        inputImage: _state.imageData
        params: controlState.currentControls ?? {}
        deviceId: mainSettings.deviceId
        modelDirectory: appContext.modelDirectory
        shouldApplyCameraProfile: !_state.exportingDng
        exporting: _state.isExporting
        faceDetectionEnabled: mainSettings.autopilotFaceDetection
        sharpenBlurs: mainSettings.autopilotSharpenBlurs

        function procCurrentRoi() {
            engineRequests.procCurrentRoi()
        }
        function procFull() {
            engineRequests.procFull()
        }
        function procSuperpixels() {
            superpixels = imageUtils.blankImage()
            generateSuperpixels(_state.imageData, previewPanel.superpixelController.brushSize)
        }

        onInputImageChanged: {
            mask = imageUtils.blankImage()
            processedMask = imageUtils.blankImage()
            superpixels = imageUtils.blankImage()
            // Faces belong to the image they were found on.
            faceLandmarks = []
            engineRequests.inputChanged()
            if ((inputImage?.uid ?? "") !== "" && !_state.isExporting) {
                if (_state.rightPanel)
                    _state.rightPanel.updateFileSizeEstimate(0)
                imageWriter.estimateFileSizeRequest(inputImage)
            }
        }
        onAutoPilotFinished: (uid, settings) => {
            if (!engineRequests.autoPilotFinished(uid, settings))
                return
            // Not during the export it starts: that runs Autopilot on each further image, and
            // opening the dialog again would start the batch over on inputs already rewritten.
            if (tIntegrations.isPluginMode && tIntegrations.isSilent && !_state.isExporting)
                _private.showSaveDialog()
        }
        onParamsChanged: engineRequests.paramsChanged()
        onMaskGenerated: (uid, image, processedImage, settings) => {
            if (!engineRequests.acceptsMask(uid, settings))
                return
            mask = image
            processedMask = processedImage
        }
        onSuperpixelsGenerated: (uid, brushSize, image, bounds) => {
            if (!engineRequests.isCurrent(uid))
                return
            superpixels = image
            superpixelsBounds = bounds
        }
        onAutoProblemsUpdated: (uid, problems) => {
            if (!engineRequests.isCurrent(uid))
                return
            faceLandmarks = problems.faceLandmarks ?? []
            const centre = problems.viewportCenter
            viewportCenter = Qt.point(centre?.x ?? 0, centre?.y ?? 0)
        }
        onProcError: msg => {
            if (_state.isExporting)
                imageExporter.procError(msg)
        }
        // Without Autopilot's answer the image keeps the settings it has, and an export takes
        // the failure as that image's.
        onAutoPilotFailed: (uid, msg) => {
            if (!engineRequests.autoPilotFailed(uid, msg))
                return
            if (_state.isExporting)
                imageExporter.procError(msg)
        }
    }

    // The engine's colour type is not known to the QML tooling, so its binding is made here.
    Binding {
        target: imageProcessor
        property: "overlayColor"
        value: mainSettings.maskOverlayColor
    }

    TEngineRequests {
        id: engineRequests

        engine: imageProcessor
        controlStateRef: controlState
        loading: _state.isLoading
        exporting: _state.isExporting
        controlsLocked: _state.controlsAreLocked
        procRoi: previewPanel.procRoi
        beforeImage: previewPanel.beforeImage
        imageData: _state.imageData
        reader: imageReader

        onRereadRequested: imageLoading.rereadForExport()
        onAutoPilotApplied: {
            if (!imageProcessor.needsCentering)
                return
            previewPanel.setPreviewCenter(imageProcessor.viewportCenter.x, imageProcessor.viewportCenter.y)
            imageProcessor.needsCentering = false
        }
    }

    TExportHandOver {
        id: exportHandOver

        saveDialog: _state.saveDialog
        exporter: imageExporter
        writer: imageWriter
        currentImage: controlState.currentImage
        imageData: _state.imageData
        currentFromRaw: _private.isCurrentImageFromRaw()
    }

    TImageLoading {
        id: imageLoading

        controlStateRef: controlState
        reader: imageReader
        engine: imageProcessor
        exporting: _state.isExporting
        exportingDng: _state.exportingDng
        errorPrompt: imageReadErrorDlg

        onFullProcessingRequested: imageProcessor.procFull()
        onExportEntryFailed: reason => imageExporter.procError(reason)
        onRefineModeCloseRequested: appMenuHandler.closeRefineMode()
    }

    TEstimateRequests {
        id: estimateRequests

        handOver: exportHandOver
        engine: imageProcessor
        currentImage: controlState.currentImage
    }

    TEventTracker {
        id: eventTracker

        enabled: mainSettings.allowEventTracking
        isDev: appContext.isDev
        uniqueId: mainSettings.uniqueId
    }

    TUsageEvents {
        id: usageEvents
        tracker: eventTracker
    }

    TUpdateChecker {
        id: updateChecker

        cname: appContext.cname
        webApiKey: appContext.webApiKey
        version: appContext.appVersion
        uniqueId: mainSettings.uniqueId
        isAlpha: appContext.isAlpha
        isBeta: appContext.isBeta
        isDev: appContext.isDev
        logDir: appContext.logDirectory
    }

    TUpdateCheck {
        id: updateCheck

        checker: updateChecker
        onShowUpdatesRequested: {
            updateNotAvailableDialogLoader.active = false
            updateAvailableDialogLoader.active = true
        }
        onShowNoUpdatesRequested: {
            updateAvailableDialogLoader.active = false
            updateNotAvailableDialogLoader.active = true
        }
        onCloseAppRequested: appWindow.close()
    }

    TAppMenuHandler {
        id: appMenuHandler

        controlStateRef: controlState
        rightPanel: _state.rightPanel
        previewPanel: previewPanel
        applyAutopilotPrompt: applyAutopilotToAllPrompt
        applyCurrentSettingsPrompt: applyCurrentSettingsToAllPrompt
        exitPrompt: exitWarningPrompt
        onOpenFileRequested: _private.browseImages()
        onSaveDialogRequested: _private.showSaveDialog()
        onUpdateCheckRequested: updateCheck.checkManually()
        onCustomizeAutopilotRequested: autoPilotSettingsDialogLoader.open()
        onLensCorrectionToggleRequested: _private.toggleLensCorrection()
        onWindowCloseRequested: appWindow.close()
    }

    TPluginImages {
        id: pluginImages
        controlStateRef: controlState
    }

    TLightroomNoticeRule {
        id: lightroomNoticeRule
    }

    // The notice, once per run, for the first image that calls for it.
    Connections {
        target: _state

        function onImageDataChanged() {
            if (lightroomNoticeRule.shouldShow(_state.imageData, _state.isExporting || _state.isSaving))
                lightroomNotice.visible = true
            if (!_state.isExporting)
                imageReadWarningDlg.tell(_state.imageData)
        }
    }

    Connections {
        id: integrationsConnection

        // The image-data map of the current image as the host last delivered it.
        property var currentImage: ({})
        readonly property ListModel exportModel: pluginImages.exportModel
        // The image whose size estimate the export dialog asked for.
        readonly property alias currentPathForEstimating: estimateRequests.pathForEstimating
        readonly property alias currentImageForEstimating: estimateRequests.imageForEstimating

        target: tIntegrations

        function generateExportModel() {
            pluginImages.generateExportModel(extension => exportHandOver.exportOptions(extension))
        }
        // The export dialog's request; the current image is the engine's input, taken from
        // here so that a caller woken by its delivery gets it before the engine's binding has
        // followed.
        function estimateFileSize(path: string) {
            estimateRequests.estimateHostImage(path, currentImage)
        }
        function onPluginImagesAdded(ids, mergingInstance) {
            if (_state.rightPanel)
                _state.rightPanel.closeRefineMode()
            pluginImages.imagesAdded(ids, mergingInstance)
        }
        function onPluginImageSaved(id) {
            console.info("Successfully saved image", id)
            tIntegrations.saveSettings(id, controlState.currentControls)
            imageExporter.imageSaved(id)
        }
        function onPluginImageSavingProgress(id, progress) {
            imageExporter.updateSaveProgress(id, progress)
        }
        function onPluginImageSavingError(id, error) {
            console.error("Could not save image:", id, error)
            imageExporter.imageError(id, error)
        }
        function onTrackEvent(identifier, params) {
            usageEvents.forward(identifier, params)
        }
        function onPluginImageLoaded(path, imageData) {
            estimateRequests.hostImageDelivered(path, imageData)
            if (path === controlState.currentImage)
                currentImage = imageData
        }
        function onLoadingErrorChanged() {
            imageLoading.loadingError(tIntegrations.loadingError)
        }
        function onInvalidImages(paths) {
            console.info("Invalid images passed:", paths)
            invalidImagesErrorPrompt.detailedText = paths.join("\n")
            invalidImagesErrorPrompt.show()
        }
    }

    // What the right panel asks of the window, once it is loaded.
    Connections {
        target: _state.rightPanel
        ignoreUnknownSignals: true

        function onAutoPilotRequested(soft) {
            if (controlState.currentImage === imageProcessor.inputImage?.filepath)
                engineRequests.runAutoPilot({}, !soft)
        }
        function onRunFaceDetection() {
            engineRequests.runAutoPilot({ faceDetectionEnabled: true })
        }
        function onProcRequested() {
            engineRequests.scheduleProcCurrentRoi()
        }
        function onProcSuperpixels() {
            imageProcessor.procSuperpixels()
        }
        function onOpenAutoPilotSettings() {
            autoPilotSettingsDialogLoader.open()
        }
        function onSaveRequested() {
            _private.showSaveDialog()
        }
        function onEstimateFileSize() {
            estimateRequests.estimateCurrentImage()
        }
    }

    // What the export dialog asks of the window, once it is loaded.
    Connections {
        target: _state.saveDialog
        ignoreUnknownSignals: true

        function onEstimateFileSize(imageData) {
            imageWriter.estimateFileSizeRequest(imageData)
        }
        function onSaveOptionsChanged() {
            if (_state.rightPanel)
                _state.rightPanel.updateFileSizeEstimate(0)
            estimateRequests.optionsChanged()
        }
    }

    // The export driver's requests go to the engine and the writer (or to the host).
    Connections {
        target: imageExporter

        function onSaveImage(image, inputPath, outputPath, oiioAttributes) {
            exportHandOver.saveImage(image, inputPath, outputPath, oiioAttributes)
        }
        function onProcessorProcFull() {
            imageProcessor.procFull()
        }
        function onCancelImage(path) {
            console.info("Canceling image: ", path)
            imageWriter.cancelExport(path)
        }
        function onExportFinished(imagesAuto, imagesManual) {
            _private.exitWarningShown = true
            usageEvents.exportFinished(controlState.loadedImages.length, imagesAuto, imagesManual,
                                       imageExporter.convertedRAWCount, imageExporter.dngExports)
        }
        function onStatusChanged() {
            imageExporter.convertedRAWCount = 0
            imageExporter.dngExports = 0
            if (imageExporter.status !== TImageExporter.Status.Finished)
                return
            // The results have gone back to the host: nothing is left to do here.
            const list = integrationsConnection.exportModel
            if (tIntegrations.isPluginMode && exportHandOver.allExportsDone(list)) {
                exportHandOver.handBackSkipped(list)
                _private.exitWarningShown = true
                appWindow.close()
                return
            }
            const applyProfile = _state.imageData?.applyCameraProfile ?? false
            if (applyProfile !== imageReader.applyCameraProfile)
                imageLoading.rereadForExport()
            else
                imageProcessor.procCurrentRoi()
        }
    }

    // The export driver follows the engine and the writer. What the window adds to it: whether
    // a DNG is being written (the camera profile stays off for its reads and processing), and
    // this batch's counts for the "Export Finished" event.
    TImageExporter {
        id: imageExporter

        readonly property bool isExportingDng: String(currentItem?.filename ?? "").toLowerCase().endsWith("dng")
        property int convertedRAWCount: 0
        property int dngExports: 0

        controlStateRef: controlState
        // The plug-in list until the dialog's own is there.
        exportModel: tIntegrations.isPluginMode || !_state.saveDialog ? integrationsConnection.exportModel
                                                                       : _state.saveDialog.exportModel
        procResult: imageProcessor.procResult
        procProgress: imageProcessor.progress * 100
        procMask: imageProcessor.mask
        canWrite: imageWriter.canWrite
    }

    QtObject {
        id: _state

        readonly property int maxImageNameLength: 100
        readonly property bool imageOpen: controlState.loadedImages.length > 0
        readonly property string windowTitleImage: imageOpen
                                                    ? imageUtils.getFilename(controlState.currentImage) + " - "
                                                    : ""
        readonly property string windowTitleImageShort: windowTitleImage.length <= maxImageNameLength
                                                         ? windowTitleImage
                                                         : "..." + windowTitleImage.slice(-(maxImageNameLength - 3))
        readonly property string windowTitle: windowTitleImageShort + appContext.appName + " " + appContext.appVersion
        readonly property bool isLoading: tIntegrations.isPluginMode ? tIntegrations.loading : imageReader.loading
        readonly property var imageData: tIntegrations.isPluginMode ? integrationsConnection.currentImage
                                                                    : imageReader.imagedata
        readonly property bool spaceKeyHeld: globalFocus.spaceHeld && globalFocus.modifiers === Qt.NoModifier
        readonly property bool allowExit: !imageOpen || _private.exitWarningShown

        // The parts that other components supply, once they are loaded (null until then).
        readonly property TRightPanel rightPanel: rightPanelLoader.item as TRightPanel
        readonly property TBatchSaveDialog saveDialog: saveDialogLoader.item as TBatchSaveDialog
        readonly property bool isSaving: saveDialog?.visible ?? false
        readonly property bool isExporting: imageExporter.isExporting
        readonly property bool exportingDng: isExporting && imageExporter.isExportingDng
        readonly property bool controlsAreLocked: rightPanel?.controlsAreLocked ?? false
    }

    Item {
        id: _private

        property alias exitWarningShown: appMenuHandler.exitWarningShown
        property alias closeWarningShown: appMenuHandler.closeWarningShown
        property alias checkingUpdates: updateCheck.checkingUpdates
        property alias lightroomNoticeShown: lightroomNoticeRule.shown

        // The address of a component of this module, or an empty one while it is not part of it.
        function componentUrl(name: string): string {
            const path = ":/imageenhance/" + name + ".qml"
            return osUtils.fileExists(path) ? "qrc" + path : ""
        }

        function loadInto(loader: Loader, name: string, properties) {
            const url = componentUrl(name)
            if (url !== "")
                loader.setSource(url, properties)
        }
        function loadExport() {
            loadInto(saveDialogLoader, "TBatchSaveDialog", {
                         visible: false,
                         controlState: controlState,
                         imageExporter: imageExporter,
                         imageWriter: imageWriter,
                         integrationsConnection: integrationsConnection
                     })
        }
        function bindTitle(bar) {
            bar.windowTitle = Qt.binding(() => _state.windowTitle)
        }
        readonly property var deviceList: osUtils.getAIProcessors()

        // Whether the current image is a TIFF or JPEG copy that another program made of a raw file.
        function isCurrentImageFromRaw(): bool {
            return lightroomNoticeRule.isFromRaw(_state.imageData?.metadata ?? {})
        }

        function showSaveDialog() {
            if (_state.saveDialog)
                _state.saveDialog.show()
            if (tIntegrations.isPluginMode) {
                integrationsConnection.generateExportModel()
                imageExporter.startExport()
            }
        }

        function toggleLensCorrection() {
            mainSettings.lensCorrectionEnabled = !mainSettings.lensCorrectionEnabled
            if (imageReader.hasLensCorrection())
                imageReader.reload()
        }

        // The last folder the user opened images from, else the pictures folder, else home.
        function openImageStartFolder() {
            const last = imageUtils.stringToUrl(mainSettings.openImageFolder)
            if (mainSettings.openImageFolder !== "" && osUtils.fileExists(last))
                return last
            const pictures = StandardPaths.writableLocation(StandardPaths.PicturesLocation)
            return osUtils.fileExists(pictures) ? pictures : StandardPaths.writableLocation(StandardPaths.HomeLocation)
        }

        function browseImages() {
            openImageDialog.currentFolder = openImageStartFolder()
            openImageDialog.open()
        }

        FileDialog {
            id: openImageDialog

            fileMode: FileDialog.OpenFiles
            nameFilters: ["Image file (" + Array.from(imageUtils.supportedFileFormats(), ext => imageUtils.anyCaseGlob(ext)).join(" ") + ")"]
            onAccepted: {
                const files = Array.from(selectedFiles, url => imageUtils.urlToString(url))
                if (files.length > 0)
                    mainSettings.openImageFolder = imageUtils.getPath(files[0])
                if (_state.rightPanel)
                    _state.rightPanel.closeRefineMode()
                controlState.loadImages(files)
            }
        }
    }

    FocusScope {
        id: globalFocus

        property bool spaceHeld: false
        property int modifiers: 0

        anchors.fill: parent
        focus: true

        Keys.onPressed: event => {
            modifiers = event.modifiers
            if (event.key === Qt.Key_Space)
                spaceHeld = true
        }
        Keys.onReleased: event => {
            modifiers = event.modifiers
            if (event.key === Qt.Key_Space && !event.isAutoRepeat)
                spaceHeld = false
        }

        // Space compares even while a button holds the focus, which would take it as a click;
        // the focus comes back here so that the release is seen. Text fields claim Space
        // before any shortcut, so spaces can still be typed. The export dialog keeps its keys.
        Shortcut {
            sequence: "Space"
            autoRepeat: false
            enabled: !_state.isSaving
            onActivated: {
                globalFocus.modifiers = Qt.NoModifier
                globalFocus.spaceHeld = true
                globalFocus.forceActiveFocus()
            }
        }

        Loader {
            id: welcomeLoader

            anchors.fill: parent
            anchors.topMargin: titleBar.height
            active: !_state.imageOpen
            sourceComponent: TWelcomeScreen {}

            Connections {
                target: welcomeLoader.item
                ignoreUnknownSignals: true

                function onBrowseImages() {
                    _private.browseImages()
                }
            }
        }

        Pane {
            id: visibleControls

            anchors.fill: parent
            anchors.topMargin: titleBar.height
            padding: 0
            focusPolicy: Qt.StrongFocus
            visible: _state.imageOpen
            background: null

            ColumnLayout {
                id: previewPanelLayout

                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: panBorder.left
                spacing: 0

                TImagePreview {
                    id: previewPanel

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    implicitHeight: previewPanelLayout.height
                    visible: !_state.isExporting

                    currentControls: controlState.currentControls
                    currentImage: controlState.currentImage
                    noFiltersAreEnabled: controlState.currentIndex >= 0 && !controlState.areFiltersEnabled
                    spaceKeyHeld: _state.spaceKeyHeld
                    isLoadingImage: _state.isLoading
                    errorStatus: imageProcessor.error
                    viewOriginal: _state.spaceKeyHeld || _state.controlsAreLocked
                    beforeImageData: _state.isSaving || _state.isExporting ? ({ image: imageUtils.blankImage() })
                                                                           : imageProcessor.inputImage
                    procResult: imageProcessor.procResult
                    mask: imageProcessor.mask
                    processedMask: imageProcessor.processedMask
                    superpixels: imageProcessor.superpixels
                    superpixelsBounds: imageProcessor.superpixelsBounds
                    faceLandmarks: imageProcessor.faceLandmarks
                    procProgress: imageProcessor.progress * 100
                    procStatus: imageProcessor.status
                    showMask: _state.rightPanel?.shouldShowSubject ?? false
                    showFaces: _state.rightPanel?.shouldShowFaces ?? false
                    busyGenerating: _state.rightPanel?.busyGenerating ?? false
                    showSingleImageMenu: !batchListLoader.visible
                    contextMenu: rightClickMenu

                    onRequestProc: roi => {
                        engineRequests.previewRequested(roi, viewOriginal, _state.imageOpen)
                        imageProcessor.needsCentering = false
                    }
                    onToggleFace: index => {
                        const faces = (controlState.currentControls?.["Face Recovery"]?.params?.selectedFaces ?? []).slice()
                        const at = faces.indexOf(index)
                        if (at >= 0)
                            faces.splice(at, 1)
                        else
                            faces.push(index)
                        controlState.setParam("Face Recovery", "selectedFaces", faces)
                    }
                    onAddStroke: stroke => {
                        const strokes = (controlState.subjectSettings?.strokes ?? []).concat([stroke])
                        controlState.setSubjectSettings({ strokes: strokes })
                    }

                    // Shown while an image is read.
                    TBlockingOverlay {
                        color: "black"
                        opacity: 0.5
                        visible: _state.isLoading
                    }
                    ColumnLayout {
                        anchors.centerIn: parent
                        spacing: 12
                        visible: _state.isLoading

                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            TBusyIndicator {
                                running: true
                            }
                            TLabel {
                                text: "Loading image..."
                            }
                        }
                        TLabel {
                            Layout.alignment: Qt.AlignHCenter
                            text: tIntegrations.isPluginMode ? tIntegrations.loadingStatus : imageReader.status
                        }
                    }
                }

                Loader {
                    id: batchListLoader

                    readonly property bool several: controlState.loadedImages.length > 1
                    readonly property TBatchFileView view: item as TBatchFileView
                    readonly property bool scrollBarShown: view?.scrollBarVisible ?? false

                    Layout.fillWidth: true
                    Layout.preferredHeight: several ? (scrollBarShown ? 96 : 80) : 0
                    visible: several && !_state.isExporting && status === Loader.Ready
                    Component.onCompleted: _private.loadInto(batchListLoader, "TBatchFileView", {
                                                                 controlState: controlState,
                                                                 contextMenu: rightClickMenu
                                                             })
                }
            }

            Rectangle {
                id: panBorder

                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: rightPanelLayout.left
                width: 1
                color: baseTheme.color.base90
            }

            ColumnLayout {
                id: rightPanelLayout

                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                width: 300
                spacing: 0
                visible: _state.imageOpen

                Item {
                    id: navPan

                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    z: 1
                    Component.onCompleted: previewPanel.navigator.parent = navPan
                }

                Loader {
                    id: rightPanelLoader

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Component.onCompleted: _private.loadInto(rightPanelLoader, "TRightPanel", {
                                                                 controlState: controlState,
                                                                 imageWriter: imageWriter,
                                                                 imageProcessor: imageProcessor,
                                                                 superpixelController: previewPanel.superpixelController
                                                             })
                }
            }

            // The raw-workflow notice, over the preview.
            TLightroomNotice {
                id: lightroomNotice

                x: 20
                y: 20
                z: 1
            }

            DropArea {
                id: dropArea

                anchors.fill: parent
                enabled: !_state.isExporting && !tIntegrations.isPluginMode

                Rectangle {
                    anchors.fill: parent
                    color: baseTheme.color.primary50
                    opacity: 0.5
                    visible: dropArea.containsDrag
                }
            }
        }
    }

    TDebugConsoleLoader {
        id: debugConsoleLoader

        x: 0
        y: titleBar.height
        z: 2
        width: _state.imageOpen ? previewPanelLayout.width : appWindow.width
        height: appWindow.height - titleBar.height
        controlStateRef: controlState
        procResult: imageProcessor.procResult
    }

    TContextMenu {
        id: rightClickMenu

        controlStateRef: controlState
        handler: appMenuHandler
        batchEnabled: batchListLoader.several
        enabled: !_state.isSaving
    }

    // The preview opens the context menu at its options button or where it was right-clicked.
    Connections {
        target: previewPanel

        function onShowRightClickMenuForItem(item) {
            rightClickMenu.popupForItem(item)
        }
        function onShowRightClickMenuAtPoint(point) {
            rightClickMenu.popup(appWindow.contentItem, point.x, point.y)
        }
    }

    // The batch list opens it above a tile, for that tile's image.
    Connections {
        target: batchListLoader.item
        ignoreUnknownSignals: true

        function onCloseRefineMode() {
            if (_state.rightPanel)
                _state.rightPanel.closeRefineMode()
        }
        function onMenuRequestedForItem(item, path) {
            rightClickMenu.popupForItem(item)
            rightClickMenu.targetImagePath = path
        }
    }

    Loader {
        id: saveDialogLoader

        anchors.fill: parent
        Component.onCompleted: _private.loadExport()
    }

    // The Autopilot settings dialog, over the whole window while it is open; closing it runs
    // Autopilot again with the new settings.
    Loader {
        id: autoPilotSettingsDialogLoader

        function open() {
            _private.loadInto(autoPilotSettingsDialogLoader, "TAutoPilotSettingsDialog", {})
        }

        anchors.fill: parent

        Connections {
            target: autoPilotSettingsDialogLoader.item
            ignoreUnknownSignals: true

            function onClose() {
                autoPilotSettingsDialogLoader.source = ""
                engineRequests.runAutoPilot()
            }
        }
    }

    TConfirmDialog {
        id: applyAutopilotToAllPrompt

        readonly property string message: "Are you sure you want to apply Autopilot settings to all images?"
        readonly property string info: "This will overwrite existing settings and cannot be undone."
        signal applyClicked

        objectName: "applyAutopilotToAllPrompt"
        text: message
        informativeText: info
        acceptText: "Apply"
        onAccepted: applyClicked()
        onApplyClicked: {
            for (const path of controlState.loadedImages)
                controlState.applyAutopilotToImage(path)
        }
    }

    TConfirmDialog {
        id: applyCurrentSettingsToAllPrompt

        readonly property string message: "Are you sure you want to apply the currently-displayed image settings to all open images?"
        readonly property string info: "This will overwrite existing settings and cannot be undone."
        signal applyClicked

        objectName: "applyCurrentSettingsToAllPrompt"
        text: message
        informativeText: info
        acceptText: "Apply"
        onAccepted: applyClicked()
        onApplyClicked: {
            for (const path of controlState.loadedImages)
                controlState.applyCurrentControlsToImage(path)
        }
    }

    TConfirmDialog {
        id: exitWarningPrompt

        objectName: "exitWarningPrompt"
        text: "Are you sure you want to exit? Any unsaved changes will be lost."
        acceptText: "Close"
        onAccepted: appMenuHandler.exitConfirmed()
    }

    // Paths that the host-integration object could not use.
    TInvalidImagesPrompt {
        id: invalidImagesErrorPrompt
    }

    // A failed read, where the system has no native alert for it; the image loading fills it in
    // and acts on its dismissal.
    TMessagePrompt {
        id: imageReadErrorDlg

        text: ""
        standardButtons: Dialog.Close
        closePolicy: Popup.CloseOnEscape
        onClosed: imageLoading.errorDismissed()
    }

    // What the reader noticed about an image it opened.
    TReadWarningPrompt {
        id: imageReadWarningDlg

        objectName: "imageReadWarningDlg"
    }

    // A folder the user asked to see that nothing on this desktop could open: its path, to
    // copy, instead of a silent failure.
    TMessagePrompt {
        id: folderNotOpenedPrompt

        objectName: "folderNotOpenedPrompt"
        text: "Cannot open the folder"
        informativeText: "No file manager is available to show it."
        standardButtons: Dialog.Close
        closePolicy: Popup.CloseOnEscape
    }

    // The drawn menu bar of the title bar, fed with the window's state; its commands go to
    // the menu handler.
    Component {
        id: menuBarComponent

        Loader {
            id: menuBarSlot

            Component.onCompleted: appWindow.loadMenuBar(menuBarSlot)
        }
    }

    Loader {
        id: titleBar

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 30
        Component.onCompleted: {
            if (appContext.isMac) {
                _private.loadInto(titleBar, "MacTitleBar", {
                                      windowTitle: _state.windowTitle,
                                      updateIndicator: updateIndicatorComponent
                                  })
                return
            }
            _private.loadInto(titleBar, "WinTitleBar", {
                                  window: appWindow,
                                  windowTitle: _state.windowTitle,
                                  updateIndicator: updateIndicatorComponent,
                                  menuBar: menuBarComponent
                              })
        }
        onLoaded: _private.bindTitle(item)
    }

    Component {
        id: updateIndicatorComponent

        Loader {
            id: updateIndicatorSlot

            Component.onCompleted: appWindow.loadUpdateIndicator(updateIndicatorSlot)
        }
    }

    Loader {
        id: updateAvailableDialogLoader

        anchors.fill: parent
        z: 3
        active: false
        Component.onCompleted: _private.loadInto(updateAvailableDialogLoader, "TUpdateAvailableDialog", {
                                                     appName: appContext.appName,
                                                     appUpdates: Qt.binding(() => updateChecker.updateVersions),
                                                     refreshing: Qt.binding(() => updateCheck.checkingUpdates)
                                                 })

        Connections {
            target: updateAvailableDialogLoader.item as TUpdateAvailableDialog

            function onCheckForUpdates() {
                updateCheck.checkManually()
            }
            function onClose() {
                updateAvailableDialogLoader.active = false
            }
            function onUpdate(update) {
                updateChecker.startUpdate(update)
            }
        }
    }

    Loader {
        id: updateNotAvailableDialogLoader

        anchors.fill: parent
        z: 3
        active: false
        sourceComponent: TUpdateNotAvailableDialog {}

        Connections {
            target: updateNotAvailableDialogLoader.item as TUpdateNotAvailableDialog

            function onClose() {
                updateNotAvailableDialogLoader.active = false
            }
        }
    }

    TDownloadProgressBar {
        id: downloadProgress

        x: 15
        y: 45
        z: 3
        isDownloading: updateCheck.isDownloading
        currDownloadAmount: updateCheck.currDownloadAmount
        fullDownloadAmount: updateCheck.fullDownloadAmount
    }

    // Without a system frame, the window is resized by its own handles everywhere but macOS.
    Loader {
        id: resizeHandlesLoader

        anchors.fill: parent
        Component.onCompleted: {
            if (!appContext.isMac)
                _private.loadInto(resizeHandlesLoader, "TResizeHandles", { window: appWindow })
        }
    }

    // The title bar's slots ask the window to fill them, so that what they show is bound to and
    // wired with the window's objects here.
    function loadMenuBar(slot: Loader) {
        _private.loadInto(slot, "WinAppMenu", {
                              deviceList: Qt.binding(() => _private.deviceList),
                              deviceId: Qt.binding(() => mainSettings.deviceId),
                              disabled: Qt.binding(() => _state.isSaving),
                              imageOpen: Qt.binding(() => _state.imageOpen),
                              imageCount: Qt.binding(() => controlState.loadedImages.length),
                              controlsAreLocked: Qt.binding(() => _state.controlsAreLocked),
                              editingSubject: Qt.binding(() => _state.rightPanel?.editingSubject ?? false),
                              strokes: Qt.binding(() => controlState.subjectSettings?.strokes?.length ?? 0),
                              strokesHistory: Qt.binding(() => _state.rightPanel?.brushControls?.strokesHistory?.length ?? 0),
                              brushSize: Qt.binding(() => previewPanel.superpixelController.brushSize)
                          })
        const menu = slot.item as WinAppMenu
        if (menu)
            appMenuHandler.serve(menu)
    }
    function loadUpdateIndicator(slot: Loader) {
        _private.loadInto(slot, "TUpdateIndicator", { updater: updateChecker })
    }

    onVisibilityChanged: visibility => {
        if (width > maximumWidth) {
            console.warn("Somehow window size got above maximum width")
            width = maximumWidth
        }
        if (height > maximumHeight) {
            console.warn("Somehow window size got above maximum height")
            height = maximumHeight
        }
        // The native title bar comes back whenever the window leaves full screen on macOS.
        if (appContext.isMac && visibility === Window.Windowed)
            macUtils.hideTitleBar(appWindow)
        if (visibility !== Window.Hidden && visibility !== Window.Minimized)
            mainSettings.windowVisibility = visibility
    }

    onClosing: close => {
        mainSettings.windowGeometry = osUtils.geometry()
        close.accepted = appMenuHandler.acceptClose()
    }

    Component.onCompleted: {
        console.info("Main window loaded", maximumWidth, maximumHeight)
        osUtils.setGeometry(mainSettings.windowGeometry)
        if (appContext.isMac)
            macUtils.hideTitleBar(appWindow)
        if (appContext.isMac && mainSettings.windowVisibility === Window.FullScreen)
            showFullScreen()
        else
            visibility = mainSettings.windowVisibility
        visible = true
        updateCheck.checkAutomatically()
        tIntegrations.start()
        usageEvents.applicationStarted(width, height, mainSettings.deviceId)
    }
}
