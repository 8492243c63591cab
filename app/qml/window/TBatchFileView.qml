import QtQuick
import QtQuick.Controls

// The strip of image tiles under the preview. A click selects an image, a right click or a
// tile's corner button asks for the context menu, and hovering shows a summary of the tile.
Rectangle {
    id: _top

    required property var controlState
    required property var contextMenu

    readonly property bool scrollBarVisible: scrollBar.visible
    readonly property alias list: list
    readonly property alias tooltip: tooltip

    signal closeRefineMode()
    signal menuRequestedForItem(Item item, string path)

    color: baseTheme.color.base80

    function buildModel() {
        const images = _top.controlState.loadedImages
        const model = []
        for (let i = 0; i < images.length; ++i)
            model.push({ filepath: images[i], controls: _top.controlState.getControls(i) })
        list.model = model
        _top.showCurrent()
    }

    // The current tile, scrolled as little as needed to show it whole.
    function showCurrent() {
        list.currentIndex = _top.controlState.currentIndex
        if (list.currentIndex >= 0)
            list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }

    function tileHovered(tile, hovered: bool) {
        if (hovered) {
            _private.hoveredTiles = [tile.index]
            tooltip.controls = tile.controls
            tooltip.currentFile = tile.currentFile
            tooltip.filePath = tile.filePath
            tooltip.x = Math.max(8, Math.min(tile.x - list.contentX, _top.width - tooltip.width - 8))
        } else {
            _private.hoveredTiles = _private.hoveredTiles.filter(index => index !== tile.index)
        }
    }

    Item {
        id: _private
        // The tiles under the mouse; a hover replaces the set, so a late "left" cannot pin it.
        property var hoveredTiles: []
    }

    Connections {
        target: _top.controlState
        function onLoadedImagesChanged() { _top.buildModel() }
        function onCurrentControlsChanged() { _top.buildModel() }
        function onCurrentIndexChanged() { _top.showCurrent() }
    }
    Component.onCompleted: _top.buildModel()

    ListView {
        id: list
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.bottomMargin: 5
        orientation: ListView.Horizontal
        spacing: 5
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false
        // Tiles are made for what shows and a little beyond, so long strips load lazily.
        cacheBuffer: 210

        ScrollBar.horizontal: TScrollBar {
            id: scrollBar
            orientation: Qt.Horizontal
            parent: _top
            y: _top.height - height
            width: _top.width
            stepSize: list.width / Math.max(1, list.contentWidth * 10)
            visible: list.visibleArea.widthRatio < 1
        }

        delegate: TBatchFileDelegate {
            onClicked: index => {
                _top.closeRefineMode()
                if (index !== _top.controlState.currentIndex) {
                    list.currentIndex = index
                    _top.controlState.currentIndex = index
                }
            }
            onMenuRequestedForItem: (item, path) => _top.menuRequestedForItem(item, path)
            onHoveredChanged: _top.tileHovered(this, hovered)
        }

        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: event => {
                if (event.angleDelta.y > 0)
                    scrollBar.increase()
                else
                    scrollBar.decrease()
            }
        }
    }

    TBatchTooltip {
        id: tooltip
        objectName: "tooltip"
        y: -50 - height
        visible: _private.hoveredTiles.length > 0 && !_top.contextMenu.visible
    }
}
