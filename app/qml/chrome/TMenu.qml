import QtQuick
import QtQuick.Controls

// A drawn menu; the items it makes itself for actions and submenus are TMenuItems.
Menu {
    id: _top

    // As wide as its widest item, and at least 200: the items are given the width inside the
    // padding.
    width: {
        let widest = 200
        for (let i = 0; i < _top.count; ++i) {
            const item = _top.itemAt(i)
            if (item && item.implicitWidth > widest)
                widest = item.implicitWidth
        }
        return widest + _top.leftPadding + _top.rightPadding
    }
    delegate: TMenuItem {}

    background: Rectangle {
        implicitWidth: 200
        color: baseTheme.color.base70
        radius: baseTheme.radius
    }
}
