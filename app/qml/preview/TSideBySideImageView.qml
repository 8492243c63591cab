import QtQuick

// View mode 2 of the preview: the original in a zoomable pane on the left, the processed
// result of the same region on the right, both panes scrolled in step. The right pane has no
// picture of the original of its own: it shows a live copy of the left pane under the result
// and an invisible scroll surface on top that takes the pointer.
TPreviewViewBase {
    id: _top

    readonly property alias imageSize: flickArea.imageSize
    readonly property size realSize: Qt.size(originalImageFrame.width, originalImageFrame.height)
    readonly property alias flickArea: flickArea
    readonly property bool moving: flickArea.showOriginal || flickArea.animating
                                   || (mouseArea.pressedButtons & Qt.LeftButton) !== 0

    // Makes the left pane lead the scroll synchronisation and brings the right one in step.
    function resetLastTouched() {
        _private.lastTouchedFlickableImage = true
        previewFlickArea.contentX = flickArea.contentX
        previewFlickArea.contentY = flickArea.contentY
    }

    QtObject {
        id: _private

        // True while the left pane leads the scroll synchronisation.
        property bool lastTouchedFlickableImage: true
    }

    onSuperpixelsChanged: hoverUpdate.schedule()

    // New superpixels are hovered again once the overlay has them.
    TDeferredCall {
        id: hoverUpdate
        onTriggered: mouseArea.hoverAgain()
    }

    Connections {
        target: flickArea
        enabled: _private.lastTouchedFlickableImage
        function onContentXChanged() { previewFlickArea.contentX = flickArea.contentX }
        function onContentYChanged() { previewFlickArea.contentY = flickArea.contentY }
    }

    Connections {
        target: previewFlickArea
        enabled: !_private.lastTouchedFlickableImage
        function onContentXChanged() { flickArea.moveTo(previewFlickArea.contentX, previewFlickArea.contentY, false, true) }
        function onContentYChanged() { flickArea.moveTo(previewFlickArea.contentX, previewFlickArea.contentY, false, true) }
    }

    Grid {
        anchors.fill: parent
        columns: 2
        spacing: 2

        Item {
            id: originalImageFrame

            // Half the width rounded down, then made even.
            width: 2 * Math.round(Math.floor(parent.width / 2) / 2)
            height: parent.height
            clip: true

            TViewFlickableImage {
                id: flickArea

                view: _top
                anchors.centerIn: parent
                width: Math.min(contentWidth, originalImageFrame.width)
                height: Math.min(contentHeight, originalImageFrame.height)
                name: "Side By Side View Left"
                onMouseDown: _private.lastTouchedFlickableImage = true
            }
        }

        Item {
            id: previewImageFrame

            width: originalImageFrame.width
            height: parent.height
            clip: true

            TCloneShader {
                source: originalShaderSource
            }

            TPreviewImage {
                id: previewImage

                anchors.fill: parent
                name: "Side by Side Preview"
                view: _top
            }

            Flickable {
                id: previewFlickArea
                objectName: "previewFlickArea"

                anchors.centerIn: parent
                width: flickArea.width
                height: flickArea.height
                contentWidth: flickArea.contentWidth
                contentHeight: flickArea.contentHeight
                boundsBehavior: Flickable.StopAtBounds
                interactive: !_top.showMask || _top.spaceKeyHeld
                onDraggingChanged: _private.lastTouchedFlickableImage = false

                TImageMouseArea {
                    id: mouseArea

                    flickable: previewFlickArea
                    imageSize: _top.imageSize
                    showMask: _top.showMask
                    spaceKeyHeld: _top.spaceKeyHeld
                    busyGenerating: _top.busyGenerating
                    onStartStroke: (point, invert) => _top.startStroke(point, invert)
                    onMouseMoved: point => _top.mouseMoved(point)
                    onEndStroke: _top.endStroke()
                    onRightClicked: location => flickArea.mouseRightClick(location)
                    onZoomIn: _top.zoomIn()
                    onZoomOut: _top.zoomOut()

                    // Drawn by the copy of the left pane already; here they only take clicks.
                    TFacesPreview {
                        id: facesPreview

                        anchors.fill: parent
                        visible: _top.showFaces
                        opacity: 0
                        currentZoom: _top.currentZoom * _top.currentScale
                        roi: _top.roi
                        faceLandmarks: _top.faceLandmarks
                        selectedFaces: _top.selectedFaces
                        onToggleFace: index => _top.toggleFace(index)
                    }
                }
            }
        }

        ShaderEffectSource {
            id: originalShaderSource

            sourceItem: originalImageFrame
            live: true
            hideSource: false
            mipmap: false
            recursive: false
        }
    }
}
