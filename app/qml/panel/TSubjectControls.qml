import QtQuick
import TControls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The subject refine mode's panel: the kind of subject, the feathering of the mask edge and the
// colour and opacity of the mask overlay. cancel() puts the subject settings back as they were
// when the panel became visible.
Item {
    id: _top

    required property TControls controlState
    required property var imageProcessor

    // A subject kind was chosen and its mask has not arrived (nor failed) yet.
    readonly property bool generatingMask: _private.generatingMask

    signal done()
    // The overlay colour changed: the mask is to be drawn again.
    signal procMask()

    function cancel() {
        _top.controlState.setSubjectSettings(_private.lastSubjectSettings)
        _top.done()
    }

    implicitHeight: column.implicitHeight

    QtObject {
        id: _state

        readonly property var settings: _top.controlState.subjectSettings
    }

    QtObject {
        id: _private

        property var lastSubjectSettings: ({})
        property bool generatingMask: true
        property bool ready: false

        function remember() {
            lastSubjectSettings = JSON.parse(JSON.stringify(_top.controlState.subjectSettings))
        }

        function followFeathering() {
            feathering.value = Math.round((Number(_state.settings.feathering) || 0) * 100)
        }
    }

    Connections {
        target: _top.imageProcessor
        ignoreUnknownSignals: true

        function onMaskChanged() {
            _private.generatingMask = false
        }
        // The request failed: no mask is coming.
        function onMaskFailed() {
            _private.generatingMask = false
        }
    }

    Connections {
        target: _top.controlState

        function onSubjectSettingsChanged() {
            _private.followFeathering()
        }
    }

    onVisibleChanged: {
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
            Layout.topMargin: 12
            Layout.leftMargin: 2
            spacing: 10

            IconImage {
                source: baseTheme.icon.subject
                sourceSize.width: 14
                sourceSize.height: 14
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                color: baseTheme.color.base20
            }
            TLabel {
                text: "Refining subject..."
            }
        }

        TCategoryList {
            objectName: "subjectList"
            Layout.fillWidth: true
            model: [
                { "text": "Default", "value": "Subject" },
                { "text": "Portrait", "value": "Portrait" },
                { "text": "Landscape", "value": "Landscape" },
                { "text": "None", "value": "none" }
            ]
            storedValue: _state.settings.model
            enabled: !_private.generatingMask
            processing: _private.generatingMask
            onPicked: value => {
                _private.generatingMask = true
                _top.controlState.setSubjectSettings({ "model": value })
            }
        }

        TSlider {
            id: feathering
            objectName: "feathering"
            Layout.fillWidth: true
            labelText: "Feathering"
            autoValue: -1
            onReleased: _top.controlState.setSubjectSettings({ "feathering": feathering.value / 100 })
        }

        RowLayout {
            Layout.fillWidth: true

            TLabel {
                type: TLabel.Type.Control
                text: "Overlay Color"
                Layout.fillWidth: true
            }
            TColorPicker {
                objectName: "overlayColor"
                defaultValue: mainSettings.maskOverlayColor
                // The picker takes up the stored colour as it completes, possibly after this
                // panel: only a colour other than the stored one is a change.
                onValueChanged: {
                    if (!_private.ready || Qt.colorEqual(value, mainSettings.maskOverlayColor))
                        return
                    mainSettings.maskOverlayColor = value
                    _top.procMask()
                }
            }
        }

        TSlider {
            objectName: "overlayOpacity"
            Layout.fillWidth: true
            labelText: "Overlay Opacity"
            autoValue: -1
            defaultValue: mainSettings.maskOverlayOpacity * 100
            onReleased: mainSettings.maskOverlayOpacity = value / 100
        }

        Item {
            Layout.preferredHeight: 2
        }
    }

    Component.onCompleted: {
        _private.followFeathering()
        if (visible)
            _private.remember()
        _private.ready = true
    }
}
