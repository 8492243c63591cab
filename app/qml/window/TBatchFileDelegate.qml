import QtQuick
import QtQuick.Controls.impl
import TImageIO

// One tile of the batch strip: the image's thumbnail, badges for Autopilot and the enabled
// enhancements, and a corner button for the context menu.
Item {
    id: _top

    required property int index
    required property var modelData

    readonly property bool isCurrentItem: ListView.isCurrentItem
    readonly property var controls: _top.modelData.controls || ({})
    readonly property string currentFile: _top.modelData.filepath || ""
    readonly property string filePath: imageUtils.getFilename(_top.currentFile)
    readonly property bool hovered: tileArea.containsMouse || cornerArea.containsMouse
    readonly property bool modified: (_top.controls, controlState.isModifiedFromAutopilot(_top.currentFile))
    readonly property bool someFilterEnabled: Object.keys(_top.controls)
        .some(key => (_top.controls[key] || {}).enabled === true)
    readonly property alias thumbnail: thumbnail

    signal clicked(int index)
    signal menuRequestedForItem(Item item, string path)

    function categoryEnabled(name: string): bool {
        return (_top.controls[name] || {}).enabled === true
    }

    width: 100
    height: 78

    TThumbnail {
        id: thumbnail
        anchors.fill: parent
        anchors.margins: 2
        source: _top.currentFile === "" ? "" : imageUtils.stringToUrl(_top.currentFile).toString()
    }

    Item {
        objectName: "placeholder"
        anchors.fill: parent
        anchors.margins: 8
        visible: thumbnail.status !== TThumbnail.Ready

        IconImage {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.verticalCenter
            width: 30
            height: 30
            sourceSize.width: 30
            sourceSize.height: 30
            source: baseTheme.icon.imagePlaceholder
            color: baseTheme.color.base50
        }
        TLabel {
            anchors.top: parent.verticalCenter
            anchors.topMargin: 4
            width: parent.width
            text: _top.filePath
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideLeft
            font.pointSize: baseTheme.pointSize(10)
        }
    }

    Rectangle {
        objectName: "badges"
        x: 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        height: 16
        width: badgeRow.implicitWidth + 4
        visible: !_top.modified || _top.someFilterEnabled
        color: baseTheme.color.base90o70

        Row {
            id: badgeRow
            anchors.verticalCenter: parent.verticalCenter
            x: 2
            spacing: 2

            Item {
                visible: !_top.modified
                width: dot.width + 4 + (_top.someFilterEnabled ? 2 : 4) - 2
                height: 12

                TAutoPilotIndicator {
                    id: dot
                    objectName: "autopilotDot"
                    x: 2
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Repeater {
                model: [
                    { icon: baseTheme.icon.group, shown: _top.categoryEnabled("Face Recovery") },
                    { icon: baseTheme.icon.denoise,
                      shown: _top.categoryEnabled("Denoise") || _top.categoryEnabled("RAW") },
                    { icon: baseTheme.icon.sharpen, shown: _top.categoryEnabled("Sharpen") },
                    { icon: baseTheme.icon.enhance, shown: _top.categoryEnabled("Enhance") },
                ]
                delegate: IconImage {
                    required property var modelData
                    visible: modelData.shown
                    width: 12
                    height: 12
                    sourceSize.width: 12
                    sourceSize.height: 12
                    source: modelData.icon
                    color: baseTheme.color.base10
                }
            }
        }
    }

    MouseArea {
        id: tileArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                _top.menuRequestedForItem(_top, _top.currentFile)
            else
                _top.clicked(_top.index)
        }
    }

    TRoundedRectangle {
        objectName: "cornerButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 2
        width: 24
        height: 24
        radius: 4
        topLeftRounded: false
        topRightRounded: false
        bottomRightRounded: false
        color: _top.isCurrentItem ? baseTheme.color.primary50
               : _top.hovered ? baseTheme.color.base50 : baseTheme.color.base80

        IconImage {
            anchors.centerIn: parent
            width: 3
            height: 12
            sourceSize.width: 3
            sourceSize.height: 12
            source: _top.hovered || _top.isCurrentItem ? baseTheme.icon.ellipsesVertical10
                                                       : baseTheme.icon.ellipsesVertical30
        }
        MouseArea {
            id: cornerArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: _top.menuRequestedForItem(_top, _top.currentFile)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 4
        border.width: 2
        border.color: _top.isCurrentItem ? baseTheme.color.primary50 : baseTheme.color.base80
    }
}
