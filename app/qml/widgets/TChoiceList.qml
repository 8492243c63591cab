pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts

// The framed list of rows that TListSelect and TMultiListSelect share. The concrete list says
// which rows are selected and what a click does; the rows only show it.
Rectangle {
    id: _top

    required property var model
    property string textRole: "text"
    property string valueRole: "value"
    property int maxItems: 4
    property bool hideCheck: false

    // Set by the concrete list.
    property var selectedIndices: []
    property bool showsSuggestion: false
    property var suggestedValue: null
    property bool processing: false
    property color disabledTextColor: baseTheme.color.base30

    signal rowClicked(int index)

    readonly property int count: _top.model ? _top.model.length : 0
    readonly property real rowHeight: 42

    function entryValue(index) {
        const entry = index >= 0 && index < count ? _top.model[index] : undefined
        return entry ? (entry[_top.valueRole] ?? "") : ""
    }

    function entryText(index) {
        const entry = index >= 0 && index < count ? _top.model[index] : undefined
        return entry ? (entry[_top.textRole] ?? "") : ""
    }

    // A partly shown row tells that more follow.
    readonly property real listHeight: (count <= maxItems ? count : maxItems + 0.3) * rowHeight

    implicitWidth: 260
    implicitHeight: listHeight + 4
    color: baseTheme.color.base80
    radius: 4
    clip: true

    ListView {
        id: list
        y: 2
        width: parent.width
        height: _top.listHeight
        interactive: false
        model: _top.count

        delegate: Item {
            id: row

            required property int index
            readonly property bool selected: _top.selectedIndices.indexOf(row.index) >= 0
            readonly property bool busy: row.selected && _top.processing

            width: list.width
            height: _top.rowHeight

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 18
                anchors.bottomMargin: 1
                spacing: 10

                TLabel {
                    Layout.fillWidth: true
                    Layout.rightMargin: 4
                    text: _top.entryText(row.index)
                    elide: Text.ElideRight
                    font.weight: row.selected ? 600 : 400
                    color: row.selected ? baseTheme.color.base10
                           : !_top.enabled ? _top.disabledTextColor
                           : mouseArea.containsMouse ? baseTheme.color.base20 : baseTheme.color.base30
                }

                TAutoPilotIndicator {
                    objectName: "rowIndicator"
                    size: TAutoPilotIndicator.Size.Small
                    innerColor: baseTheme.color.base60
                    visible: _top.showsSuggestion && _top.entryValue(row.index) === _top.suggestedValue
                    modified: !row.selected
                }

                TBusyIndicator {
                    running: row.busy
                }

                IconImage {
                    objectName: "check"
                    visible: !row.busy
                    source: baseTheme.icon.check
                    sourceSize.width: 12
                    sourceSize.height: 12
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    color: baseTheme.color.base10
                    opacity: row.selected && !_top.hideCheck ? 1 : 0
                }
            }

            Rectangle {
                visible: row.index < _top.count - 1
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 1
                height: 1
                color: baseTheme.color.base60
            }

            MouseArea {
                id: mouseArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: _top.rowClicked(row.index)
            }
        }
    }
}
