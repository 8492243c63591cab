import QtQuick

// A tooltip drawn as an ordinary item of its user's scene; the user binds `visible` to its
// own hover condition and places it with anchors.
Rectangle {
    id: _top

    property string text
    property int margin: 16

    visible: false
    width: 270
    height: label.implicitHeight + 2 * _top.margin
    radius: 4
    color: baseTheme.color.base90
    anchors.margins: 20

    TLabel {
        id: label
        anchors.centerIn: parent
        width: 270 - 2 * _top.margin
        text: _top.text
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
}
