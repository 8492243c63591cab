pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts

// A two-sided switch: two halves side by side, one of them selected. Clicking the other half
// selects it and emits clicked(); setValue selects a half without emitting.
Item {
    id: _top

    required property string leftText
    required property string rightText
    property url leftIcon: ""
    property url rightIcon: ""
    // 0 while the left half is selected, 1 while the right one is.
    readonly property int value: _private.value

    signal clicked()

    function setValue(index) {
        if (index === 0 || index === 1)
            _private.value = index
    }

    implicitWidth: 200
    implicitHeight: 34

    QtObject {
        id: _private

        property int value: 0

        function choose(index) {
            if (index === value)
                return
            value = index
            _top.clicked()
        }
    }

    component Half: Item {
        id: half

        required property int index
        required property string text
        required property url icon
        readonly property bool selected: _private.value === half.index

        Layout.fillWidth: true
        Layout.fillHeight: true

        // Rounded on the outer corners only: a rounded face with its inner half squared off.
        Rectangle {
            id: face
            anchors.fill: parent
            radius: baseTheme.radius
            color: half.selected ? baseTheme.color.primary50
                   : mouseArea.containsMouse ? baseTheme.color.base50 : baseTheme.color.base70
        }
        Rectangle {
            width: baseTheme.radius
            height: parent.height
            x: half.index === 0 ? parent.width - width : 0
            color: face.color
        }

        Row {
            anchors.centerIn: parent
            spacing: 6
            opacity: half.selected ? 1 : 0.7

            IconImage {
                visible: String(half.icon) !== ""
                anchors.verticalCenter: parent.verticalCenter
                source: half.icon
                sourceSize.width: 16
                sourceSize.height: 16
                width: 16
                height: 16
                color: _top.enabled ? baseTheme.color.base10 : baseTheme.color.base30
            }
            TLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: half.text
                color: _top.enabled ? baseTheme.color.base10 : baseTheme.color.base30
            }
        }

        MouseArea {
            id: mouseArea
            objectName: "half" + half.index
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: _private.choose(half.index)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Half {
            index: 0
            text: _top.leftText
            icon: _top.leftIcon
        }
        Half {
            index: 1
            text: _top.rightText
            icon: _top.rightIcon
        }
    }
}
