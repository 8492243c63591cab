import QtQuick

// The zoomable original of a preview view: every input comes from the view, every signal goes
// back to it unchanged.
FlickableImage {
    id: _top

    required property TPreviewViewBase view

    imageData: view.imageData
    zoom: view.currentZoom * view.currentScale
    mask: view.mask
    processedMask: view.processedMask
    superpixels: view.superpixels
    superpixelsBounds: view.superpixelsBounds
    currentStroke: view.currentStroke
    hoveredIndex: view.hoveredIndex
    mode: view.mode
    showMask: view.showMask
    spaceKeyHeld: view.spaceKeyHeld
    busyGenerating: view.busyGenerating
    showFaces: view.showFaces
    faceLandmarks: view.faceLandmarks
    selectedFaces: view.selectedFaces

    onImageLoaded: view.imageLoaded()
    onToggleFace: index => view.toggleFace(index)
    onStartStroke: (point, invert) => view.startStroke(point, invert)
    onMouseMoved: point => view.mouseMoved(point)
    onEndStroke: view.endStroke()
    onZoomIn: view.zoomIn()
    onZoomOut: view.zoomOut()
}
