import QtQuick
import TControls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The controls of the "Sharpen" category: the blur type, Strength and Clarity, and Subject
// Only. Each blur type keeps its values under names of its own; picking a type carries the
// Strength over. Only the user's own changes are written.
ColumnLayout {
    id: _top

    required property TControls controlState
    required property var imageProcessor

    signal isSubjectHoveredChanged(bool hovered)

    spacing: 16
    clip: true

    // Where each blur type keeps its values, and the model it runs with.
    readonly property var blurTypes: ({
        "smallblur": { "model": "Sharpen Motionblur", "strength": "param2", "clarity": "param1" },
        "lensblur": { "model": "Sharpen Standard", "strength": "lensblur", "clarity": "noise" },
        "motionblur": { "model": "Sharpen Standard", "strength": "motionblur", "clarity": "noise" }
    })

    // The blur type that stored settings describe.
    function blurTypeOf(settings) {
        if (settings.model === "Sharpen Motionblur")
            return "smallblur"
        const params = settings.params ?? {}
        return (params.lensblur ?? 0) > (params.motionblur ?? 0) ? "lensblur" : "motionblur"
    }

    QtObject {
        id: _state

        // The model's map of the current image's controls.
        readonly property var controls: _top.controlState.currentControls
        readonly property var settings: controls["Sharpen"] ?? {}
        readonly property var params: settings.params ?? {}
        readonly property var autoSettings: {
            const auto = _top.controlState.currentControls.autoPilotSettings
            return (auto ? auto["Sharpen"] : undefined) ?? {}
        }
        readonly property var autoParams: autoSettings.params ?? {}
        readonly property bool autoEnabled: autoSettings.enabled === true
        readonly property string storedType: _top.blurTypeOf(settings)
        readonly property var suggestedType: {
            if (!autoEnabled)
                return null
            if (autoSettings.model === "Sharpen Motionblur")
                return "smallblur"
            if (autoParams.lensblur === undefined || autoParams.motionblur === undefined)
                return null
            return autoParams.lensblur > autoParams.motionblur ? "lensblur" : "motionblur"
        }
        readonly property var names: _top.blurTypes[_private.blurType]
        readonly property bool hasStrokes: {
            const strokes = _top.controlState.subjectSettings.strokes
            return !!strokes && strokes.length > 0
        }
        readonly property bool showSubjectRow: _private.subjectDetected || hasStrokes

        function autoMark(name) {
            if (!autoEnabled || suggestedType !== _private.blurType)
                return -1
            const value = autoParams[name]
            return value === undefined || value === null ? -1 : Math.round(value * 100)
        }
    }

    QtObject {
        id: _private

        // The type the sliders show and edit: the stored one, or the user's pick.
        property string blurType: _state.storedType
        property bool subjectDetected: false
        property bool followingMask: false

        function pick(type) {
            const entry = _top.blurTypes[type]
            if (!entry)
                return
            const strength = strengthSlider.value / 100
            const auto = _state.autoParams
            blurType = type
            _top.controlState.setModel("Sharpen", entry.model)
            let params
            if (type === "smallblur")
                params = { "param2": strength, "lensblur": auto.lensblur, "motionblur": auto.motionblur }
            else if (type === "lensblur")
                params = { "param2": auto.param2, "lensblur": strength, "motionblur": 0 }
            else
                params = { "param2": auto.param2, "lensblur": 0, "motionblur": strength }
            _top.controlState.setParams("Sharpen", params)
            // Whatever the writes gave, the list and the sliders show the stored settings.
            blurType = Qt.binding(() => _state.storedType)
        }
    }

    Connections {
        target: _top.imageProcessor
        ignoreUnknownSignals: true

        function onAutoProblemsUpdated(uid, problems) {
            const input = _top.imageProcessor.inputImage
            if (!input || uid !== input.uid)
                return
            _private.subjectDetected = (problems.salientRatio ?? 0) > 0
        }
    }

    TCategoryList {
        id: typeList
        objectName: "blurTypeList"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        model: [
            { "text": "Standard", "value": "smallblur" },
            { "text": "Lens Blur", "value": "lensblur" },
            { "text": "Motion Blur", "value": "motionblur" }
        ]
        storedValue: _private.blurType
        autoValue: _state.suggestedType
        onPicked: value => _private.pick(value)
    }

    TCategorySlider {
        id: strengthSlider
        objectName: "strength"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        labelText: "Strength"
        controlState: _top.controlState
        category: "Sharpen"
        paramName: _state.names.strength
        autoValue: _state.autoMark(paramName)
    }

    TCategorySlider {
        objectName: "clarity"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.bottomMargin: subjectRow.visible ? 0 : 10
        labelText: "Clarity"
        controlState: _top.controlState
        category: "Sharpen"
        paramName: _state.names.clarity
        autoValue: _state.autoMark(paramName)
    }

    RowLayout {
        id: subjectRow
        objectName: "subjectRow"
        visible: _state.showSubjectRow
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        Layout.topMargin: 5
        Layout.bottomMargin: 10
        Layout.leftMargin: 10
        Layout.rightMargin: 10

        Item {
            objectName: "subjectHoverArea"
            Layout.preferredWidth: 100
            Layout.preferredHeight: 16

            HoverHandler {
                id: subjectHover
                onHoveredChanged: _top.isSubjectHoveredChanged(hovered)
            }

            TLabel {
                id: subjectLabel
                type: TLabel.Type.Control
                text: "Subject Only"
                anchors.verticalCenter: parent.verticalCenter
                color: subjectHover.hovered ? baseTheme.color.base10 : baseTheme.color.base20
            }

            IconImage {
                anchors.left: subjectLabel.right
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                source: baseTheme.icon.subject
                sourceSize.width: 12
                sourceSize.height: 12
                width: 12
                height: 12
                color: subjectLabel.color
            }
        }

        Item {
            Layout.fillWidth: true
        }

        TSwitch {
            id: maskSwitch
            objectName: "maskSwitch"
            checkable: false
            checked: _state.params.mask === true
            autoValue: _state.autoEnabled ? (_state.autoParams.mask ?? null) : null
            onClicked: _top.controlState.setParam("Sharpen", "mask", !checked)
        }
    }

    Component.onDestruction: _top.isSubjectHoveredChanged(false)
}
