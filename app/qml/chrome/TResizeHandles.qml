import QtQuick

// Eight invisible areas along the edges and corners of a frameless window that resize it.
// A left press held for 100 ms hands the resize to the window system; where the window
// system cannot do that (no window manager), the areas resize the window by the drag.
Item {
    id: _top

    required property Window window

    // The edges of a resize that began (tests watch it).
    signal resizeStarted(int edges)

    anchors.fill: parent

    component Handle: MouseArea {
        id: handle

        required property int edges
        property point pressedAt
        property rect startGeometry
        property bool resizingHere: false

        acceptedButtons: Qt.LeftButton
        pressAndHoldInterval: 100
        hoverEnabled: true

        onPressAndHold: mouse => {
            _top.resizeStarted(handle.edges)
            if (_top.window.startSystemResize(handle.edges))
                return
            handle.pressedAt = handle.mapToGlobal(mouse.x, mouse.y)
            handle.startGeometry = Qt.rect(_top.window.x, _top.window.y, _top.window.width, _top.window.height)
            handle.resizingHere = true
        }
        onReleased: handle.resizingHere = false
        onCanceled: handle.resizingHere = false
        onPositionChanged: mouse => {
            if (!handle.resizingHere)
                return
            const at = handle.mapToGlobal(mouse.x, mouse.y)
            const dx = at.x - handle.pressedAt.x
            const dy = at.y - handle.pressedAt.y
            const start = handle.startGeometry
            const minWidth = Math.max(_top.window.minimumWidth, 1)
            const minHeight = Math.max(_top.window.minimumHeight, 1)
            let x = start.x, y = start.y, width = start.width, height = start.height
            if (handle.edges & Qt.LeftEdge) {
                width = Math.max(minWidth, start.width - dx)
                x = start.x + start.width - width
            }
            if (handle.edges & Qt.RightEdge)
                width = Math.max(minWidth, start.width + dx)
            if (handle.edges & Qt.TopEdge) {
                height = Math.max(minHeight, start.height - dy)
                y = start.y + start.height - height
            }
            if (handle.edges & Qt.BottomEdge)
                height = Math.max(minHeight, start.height + dy)
            _top.window.x = x
            _top.window.y = y
            _top.window.width = width
            _top.window.height = height
        }
    }

    // In this order: later areas lie above earlier ones, so the corners take their presses
    // and the top and bottom edges lie above the side edges.
    Handle {
        objectName: "leftEdge"
        edges: Qt.LeftEdge
        cursorShape: Qt.SizeHorCursor
        width: 5
        height: parent.height
        anchors.left: parent.left
    }
    Handle {
        objectName: "rightEdge"
        edges: Qt.RightEdge
        cursorShape: Qt.SizeHorCursor
        width: 5
        height: parent.height
        anchors.right: parent.right
    }
    Handle {
        objectName: "bottomEdge"
        edges: Qt.BottomEdge
        cursorShape: Qt.SizeVerCursor
        width: parent.width
        height: 5
        anchors.bottom: parent.bottom
    }
    Handle {
        objectName: "topEdge"
        edges: Qt.TopEdge
        cursorShape: Qt.SizeVerCursor
        width: parent.width
        height: 5
        anchors.top: parent.top
    }
    Handle {
        objectName: "topLeftCorner"
        edges: Qt.TopEdge | Qt.LeftEdge
        cursorShape: Qt.SizeFDiagCursor
        width: 5
        height: 5
        anchors.top: parent.top
        anchors.left: parent.left
    }
    Handle {
        objectName: "topRightCorner"
        edges: Qt.TopEdge | Qt.RightEdge
        cursorShape: Qt.SizeBDiagCursor
        width: 5
        height: 5
        anchors.top: parent.top
        anchors.right: parent.right
    }
    Handle {
        objectName: "bottomLeftCorner"
        edges: Qt.BottomEdge | Qt.LeftEdge
        cursorShape: Qt.SizeBDiagCursor
        width: 5
        height: 5
        anchors.bottom: parent.bottom
        anchors.left: parent.left
    }
    Handle {
        objectName: "bottomRightCorner"
        edges: Qt.BottomEdge | Qt.RightEdge
        cursorShape: Qt.SizeFDiagCursor
        width: 5
        height: 5
        anchors.bottom: parent.bottom
        anchors.right: parent.right
    }
}
