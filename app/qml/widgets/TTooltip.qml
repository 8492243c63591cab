import QtQuick

// A tooltip drawn as an ordinary item of its user's scene; the user binds `visible` to its
// own hover condition and places it with anchors, or names the item it stands left of.
Rectangle {
    id: _top

    property string text
    property int margin: 16
    // When set, the tooltip shows left of this item, tops aligned, `gap` apart. It then lies
    // in the window's content, above the scrolling panel that would clip it away.
    property Item leftOf: null
    property real gap: 16

    function placeLeftOf(item: Item) {
        const content = item.Window.contentItem
        if (!content)
            return
        _top.parent = content
        const corner = item.mapToItem(content, 0, 0)
        _top.x = corner.x - _top.width - _top.gap
        _top.y = corner.y
    }

    onVisibleChanged: {
        if (_top.visible && _top.leftOf)
            _top.placeLeftOf(_top.leftOf)
    }

    visible: false
    width: 270
    height: label.implicitHeight + 2 * _top.margin
    radius: 4
    color: baseTheme.color.base90
    anchors.margins: 20

    TLabel {
        id: label
        anchors.centerIn: parent
        width: 270 - 2 * _top.margin
        text: _top.text
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
}
