import QtQuick
import TControls
import TImageIO
import TImageProcessor

// Reads the controls model's current image: through the reader, or in plug-in mode through
// the host object, and again when an export needs the other camera-profile choice. A failed
// read outside an export is told and closes the image, so that choosing it again reads it
// anew; during an export only that entry fails and the export goes on.
QtObject {
    id: _top

    required property TControls controlStateRef
    required property TImageReader reader
    required property TEngineController engine
    required property bool exporting
    // The export writes a DNG: its reads leave the camera profile off.
    required property bool exportingDng
    // Tells a failed read where the system has no native alert for it.
    required property TMessagePrompt errorPrompt

    // The export's next image is the one already read: no new read will start its processing.
    signal fullProcessingRequested()
    // A read failed during an export: the entry being exported fails with the reason.
    signal exportEntryFailed(string reason)
    signal refineModeCloseRequested()

    // Starts a read when the path changes; forced, the current path is read again. Tells
    // whether a read started.
    function read(path: string, force: bool): bool {
        if (force)
            _top.reader.filepath = ""
        if (path === _top.reader.filepath)
            return false
        _top.reader.filepath = path
        return true
    }

    // The host object reads the image whenever asked; the reader only for a new path.
    function readFrom(path: string, force: bool): bool {
        if (!tIntegrations.isPluginMode)
            return _top.read(path, force)
        tIntegrations.loadImage(path, _top.exportingDng)
        return true
    }

    // For a new current image of the controls model.
    function readCurrentImage() {
        const path = _top.controlStateRef.currentImage
        if (_top.controlStateRef.currentIndex === -1 || path === "")
            return
        console.info("Loading file:", _top.exporting, path)
        if (!_top.exporting)
            _top.engine.cancelProc()
        const changed = _top.readFrom(path, false)
        if (_top.exporting && !changed) {
            console.info("Exporting proc full")
            _top.fullProcessingRequested()
        }
    }

    function rereadForExport() {
        _top.readFrom(_top.controlStateRef.currentImage, true)
    }

    function loadingError(error: string) {
        if (error === "")
            return
        if (_top.exporting) {
            _top.exportEntryFailed("Could not read image")
            return
        }
        const path = tIntegrations.isPluginMode ? _top.controlStateRef.currentImage : _top.reader.filepath
        if (appContext.isMac) {
            macUtils.showAlert("Cannot open " + imageUtils.getFilename(path), error)
        } else {
            _top.errorPrompt.text = "Cannot open file: " + path
            _top.errorPrompt.detailedText = error
            _top.errorPrompt.show()
        }
        _top.reader.filepath = ""
        _top.refineModeCloseRequested()
        // A host's image stays listed while the drawn message about it is shown.
        if (!tIntegrations.isPluginMode || appContext.isMac)
            _top.controlStateRef.closeImage(_top.controlStateRef.currentIndex)
    }

    // The drawn message about a failed read was dismissed.
    function errorDismissed() {
        if (tIntegrations.isPluginMode)
            _top.controlStateRef.closeImage(_top.controlStateRef.currentIndex)
    }
}
