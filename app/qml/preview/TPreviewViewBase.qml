import QtQuick

// What the preview's three view modes share: the inputs the preview gives each of them and the
// signals it connects. A view places a TViewFlickableImage for its original and derives
// imageSize, flickArea and moving from it.
Item {
    id: _top

    required property var procResult
    required property real currentScale
    required property real currentZoom
    required property bool showOriginal
    required property rect roi
    required property var imageData
    required property var mask
    required property var processedMask
    required property var superpixels
    required property var superpixelsBounds
    required property var currentStroke
    required property int hoveredIndex
    required property string mode
    required property var faceLandmarks
    required property var selectedFaces
    required property bool showMask
    required property bool showFaces
    required property bool spaceKeyHeld
    required property bool busyGenerating

    signal imageLoaded()
    signal toggleFace(int index)
    signal startStroke(point point, bool invert)
    signal mouseMoved(point point)
    signal endStroke()
    signal zoomIn()
    signal zoomOut()
}
