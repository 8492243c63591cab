import QtQuick
import QtQuick.Layouts

// A floating card telling that a TIFF or JPEG copy from Lightroom's "Edit In" gives worse
// results than the raw file sent through the direct plug-in. It hides itself on any of its
// buttons; "Don't show this again" also turns the notice off for later runs.
TRoundedRectangle {
    id: _top

    width: 358
    height: content.implicitHeight + 40
    radius: 4
    color: baseTheme.color.base80
    visible: false

    // Clicks on the card reach nothing behind it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        Item {
            Layout.fillWidth: true
            implicitHeight: closeButton.height

            TCloseButton {
                id: closeButton
                objectName: "noticeCloseButton"
                onClose: _top.visible = false
            }
        }
        TLabel {
            Layout.fillWidth: true
            Layout.topMargin: 4
            type: TLabel.Type.LoginText
            color: baseTheme.color.base10
            font.pointSize: baseTheme.pointSize(18)
            font.weight: 600
            text: "Maximize raw image quality"
        }
        TLabel {
            Layout.fillWidth: true
            type: TLabel.Type.LoginText
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            text: "You’re currently processing a TIFF or JPEG copy of your image with Lightroom's "
                  + baseTheme.bold("Edit In")
                  + ". For best image quality, process the raw file with the direct plugin:"
        }
        TLabel {
            Layout.fillWidth: true
            type: TLabel.Type.LoginText
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            text: baseTheme.bold("File") + " → " + baseTheme.bold("Plug-in Extras") + " → "
                  + baseTheme.bold("Velmora Lumicor") + " "
        }
        Image {
            Layout.preferredWidth: 318
            Layout.preferredHeight: 95
            source: appContext.isMac ? "qrc:/images/pie-mac.png" : "qrc:/images/pie-win.png"
        }
        TLabel {
            Layout.fillWidth: true
            type: TLabel.Type.LoginText
            wrapMode: Text.WordWrap
            text: "This sends Velmora Lumicor your original raw file, enabling our best noise reduction and demosaicing."
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            TButton {
                objectName: "learnMoreButton"
                Layout.fillWidth: true
                buttonHeight: 34
                buttonStyle: TButton.Style.Primary
                text: "Learn More"
                onClicked: TSupportSite.openArticle("/article/134-the-recommended-raw-workflow-in-lightroom-classic")
            }
            TButton {
                objectName: "noticeCloseTextButton"
                Layout.fillWidth: true
                buttonHeight: 34
                buttonStyle: TButton.Style.Secondary
                text: "Close"
                onClicked: _top.visible = false
            }
        }
        TLabel {
            objectName: "dontShowAgain"
            Layout.fillWidth: true
            Layout.preferredHeight: 12
            Layout.topMargin: -4
            type: TLabel.Type.LoginText
            horizontalAlignment: Text.AlignHCenter
            color: dontShowArea.containsMouse ? baseTheme.color.base10 : baseTheme.color.base20
            text: "Don't show this again"

            MouseArea {
                id: dontShowArea

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    mainSettings.promptRawLRC = false
                    _top.visible = false
                }
            }
        }
    }
}
