import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// A push button in the theme's colours; behaviour and signals are the Button's own.
Button {
    id: _top

    // Destructive marks an action that loses work.
    enum Style {
        Primary,
        Secondary,
        Destructive
    }

    property int buttonStyle: TButton.Style.Primary
    property int buttonWidth: 100
    property int buttonHeight: 40

    implicitWidth: buttonWidth
    implicitHeight: buttonHeight
    // A layout asked to fill a direction decides the size there itself.
    Layout.preferredWidth: Layout.fillWidth ? -1 : buttonWidth
    Layout.preferredHeight: Layout.fillHeight ? -1 : buttonHeight

    font.pointSize: baseTheme.pointSize(12)
    icon.color: _top.checked ? baseTheme.color.base10 : baseTheme.color.base30

    QtObject {
        id: _state

        readonly property bool primary: _top.buttonStyle === TButton.Style.Primary
        readonly property bool destructive: _top.buttonStyle === TButton.Style.Destructive
        readonly property bool active: _top.down || _top.hovered
        readonly property color background: !_top.enabled ? baseTheme.color.base70
                                            : _top.checked ? baseTheme.color.primary70
                                            : destructive ? (active ? baseTheme.color.alert70 : baseTheme.color.alert50)
                                            : active ? (primary ? baseTheme.color.primary70 : baseTheme.color.base70)
                                            : (primary ? baseTheme.color.primary50 : baseTheme.color.base50)
    }

    contentItem: IconLabel {
        spacing: _top.spacing
        mirrored: _top.mirrored
        display: _top.display
        icon: _top.icon
        text: _top.text
        font: _top.font
        color: _top.enabled ? baseTheme.color.base10 : baseTheme.color.base20
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        radius: 4
        color: _state.background

        Behavior on color {
            ColorAnimation { duration: 100 }
        }
    }
}
