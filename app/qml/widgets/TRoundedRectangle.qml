pragma ComponentBehavior: Bound

import QtQuick

// A rectangle that rounds only the corners whose flag is set: a square piece of the same
// colour covers each other corner.
Rectangle {
    id: _top

    property bool topLeftRounded: true
    property bool topRightRounded: true
    property bool bottomLeftRounded: true
    property bool bottomRightRounded: true

    component CornerPiece: Rectangle {
        width: _top.width / 2
        height: _top.height / 2
        color: _top.color
    }

    CornerPiece {
        visible: !_top.topLeftRounded
        anchors.top: parent.top
        anchors.left: parent.left
    }
    CornerPiece {
        visible: !_top.topRightRounded
        anchors.top: parent.top
        anchors.right: parent.right
    }
    CornerPiece {
        visible: !_top.bottomLeftRounded
        anchors.bottom: parent.bottom
        anchors.left: parent.left
    }
    CornerPiece {
        visible: !_top.bottomRightRounded
        anchors.bottom: parent.bottom
        anchors.right: parent.right
    }
}
