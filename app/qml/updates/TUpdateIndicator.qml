import QtQuick

// The title bar's badge: how many compatible updates are offered; a click opens the update
// dialog.
Rectangle {
    id: _top

    required property var updater

    readonly property int compatibleCount: (_top.updater.updateVersions || [])
        .filter(update => update.is_compatible === true).length
    readonly property string text: _top.compatibleCount <= 1 ? qsTr("Update Available")
                                   : _top.compatibleCount <= 9 ? _top.compatibleCount + qsTr(" Updates Available")
                                   : qsTr("9+ Updates Available")

    radius: 3
    color: _top.compatibleCount >= 3 ? baseTheme.color.alert70
           : _top.updater.isUpdateAvailable ? baseTheme.color.primary70 : "transparent"

    TLabel {
        id: label
        objectName: "indicatorText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, _top.width - 6)
        visible: _top.updater.isUpdateAvailable
        text: _top.text
        color: baseTheme.color.base10
        font.pointSize: baseTheme.pointSize(9)
        elide: Text.ElideRight

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: updateAvailableDialogLoader.active = true
        }
    }
}
