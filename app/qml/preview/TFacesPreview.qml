import QtQuick

// One clickable box per detected face over a picture of the input image: full boxes over the
// zoomable image, compact boxes or dots in the navigator. Selected faces are yellow, the
// others grey; a click asks for the face to be selected or deselected.
Item {
    id: _top

    // Points per input-image pixel before the device-pixel-ratio division.
    required property real currentZoom
    required property rect roi
    // Faces as [x, y, width, height] in input-image pixels.
    required property var faceLandmarks
    required property var selectedFaces
    property bool small: false

    signal toggleFace(int index)

    Repeater {
        model: _top.faceLandmarks ? _top.faceLandmarks : []

        delegate: Rectangle {
            id: box

            required property var modelData
            required property int index
            // The boxes are made in their own scope; the overlay, their parent, is reached by it.
            readonly property TFacesPreview overlay: parent as TFacesPreview

            readonly property real faceX: modelData[0]
            readonly property real faceY: modelData[1]
            readonly property real faceWidth: modelData[2]
            readonly property real faceHeight: modelData[3]
            readonly property bool selected: !!overlay.selectedFaces && Array.from(overlay.selectedFaces).includes(index)
            readonly property bool marker: overlay.small
                                           && Math.min(faceWidth / overlay.roi.width, faceHeight / overlay.roi.height) < 0.05
            // Full boxes are in logical points, compact ones in the navigator's own units.
            readonly property real unit: overlay.small ? overlay.currentZoom : overlay.currentZoom / osUtils.devicePixelRatio
            readonly property real frameWidth: overlay.small ? 2 : Math.max(1, 4 * Math.sqrt(overlay.currentZoom))
            readonly property color selectionColor: selected ? "yellow" : "grey"

            x: marker ? (faceX + faceWidth / 2) * overlay.currentZoom - 4 : faceX * unit
            y: marker ? (faceY + faceHeight / 2) * overlay.currentZoom - 4 : faceY * unit
            width: marker ? 8 : Math.max(1, (faceWidth + 1) * unit)
            height: marker ? 8 : Math.max(1, (faceHeight + 1) * unit)
            border.width: marker ? 0 : frameWidth
            border.color: selectionColor
            color: marker ? selectionColor : "transparent"
            radius: overlay.small ? 4 : frameWidth

            Rectangle {
                anchors.fill: parent
                anchors.margins: border.width
                border.width: box.frameWidth
                border.color: "black"
                color: "transparent"
                radius: box.overlay.small ? 4 : 0
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: box.overlay.toggleFace(box.index)
            }
        }
    }
}
