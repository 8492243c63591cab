import QtQuick

// The title bar under the system's own window buttons: title, update indicator, and the
// clicks and drags that the main window turns into maximising and moving.
Rectangle {
    id: _top

    required property string windowTitle
    required property Component updateIndicator

    property alias clock: clickArea.clock
    readonly property alias lastClickedTime: clickArea.lastClickedTime

    signal startSystemMove()
    signal showMaximized()

    implicitHeight: 30
    color: _top.Window.active ? baseTheme.color.base90 : baseTheme.color.base70

    TTitleBarArea {
        id: clickArea
        onToggleMaximized: _top.showMaximized()
        onMoveRequested: _top.startSystemMove()
    }

    Text {
        objectName: "titleLabel"
        anchors.centerIn: parent
        text: _top.windowTitle
        textFormat: Text.PlainText
        color: baseTheme.color.base10
        font.pointSize: baseTheme.pointSize(12)
    }

    Loader {
        objectName: "indicatorSlot"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 4
        width: 120
        height: 22
        sourceComponent: _top.updateIndicator
    }
}
