import QtQuick
import QtQuick.Layouts

// The installer's download progress in megabytes. It shows while a download runs and goes
// once the download has finished or failed.
Rectangle {
    id: _top

    property bool isDownloading: false
    property int currDownloadAmount: 0
    property int fullDownloadAmount: 0
    property bool failed: false
    property string title: qsTr("Downloading Updates")

    readonly property string amountText: TFormat.formatMemoryString(_top.currDownloadAmount * 1000 * 1000, 0)
        + " / " + TFormat.formatMemoryString(_top.fullDownloadAmount * 1000 * 1000, 0)
    readonly property real fraction: _top.fullDownloadAmount > 0
        ? Math.min(1, Math.max(0, _top.currDownloadAmount / _top.fullDownloadAmount)) : 0

    visible: _top.isDownloading && _top.fullDownloadAmount > 0 && !_top.failed
             && _top.currDownloadAmount < _top.fullDownloadAmount
    width: 300
    implicitHeight: column.implicitHeight + 20
    color: baseTheme.color.base90
    radius: baseTheme.radius

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            TLabel {
                Layout.fillWidth: true
                text: _top.title
                font.pointSize: baseTheme.pointSize(13)
                elide: Text.ElideRight
            }
            TLabel {
                objectName: "amountText"
                text: _top.amountText
                font.pointSize: baseTheme.pointSize(13)
            }
        }

        Rectangle {
            objectName: "bar"
            Layout.fillWidth: true
            Layout.preferredHeight: 6
            color: baseTheme.color.base50
            radius: baseTheme.radius

            Rectangle {
                objectName: "filled"
                width: parent.width * _top.fraction
                height: parent.height
                color: baseTheme.color.updating50
                radius: baseTheme.radius
            }
        }
    }
}
