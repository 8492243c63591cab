import QtQuick
import TImageSettings

// The host editor's side of the loaded images: batches of images it adds, the settings it
// stored for them, and the export list of plug-in mode.
QtObject {
    id: _top

    required property var controlStateRef

    // Batches merged from other instances within this many milliseconds of the previous batch
    // (or of the start) keep the current image. Measured by the clock, so a busy event loop
    // cannot stretch it.
    readonly property int instanceMergingInterval: 1000
    property double lastBatchTime: Date.now()
    readonly property ListModel exportModel: ListModel {}

    function imagesAdded(ids, mergingInstance: bool) {
        const now = Date.now()
        const dontSwitch = mergingInstance && now - _top.lastBatchTime < _top.instanceMergingInterval
        _top.controlStateRef.loadImages(ids, dontSwitch)
        _top.lastBatchTime = now
        for (const id of ids)
            _top.restoreSettings(id)
    }

    // A stored record restores its settings only when the user had set them by hand; the
    // application reads and checks it.
    function restoreSettings(id: string) {
        const index = _top.controlStateRef.loadedImages.indexOf(id)
        if (index < 0)
            return
        const settings = tIntegrations.restoredControls(id, _top.controlStateRef.getControls(index))
        if (Object.keys(settings).length === 0)
            return
        _top.controlStateRef.setControls(index, settings, true)
        _top.controlStateRef.setAutoPilotStatus(TImageSettings.Manual)
    }

    // One entry per loaded image, written in place of its input in the preserved format.
    function generateExportModel(optionsFor) {
        _top.exportModel.clear()
        const images = _top.controlStateRef.loadedImages
        for (let index = 0; index < images.length; ++index) {
            const path = images[index]
            const extension = imageUtils.getExportExtension(imageUtils.getExtension(path), "preserve")
            const dot = path.lastIndexOf(".")
            const slash = path.lastIndexOf("/")
            const filename = dot > slash ? path.slice(0, dot) + "." + extension : path
            _top.exportModel.append({
                                        inputFile: path,
                                        filename: filename,
                                        oiioOptions: optionsFor(extension),
                                        controls: _top.controlStateRef.getControls(index),
                                        status: "Queued"
                                    })
        }
    }
}
