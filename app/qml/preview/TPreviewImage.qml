import QtQuick
import TImageIO

// The engine's processed picture of the visible region, drawn centred over the input image by
// the preview views. isUpdated tells that the picture on screen is the current one: it holds a
// result, computed for the region now shown, set after the input image last changed (so that a
// result of another image never shows over the current one), and it has been painted.
QImageView {
    id: _top

    // The view whose result, region, zoom and input image record this picture follows; a
    // change of the record marks the current picture stale.
    required property TPreviewViewBase view
    // Hides the picture for a reason of the view's own (its image being moved).
    property bool held: false

    readonly property var procResult: view.procResult
    readonly property rect roi: view.roi
    readonly property var imageData: view.imageData

    property bool imageChanged: false
    readonly property bool isUpdated: imageUtils.isValidVariant(procResult.image)
                                      && _private.sameRect(procResult.requestRoi, roi) && _private.sameImage()
                                      && !imageChanged && updated

    visible: isUpdated && !held && !view.showOriginal && !view.showFaces && !view.showMask
    zoom: view.currentZoom
    objectName: "previewImage"
    preview: true
    qimage: imageUtils.isValidVariant(procResult.image) ? procResult.image : imageUtils.blankImage()
    metadata: imageData && imageData.metadata ? imageData.metadata : ({})

    // A picture that was being built when the image changed may still finish painting; only
    // one set after the change clears the mark. A new view's first record is the image it
    // opens on, not a change: the result it is given was made for that image.
    onImageDataChanged: {
        if (!_private.completed)
            return
        imageChanged = true
        _private.resultsAtImageChange = _private.results
    }
    onProcResultChanged: _private.results++
    onUpdatedChanged: {
        if (updated && _private.results > _private.resultsAtImageChange)
            imageChanged = false
    }

    QtObject {
        id: _private

        property int results: 0
        property int resultsAtImageChange: 0
        property bool completed: false

        // A result names the image it was made of; a record or result without a name passes.
        function sameImage(): bool {
            const made = _top.procResult.uid ?? ""
            const shown = _top.imageData?.uid ?? ""
            return made === "" || shown === "" || made === shown
        }
        function sameRect(a, b): bool {
            return !!a && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height
        }
    }

    Component.onCompleted: _private.completed = true
}
