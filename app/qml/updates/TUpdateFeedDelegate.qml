import QtQuick
import QtQuick.Layouts

// One offered version in the update dialog: version, release date, link to the full release
// notes and the highlights. Links open in the browser only when they are https addresses.
Item {
    id: _top

    required property var modelData

    readonly property string releaseDate: {
        const when = new Date(_top.modelData.release_datetime || "")
        return isNaN(when.getTime()) ? ""
               : when.toLocaleDateString(Qt.locale("en_US"), "MMMM d, yyyy").toUpperCase()
    }

    // Addresses from the feed are outside input: only https ones reach the browser.
    function openLink(link): bool {
        const text = String(link || "")
        if (!/^https:\/\/[^\/\s?#]+/i.test(text)) {
            console.warn("Not opening a link that is not an https address:", text)
            return false
        }
        Qt.openUrlExternally(text)
        return true
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: column.implicitHeight + 5

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 10
            spacing: 0

            Rectangle {
                Layout.preferredWidth: 3
                Layout.fillHeight: true
                color: baseTheme.color.primary50
            }
            Rectangle {
                Layout.preferredHeight: 24
                Layout.preferredWidth: tagRow.implicitWidth + 16
                color: baseTheme.color.base70

                Row {
                    id: tagRow
                    anchors.centerIn: parent
                    spacing: 10

                    TLabel {
                        objectName: "versionText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: _top.modelData.app_version || ""
                        textFormat: Text.PlainText
                        font.pointSize: baseTheme.pointSize(16)
                        font.bold: true
                    }
                    TLabel {
                        objectName: "dateText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: _top.releaseDate
                        font.pointSize: baseTheme.pointSize(13)
                        color: baseTheme.color.base30
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            TLabel {
                objectName: "notesLink"
                text: "<u>" + qsTr("Full Release Notes") + "</u>"
                textFormat: Text.StyledText
                font.pointSize: baseTheme.pointSize(13)

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: _top.openLink(_top.modelData.release_notes_url)
                }
            }
        }

        // The highlights beside a thin line, wrapped to the entry's width.
        Item {
            Layout.fillWidth: true
            Layout.margins: 12
            implicitHeight: highlights.implicitHeight

            Rectangle {
                width: 1
                height: parent.height
                color: baseTheme.color.base30
            }
            TLabel {
                id: highlights
                objectName: "highlights"
                x: 13
                width: parent.width - x
                // Rich text ignores the label's link colour; a style sheet gives the theme's.
                text: "<style>a { color: " + baseTheme.color.primary20 + "; }</style>"
                      + (_top.modelData.release_highlights || "")
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                font.pointSize: baseTheme.pointSize(13)
                onLinkActivated: link => _top.openLink(link)
            }
        }
    }
}
