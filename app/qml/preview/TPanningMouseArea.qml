import QtQuick

// A mouse area over a view that shows part of an image: a drag pans (the area keeps the pan
// position, the image pixel at the view's top-left), and in brush mode presses and moves
// become strokes in image pixels. With halfSize the area spans two views of the same image
// side by side, and both halves map onto the same pixels.
MouseArea {
    id: _top

    required property size baseSize
    required property size viewSize
    required property real scale
    required property real zoom
    required property bool halfSize
    required property bool isBrushing
    required property bool spaceKeyHeld

    readonly property alias panning: _private.panning
    // Written from outside as is; only setPanPos clamps.
    property point panPos: Qt.point(0, 0)

    signal panStarted
    signal panMoved
    signal panReleased(bool moved)
    signal startStroke(point point, bool invert)
    signal mouseMoved(point point)
    signal endStroke

    function setPanPos(x: real, y: real) {
        _top.panPos = Qt.point(Math.max(0, Math.min(_state.panRange.x, Math.round(x))),
                               Math.max(0, Math.min(_state.panRange.y, Math.round(y))))
    }

    function centerPreview() {
        const ratio = osUtils.devicePixelRatio
        let ox = _top.width * ratio / (2 * _top.scale)
        if (_top.halfSize)
            ox /= 2
        const oy = _top.height * ratio / (2 * _top.scale)
        setPanPos(_top.baseSize.width / 2 - ox, _top.baseSize.height / 2 - oy)
        console.info("Centering preview", _top.panPos)
    }

    // The image pixel under (x, y) of the area, fractional, or (-1, -1) off the image.
    function mapPoint(x: real, y: real): point {
        if (_top.halfSize && x > _top.viewSize.width)
            x -= _top.viewSize.width
        const ratio = osUtils.devicePixelRatio
        let px = (x - _state.offsetX) * ratio / _state.totalZoom
        let py = (y - _state.offsetY) * ratio / _state.totalZoom
        if (!_state.bars) {
            px += _top.panPos.x
            py += _top.panPos.y
        }
        if (px < 0 || px > _top.baseSize.width - 1 || py < 0 || py > _top.baseSize.height - 1)
            return Qt.point(-1, -1)
        return Qt.point(px, py)
    }

    acceptedButtons: Qt.LeftButton | Qt.RightButton
    hoverEnabled: _top.isBrushing
    cursorShape: _top.isBrushing && !_top.spaceKeyHeld ? Qt.CrossCursor
               : _top.panning ? Qt.ClosedHandCursor : Qt.OpenHandCursor

    QtObject {
        id: _state
        readonly property real ratio: osUtils.devicePixelRatio
        readonly property real totalZoom: _top.scale * _top.zoom
        readonly property point panRange: Qt.point(
            Math.max(_top.baseSize.width / ratio - Math.round(_top.viewSize.width / totalZoom), 0) * ratio,
            Math.max(_top.baseSize.height / ratio - Math.round(_top.viewSize.height / totalZoom), 0) * ratio)
        // The whole image fits in the view, with bars around it.
        readonly property bool bars: _top.baseSize.width * totalZoom / ratio <= _top.viewSize.width - 0.1
                                     && _top.baseSize.height * totalZoom / ratio <= _top.viewSize.height - 0.1
        readonly property real xScale: Math.min(1, _top.baseSize.width / _top.viewSize.width * totalZoom / ratio)
        readonly property real yScale: Math.min(1, _top.baseSize.height / _top.viewSize.height * totalZoom / ratio)
        readonly property real marginX: _top.viewSize.width * (1 - xScale) / 2
        readonly property real marginY: _top.viewSize.height * (1 - yScale) / 2
        readonly property real offsetX: bars ? Math.min(marginX, marginY) : marginX
        readonly property real offsetY: bars ? Math.min(marginX, marginY) : marginY
    }

    Item {
        id: _private
        property bool panning: false
        property bool moved: false
        property bool brushing: false
        property point start: Qt.point(0, 0)
    }

    onPressed: (mouse) => {
        if (_top.isBrushing && !_top.spaceKeyHeld) {
            _top.startStroke(mapPoint(mouse.x, mouse.y), mouse.button === Qt.RightButton)
            _private.brushing = true
            return
        }
        _private.start = Qt.point(_top.panPos.x + mouse.x / _state.totalZoom,
                                  _top.panPos.y + mouse.y / _state.totalZoom)
        _private.panning = true
        _private.moved = false
        globalFocus.forceActiveFocus()
        _top.panStarted()
    }
    onPositionChanged: (mouse) => {
        if (!_private.panning) {
            _top.mouseMoved(mapPoint(mouse.x, mouse.y))
            return
        }
        _private.moved = true
        const x = _private.start.x - mouse.x / _state.totalZoom
        const y = _private.start.y - mouse.y / _state.totalZoom
        setPanPos(Math.max(0, Math.min(x, _state.panRange.x)), Math.max(0, Math.min(y, _state.panRange.y)))
        _top.panMoved()
    }
    onReleased: {
        if (_private.panning) {
            _private.panning = false
            _top.panReleased(_private.moved)
        } else if (_private.brushing) {
            _private.brushing = false
            _top.endStroke()
        }
    }
    onExited: {
        if (!_private.panning)
            _top.mouseMoved(Qt.point(-1, -1))
    }
    onWheel: (wheel) => { wheel.accepted = true }
}
