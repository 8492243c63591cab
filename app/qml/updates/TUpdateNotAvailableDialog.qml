import QtQuick
import QtQuick.Layouts

// The notice after a check that the user asked for found nothing; any click closes it.
TUpdateDialogFrame {
    id: _top

    Rectangle {
        objectName: "panel"
        anchors.centerIn: parent
        width: 300
        height: content.implicitHeight + 40
        color: baseTheme.color.base90
        radius: baseTheme.radius

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            TLabel {
                text: qsTr("Software is Up to Date")
                font.pointSize: baseTheme.pointSize(16)
                font.bold: true
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: -20
                Layout.rightMargin: -20
                Layout.preferredHeight: 1
                color: baseTheme.color.base50
            }
            TLabel {
                Layout.fillWidth: true
                text: qsTr("You are running the latest version of the software.")
                font.pointSize: baseTheme.pointSize(13)
                wrapMode: Text.Wrap
            }
        }

        TCloseButton {
            onClose: _top.close()
        }
    }

    // Above the panel: a click anywhere closes the notice.
    MouseArea {
        anchors.fill: parent
        onClicked: _top.close()
    }
}
