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

function result(image, roi, scale) {
    return { image: image, requestRoi: roi, scale: scale === undefined ? 1 : scale }
}
