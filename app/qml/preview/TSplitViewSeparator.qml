import QtQuick

// The divider line of the split view. Its placer centres it horizontally; dragging it moves
// that centre offset, never closer than padding to either edge, and reports the divider as a
// fraction of previewWidth.
Rectangle {
    id: _top

    required property int previewWidth
    property int padding: width

    signal updatePosition(real xPos)

    // Applies one pointer move of the grab area. Both positions are in the grab area's own
    // coordinates, which travel with the line, so their difference is the move since the line
    // last moved; a move that would cross a bound is dropped whole.
    function updateDividerValue() {
        let dx = splitMouseArea.pointerX - splitMouseArea.x0
        const offset = anchors.horizontalCenterOffset
        const boundary = (parent ? parent.width : 0) / 2 - padding
        if (offset + dx < -boundary || offset + dx > boundary)
            dx = 0
        anchors.horizontalCenterOffset = offset + dx
        reportPosition()
    }

    function reportPosition() {
        if (previewWidth !== 0)
            updatePosition(0.5 + anchors.horizontalCenterOffset / previewWidth)
    }

    width: 4
    height: parent ? parent.height : 0
    color: "#FFFFFF"
    opacity: splitMouseArea.containsMouse ? 0.8 : 0.5
    onPreviewWidthChanged: reportPosition()

    MouseArea {
        id: splitMouseArea

        property int x0: -1
        property int pointerX: x0

        anchors.fill: parent
        anchors.leftMargin: -16
        anchors.rightMargin: -16
        hoverEnabled: true
        cursorShape: containsMouse ? Qt.SplitHCursor : Qt.ArrowCursor

        onPressed: mouse => {
            x0 = Math.trunc(mouse.x)
            pointerX = x0
        }
        onPositionChanged: mouse => {
            if (!pressed)
                return
            pointerX = Math.trunc(mouse.x)
            _top.updateDividerValue()
        }
    }
}
