import QtQuick
import TControls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The face selection mode's panel: explains the mode, selects all or no faces, and remembers
// the selection it found on becoming visible so that cancel() can put it back.
Item {
    id: _top

    required property TControls controlState
    required property var imageProcessor

    signal done()

    // Puts back the selection of the moment the panel became visible; the module is on exactly
    // when that selection is not empty.
    function cancel() {
        _top.controlState.setParam("Face Recovery", "selectedFaces", _private.remembered)
        _top.controlState.setParam("Face Recovery", "enabled", _private.remembered.length > 0)
        _top.done()
    }

    implicitHeight: column.implicitHeight

    QtObject {
        id: _state

        // The model's map of the current image's controls.
        readonly property var controls: _top.controlState.currentControls
        readonly property var settings: controls["Face Recovery"] ?? {}
        readonly property var selection: (settings.params ? settings.params.selectedFaces : undefined) ?? []
        readonly property int faceCount: (_top.imageProcessor.faceLandmarks ?? []).length
    }

    QtObject {
        id: _private

        property var remembered: []

        function remember() {
            remembered = _state.selection.slice()
        }
    }

    onVisibleChanged: {
        if (visible)
            _private.remember()
    }
    Component.onCompleted: {
        if (visible)
            _private.remember()
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 16

        RowLayout {
            Layout.leftMargin: 2
            Layout.topMargin: 14
            spacing: 10

            IconImage {
                source: baseTheme.icon.faceDetect
                sourceSize.width: 14
                sourceSize.height: 14
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                Layout.topMargin: -1
                color: baseTheme.color.base20
            }

            TLabel {
                text: "Selecting faces"
            }
        }

        TLabel {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Click the faces in the preview panel to toggle Face Recovery."
        }

        TButton {
            objectName: "selectAll"
            Layout.fillWidth: true
            buttonStyle: TButton.Style.Secondary
            buttonHeight: 24
            text: "Select All"
            enabled: _state.selection.length !== _state.faceCount
            onClicked: _top.controlState.setParam("Face Recovery", "selectedFaces",
                                                  Array.from({ length: _state.faceCount }, (_, index) => index))
        }

        TButton {
            objectName: "selectNone"
            Layout.fillWidth: true
            Layout.topMargin: -8
            buttonStyle: TButton.Style.Secondary
            buttonHeight: 24
            text: "Select None"
            enabled: _state.selection.length > 0
            onClicked: _top.controlState.setParam("Face Recovery", "selectedFaces", [])
        }

        Item {
            Layout.preferredHeight: 2
        }
    }
}
