pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts

// Categories on the left, the current category's models on the right.
GridLayout {
    id: _top

    // A TControls, or the TControlState that owns one: both offer what is read here.
    property var controlState

    readonly property var categories: _top.controlState ? Object.keys(_top.controlState.modelParamInfo || {}) : []
    readonly property var models: _top.controlState
        ? (_top.controlState.modelNames || {})[_top.controlState.currentCategory] || [] : []
    readonly property alias categoryList: categoryList
    readonly property alias modelList: modelList

    columns: 2

    TModelChoice {
        id: choice
        controlState: _top.controlState
    }

    // The mark of a list's current row; both lists' marks are as wide as the category list.
    component Bar: Rectangle {
        width: categoryList.width
        height: 32
        radius: 4
        color: baseTheme.color.primary50
    }

    ListView {
        id: categoryList
        Layout.fillWidth: true
        Layout.fillHeight: true
        model: _top.categories
        currentIndex: _top.controlState ? _top.categories.indexOf(_top.controlState.currentCategory) : -1

        delegate: Item {
            id: categoryRow
            required property string modelData
            width: categoryList.width
            height: 32

            Bar {
                visible: categoryRow.ListView.isCurrentItem
            }
            TLabel {
                x: 5
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                text: categoryRow.modelData
                elide: Text.ElideRight
            }
            IconImage {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 12
                sourceSize.width: 8
                sourceSize.height: 12
                source: baseTheme.icon.caretRight
            }
            MouseArea {
                anchors.fill: parent
                onClicked: choice.selectCategory(categoryRow.modelData)
            }
        }
    }

    ListView {
        id: modelList
        Layout.fillWidth: true
        Layout.fillHeight: true
        model: _top.models
        currentIndex: _top.controlState ? _top.models.indexOf(_top.controlState.currentModel) : -1

        delegate: Item {
            id: modelRow
            required property string modelData
            width: modelList.width
            height: 32

            Bar {
                visible: modelRow.ListView.isCurrentItem
            }
            TLabel {
                x: 5
                anchors.verticalCenter: parent.verticalCenter
                text: modelRow.modelData
            }
            MouseArea {
                anchors.fill: parent
                onClicked: choice.selectModel(modelRow.modelData)
            }
        }
    }
}
