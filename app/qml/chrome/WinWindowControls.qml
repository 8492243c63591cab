import QtQuick
import QtQuick.Controls.impl

// Minimise, maximise or restore, and close, at the right end of the drawn title bar. The
// glyphs are drawn shapes.
Row {
    id: _top

    // The window's visibility; 2 is the windowed state.
    required property int windowState

    signal minimize()
    signal maximize()
    signal close()

    component WindowButton: Rectangle {
        id: button

        property color hoverColor: baseTheme.color.base70
        // "minimize", "maximize", "restore" or "close"
        property string glyph
        signal clicked()

        width: 50
        // As tall as the row of buttons.
        height: parent.height
        color: mouseArea.containsMouse ? hoverColor : "transparent"

        // minimise: a bar
        Rectangle {
            visible: button.glyph === "minimize"
            anchors.centerIn: parent
            width: 10
            height: 1
            color: baseTheme.color.base10
        }
        // maximise: a square
        Rectangle {
            visible: button.glyph === "maximize"
            anchors.centerIn: parent
            width: 10
            height: 10
            color: "transparent"
            border.color: baseTheme.color.base10
            border.width: 1
        }
        // restore: a square with another behind it
        Item {
            visible: button.glyph === "restore"
            anchors.centerIn: parent
            width: 10
            height: 10

            Rectangle {
                x: 2
                y: 0
                width: 8
                height: 8
                color: "transparent"
                border.color: baseTheme.color.base10
                border.width: 1
            }
            Rectangle {
                x: 0
                y: 2
                width: 8
                height: 8
                color: button.color.a > 0 ? button.color : baseTheme.color.base90
                border.color: baseTheme.color.base10
                border.width: 1
            }
        }
        IconImage {
            visible: button.glyph === "close"
            anchors.centerIn: parent
            width: 10
            height: 10
            sourceSize.width: 10
            sourceSize.height: 10
            source: baseTheme.icon.close10
            color: baseTheme.color.base10
        }

        MouseArea {
            id: mouseArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }

    WindowButton {
        objectName: "minimizeButton"
        glyph: "minimize"
        onClicked: _top.minimize()
    }
    WindowButton {
        objectName: "maximizeButton"
        glyph: _top.windowState === 2 ? "maximize" : "restore"
        onClicked: _top.maximize()
    }
    WindowButton {
        objectName: "closeButton"
        glyph: "close"
        hoverColor: baseTheme.color.alert50
        onClicked: _top.close()
    }
}
