import QtQuick
import QtQuick.Controls

// A drawn menu; the items it makes itself for actions and submenus are TMenuItems.
Menu {
    id: _top

    width: 200
    delegate: TMenuItem {}

    background: Rectangle {
        implicitWidth: 200
        color: baseTheme.color.base70
        radius: baseTheme.radius
    }
}
