import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TImageProcessor

// The preview area of the main window: the current input image and the engine's result for
// its visible part, in one of three views, with the progress area underneath. It alone
// decides which region is processed and when it is asked for, when the original is shown,
// and the zoom and output scale that every view uses. It owns the navigator, which the main
// window moves into its right-hand column, and the brush's superpixel selection.
Rectangle {
    id: _top

    // What the progress area under the preview reports, in this order.
    enum ProgressState {
        ViewOriginal,
        NoFiltersEnabled,
        Unknown,
        Processing,
        Completed,
        LoadingImage,
        Idle,
        ModelError
    }

    required property var beforeImageData
    required property var procResult
    required property var currentControls
    required property var mask
    required property var processedMask
    required property var superpixels
    required property var superpixelsBounds
    required property var faceLandmarks
    required property string currentImage
    required property bool noFiltersAreEnabled
    required property bool spaceKeyHeld
    required property bool isLoadingImage
    required property string errorStatus
    required property bool viewOriginal
    property real procProgress: 0
    property string procStatus: ""
    property bool showMask: false
    property bool showFaces: false
    property bool busyGenerating: false
    property bool showSingleImageMenu: false
    property Menu contextMenu: null

    readonly property var beforeImage: _top.beforeImageData?.image
    readonly property rect procRoi: previewState.roi
    readonly property alias navigator: imageNavigator
    readonly property alias superpixelController: superpixelSelection

    readonly property bool originalRequested: _top.viewOriginal || imageNavigator.panning || previewState.moving
                                              || progressArea.originalActive
    readonly property bool showOriginal: _top.originalRequested
                                         || progressArea.progressState !== TImagePreview.ProgressState.Completed
    // Half the visible area, in input-image pixels.
    readonly property real centerOffsetX: (_state.flickArea ? _state.flickArea.width : 0) * osUtils.devicePixelRatio
                                          / (2 * previewState.scale * previewState.zoom)
    readonly property real centerOffsetY: (_state.flickArea ? _state.flickArea.height : 0) * osUtils.devicePixelRatio
                                          / (2 * previewState.scale * previewState.zoom)

    signal requestProc(rect roi)
    signal toggleFace(int index)
    signal addStroke(var stroke)
    signal showRightClickMenuForItem(Item item)
    signal showRightClickMenuAtPoint(point point)

    function zoomIn() {
        _private.resetLastTouched()
        progressArea.zoomSelection.incrementCurrentIndex()
    }

    function zoomOut() {
        _private.resetLastTouched()
        progressArea.zoomSelection.decrementCurrentIndex()
    }

    function zoomToFit() {
        _private.resetLastTouched()
        progressArea.zoomSelection.setToFit()
    }

    // Puts the flick area's content position at (x, y), content coordinates; with offset,
    // (x, y) is the centre of the view instead.
    function setPreviewCenter(x: real, y: real, offset = false) {
        const flick = _state.flickArea
        if (!flick)
            return
        if (offset && !_state.hasContent(flick)) {
            _private.whenContentReady(flick, () => _top.setPreviewCenter(x, y, true))
            return
        }
        _private.resetLastTouched()
        if (offset) {
            x -= flick.visibleArea.widthRatio * flick.contentWidth / 2
            y -= flick.visibleArea.heightRatio * flick.contentHeight / 2
        }
        flick.moveTo(x, y, false, true)
    }

    // 0 single, 1 split, 2 side by side; any other value keeps the current view. update is
    // true when the mode comes from the setting: the toggle follows it. A user's switch
    // (update false) keeps the centre of the view once the image is shown.
    function setViewMode(value: int, update = true) {
        const source = _state.viewSources[value]
        if (source === undefined)
            return
        const flick = _state.flickArea
        if (!update && !_state.hasContent(flick)) {
            if (flick)
                _private.whenContentReady(flick, () => _top.setViewMode(value, false))
            return
        }
        const x = flick ? (flick.visibleArea.xPosition + flick.visibleArea.widthRatio / 2) * flick.contentWidth : 0
        const y = flick ? (flick.visibleArea.yPosition + flick.visibleArea.heightRatio / 2) * flick.contentHeight : 0
        if (value !== _private.viewMode || !activeImageView.item) {
            _private.viewMode = value
            activeImageView.setSource(source, _private.viewBindings())
        }
        if (update)
            progressArea.setViewMode(value)
        else
            Qt.callLater(_top.setPreviewCenter, x, y, true)
    }

    color: baseTheme.color.base80

    QtObject {
        id: _state

        readonly property var viewSources: [Qt.resolvedUrl("TSingleImageView.qml"),
                                            Qt.resolvedUrl("TSplitImageView.qml"),
                                            Qt.resolvedUrl("TSideBySideImageView.qml")]
        // One of the three view types, which share no base that declares what is read here.
        readonly property var view: activeImageView.item
        readonly property FlickableImage flickArea: view ? view.flickArea : null
        readonly property bool sideBySide: view !== null && _private.viewMode === 2
        readonly property var blankRecord: ({ image: imageUtils.blankImage(), metadata: {} })
        readonly property var imageData: _top.visible && !_top.isLoadingImage ? _top.beforeImageData : blankRecord
        readonly property var procResult: _top.visible ? _top.procResult : ({})
        readonly property var selectedFaces: _top.currentControls?.["Face Recovery"]?.params?.selectedFaces ?? []

        function hasContent(flick): bool {
            return !!flick && flick.contentWidth > 0 && flick.contentHeight > 0
        }
        function sameRect(a, b): bool {
            return !!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height
        }
    }

    Item {
        id: _private

        property int viewMode: -1
        // A call waiting until this flick area's content has a size.
        property Flickable waitingFlick: null
        property var waitingCall: null

        function viewBindings(): var {
            return {
                implicitWidth: Qt.binding(() => _top.width),
                implicitHeight: Qt.binding(() => _top.height - progressArea.height
                                           - progressArea.Layout.topMargin - progressArea.Layout.bottomMargin),
                procResult: Qt.binding(() => _state.procResult),
                currentScale: Qt.binding(() => previewState.scale),
                currentZoom: Qt.binding(() => previewState.zoom),
                roi: Qt.binding(() => previewState.roi),
                showOriginal: Qt.binding(() => _top.showOriginal),
                imageData: Qt.binding(() => _state.imageData),
                mask: Qt.binding(() => _top.mask),
                processedMask: Qt.binding(() => _top.processedMask),
                superpixels: Qt.binding(() => _top.superpixels),
                superpixelsBounds: Qt.binding(() => _top.superpixelsBounds),
                faceLandmarks: Qt.binding(() => _top.faceLandmarks),
                showMask: Qt.binding(() => _top.showMask),
                showFaces: Qt.binding(() => _top.showFaces),
                spaceKeyHeld: Qt.binding(() => _top.spaceKeyHeld),
                busyGenerating: Qt.binding(() => _top.busyGenerating),
                currentStroke: Qt.binding(() => superpixelSelection.currentStroke),
                hoveredIndex: Qt.binding(() => superpixelSelection.hoveredIndex),
                mode: Qt.binding(() => superpixelSelection.mode),
                selectedFaces: Qt.binding(() => _state.selectedFaces)
            }
        }

        // The side-by-side view's left image leads the scroll synchronisation from here on.
        function resetLastTouched() {
            if (_state.sideBySide)
                _state.view.resetLastTouched()
        }

        function whenContentReady(flick: Flickable, call) {
            waitingCall = call
            waitingFlick = flick
        }
        function resumeWhenReady() {
            if (!_state.hasContent(waitingFlick))
                return
            const call = waitingCall
            waitingFlick = null
            waitingCall = null
            call()
        }

        // Asks for the visible region unless it is moving or is what the result shows; the
        // requests of one event-loop turn give one signal, with the last region.
        function requestProcessing() {
            if (imageNavigator.panning || previewState.moving)
                return
            if (_state.sameRect(_top.procRoi, _top.procResult?.requestRoi))
                return
            progressArea.originalActive = false
            Qt.callLater(_private.emitRequest, _top.procRoi)
        }
        function emitRequest(roi: rect) {
            _top.requestProc(roi)
        }

        // Every new image is centred once, when its picture is first ready.
        function centerOnce() {
            if (activeImageView.centered || !_state.flickArea)
                return
            resetLastTouched()
            _state.flickArea.moveToCenter()
            activeImageView.centered = true
        }

        // The pressed point of the thumbnail becomes the centre of the visible region, kept
        // inside the image.
        function panFromNavigator(mouse) {
            const flick = _state.flickArea
            if (!flick)
                return
            const fill = imageNavigator.navItem.fillRect
            const region = imageNavigator.navItem.roi
            const widthFactor = previewState.imageSize.width / fill.width
            const heightFactor = previewState.imageSize.height / fill.height
            const maxX = Math.max(0, fill.width - region.width)
            const maxY = Math.max(0, fill.height - region.height)
            const px = Math.min(Math.max(0, mouse.x - region.width / 2), maxX)
            const py = Math.min(Math.max(0, mouse.y - region.height / 2), maxY)
            flick.moveTo(px * widthFactor, py * heightFactor, false)
        }
    }

    Connections {
        target: _private.waitingFlick
        function onContentWidthChanged() { _private.resumeWhenReady() }
        function onContentHeightChanged() { _private.resumeWhenReady() }
    }

    onBeforeImageChanged: activeImageView.centered = false
    onProcRoiChanged: {
        if (!previewState.moving)
            _private.requestProcessing()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: activeImageView
            objectName: "activeImageView"

            property bool centered: false
            property int lastViewMode: mainSettings.lastViewMode

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            onLastViewModeChanged: _top.setViewMode(lastViewMode, true)
            Component.onCompleted: _top.setViewMode(lastViewMode, true)
        }

        TProgressArea {
            id: progressArea
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            fitScale: previewState.fitZoom
            imageLoaded: activeImageView.visible
            originalRequested: _top.originalRequested
            noFiltersAreEnabled: _top.noFiltersAreEnabled
            isLoadingImage: _top.isLoadingImage
            errorStatus: _top.errorStatus
            progress: _top.procProgress
            status: _top.procStatus
            showSingleImageMenu: _top.showSingleImageMenu
            contextMenu: _top.contextMenu
            currentControls: _top.currentControls
            currentImage: _top.currentImage
            onViewModeChanged: (value) => _top.setViewMode(value, false)
            onShowRightClickMenuForItem: (item) => _top.showRightClickMenuForItem(item)
        }
    }

    Connections {
        target: _state.view
        function onImageLoaded() { _private.centerOnce() }
        function onToggleFace(index) { _top.toggleFace(index) }
        function onStartStroke(point, invert) { superpixelSelection.startStroke(point, invert) }
        function onMouseMoved(point) { superpixelSelection.mouseMoved(point) }
        function onEndStroke() { superpixelSelection.endStroke() }
        function onZoomIn() { _top.zoomIn() }
        function onZoomOut() { _top.zoomOut() }
    }

    TNavigator {
        id: imageNavigator
        // The image itself: a view keeps the size of its last picture when given a null one.
        enabled: imageUtils.imageSize(_state.imageData?.image ?? imageUtils.blankImage()).width > 0
        imageData: _state.imageData
        roi: previewState.roi
        size: previewState.imageSize
        mask: _top.processedMask
        faceLandmarks: _top.faceLandmarks
        selectedFaces: _state.selectedFaces
        showMask: _top.showMask
        showFaces: _top.showFaces

        onPressed: (mouse) => {
            _private.resetLastTouched()
            _private.panFromNavigator(mouse)
            globalFocus.forceActiveFocus()
        }
        onPositionChanged: (mouse) => _private.panFromNavigator(mouse)
        onReleased: _private.requestProcessing()
    }

    TImagePreviewState {
        id: previewState
        procResult: _top.procResult
        currentControls: _top.currentControls
        currentImage: _top.currentImage
        imageSize: _state.view ? _state.view.imageSize : Qt.size(0, 0)
        realSize: _state.view ? _state.view.realSize ?? Qt.size(_state.view.width, _state.view.height) : Qt.size(0, 0)
        flickArea: _state.flickArea
        zoom: progressArea.zoomSelection.currentZoom ?? 1
        centerOffsetX: _top.centerOffsetX
        centerOffsetY: _top.centerOffsetY
        moving: _state.view ? _state.view.moving : false

        onMovingChanged: {
            if (!moving)
                _private.requestProcessing()
        }
        onZoomChanged: _private.resetLastTouched()
        onSetPreviewCenter: (x, y) => _top.setPreviewCenter(x, y)
        // The menu stays closed while masking or while the face boxes are shown.
        onMouseRightClick: (location) => {
            if (!_top.showMask && !_top.showFaces)
                _top.showRightClickMenuAtPoint(location)
        }
    }

    TSuperpixelSelection {
        id: superpixelSelection
        brushSize: 0.25
        processedMask: _top.processedMask
        superpixels: _top.superpixels
        onAddStroke: (stroke) => _top.addStroke(stroke)
    }
}
