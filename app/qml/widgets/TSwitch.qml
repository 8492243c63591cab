import QtQuick
import QtQuick.Controls

// An on/off switch in the theme's colours, with Autopilot's suggestion as a dot left of it.
Switch {
    id: _top

    enum Align {
        Left,
        Right
    }

    property int alignment: TSwitch.Align.Left
    property color selectedColor: baseTheme.color.primary50
    property color unselectedColor: baseTheme.color.base50
    property color disabledColor: baseTheme.color.base70
    property color pressedColor: baseTheme.color.base30
    // true or false; null or undefined for no suggestion.
    property var autoValue: null

    font.pointSize: baseTheme.pointSize(12)
    spacing: 8

    QtObject {
        id: _state

        readonly property bool right: _top.alignment === TSwitch.Align.Right
        readonly property color trackColor: !_top.enabled ? _top.disabledColor
                                            : _top.checked ? _top.selectedColor : _top.unselectedColor
        readonly property bool showsSuggestion: !!_top.autoValue || (_top.autoValue === false && _top.checked)
    }

    indicator: Rectangle {
        objectName: "track"
        implicitWidth: 28
        implicitHeight: 14
        x: _state.right ? _top.width - width - _top.rightPadding : _top.leftPadding
        y: _top.topPadding + (_top.availableHeight - height) / 2
        radius: 8
        color: _state.trackColor

        Behavior on color {
            ColorAnimation { duration: 100 }
        }

        Rectangle {
            objectName: "knob"
            width: 14
            height: 14
            radius: 7
            x: _top.checked ? parent.width - width : 0
            color: _top.down || !_top.enabled ? _top.pressedColor : baseTheme.color.base10

            Behavior on x {
                NumberAnimation { duration: 100 }
            }
        }
    }

    contentItem: TLabel {
        leftPadding: _state.right ? 0 : _top.indicator.width + _top.spacing
        rightPadding: _state.right ? _top.indicator.width + _top.spacing : 0
        text: _top.text
        verticalAlignment: Text.AlignVCenter
        enabled: _top.enabled
    }

    TAutoPilotIndicator {
        objectName: "autoIndicator"
        x: -width - 4
        anchors.verticalCenter: parent.verticalCenter
        visible: _state.showsSuggestion
        modified: _top.checked !== _top.autoValue
    }
}
