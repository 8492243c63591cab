import QtQuick

// Clicks and drags on a title bar: a click less than 500 ms after the one before it asks to
// toggle maximised, and a drag past the drag threshold asks to move the window. Each click
// is measured against the click before it, so three quick clicks toggle twice.
MouseArea {
    id: _top

    // What clicks are timed with (tests put in their own clock).
    property TClock clock: TClock {}
    // The time of the previous click, 0 before the first; a double, as it exceeds 32 bits.
    property double lastClickedTime: 0

    signal toggleMaximized()
    signal moveRequested()

    anchors.fill: parent

    onClicked: {
        const now = _top.clock.now().getTime()
        if (_top.lastClickedTime === 0) {
            _top.lastClickedTime = now
            return
        }
        const elapsed = now - _top.lastClickedTime
        _top.lastClickedTime = now
        if (elapsed < 500)
            _top.toggleMaximized()
    }

    DragHandler {
        target: null
        onActiveChanged: if (active) _top.moveRequested()
    }
}
