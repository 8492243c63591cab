pragma ComponentBehavior: Bound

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

        // The icon index of each segment: the first, the middle ones, the last. A single
        // icon gives two segments, both standing for it.
        readonly property var segments: {
            const count = _top.icons.length
            if (count === 0)
                return []
            const list = [0]
            for (let i = 1; i < count - 1; ++i)
                list.push(i)
            list.push(count - 1)
            return list
        }
    }

    Item {
        id: _private
        property int value: 0
    }

    Row {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: _state.segments

            TRoundedRectangle {
                id: segment

                required property int modelData
                required property int index
                readonly property int segmentIndex: modelData

                objectName: "segment" + index
                width: _top.width / _state.segments.length
                height: _top.height
                radius: index === 0 || index === _state.segments.length - 1 ? baseTheme.radius : 0
                topLeftRounded: index === 0
                bottomLeftRounded: index === 0
                topRightRounded: index === _state.segments.length - 1
                bottomRightRounded: index === _state.segments.length - 1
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
        }
    }
}
