import QtQuick

// Derives from the preview's active view what every view shares: the region to process,
// the output scale of the shown result and the zoom at which the scaled image fits.
Item {
    id: _top

    required property var procResult
    required property var currentControls
    required property string currentImage
    required property size imageSize
    required property size realSize
    required property FlickableImage flickArea
    required property real zoom
    required property real centerOffsetX
    required property real centerOffsetY
    property bool moving: false

    readonly property rect roi: _top.flickArea ? _top.flickArea.roi : Qt.rect(0, 0, 0, 0)
    readonly property real scale: _private.scale
    readonly property real fitZoom: _state.fitZoom

    signal setPreviewCenter(int x, int y)
    signal mouseRightClick(point location)

    QtObject {
        id: _state

        // Not finite (no image or no view size yet) or zero gives 0: no fit to offer.
        readonly property real fitZoom: {
            const ratio = osUtils.devicePixelRatio
            const fit = Math.min(_top.realSize.width / _top.imageSize.width / _private.scale * ratio,
                                 _top.realSize.height / _top.imageSize.height / _private.scale * ratio)
            return Number.isFinite(fit) ? fit : 0
        }

        function resultScale(): real {
            return _top.procResult?.scale ?? 1
        }
        // A switched-off Enhance leaves the result at its input size, whatever its scale says.
        function controlsScale(): real {
            const enhance = _top.currentControls?.Enhance
            return enhance?.enabled === false ? 1 : enhance?.params?.scale ?? 1
        }
    }

    Item {
        id: _private
        // The inputs' first values arrive as changes too; the scale starts from the result.
        property bool completed: false
        property real scale: _state.resultScale()
    }

    Component.onCompleted: _private.completed = true

    onCurrentImageChanged: {
        if (_private.completed)
            _private.scale = 1
    }
    onProcResultChanged: {
        if (_private.completed)
            _private.scale = _state.resultScale()
    }
    // A new Enhance scale rescales the views at once, before its result arrives.
    onCurrentControlsChanged: {
        const scale = _state.controlsScale()
        if (!_private.completed || scale === _private.scale)
            return
        const x = (_top.flickArea ? _top.flickArea.contentX : 0) + _top.centerOffsetX
        const y = (_top.flickArea ? _top.flickArea.contentY : 0) + _top.centerOffsetY
        _private.scale = scale
        _top.setPreviewCenter(Math.trunc(x), Math.trunc(y))
    }

    Connections {
        target: _top.flickArea
        function onMouseRightClick(location) {
            _top.mouseRightClick(location)
        }
    }
}
