pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The models of one category; the stored model's row is marked, a click chooses a model.
ScrollView {
    id: _top

    // A TControls, or the TControlState that owns one: both offer what is read here.
    required property var controlState
    required property string category

    readonly property var names: _top.controlState
        ? Object.keys((_top.controlState.modelParamInfo || {})[_top.category] || {}) : []
    readonly property int currentRow: _top.controlState
        ? _top.names.indexOf(((_top.controlState.currentControls || {})[_top.category] || {}).model) : -1
    readonly property alias list: list

    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: TScrollBar {
        parent: _top
        height: _top.availableHeight
    }

    ListView {
        id: list
        clip: true
        rightMargin: 12
        model: _top.names
        currentIndex: _top.currentRow

        delegate: Item {
            id: row
            required property string modelData
            required property int index
            width: list.width - 12
            height: 34

            // The current row's mark, under the scroll bar too.
            THighlightBar {
                width: list.width
                visible: row.ListView.isCurrentItem
            }
            TLabel {
                x: 5
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (_top.controlState) _top.controlState.setModel(_top.category, row.modelData)
            }
        }
    }
}
