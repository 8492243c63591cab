import QtQuick
import QtQuick.Dialogs

// A colour swatch that opens the platform colour dialog; an accepted dialog sets value.
Rectangle {
    id: _top

    property color value: "#000000"
    // The colour to start with; read once, on completion.
    property color defaultValue: "#000000"

    function open() {
        dialog.open()
    }

    implicitWidth: 36
    implicitHeight: 28
    radius: 4
    color: _top.value
    border.width: 1
    border.color: "#aa000000"

    ColorDialog {
        id: dialog
        objectName: "colorDialog"
        onAccepted: _top.value = selectedColor
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: _top.open()
    }

    Component.onCompleted: {
        _top.value = _top.defaultValue
        dialog.selectedColor = _top.value
    }
}
