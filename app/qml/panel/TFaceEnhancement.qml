import QtQuick
import TControls
import QtQuick.Layouts

// The controls of the "Face Recovery" category: the Strength, the number of selected faces and
// the button that opens the face selection. It also tells its frame when the module is locked
// and keeps the selection in step with the module's switch.
ColumnLayout {
    id: _top

    required property TControls controlState
    // The number of faces the engine detected in the current input image.
    property int faceCount: 0

    // Off, and face detection has not run or found no faces: the module cannot be switched on.
    readonly property bool locked: !_state.enabled && (!_state.detectionRan || _top.faceCount === 0)
    readonly property string lockedText: _state.detectionRan
                                         ? "No faces detected in this image."
                                         : "Face detection must be ran on this image before using face recovery"

    signal selectFaces()

    // Called after the module's switch was used: switching on with no selection selects every
    // detected face, switching off empties the selection.
    function toggled() {
        if (!_state.enabled)
            _top.controlState.setParam("Face Recovery", "selectedFaces", [])
        else if (_state.selection.length === 0)
            _top.controlState.setParam("Face Recovery", "selectedFaces", _top.allFaces())
    }

    function allFaces() {
        return Array.from({ length: _top.faceCount }, (_, index) => index)
    }

    spacing: 10
    clip: true

    QtObject {
        id: _state

        // The model's map of the current image's controls.
        readonly property var controls: _top.controlState.currentControls
        readonly property var settings: controls["Face Recovery"] ?? {}
        readonly property var autoSettings: {
            const auto = _top.controlState.currentControls.autoPilotSettings
            return (auto ? auto["Face Recovery"] : undefined) ?? {}
        }
        readonly property bool enabled: settings.enabled === true
        readonly property var selection: (settings.params ? settings.params.selectedFaces : undefined) ?? []
        readonly property bool detectionRan: !!autoSettings.params && autoSettings.params.selectedFaces !== undefined
    }

    TCategorySlider {
        objectName: "strength"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        from: 0
        labelText: "Strength"
        controlState: _top.controlState
        category: "Face Recovery"
        paramName: "param1"
        autoValue: {
            if (_state.autoSettings.enabled !== true)
                return -1
            const value = _state.autoSettings.params ? _state.autoSettings.params.param1 : undefined
            return value === undefined || value === null ? -100 : Math.round(value * 100)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.bottomMargin: 10
        Layout.topMargin: 5

        TLabel {
            objectName: "selectionCount"
            Layout.preferredHeight: 16
            verticalAlignment: Text.AlignVCenter
            text: _state.selection.length + " faces selected"
        }

        Item {
            Layout.fillWidth: true
        }

        TButton {
            objectName: "selectButton"
            text: "Select"
            buttonStyle: TButton.Style.Secondary
            buttonWidth: 60
            buttonHeight: 18
            font.pointSize: baseTheme.pointSize(10)
            onClicked: _top.selectFaces()
        }
    }
}
