import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The offered versions of the application with "Update", "Refresh" and, when many updates
// have piled up, the choice of when to be reminded again.
TUpdateDialogFrame {
    id: _top

    required property var appUpdates
    required property string appName
    required property bool refreshing

    // The current moment (tests put in their own clock).
    property TClock clock: TClock {}

    signal checkForUpdates()
    signal update(var update)

    readonly property var updates: _top.appUpdates ? _top.appUpdates : []
    // The entry that "Update" installs: the first one that fits this system.
    readonly property var firstCompatible: _top.updates.find(update => update.is_compatible === true) || null
    readonly property bool showsSnooze: _top.updates.length >= 6
    readonly property var snoozeChoices: [
        { text: qsTr("Next Session"), value: 0 },
        { text: qsTr("1 Day"), value: 1 },
        { text: qsTr("1 Week"), value: 7 },
        { text: qsTr("2 Weeks"), value: 14 },
        { text: qsTr("1 Month"), value: 30 },
    ]

    // Start of today plus the chosen days, in local time (calendar arithmetic).
    function snoozeUntil(days: int): date {
        const now = _top.clock.now()
        return new Date(now.getFullYear(), now.getMonth(), now.getDate() + days, 0, 0, 0, 0)
    }

    function chooseSnooze(days: int) {
        mainSettings.snoozeUpdateDialogUntil = _top.snoozeUntil(days)
    }

    // Each showing starts at "Next Session": snoozed until now, whether the choice is shown or not.
    Component.onCompleted: mainSettings.snoozeUpdateDialogUntil = _top.clock.now()

    Item {
        id: _private
        property bool expanded: true
    }

    Rectangle {
        id: panel
        objectName: "panel"
        readonly property real nonContentHeight: header.height + 10 + 40
        anchors.centerIn: parent
        width: 650
        height: Math.min(_top.height - 40, list.contentHeight + nonContentHeight)
        color: baseTheme.color.base90
        radius: baseTheme.radius

        // Clicks on the panel stay here.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10

            RowLayout {
                id: header
                Layout.fillWidth: true
                spacing: 12

                Image {
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    sourceSize.width: 64
                    sourceSize.height: 64
                    source: baseTheme.icon.appIcon
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    TLabel {
                        objectName: "titleText"
                        Layout.fillWidth: true
                        text: _top.appName + " - " + qsTr("Update Available")
                        textFormat: Text.PlainText
                        font.pointSize: baseTheme.pointSize(16)
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    TLabel {
                        objectName: "subtitleText"
                        Layout.fillWidth: true
                        text: "Velmora" + (_top.updates.length > 0
                              ? " | " + qsTr("Update Size - ")
                                + TFormat.formatMemoryString(_top.updates[0].inapp_installer_file_size_bytes || 0)
                              : "")
                        font.pointSize: baseTheme.pointSize(13)
                        color: baseTheme.color.base20
                        elide: Text.ElideRight
                    }
                }
                TButton {
                    objectName: "refreshButton"
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    buttonWidth: 64
                    buttonHeight: 24
                    text: qsTr("Refresh")
                    enabled: !_top.refreshing
                    onClicked: _top.checkForUpdates()
                }
            }

            Rectangle {
                objectName: "updatesSection"
                visible: _top.updates.length > 0
                Layout.fillWidth: true
                Layout.preferredHeight: list.height
                color: baseTheme.color.base80

                ListView {
                    id: list
                    objectName: "updateList"
                    width: parent.width
                    height: Math.max(0, Math.min(contentHeight, _top.height - 40 - panel.nonContentHeight))
                    clip: true
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: _private.expanded ? _top.updates : []
                    ScrollBar.vertical: TScrollBar {
                        parent: list.parent
                        x: list.width
                        height: list.height
                        policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    // The list makes its header from a component; the section header lives here, in
                    // the dialog's scope, and is placed into it.
                    header: Item {
                        width: childrenRect.width
                        height: childrenRect.height
                    }

                    Item {
                        objectName: "sectionHeader"
                        parent: list.headerItem
                        width: list.width
                        height: _private.expanded ? 49 : 48

                        Rectangle {
                            width: 3
                            height: 48
                            color: baseTheme.color.auto50
                        }
                        Item {
                            objectName: "sectionToggle"
                            x: 11
                            y: 8
                            width: 150
                            height: 32

                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6

                                IconImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8
                                    height: 8
                                    sourceSize.width: 8
                                    sourceSize.height: 8
                                    source: baseTheme.icon.caretDown
                                    rotation: _private.expanded ? 180 : 0
                                    color: toggleArea.pressed ? baseTheme.color.base30 : baseTheme.color.base50
                                }
                                TLabel {
                                    text: qsTr("YOUR UPDATES")
                                    color: baseTheme.color.auto50
                                }
                                TLabel {
                                    objectName: "countText"
                                    text: "• " + _top.updates.length + qsTr(" Updates")
                                    color: baseTheme.color.base30
                                }
                            }
                            MouseArea {
                                id: toggleArea
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: _private.expanded = !_private.expanded
                            }
                        }
                        RowLayout {
                            anchors.right: parent.right
                            height: 48
                            spacing: 0

                            TLabel {
                                text: qsTr("Updates do not disrupt the app.")
                                color: baseTheme.color.base30
                            }
                            TButton {
                                objectName: "updateButton"
                                Layout.leftMargin: 12
                                Layout.rightMargin: 12
                                buttonWidth: 64
                                buttonHeight: 24
                                text: qsTr("Update")
                                enabled: _top.firstCompatible !== null
                                onClicked: {
                                    _top.update(_top.firstCompatible)
                                    _top.close()
                                }
                            }
                        }
                        Rectangle {
                            visible: _private.expanded
                            y: 48
                            width: parent.width
                            height: 1
                            color: baseTheme.color.base70
                        }
                    }

                    delegate: TUpdateFeedDelegate {}
                }
            }
        }

        TCloseButton {
            id: closeButton
            objectName: "closeButton"
            onClose: _top.close()
        }
        TComboBox {
            id: snoozeBox
            objectName: "snoozeBox"
            visible: _top.showsSnooze
            anchors.right: closeButton.left
            anchors.verticalCenter: closeButton.verticalCenter
            // Wide enough for its longest choice where texts are not reduced.
            width: 140
            height: 24
            model: _top.snoozeChoices
            onActivated: _top.chooseSnooze(snoozeBox.currentValue)
        }
        TLabel {
            objectName: "remindLabel"
            visible: _top.showsSnooze
            anchors.right: snoozeBox.left
            anchors.rightMargin: 10
            anchors.verticalCenter: snoozeBox.verticalCenter
            text: qsTr("Remind me:")
        }
    }
}
