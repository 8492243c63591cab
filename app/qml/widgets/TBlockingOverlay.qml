import QtQuick

// A dimming layer over its parent that keeps every press, click, hover and wheel event from
// the items below; clicks are reported for dialogs that close on them.
Rectangle {
    id: _top

    signal clicked(var mouse)

    anchors.fill: parent
    opacity: 0.75
    color: "black"

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: mouse => _top.clicked(mouse)
        onWheel: wheel => wheel.accepted = true
    }
}
