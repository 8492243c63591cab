import QtQuick
import QtQuick.Layouts

// The drawn title bar: the application menu, the title, the update indicator and the window
// buttons. It acts on its window itself.
Rectangle {
    id: _top

    required property Window window
    required property Component menuBar
    required property Component updateIndicator
    required property string windowTitle

    // What the bar's clicks are measured with (tests put in their own clock).
    property alias clock: clickArea.clock
    readonly property alias lastClickedTime: clickArea.lastClickedTime

    implicitHeight: 30
    color: _top.Window.active ? baseTheme.color.base90 : baseTheme.color.base70

    function toggleMaximized() {
        console.debug("App visibility:", _top.window.visibility)
        if (_top.window.visibility === Window.Maximized)
            _top.window.showNormal()
        else
            _top.window.showMaximized()
    }

    TTitleBarArea {
        id: clickArea
        onToggleMaximized: _top.toggleMaximized()
        onMoveRequested: _top.window.startSystemMove()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: menuSlot
            objectName: "menuSlot"
            // As wide as the menu titles are.
            Layout.preferredWidth: item?.implicitWidth ?? 270
            Layout.fillHeight: true
            sourceComponent: _top.menuBar
        }
        Item {
            Layout.fillWidth: true
        }
        Loader {
            id: indicatorSlot
            objectName: "indicatorSlot"
            Layout.preferredWidth: 116
            Layout.preferredHeight: 22
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            sourceComponent: _top.updateIndicator
        }
        WinWindowControls {
            objectName: "windowControls"
            Layout.fillHeight: true
            windowState: _top.window.visibility
            onMinimize: _top.window.showMinimized()
            onMaximize: _top.toggleMaximized()
            onClose: _top.window.close()
        }
    }

    TLabel {
        // Centred in the bar, as wide as the room between the menus and the badge allows on
        // both sides of the centre.
        readonly property real menusEnd: menuSlot.x + menuSlot.width
        readonly property real room: 2 * Math.min(_top.width / 2 - menusEnd, indicatorSlot.x - _top.width / 2) - 2 * 12

        objectName: "titleLabel"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(600, room))
        text: _top.windowTitle
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideMiddle
        color: baseTheme.color.base10
    }
}
