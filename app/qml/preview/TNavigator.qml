import QtQuick
import TImageIO

// The whole current image scaled to fit, with an outline around the region the preview
// shows; press and drag on the picture to move that region. The preview feeds it and acts
// on its signals, whose mouse positions are relative to navItem.fillRect.
Rectangle {
    id: _top

    required property var imageData
    required property rect roi
    required property size size
    required property var mask
    required property var faceLandmarks
    required property var selectedFaces
    required property bool showMask
    required property bool showFaces

    readonly property alias navItem: navItem
    readonly property alias panning: _private.panning

    signal pressed(var mouse)
    signal positionChanged(var mouse)
    signal released(var mouse)

    anchors.fill: parent
    color: baseTheme.color.base70

    QtObject {
        id: _state
        // The picture's size in device pixels, rounded as a size is.
        readonly property int fitWidth: Math.round(_top.width * osUtils.devicePixelRatio)
        readonly property int fitHeight: Math.round(_top.height * osUtils.devicePixelRatio)
        readonly property bool hasSize: _top.size.width > 0 && _top.size.height > 0

        // From image pixels onto the picture, in navigator coordinates.
        function translateRect(r: rect, fill: rect): rect {
            return Qt.rect(r.x / _top.size.width * fill.width + fill.x,
                           r.y / _top.size.height * fill.height + fill.y,
                           r.width / _top.size.width * fill.width,
                           r.height / _top.size.height * fill.height)
        }
    }

    Item {
        id: _private
        property bool panning: false
    }

    Item {
        id: navItem

        // The part of the navigator that the picture covers.
        readonly property rect fillRect: Qt.rect(thumbnail.offset.x, thumbnail.offset.y,
                                                 width - 2 * thumbnail.offset.x,
                                                 height - 2 * thumbnail.offset.y)
        readonly property rect roi: _state.translateRect(_top.roi, fillRect)

        anchors.fill: parent

        QImageView {
            id: thumbnail
            anchors.fill: parent
            name: "Navigator"
            fitSize.width: _state.fitWidth
            fitSize.height: _state.fitHeight
            metadata: _top.imageData?.metadata ?? {}
            qimage: _top.imageData?.image ?? imageUtils.blankImage()
        }
        QImageView {
            anchors.fill: parent
            name: "Navigator Mask"
            fitSize.width: _state.fitWidth
            fitSize.height: _state.fitHeight
            qimage: _top.mask ?? imageUtils.blankImage()
            opacity: 0.5
            visible: _top.showMask
        }
        // Shown only: the mouse area above takes every press.
        TFacesPreview {
            x: navItem.fillRect.x
            y: navItem.fillRect.y
            width: navItem.fillRect.width
            height: navItem.fillRect.height
            visible: _top.showFaces
            faceLandmarks: _top.faceLandmarks
            selectedFaces: _top.selectedFaces
            currentZoom: navItem.fillRect.height / _top.size.height
            roi: Qt.rect(0, 0, _top.size.width, _top.size.height)
            small: true
        }

        // A white line with a black one inside, never under 8 x 8, pushed back inside at the
        // navigator's right and bottom edges.
        Rectangle {
            objectName: "outline"
            width: Math.min(Math.max(8, navItem.roi.width), navItem.width)
            height: Math.min(Math.max(8, navItem.roi.height), navItem.height)
            x: Math.min(navItem.roi.x, navItem.width - width)
            y: Math.min(navItem.roi.y, navItem.height - height)
            visible: _state.hasSize
            color: "transparent"
            border.width: 1
            border.color: "white"

            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                color: "transparent"
                border.width: 1
                border.color: "black"
            }
        }

        MouseArea {
            objectName: "navigatorMouseArea"
            x: navItem.fillRect.x
            y: navItem.fillRect.y
            width: navItem.fillRect.width
            height: navItem.fillRect.height
            hoverEnabled: true
            cursorShape: _private.panning ? Qt.ClosedHandCursor : Qt.OpenHandCursor

            onPressed: (mouse) => {
                _private.panning = true
                _top.pressed(mouse)
            }
            onReleased: (mouse) => {
                _private.panning = false
                _top.released(mouse)
            }
            onPositionChanged: (mouse) => {
                if (_private.panning)
                    _top.positionChanged(mouse)
            }
        }
    }
}
