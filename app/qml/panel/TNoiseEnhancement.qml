import QtQuick
import TControls
import QtQuick.Layouts

// The controls of a noise-removal category: the model list and the Strength and Detail
// sliders, each following the current image's settings and writing only the user's changes.
ColumnLayout {
    id: _top

    required property TControls controlState
    required property string category
    // Entries {text, value} of the model list.
    required property var models
    // The model shown while the category's map has none.
    property string defaultModel: ""
    // The model whose parameters are kept apart under the "_strong" names.
    property string strongModel: ""
    property int detailBottomMargin: 10

    clip: true

    QtObject {
        id: _state

        readonly property var settings: _top.controlState.currentControls[_top.category] ?? {}
        readonly property var autoSettings: {
            const auto = _top.controlState.currentControls.autoPilotSettings
            return (auto ? auto[_top.category] : undefined) ?? {}
        }
        readonly property string storedModel: settings.model || _top.defaultModel
        readonly property string suffix: _top.strongModel !== "" && storedModel === _top.strongModel ? "_strong" : ""
        readonly property bool autoEnabled: autoSettings.enabled === true

        function autoMark(name) {
            if (!autoEnabled || autoSettings.model !== modelList.value)
                return -1
            const value = autoSettings.params ? autoSettings.params[name] : undefined
            return value === undefined || value === null ? -1 : Math.round(value * 100)
        }
    }

    TCategoryList {
        id: modelList
        objectName: "modelList"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        visible: _state.storedModel !== "Linear RAW"
        model: _top.models
        storedValue: _state.storedModel
        autoValue: _state.autoEnabled ? (_state.autoSettings.model ?? null) : null
        onPicked: value => _top.controlState.setModel(_top.category, value)
    }

    TCategorySlider {
        objectName: "strength"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        labelText: "Strength"
        controlState: _top.controlState
        category: _top.category
        paramName: "param1" + _state.suffix
        autoValue: _state.autoMark(paramName)
    }

    TCategorySlider {
        objectName: "detail"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.bottomMargin: _top.detailBottomMargin
        labelText: "Detail"
        controlState: _top.controlState
        category: _top.category
        paramName: "param2" + _state.suffix
        autoValue: _state.autoMark(paramName)
    }
}
