import QtQuick
import QtQuick.Controls

// A scroll bar without a track: a thin rounded handle that shows while it is needed. Users
// set its parent to the view and place it with x.
ScrollBar {
    id: _top

    orientation: Qt.Vertical
    policy: ScrollBar.AlwaysOn
    minimumSize: 0.1
    // The handle is 6 pixels thick inside the 12-pixel bar.
    leftPadding: vertical ? 3 : 0
    rightPadding: vertical ? 3 : 0
    topPadding: vertical ? 0 : 3
    bottomPadding: vertical ? 0 : 3

    width: vertical ? 12 : (parent ? parent.width : implicitWidth)
    height: vertical ? (parent ? parent.height : implicitHeight) : 12
    x: !vertical || !parent ? 0 : (_top.mirrored ? 2 : parent.width - width)
    y: vertical ? ((parent as Control)?.topPadding ?? 0) : (parent ? parent.height - height : 0)

    contentItem: Rectangle {
        implicitWidth: _top.vertical ? 6 : 100
        implicitHeight: _top.vertical ? 100 : 6
        radius: Math.min(width, height) / 2
        color: _top.pressed ? baseTheme.color.base30 : baseTheme.color.base50
        opacity: _top.policy === ScrollBar.AlwaysOn || _top.active || _top.size < 1.0 ? 0.75 : 0

        Behavior on opacity {
            NumberAnimation {}
        }
    }

    background: Item {}
}
