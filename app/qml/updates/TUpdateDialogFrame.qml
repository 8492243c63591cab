import QtQuick

// What both update dialogs share: they cover the window below the 30 px title bar, take the
// keyboard focus, close on Escape and on a click on the dimmed overlay around their panel.
FocusScope {
    id: _top

    signal close()

    anchors.fill: parent
    anchors.topMargin: 30
    focus: true
    Component.onCompleted: _top.forceActiveFocus()
    Keys.onEscapePressed: _top.close()

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.75
    }

    MouseArea {
        objectName: "overlay"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: _top.close()
        onWheel: wheel => wheel.accepted = true
    }
}
