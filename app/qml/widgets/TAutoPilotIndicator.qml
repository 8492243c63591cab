import QtQuick
import QtQuick.Layouts

// Autopilot's mark beside a control: a solid dot while the control holds Autopilot's value,
// a faded ring around innerColor (the background the mark sits on) once it differs.
Item {
    id: _top

    enum Size {
        Regular,
        Small
    }

    property bool modified: false
    property string innerColor: baseTheme.color.base60
    property int size: TAutoPilotIndicator.Size.Regular

    readonly property int diameter: _top.size === TAutoPilotIndicator.Size.Small ? 4 : 6

    width: diameter
    height: diameter
    implicitWidth: diameter
    implicitHeight: diameter
    Layout.preferredWidth: diameter
    Layout.preferredHeight: diameter

    Rectangle {
        id: outer
        anchors.fill: parent
        radius: width / 2
        color: baseTheme.color.auto50
        opacity: _top.modified ? 0.7 : 1
    }

    Rectangle {
        id: inner
        anchors.centerIn: parent
        width: _top.diameter - 2
        height: width
        radius: width / 2
        color: _top.innerColor
        opacity: _top.modified ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: 100 }
        }
    }
}
