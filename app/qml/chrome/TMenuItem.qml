import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A drawn menu entry: check mark, text, the action's shortcut and a submenu arrow. A hidden
// entry takes no height.
MenuItem {
    id: _top

    // At least 200, wider where the text and the key would not fit (text sizes are not
    // reduced on every system).
    implicitWidth: Math.max(200, 15 + Math.ceil(textLabel.implicitWidth) + 10
                                 + Math.ceil(shortcutLabel.implicitWidth) + (_top.subMenu ? 30 : 10) + 1)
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
            sourceSize: Qt.size(10, 9)
            source: baseTheme.icon.check
            color: baseTheme.color.base10
            visible: _top.checked
        }
    }

    contentItem: Item {
        implicitHeight: 30

        TLabel {
            id: textLabel
            objectName: "itemText"
            x: 15
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, shortcutLabel.x - x - 10)
            text: _top.text
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            opacity: _top.enabled ? 1 : 0.7
        }

        TLabel {
            id: shortcutLabel
            anchors.right: parent.right
            anchors.rightMargin: _top.subMenu ? 30 : 10
            anchors.verticalCenter: parent.verticalCenter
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
