import QtQuick
import TControls
import QtQuick.Layouts

// The controls of the "Enhance" category: the enhancement model. Whenever another image becomes
// current it also works out that image's output size within the scaling limits and hands it to
// the panel's scaling controls.
ColumnLayout {
    id: _top

    required property TControls controlState
    required property TScalingControls scaleControlsRef

    clip: true
    spacing: 0

    QtObject {
        id: _state

        // The model's map of the current image's controls.
        readonly property var controls: _top.controlState.currentControls
        readonly property var settings: controls["Enhance"] ?? {}
        readonly property var autoSettings: {
            const auto = _top.controlState.currentControls.autoPilotSettings
            return (auto ? auto["Enhance"] : undefined) ?? {}
        }
    }

    QtObject {
        id: _private

        // The stored size of the image at index, corrected into the limits for its pixel size;
        // nothing while that size is unknown.
        function resynchronise(index) {
            if (index < 0)
                return
            const path = _top.controlState.loadedImages[index]
            const size = _top.scaleControlsRef.imageSizeOf(path)
            if (!(size.width > 0 && size.height > 0))
                return
            const settings = _top.controlState.getControls(index)["Enhance"]
            const params = (settings ? settings.params : undefined) ?? {}
            const minScale = _top.scaleControlsRef.minScale
            const maxScale = _top.scaleControlsRef.maxScaleFor(size)
            const mode = params.mode ?? "scale"
            let scale = Math.min(Math.max(params.scale ?? 1, minScale), maxScale)
            const width = Math.min(params.width ?? size.width, size.width * maxScale)
            const height = Math.min(params.height ?? size.height, size.height * maxScale)
            if (mode === "width")
                scale = Math.max(minScale, width / size.width)
            else if (mode === "height")
                scale = Math.max(minScale, height / size.height)
            _top.scaleControlsRef.controls = {
                "scale": scale,
                "width": size.width * scale,
                "height": size.height * scale,
                "mode": mode
            }
        }
    }

    Connections {
        target: _top.controlState

        function onCurrentIndexChanged() {
            _private.resynchronise(_top.controlState.currentIndex)
        }
    }

    TCategoryList {
        objectName: "modelList"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        model: [
            { "text": "Natural", "value": "Standard" },
            { "text": "Graphics", "value": "CGI" },
            { "text": "Low Resolution", "value": "Low Resolution" }
        ]
        storedValue: _state.settings.model || "Standard"
        autoValue: _state.autoSettings.enabled === true ? (_state.autoSettings.model ?? null) : null
        onPicked: value => _top.controlState.setModel("Enhance", value)
    }

    Item {
        Layout.preferredHeight: 5
        Layout.bottomMargin: 10
    }

    Component.onCompleted: _private.resynchronise(_top.controlState.currentIndex)
}
