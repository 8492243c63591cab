import QtQuick

// A row of joined icon buttons of which exactly one is selected. value notifies only when
// the selection changes, whether by a click or by setValue.
Item {
    id: _top

    required property var icons
    required property var iconSizes
    readonly property alias value: _private.value

    function setValue(index: int) {
        if (index >= 0 && index < _top.icons.length)
            _private.value = index
    }

    implicitHeight: 34

    QtObject {
        id: _state
        readonly property int count: _top.icons.length
        readonly property real segmentWidth: count > 0 ? _top.width / Math.max(2, count) : 0
    }

    Item {
        id: _private
        property int value: 0
    }

    component Segment: TRoundedRectangle {
        id: segment

        required property int segmentIndex

        width: _state.segmentWidth
        height: _top.height
        radius: baseTheme.radius
        color: _private.value === segment.segmentIndex ? baseTheme.color.primary50
             : hover.containsMouse ? baseTheme.color.base50 : baseTheme.color.base70

        Image {
            anchors.centerIn: parent
            width: _top.iconSizes[segment.segmentIndex].width
            height: _top.iconSizes[segment.segmentIndex].height
            fillMode: Image.PreserveAspectFit
            source: _top.icons[segment.segmentIndex]
        }
        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: true
            onClicked: _top.setValue(segment.segmentIndex)
        }
    }

    Row {
        anchors.fill: parent
        spacing: 0
        visible: _state.count > 0

        Segment {
            objectName: "segment0"
            segmentIndex: 0
            topRightRounded: false
            bottomRightRounded: false
        }
        Repeater {
            model: Math.max(0, _state.count - 2)
            Segment {
                required property int modelData
                objectName: "segment" + segmentIndex
                segmentIndex: modelData + 1
                radius: 0
            }
        }
        Segment {
            objectName: "segmentLast"
            segmentIndex: Math.max(0, _state.count - 1)
            topLeftRounded: false
            bottomLeftRounded: false
        }
    }
}
