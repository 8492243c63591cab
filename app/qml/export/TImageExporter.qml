import QtQuick
import TControls
import TImageSettings
import "outputnaming.js" as Naming

// Carries an export batch from start to end: selects each queued image in turn so that the
// window has it processed at full size, names the output, hands it on with saveImage and
// keeps every entry's status until the writer has reported it. Lives on the GUI thread; the
// engine's results and the writer's reports come back through the window.
//
// Every output path handed on is reserved for the rest of the batch, so two entries never
// name one file, and each writer report finds its own entry by that path.
Item {
    id: _top

    enum Status {
        Processing,
        NotStarted,
        Canceled,
        Finished
    }

    // Where an entry of the batch stands, in its role "entryStatus"; its role "status" is the
    // text shown for it. An entry the driver has not reached reads Queued, or nothing before
    // any entry has the role.
    enum EntryStatus {
        Queued,
        Waiting,
        Processing,
        Saving,
        Done,
        Skipped,
        Failed,
        Canceled
    }

    required property TControls controlStateRef
    required property ListModel exportModel
    required property var procResult
    required property int procProgress
    required property bool canWrite
    // The engine's mask of the current image; the driver saves only the processed picture.
    property var procMask: null

    readonly property var currentItem: _private.itemAt(_private.currentIndex, _private.revision)
    readonly property int status: _private.done ? TImageExporter.Status.Finished
                                : _private.canceled ? TImageExporter.Status.Canceled
                                : _private.currentIndex >= 0 ? TImageExporter.Status.Processing
                                : TImageExporter.Status.NotStarted
    readonly property bool isExporting: status === TImageExporter.Status.Processing
                                        || status === TImageExporter.Status.Canceled
                                        || status === TImageExporter.Status.Finished
    // Changes whenever an entry of the queue changes; bindings that read entries depend on it.
    readonly property int queueRevision: _private.revision
    readonly property string filterPlaceholderForFilename:
        baseTheme.richTextColor("-[ai-filters]", baseTheme.color.base30)

    signal saveImage(var image, string inputPath, string outputPath, var oiioAttributes)
    signal processorProcFull()
    signal cancelImage(string outputPath)
    signal exportFinished(int imagesAuto, int imagesManual)
    signal savingProgressChanged(int index, real progress)

    QtObject {
        id: _private

        property int currentIndex: -1
        property bool done: false
        property bool canceled: false
        property bool waiting: false
        property int imagesAuto: 0
        property int imagesManual: 0
        // Bumped whenever an entry changes, so that bindings reading entries read again.
        property int revision: 0
        // Output path -> queue index of every output handed on in this batch.
        property var handedOver: ({})

        // revision only makes bindings that call this depend on entry changes.
        function itemAt(index, revision) {
            return index >= 0 && index < _top.exportModel.count ? _top.exportModel.get(index) : null
        }

        function setEntry(index, role, value) {
            if (index < 0 || index >= _top.exportModel.count)
                return
            _top.exportModel.setProperty(index, role, value)
            ++revision
        }

        function setStatus(index, entryStatus, text) {
            setEntry(index, "entryStatus", entryStatus)
            setEntry(index, "status", text)
        }

        function isSettled(entryStatus) {
            return entryStatus === TImageExporter.EntryStatus.Done || entryStatus === TImageExporter.EntryStatus.Failed
                    || entryStatus === TImageExporter.EntryStatus.Skipped
        }

        function checkCompletion() {
            for (let i = 0; i < _top.exportModel.count; ++i) {
                if (!isSettled(_top.exportModel.get(i).entryStatus))
                    return
            }
            if (done)
                return
            console.info("All images exported")
            // Only now is every output on disk: the window stops warning about unsaved work.
            // Told while the batch is still under way, so that what the window counted for
            // this batch (reset when the status changes) is still there.
            _top.exportFinished(imagesAuto, imagesManual)
            currentIndex = -1
            done = true
        }

        function skipIfNoEnhancements() {
            const controls = _top.exportModel.get(currentIndex).controls ?? {}
            if (controls.autoPilot === TImageSettings.Processing)
                return false
            const categories = Object.keys(_top.controlStateRef.modelNames)
            if (categories.some(name => controls[name]?.enabled === true))
                return false
            setStatus(currentIndex, TImageExporter.EntryStatus.Skipped, "Skipped: no edits applied")
            _top.continueExport()
            checkCompletion()
            return true
        }

        function indexOfOutput(path) {
            return handedOver.hasOwnProperty(path) ? handedOver[path] : -1
        }

        function isTaken(path, overwriteExisting) {
            return handedOver.hasOwnProperty(path) || (!overwriteExisting && osUtils.fileExists(path))
        }

        function outputPathFor(entry) {
            let path = entry.filename ?? ""
            if (entry.filtersPending && path !== "")
                path = Naming.insertBeforeExtension(path, _top.controlStateRef.getFilterNamesForFilename(currentIndex))
            if (path === "")
                return path
            // Absent choice (queues of a host editor): overwrite only the source itself.
            const overwriteExisting = entry.shouldOverwriteFiles ?? (entry.inputFile === path)
            const numbered = Naming.numberedAlternative(path, candidate => isTaken(candidate, overwriteExisting))
            if (numbered !== path)
                console.info("Image exists but overwriting disabled. Attempting save with new filename as:", numbered)
            return numbered
        }

        function reject(message, statusText) {
            console.error(message)
            setStatus(currentIndex, TImageExporter.EntryStatus.Failed, statusText)
            _top.continueExport()
            checkCompletion()
        }

        function handleResult(result) {
            if (_top.status !== TImageExporter.Status.Processing || result?.export !== true)
                return
            const entry = itemAt(currentIndex, revision)
            const image = result.image ?? null
            const error = result.error ?? ""
            const outputPath = entry ? outputPathFor(entry) : ""
            console.info("Image proc finished:", currentIndex, JSON.stringify(entry), outputPath, error)
            if (error !== "") {
                reject("Error during export proc: " + error, "Error: Processing Failed")
                return
            }
            if (image === null) {
                reject("Export image is null", "Error: Output image doesn't exist")
                return
            }
            if (outputPath === "") {
                reject("No output path specified", "Error: Invalid output path")
                return
            }
            const index = currentIndex
            if (outputPath !== entry.filename)
                setEntry(index, "filename", outputPath)
            setEntry(index, "filtersPending", false)
            const reserved = handedOver
            reserved[outputPath] = index
            handedOver = reserved
            _top.saveImage(image, entry.inputFile, outputPath, entry.oiioOptions)
            setStatus(index, TImageExporter.EntryStatus.Saving, "Saving")
            const path = _top.controlStateRef.loadedImages[index]
            trackSavedImage(path)
            if (_top.controlStateRef.isModifiedFromAutopilot(path))
                ++imagesManual
            else
                ++imagesAuto
            _top.continueExport()
        }

        // The usage event of an image saved with settings other than Autopilot's. Source
        // images are never sent anywhere.
        function trackSavedImage(path) {
            if (tIntegrations.isPluginMode || !_top.controlStateRef.isFileUploadable(path))
                return
            if (!_top.controlStateRef.isModifiedFromAutopilot(path) && !_top.controlStateRef.isSubjectModified(path))
                return
            const fields = {
                "app": appContext.appName,
                "app_version": appContext.appVersion,
                "os": appContext.isWindows ? "Windows" : appContext.isMac ? "MacOS " + osUtils.operatingSystemVersion()
                                                                          : "Linux " + osUtils.operatingSystemVersion(),
                "originalFilename": imageUtils.getFilename(path),
                "settings": _top.controlStateRef.currentControls
            }
            console.info("Sent 'Image Saved - Auto Disabled' event: " + JSON.stringify(fields))
            eventTracker.track("Image Saved - Auto Disabled", fields)
        }
    }

    onProcResultChanged: _private.handleResult(_top.procResult)

    onCanWriteChanged: {
        if (_top.canWrite && _top.status === TImageExporter.Status.Processing && _private.waiting) {
            console.info("Write block lifted, continuing export")
            _top.continueExport()
        }
    }

    function startExport() {
        _private.handedOver = {}
        _private.currentIndex = 0
        if (_top.exportModel.count === 0) {
            _private.checkCompletion()
            return
        }
        if (_private.skipIfNoEnhancements())
            return
        _private.setStatus(0, TImageExporter.EntryStatus.Processing, "Processing")
        if (_top.controlStateRef.currentIndex === 0)
            _top.processorProcFull()
        else
            _top.controlStateRef.currentIndex = 0
    }

    function continueExport() {
        if (_top.status !== TImageExporter.Status.Processing) {
            console.info("Export not continuing because status is", _top.status)
            return
        }
        if (_private.currentIndex + 1 >= _top.exportModel.count) {
            console.info("Done processing")
            return
        }
        if (!_top.canWrite) {
            _private.setStatus(_private.currentIndex + 1, TImageExporter.EntryStatus.Waiting, "Waiting")
            _private.waiting = true
            return
        }
        _private.waiting = false
        ++_private.currentIndex
        console.info("Continuing export with index", _private.currentIndex)
        if (_private.skipIfNoEnhancements()) {
            console.info("No enhancements, skipping")
            return
        }
        _private.setStatus(_private.currentIndex, TImageExporter.EntryStatus.Processing, "Processing")
        _top.controlStateRef.currentIndex = _private.currentIndex
    }

    // Stops the batch at its current entry: the one being processed, or, while the driver waits
    // for the writer, the last one handed on. Earlier outputs are still written and report.
    function cancel() {
        _private.canceled = true
        const item = _top.currentItem
        if (!item)
            return
        _top.cancelImage(item.filename)
        _private.setStatus(_private.currentIndex, TImageExporter.EntryStatus.Canceled, "Canceled")
    }

    function reset() {
        _private.currentIndex = -1
        _private.done = false
        _private.canceled = false
        _private.imagesAuto = 0
        _private.imagesManual = 0
        _private.waiting = false
    }

    function imageSaved(path) {
        console.info("Getting saved image index")
        const index = _private.indexOfOutput(path)
        if (index >= 0)
            _private.setStatus(index, TImageExporter.EntryStatus.Done, "Done")
        console.info("Checking if all images are done")
        _private.checkCompletion()
    }

    function imageError(path, why) {
        const index = _private.indexOfOutput(path)
        if (index >= 0)
            _private.setStatus(index, TImageExporter.EntryStatus.Failed, "Error: " + why)
        _private.checkCompletion()
    }

    function updateSaveProgress(path, progress) {
        const index = _private.indexOfOutput(path)
        console.info("Update save progress:", index, path)
        if (index >= 0)
            _top.savingProgressChanged(index, progress)
    }

    function procError(error) {
        if (_top.status !== TImageExporter.Status.Processing)
            return
        const entry = _private.itemAt(_private.currentIndex, _private.revision)
        console.info("Image proc error: " + error + " -", _private.currentIndex, JSON.stringify(entry),
                     entry ? entry.filename : "")
        _private.setStatus(_private.currentIndex, TImageExporter.EntryStatus.Failed, "Error: " + error)
        _top.continueExport()
        _private.checkCompletion()
    }
}
