pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// A combo box over entries {text, value}; its behaviour and signals are the ComboBox's own.
ComboBox {
    id: _top

    enum Direction {
        Down,
        Up
    }

    property url icon: ""
    property bool enableRichText: false
    // Where the caret points; the list itself opens below unless the window lacks room.
    property int popupDirection: TComboBox.Direction.Down

    textRole: "text"
    valueRole: "value"
    font.pointSize: baseTheme.pointSize(12)
    implicitWidth: 160
    implicitHeight: 32
    // The content row keeps 16 pixels from the caret, which sits inside the right padding.
    leftPadding: 8
    rightPadding: 16 + 9 + 12

    QtObject {
        id: _state

        readonly property bool open: _top.pressed || _top.popup.visible
        readonly property bool hasIcon: String(_top.icon) !== ""
    }

    background: Rectangle {
        radius: 4
        color: _state.open ? baseTheme.color.base50 : baseTheme.color.base80
    }

    contentItem: RowLayout {
        spacing: 8
        opacity: _top.enabled ? 1 : 0.5

        IconImage {
            visible: _state.hasIcon
            source: _top.icon
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            sourceSize.width: 14
            sourceSize.height: 14
            fillMode: Image.PreserveAspectFit
        }

        TLabel {
            objectName: "currentText"
            Layout.fillWidth: true
            text: _top.currentText
            textFormat: _top.enableRichText ? Text.RichText : Text.PlainText
            elide: _top.enableRichText ? Text.ElideNone : Text.ElideMiddle
            verticalAlignment: Text.AlignVCenter
        }
    }

    indicator: Canvas {
        readonly property color fillColor: _state.open ? baseTheme.color.base30 : baseTheme.color.base50
        readonly property bool pointsUp: _top.popupDirection === TComboBox.Direction.Up

        x: _top.width - width - 12
        y: _top.topPadding + (_top.availableHeight - height) / 2
        width: 9
        height: 6
        contextType: "2d"

        onFillColorChanged: requestPaint()
        onPointsUpChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            if (pointsUp) {
                ctx.moveTo(0, height)
                ctx.lineTo(width, height)
                ctx.lineTo(width / 2, 0)
            } else {
                ctx.moveTo(0, 0)
                ctx.lineTo(width, 0)
                ctx.lineTo(width / 2, height)
            }
            ctx.closePath()
            ctx.fillStyle = fillColor
            ctx.fill()
        }
    }

    delegate: ItemDelegate {
        id: row

        required property var modelData
        required property int index

        width: _top.width
        height: _top.height
        highlighted: _top.highlightedIndex === row.index
        padding: 0

        background: Rectangle {
            radius: 4
            color: row.highlighted ? baseTheme.color.primary50 : baseTheme.color.base80
        }

        contentItem: TLabel {
            leftPadding: 8
            rightPadding: 8
            text: row.modelData[_top.textRole] ?? ""
            elide: Text.ElideMiddle
            verticalAlignment: Text.AlignVCenter
        }
    }

    popup: Popup {
        y: _top.height
        width: _top.width
        padding: 0
        margins: 0
        implicitHeight: contentItem.implicitHeight

        // Rows exist only while the list is open.
        contentItem: ListView {
            clip: true
            interactive: false
            implicitHeight: contentHeight
            model: _top.popup.visible ? _top.delegateModel : null
            currentIndex: _top.highlightedIndex
        }

        background: Rectangle {
            radius: 4
            color: baseTheme.color.base80
        }
    }
}
