import QtQuick
import TImageProcessor

// Which image the window asks a size estimate for, and when: the engine's input once it is
// the current image; in plug-in mode an image of the export dialog's list, read from the host
// first unless it is the current one; and, after the export options changed, once the dialog's
// other choices have followed. The hand-over makes each request and judges its answer.
QtObject {
    id: _top

    required property TExportHandOver handOver
    required property TEngineController engine
    required property string currentImage

    // The image whose size estimate the export dialog asked for in plug-in mode.
    property string pathForEstimating: ""
    property var imageForEstimating: ({})

    // Until the engine has the current image, its input is the image shown before (or none):
    // the estimate then waits for the new input to arrive.
    function estimateCurrentImage() {
        const input = _top.engine.inputImage
        if (input?.filepath === _top.currentImage)
            _top.handOver.requestEstimate(input)
    }

    // The current image is estimated at once from the host's delivery of it (passed by the
    // caller, who has it before any binding to it has followed); another image is first read
    // from the host, and estimated when it arrives.
    function estimateHostImage(path: string, currentDelivery) {
        _top.pathForEstimating = path
        if (path === _top.currentImage && !tIntegrations.loading) {
            _top.imageForEstimating = currentDelivery
            _top.handOver.requestEstimate(currentDelivery)
            return
        }
        _top.imageForEstimating = {}
        tIntegrations.loadImage(path, true)
    }

    function hostImageDelivered(path: string, imageData) {
        if (path !== _top.pathForEstimating)
            return
        _top.imageForEstimating = imageData
        _top.handOver.requestEstimate(imageData)
    }

    // Several changes in a row ask once.
    function optionsChanged() {
        _top._optionsSettled.restart()
    }

    readonly property Timer _optionsSettled: Timer {
        interval: 0
        onTriggered: _top.estimateCurrentImage()
    }
}
