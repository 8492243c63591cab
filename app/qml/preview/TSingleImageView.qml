import QtQuick

// View mode 0 of the preview: the processed result of the visible region laid exactly over
// the pannable input image, which shows through whenever the result is missing, stale or the
// original is asked for.
TPreviewViewBase {
    id: _top

    readonly property alias imageSize: flickArea.imageSize
    readonly property alias flickArea: flickArea
    readonly property bool moving: flickArea.showOriginal || flickArea.animating

    TViewFlickableImage {
        id: flickArea

        view: _top
        anchors.centerIn: parent
        width: Math.min(contentWidth, _top.width)
        height: Math.min(contentHeight, _top.height)
        name: "Single View"
    }

    TPreviewImage {
        id: previewImage

        anchors.centerIn: parent
        width: Math.min(imageSize.width * _top.currentZoom, _top.width)
        height: Math.min(imageSize.height * _top.currentZoom, _top.height)
        name: "Single View Preview"
        view: _top
        held: flickArea.moving
    }
}
