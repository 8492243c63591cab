pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Three category tabs over the list of the current category's models.
ColumnLayout {
    id: _top

    // A TControls, or the TControlState that owns one: both offer what is read here.
    property var controlState

    readonly property var tabs: ["Denoise", "Sharpen", "Enhance"]
    // The tab named like the current category (the description's own order may differ).
    readonly property int currentTab: _top.controlState ? _top.tabs.indexOf(_top.controlState.currentCategory) : -1
    readonly property var models: _top.controlState
        ? (_top.controlState.modelNames || {})[_top.controlState.currentCategory] || [] : []
    readonly property alias modelList: modelList

    spacing: 0

    TModelChoice {
        id: choice
        controlState: _top.controlState
    }

    RowLayout {
        id: tabStrip
        Layout.fillWidth: true
        Layout.preferredHeight: 30
        spacing: 0

        Repeater {
            model: _top.tabs
            delegate: Rectangle {
                id: tab
                required property string modelData
                required property int index
                // Thirds of the strip.
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 30
                color: _top.currentTab === tab.index ? "transparent" : baseTheme.color.base80

                TLabel {
                    anchors.centerIn: parent
                    text: tab.modelData
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: choice.selectCategory(tab.modelData)
                }
            }
        }
    }

    ScrollView {
        id: scrollView
        Layout.fillWidth: true
        Layout.fillHeight: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            parent: scrollView
            policy: ScrollBar.AlwaysOn
            width: 8
            x: scrollView.mirrored ? 2 : scrollView.width - width
            height: scrollView.availableHeight
            topInset: 0
            bottomInset: 0
            minimumSize: 0.1
            background: Item {}
            contentItem: Rectangle {
                implicitWidth: 6
                implicitHeight: 100
                radius: width / 2
                color: scrollBar.pressed ? baseTheme.color.base30 : baseTheme.color.base50
                opacity: 0.75

                Behavior on opacity {
                    NumberAnimation {}
                }
            }
        }

        ListView {
            id: modelList
            model: _top.models
            currentIndex: _top.controlState ? _top.models.indexOf(_top.controlState.currentModel) : -1

            delegate: Item {
                id: modelRow
                required property string modelData
                width: modelList.width
                height: 32

                THighlightBar {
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
}
