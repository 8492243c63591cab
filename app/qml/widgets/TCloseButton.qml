import QtQuick
import QtQuick.Controls.impl

// The close cross of panels and dialogs; it places itself in its parent's top-right corner.
Rectangle {
    id: _top

    signal close()

    anchors.top: parent ? parent.top : undefined
    anchors.right: parent ? parent.right : undefined
    implicitWidth: icon.width + 24
    implicitHeight: icon.height + 24
    color: "transparent"

    IconImage {
        id: icon
        anchors.centerIn: parent
        width: 10
        height: 10
        sourceSize.width: 10
        sourceSize.height: 10
        source: baseTheme.icon.close10
        color: mouseArea.containsMouse ? baseTheme.color.base30 : baseTheme.color.base50
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: _top.close()
    }
}
