import QtQuick
import TImageIO

// The pannable, zoomable picture of the input image that every preview view is built on,
// with the subject-mask overlay and the face boxes on top. It reports the visible region in
// input-image pixels (the region the engine is asked to process), turns pointer input into
// panning, brush strokes, zoom steps and context-menu requests, and keeps the view centre
// over zoom and image changes. Zoom itself belongs to the preview: this item only asks for
// steps.
Flickable {
    id: _top

    required property string name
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
    required property bool spaceKeyHeld
    required property bool busyGenerating
    property real zoom: 1.0
    property bool showMask: true
    property bool showFaces: true

    // The input image's size in pixels.
    readonly property size imageSize: Qt.size(originalImage.imageSize.width, originalImage.imageSize.height)
    readonly property rect roi: _private.roi
    readonly property bool animating: animationX.running || animationY.running
    readonly property bool showOriginal: moving || (mouseArea.pressedButtons & Qt.LeftButton) !== 0

    signal toggleFace(int index)
    signal imageLoaded()
    signal mouseDown()
    signal startStroke(point point, bool invert)
    signal mouseMoved(point point)
    signal endStroke()
    signal mouseRightClick(point location)
    signal zoomIn()
    signal zoomOut()

    // Sets the content position: (x, y) in input-image pixels, or in content coordinates when
    // scaled is true; the content is then kept inside its bounds.
    function moveTo(x: real, y: real, animate = true, scaled = false) {
        if (!scaled) {
            x *= contentWidth / imageSize.width
            y *= contentHeight / imageSize.height
        }
        // Bounded before it is set: an animation towards a place outside the content would
        // pass through regions outside the image.
        if (!animate)
            _private.animateMovement = false
        contentX = _private.boundedX(x)
        contentY = _private.boundedY(y)
        if (!animate)
            _private.animateMovement = true
    }

    // Centres the image in the view; an image narrower (lower) than the view starts at 0.
    function moveToCenter() {
        const region = _private.updateRoi(true)
        const x = imageSize.width > width ? imageSize.width / 2 - region.width / 2 : 0
        const y = imageSize.height > height ? imageSize.height / 2 - region.height / 2 : 0
        moveTo(x, y, false)
    }

    contentWidth: imageContainer.scale * (imageSize.width / osUtils.devicePixelRatio)
    contentHeight: imageContainer.scale * (imageSize.height / osUtils.devicePixelRatio)
    interactive: !showMask || spaceKeyHeld
    pixelAligned: true
    boundsBehavior: Flickable.StopAtBounds

    Behavior on contentX {
        enabled: _private.animateMovement
        NumberAnimation {
            id: animationX
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }
    Behavior on contentY {
        enabled: _private.animateMovement
        NumberAnimation {
            id: animationY
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }

    // Content that shrank (a zoom out, a smaller image) takes its position back inside it at
    // once, before the next region is computed from it.
    onContentWidthChanged: _private.keepInBounds()
    onContentHeightChanged: _private.keepInBounds()
    onWidthChanged: _private.keepInBounds()
    onHeightChanged: _private.keepInBounds()

    onDragStarted: _top.mouseDown()
    onMovingChanged: roiUpdate.schedule()
    onSuperpixelsChanged: hoverUpdate.schedule()

    // The visible area's ratios change one after another: the region is taken once all of
    // them have, on the next turn of the event loop.
    Connections {
        target: _top.visibleArea
        function onXPositionChanged() { roiUpdate.schedule() }
        function onYPositionChanged() { roiUpdate.schedule() }
        function onWidthRatioChanged() { roiUpdate.schedule() }
        function onHeightRatioChanged() { roiUpdate.schedule() }
    }
    TDeferredCall {
        id: roiUpdate
        onTriggered: _private.updateRoi()
    }
    // New superpixels are hovered again once the overlay has them.
    TDeferredCall {
        id: hoverUpdate
        onTriggered: mouseArea.hoverAgain()
    }

    QtObject {
        id: _private

        property rect roi: Qt.rect(0, 0, 0, 0)
        property rect previousRoi: Qt.rect(0, 0, 0, 0)
        property bool recenter: false
        property size recenterSize: Qt.size(0, 0)
        property bool animateMovement: true

        function boundedX(x: real): real {
            return Math.min(Math.max(x, 0), Math.max(0, _top.contentWidth - _top.width))
        }
        function boundedY(y: real): real {
            return Math.min(Math.max(y, 0), Math.max(0, _top.contentHeight - _top.height))
        }
        function keepInBounds() {
            const x = boundedX(_top.contentX)
            const y = boundedY(_top.contentY)
            if (x === _top.contentX && y === _top.contentY)
                return
            animateMovement = false
            _top.contentX = x
            _top.contentY = y
            animateMovement = true
        }

        function sameRect(a: rect, b: rect): bool {
            return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height
        }

        // The visible part of the image in input-image pixels: x and y rounded down, width
        // and height rounded up, kept inside the image.
        function computeRoi(): rect {
            const w = _top.imageSize.width
            const h = _top.imageSize.height
            const area = _top.visibleArea
            let x = Math.floor(Math.max(area.xPosition * w, 0))
            let y = Math.floor(Math.max(area.yPosition * h, 0))
            const width = Math.ceil(Math.min(area.widthRatio * w, w))
            const height = Math.ceil(Math.min(area.heightRatio * h, h))
            if (x + width > w) {
                console.error("ROI is out of bounds, x + width > image width", Qt.rect(x, y, width, height),
                              _top.imageSize)
                x = w - width
            }
            if (y + height > h) {
                console.error("ROI is out of bounds, y + height > image height", Qt.rect(x, y, width, height),
                              _top.imageSize)
                y = h - height
            }
            return Qt.rect(x, y, width, height)
        }

        // The part of the image container inside the view, in the container's coordinates,
        // widened to a grid of paintStep screen pixels so that panning repaints the picture
        // only when the view crosses a grid line.
        readonly property int paintStep: 256
        readonly property rect paintedRegion: {
            const scale = imageContainer.scale
            const step = Math.max(1, Math.round(paintStep / scale))
            const left = (_top.contentWidth - imageContainer.width * scale) / 2
            const top = (_top.contentHeight - imageContainer.height * scale) / 2
            const x0 = Math.max(0, Math.floor((_top.contentX - left) / scale / step) * step)
            const y0 = Math.max(0, Math.floor((_top.contentY - top) / scale / step) * step)
            const x1 = Math.min(imageContainer.width, Math.ceil((_top.contentX + _top.width - left) / scale / step) * step)
            const y1 = Math.min(imageContainer.height, Math.ceil((_top.contentY + _top.height - top) / scale / step) * step)
            return Qt.rect(x0, y0, Math.max(0, x1 - x0), Math.max(0, y1 - y0))
        }

        // A length in screen pixels of a container child at the container's scale: a
        // magnified child needs no more texture pixels than it has.
        function shownLength(length: real, scale: real): int {
            return Math.max(1, Math.ceil(length * Math.min(scale, 1)))
        }

        function updateRoi(silent = false): rect {
            const region = computeRoi()
            if (!silent && !sameRect(region, roi)) {
                roi = region
                regionChanged(region)
            }
            return region
        }

        // After a zoom or an image change the centre of the previous region is kept (or,
        // for an image of another size, that of the new one), within the image bounds.
        function regionChanged(region: rect) {
            if (recenter) {
                recenter = false
                const w = _top.imageSize.width
                const h = _top.imageSize.height
                let centre = Qt.point(previousRoi.x + previousRoi.width / 2, previousRoi.y + previousRoi.height / 2)
                if (w !== recenterSize.width || h !== recenterSize.height) {
                    centre = Qt.point(region.x + region.width / 2, region.y + region.height / 2)
                    recenterSize = Qt.size(w, h)
                }
                let x = Math.max(0, centre.x - region.width / 2)
                let y = Math.max(0, centre.y - region.height / 2)
                x = Math.min(x, w - region.width)
                y = Math.min(y, h - region.height)
                _top.moveTo(x, y, false)
            }
            previousRoi = region
        }
    }

    Item {
        id: imageContainer

        anchors.centerIn: parent
        width: Math.max(_top.width / _top.zoom, _top.imageSize.width / osUtils.devicePixelRatio)
        height: Math.max(_top.height / _top.zoom, _top.imageSize.height / osUtils.devicePixelRatio)
        scale: _top.zoom
        onScaleChanged: _private.recenter = true

        // Covers only the part of the picture inside the view, in a texture of the resolution
        // it is shown at: a texture of the whole picture would be filled and uploaded on the
        // render thread while the GUI thread waits, for every repaint.
        QImageView {
            id: originalImage
            objectName: "originalImage"

            x: _private.paintedRegion.x
            y: _private.paintedRegion.y
            width: _private.paintedRegion.width
            height: _private.paintedRegion.height
            origin: Qt.point(x, y)
            textureSize.width: _private.shownLength(width, imageContainer.scale)
            textureSize.height: _private.shownLength(height, imageContainer.scale)
            name: _top.name + " Original"
            metadata: _top.imageData && _top.imageData.metadata ? _top.imageData.metadata : ({})
            qimage: _top.imageData && _top.imageData.image ? _top.imageData.image : imageUtils.blankImage()
            onQimageChanged: _top.imageLoaded()
            onImageSizeChanged: {
                _private.recenter = true
                roiUpdate.schedule()
            }
        }

        // Qt Quick repaints a hidden painted item all the same, so the hidden overlay has no
        // size and thus no texture; a shown one paints at the resolution it is shown at.
        MaskPreview {
            objectName: "maskPreview"
            width: visible ? parent.width : 0
            height: visible ? parent.height : 0
            textureSize.width: _private.shownLength(width, imageContainer.scale)
            textureSize.height: _private.shownLength(height, imageContainer.scale)
            visible: _top.showMask
            opacity: mainSettings.maskOverlayOpacity
            overlayColor: mainSettings.maskOverlayColor
            mask: _top.mask
            processedMask: _top.processedMask
            superpixels: _top.superpixels
            superpixelsBounds: _top.superpixelsBounds
            mode: _top.mode
            currentStroke: _top.currentStroke
            hoveredIndex: _top.hoveredIndex
        }
    }

    TImageMouseArea {
        id: mouseArea

        flickable: _top
        imageSize: _top.imageSize
        showMask: _top.showMask
        spaceKeyHeld: _top.spaceKeyHeld
        busyGenerating: _top.busyGenerating
        onStartStroke: (point, invert) => _top.startStroke(point, invert)
        onMouseMoved: point => _top.mouseMoved(point)
        onEndStroke: _top.endStroke()
        onRightClicked: location => _top.mouseRightClick(location)
        onZoomIn: _top.zoomIn()
        onZoomOut: _top.zoomOut()
    }

    TFacesPreview {
        width: _top.contentWidth
        height: _top.contentHeight
        visible: _top.showFaces
        currentZoom: imageContainer.scale
        roi: _top.roi
        faceLandmarks: _top.faceLandmarks
        selectedFaces: _top.selectedFaces
        onToggleFace: index => _top.toggleFace(index)
    }
}
