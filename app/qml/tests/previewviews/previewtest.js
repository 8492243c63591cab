.pragma library

// Helpers of the preview view tests: the inputs every view requires, and which picture a
// grabbed pixel belongs to when the original is red and the processed result blue.

function viewInputs(selection, imageUtils, overrides) {
    const inputs = {
        procResult: ({}),
        currentScale: 1,
        currentZoom: 1,
        showOriginal: false,
        roi: Qt.rect(0, 0, 0, 0),
        imageData: imageUtils.blankImage(),
        mask: imageUtils.blankImage(),
        processedMask: imageUtils.blankImage(),
        superpixels: imageUtils.blankImage(),
        superpixelsBounds: [],
        currentStroke: selection.currentStroke,
        hoveredIndex: selection.hoveredIndex,
        mode: "add",
        faceLandmarks: [],
        selectedFaces: [],
        showMask: false,
        showFaces: false,
        spaceKeyHeld: false,
        busyGenerating: false,
    }
    for (const key in overrides)
        inputs[key] = overrides[key]
    return inputs
}

// The inputs of a bare zoomable image: the view inputs it shares.
function flickInputs(selection, imageUtils, overrides) {
    const inputs = viewInputs(selection, imageUtils, overrides)
    for (const key of ["procResult", "currentScale", "currentZoom", "showOriginal", "roi"])
        delete inputs[key]
    return inputs
}

// "original" for a reddish pixel, "result" for a bluish one (the separator's white blends
// with both), "none" for anything else.
function side(image, x, y) {
    const r = image.red(x, y)
    const b = image.blue(x, y)
    if (r > b + 50)
        return "original"
    if (b > r + 50)
        return "result"
    return "none"
}

function record(image) {
    return { uid: "test", filepath: "/test.png", image: image, metadata: {} }
}

// The region is copied: a rect read from a property stays bound to it.
function result(image, roi, scale) {
    return { image: image, requestRoi: Qt.rect(roi.x, roi.y, roi.width, roi.height), scale: scale === undefined ? 1 : scale }
}
