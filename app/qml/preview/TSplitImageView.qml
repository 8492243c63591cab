import QtQuick

// View mode 1 of the preview: one zoomable image with the original left of a draggable
// divider and the processed result right of it. The original is drawn once; a capture of it
// is cut back in over the result left of the divider, overlays included.
TPreviewViewBase {
    id: _top

    readonly property alias imageSize: flickArea.imageSize
    readonly property alias flickArea: flickArea
    readonly property bool moving: flickArea.showOriginal || flickArea.animating

    Item {
        id: flickContainer

        anchors.fill: parent

        TViewFlickableImage {
            id: flickArea

            view: _top
            anchors.centerIn: parent
            width: Math.min(contentWidth, _top.width)
            height: Math.min(contentHeight, _top.height)
            name: "Split View"
        }
    }

    TPreviewImage {
        id: previewImage

        anchors.centerIn: parent
        width: Math.min(imageSize.width * _top.currentZoom, _top.width)
        height: Math.min(imageSize.height * _top.currentZoom, _top.height)
        name: "Split View Preview"
        view: _top
        held: flickArea.moving
    }

    // Over the original alone the cut-back original changes no pixel, so the effect and its
    // capture only run while the result is shown; panning then draws the picture just once.
    TSplitViewShader {
        id: horizontalSplitViewEffect

        source: originalShaderSource
        visible: previewImage.visible
    }

    ShaderEffectSource {
        id: originalShaderSource

        sourceItem: flickContainer
        live: true
        hideSource: false
        mipmap: false
        recursive: false
    }

    TSplitViewSeparator {
        id: splitViewSeparator
        objectName: "splitViewSeparator"

        anchors.horizontalCenter: flickContainer.horizontalCenter
        previewWidth: Math.trunc(flickContainer.width)
        onUpdatePosition: xPos => horizontalSplitViewEffect.dividerValueX = xPos
    }
}
