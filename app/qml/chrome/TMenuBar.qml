import QtQuick
import QtQuick.Controls

// The drawn menu bar: titles without their mnemonic mark on the title bar's colours.
MenuBar {
    id: _top

    delegate: MenuBarItem {
        id: barItem

        leftPadding: 6
        rightPadding: 6

        contentItem: TLabel {
            text: barItem.text.replace("&", "")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            opacity: barItem.enabled ? 1 : 0.3
        }

        background: Rectangle {
            implicitWidth: 40
            implicitHeight: 30
            opacity: barItem.enabled ? 1 : 0.3
            color: barItem.highlighted ? baseTheme.color.base70 : "transparent"
        }
    }

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 30
        color: _top.Window.active ? baseTheme.color.base90 : baseTheme.color.base70
    }
}
