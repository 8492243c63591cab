import QtQuick

// The pointer handling over a picture of the input image that scrolls in a flickable (it
// covers the whole content): brush strokes while masking, wheel zoom steps, hover positions
// and right clicks, all in input-image pixels. Trackpad scrolling is left to the flickable.
MouseArea {
    id: _top

    required property Flickable flickable
    required property size imageSize
    required property bool showMask
    required property bool spaceKeyHeld
    required property bool busyGenerating

    signal startStroke(point point, bool invert)
    signal mouseMoved(point point)
    signal endStroke()
    // A point of the window's content item, 20 units above the click.
    signal rightClicked(point location)
    signal zoomIn()
    signal zoomOut()

    // A position of this area in input-image pixels; (-1, -1) outside the image.
    function mapToImage(x: real, y: real): point {
        const ix = x / width * imageSize.width
        const iy = y / height * imageSize.height
        if (ix < 0 || ix >= imageSize.width || iy < 0 || iy >= imageSize.height)
            return Qt.point(-1, -1)
        return Qt.point(ix, iy)
    }

    // Looks the pointer up again, after the picture under it changed.
    function hoverAgain() {
        if (containsMouse)
            _private.hoverAt(mouseX, mouseY)
    }

    width: flickable.contentWidth
    height: flickable.contentHeight
    acceptedButtons: Qt.LeftButton | Qt.RightButton
    hoverEnabled: showMask
    preventStealing: !flickable.interactive
    scrollGestureEnabled: false
    cursorShape: !flickable.interactive && !spaceKeyHeld
                 ? (busyGenerating ? Qt.BusyCursor : Qt.CrossCursor)
                 : (flickable.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor)

    onPressed: mouse => {
        globalFocus.forceActiveFocus()
        if (showMask && !spaceKeyHeld)
            startStroke(mapToImage(mouse.x, mouse.y), mouse.button === Qt.RightButton)
    }
    onReleased: {
        if (showMask)
            endStroke()
    }
    onPositionChanged: mouse => mouseMoved(mapToImage(mouse.x, mouse.y))
    onExited: mouseMoved(Qt.point(-1, -1))
    onClicked: mouse => {
        if (mouse.button !== Qt.RightButton)
            return
        const p = mapToItem(appWindow.contentItem, mouse.x, mouse.y)
        rightClicked(Qt.point(p.x, p.y - 20))
    }
    // One zoom step per event at most, however large its delta; the hover follows the zoom.
    onWheel: wheel => {
        _private.wheelValue += wheel.angleDelta.y
        if (_private.wheelValue >= 120) {
            zoomIn()
            _private.wheelValue = 0
        } else if (_private.wheelValue <= -120) {
            zoomOut()
            _private.wheelValue = 0
        }
        Qt.callLater(_private.hoverAt, wheel.x, wheel.y)
    }

    QtObject {
        id: _private

        property real wheelValue: 0

        function hoverAt(x: real, y: real) {
            _top.mouseMoved(_top.mapToImage(x, y))
        }
    }
}
