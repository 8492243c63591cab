import QtQuick
import TControls
import QtQuick.Layouts

// The subject brush: its mode (add or subtract) and size, and the undo and redo of painted
// strokes. The undone strokes belong to the current image and survive new strokes: a redo after
// painting appends the undone stroke after the new one.
Rectangle {
    id: _top

    required property TControls controlState
    required property var superpixelController
    // The engine, whose failed superpixel request ends the busy state.
    property var imageProcessor: null

    // Undone strokes, newest last.
    readonly property var strokesHistory: _private.history
    readonly property bool generatingSuperpixels: _private.generatingSuperpixels

    signal procSuperpixels()

    function undo() {
        const strokes = _private.strokes()
        if (strokes.length === 0)
            return
        const stroke = strokes.pop()
        _private.history = _private.history.concat([stroke])
        _private.storeStrokes(strokes)
    }

    function redo() {
        if (_private.history.length === 0)
            return
        const history = _private.history.slice()
        const stroke = history.pop()
        _private.history = history
        _private.storeStrokes(_private.strokes().concat([stroke]))
    }

    function toggleMode() {
        const mode = _top.superpixelController.mode
        _top.superpixelController.mode = (!mode || mode === "add") ? "sub" : "add"
    }

    function decreaseBrush() {
        _private.stepBrush(-1)
    }

    function increaseBrush() {
        _private.stepBrush(1)
    }

    radius: 4
    color: baseTheme.color.base60
    implicitHeight: column.implicitHeight

    QtObject {
        id: _private

        property var history: []
        // The model's map of the subject settings.
        readonly property var subjectSettings: _top.controlState.subjectSettings
        property bool generatingSuperpixels: true

        function strokes() {
            const strokes = subjectSettings.strokes
            return strokes ? Array.from(strokes) : []
        }

        function storeStrokes(strokes) {
            _top.controlState.setSubjectSettings({ "strokes": strokes })
        }

        function stepBrush(step) {
            const index = sizeList.currentIndex + step
            if (sizeList.currentIndex < 0 || index < 0 || index >= sizeList.count)
                return
            sizeList.currentIndex = index
        }

        function chooseSize(value) {
            const size = Number(value)
            if (value === "" || isNaN(size))
                return
            generatingSuperpixels = true
            _top.superpixelController.brushSize = size
            _top.procSuperpixels()
        }
    }

    Connections {
        target: _top.controlState

        function onCurrentImageChanged() {
            _private.history = []
        }
    }

    Connections {
        target: _top.superpixelController

        function onSuperpixelsChanged() {
            _private.generatingSuperpixels = false
        }
        function onModeChanged() {
            modeToggle.setValue(_top.superpixelController.mode === "sub" ? 1 : 0)
        }
    }

    Connections {
        target: _top.imageProcessor
        ignoreUnknownSignals: true

        // The request failed: no superpixels are coming.
        function onSuperpixelsFailed() {
            _private.generatingSuperpixels = false
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 16

        Item {
            Layout.preferredHeight: 2
        }

        TToggleButton {
            id: modeToggle
            objectName: "modeToggle"
            Layout.fillWidth: true
            leftText: "Add"
            rightText: "Subtract"
            leftIcon: baseTheme.icon.brushAdd
            rightIcon: baseTheme.icon.brushSub
            enabled: !_private.generatingSuperpixels
            onClicked: _top.superpixelController.mode = value === 0 ? "add" : "sub"
            Component.onCompleted: setValue(_top.superpixelController.mode === "sub" ? 1 : 0)
        }

        TCategoryList {
            id: sizeList
            objectName: "brushSizeList"
            Layout.fillWidth: true
            model: [
                { "text": "Tiny", "value": "1" },
                { "text": "Small", "value": "0.5" },
                { "text": "Medium", "value": "0.25" },
                { "text": "Large", "value": "0.125" }
            ]
            storedValue: String(_top.superpixelController.brushSize ?? 0.25)
            enabled: !_private.generatingSuperpixels
            processing: _private.generatingSuperpixels
            onPicked: value => _private.chooseSize(value)
        }

        Item {
            Layout.preferredHeight: 2
        }
    }
}
