import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes

// What the window shows while no image is open: an invitation to drop or browse images and
// a link to the quick-start guide. A click anywhere but on the link asks to browse.
Item {
    id: _top

    signal browseImages

    anchors.fill: parent

    MouseArea {
        anchors.fill: parent
        onClicked: _top.browseImages()
    }

    Rectangle {
        id: panel
        objectName: "panel"
        anchors.fill: parent
        anchors.margins: 20
        radius: 4
        color: dropArea.containsDrag ? baseTheme.color.primary50 : baseTheme.color.base80

        ColumnLayout {
            anchors.centerIn: parent
            spacing: 20

            Image {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 43
                Layout.alignment: Qt.AlignHCenter
                fillMode: Image.PreserveAspectFit
                source: baseTheme.icon.imageIcon
            }
            TLabel {
                Layout.alignment: Qt.AlignHCenter
                text: "Drop Images or"
                font.pointSize: baseTheme.pointSize(13)
            }
            TButton {
                objectName: "browseButton"
                Layout.alignment: Qt.AlignHCenter
                buttonWidth: 286
                buttonHeight: 47
                buttonStyle: TButton.Style.Primary
                text: "Browse Images..."
                onClicked: _top.browseImages()
            }
            TLabel {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                text: "Getting Started for New Users:"
            }
            TLabel {
                objectName: "guideLink"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: -20
                text: "Velmora Lumicor Quick Start Guide"
                color: baseTheme.color.primary20

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: TSupportSite.openArticle("/article/124-velmora-lumicor-quick-start")
                }
            }
        }
    }

    // Along the panel's bounding rectangle, square corners, clockwise from the top left.
    Shape {
        anchors.fill: panel
        ShapePath {
            strokeWidth: 1
            strokeColor: "white"
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [5, 5]
            joinStyle: ShapePath.RoundJoin
            startX: 0
            startY: 0
            PathLine { x: panel.width; y: 0 }
            PathLine { x: panel.width; y: panel.height }
            PathLine { x: 0; y: panel.height }
            PathLine { x: 0; y: 0 }
        }
    }

    // Only for the highlight: dropped files reach the window through the host integration.
    DropArea {
        id: dropArea
        anchors.fill: parent
        onEntered: (drag) => drag.accept()
    }
}
