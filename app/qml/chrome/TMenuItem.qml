import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// A drawn menu entry: check mark, text, the action's shortcut and a submenu arrow. A hidden
// entry takes no height.
MenuItem {
    id: _top

    // At least 200, wider where the text and the key would not fit (text sizes are not
    // reduced on every system).
    implicitWidth: Math.max(200, Math.ceil(contentItem.implicitWidth) + 1)
    implicitHeight: visible ? 30 : 0
    leftPadding: 0
    rightPadding: 0
    topPadding: 0
    bottomPadding: 0

    // The action's key in the platform's words, read from a shortcut that never fires.
    readonly property string shortcutText: _top.action ? dummyShortcut.nativeText : ""

    Shortcut {
        id: dummyShortcut
        enabled: false
        sequence: _top.action && _top.action.shortcut !== undefined ? _top.action.shortcut : ""
    }

    indicator: Item {
        x: 0
        width: 15
        height: _top.height

        IconImage {
            anchors.centerIn: parent
            width: 10
            height: 9
            sourceSize.width: 10
            sourceSize.height: 9
            source: baseTheme.icon.check
            color: baseTheme.color.base10
            visible: _top.checked
        }
    }

    // Text and key side by side: the text gives way, elided, to the key.
    contentItem: RowLayout {
        implicitHeight: 30
        spacing: 10

        TLabel {
            objectName: "itemText"
            Layout.leftMargin: 15
            Layout.fillWidth: true
            text: _top.text
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            opacity: _top.enabled ? 1 : 0.7
        }

        TLabel {
            objectName: "itemKey"
            Layout.rightMargin: _top.subMenu ? 30 : 10
            text: _top.shortcutText
            horizontalAlignment: Text.AlignRight
            opacity: _top.enabled ? 0.7 : 0.5
        }
    }

    arrow: Canvas {
        x: _top.width - width
        width: 30
        height: 30
        visible: _top.subMenu !== null
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.fillStyle = baseTheme.color.base10
            context.beginPath()
            context.moveTo(12, 12)
            context.lineTo(width - 12, height / 2)
            context.lineTo(12, height - 12)
            context.closePath()
            context.fill()
        }
    }

    background: TRoundedRectangle {
        implicitWidth: 200
        implicitHeight: 30
        radius: baseTheme.radius
        topLeftRounded: false
        color: _top.highlighted ? baseTheme.color.base50 : "transparent"
        opacity: _top.enabled ? 1 : 0.7
    }
}
