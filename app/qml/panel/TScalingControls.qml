pragma ComponentBehavior: Bound

import QtQuick
import TControls
import QtQuick.Layouts

// The "Upscale" box: scale shortcuts, the output width and height, and a preview of the
// original and output size with the estimated file size. Every change goes out as one
// update(params). While the current image's pixel size is unknown the box is inert and shows no
// preview, since no limits can be derived from it.
ColumnLayout {
    id: _top

    required property TControls controlState
    required property bool loading
    // {"scale", "width", "height", "mode"} to show; taken over at the end of the event-loop pass.
    property var controls: null
    property double fileSize: 0
    property string fileSizeError: ""

    readonly property real maxScale: maxScaleFor(_state.imageSize)
    readonly property real minScale: _top.controlState.ENHANCE_MIN_SCALE

    signal update(var params)

    // The pixel size of a loaded image: the host's in plug-in mode, else the file's.
    function imageSizeOf(path) {
        if (!path)
            return { "width": -1, "height": -1 }
        const size = tIntegrations.isPluginMode ? tIntegrations.imageSize(path) : imageUtils.imageSize(path)
        return { "width": size.width, "height": size.height }
    }

    function maxScaleFor(size) {
        if (!(size.width > 0 && size.height > 0))
            return 1
        return Math.min(6, _top.controlState.ENHANCE_MAX_PX / Math.max(size.width, size.height))
    }

    spacing: 10

    QtObject {
        id: _state

        readonly property var imageSize: _top.imageSizeOf(_top.controlState.currentImage)
        readonly property bool sizeKnown: imageSize.width > 0 && imageSize.height > 0
        readonly property bool active: _top.enabled && sizeKnown
        readonly property bool resizable: tIntegrations.resizingSupported
        readonly property int maxWidth: Math.trunc(imageSize.width * _top.maxScale)
        readonly property int maxHeight: Math.trunc(imageSize.height * _top.maxScale)
        readonly property int minWidth: Math.trunc(imageSize.width * _top.minScale)
        readonly property int minHeight: Math.trunc(imageSize.height * _top.minScale)
        readonly property string originalText: imageSize.width + "x" + imageSize.height + "px"
        readonly property string outputText: _private.fixedWidth + "x" + _private.fixedHeight + "px"
    }

    QtObject {
        id: _private

        property real scale: 1
        property int fixedWidth: 0
        property int fixedHeight: 0
        property string mode: "scale"
        // The controls to show, as they stand at the end of the last pass of the event loop.
        property var wanted: null

        onWantedChanged: synchronise()

        function emitUpdate(updated) {
            globalFocus.forceActiveFocus()
            _top.update({
                "scale": Math.max(scale, 0.0001),
                "width": Math.max(fixedWidth, 1),
                "height": Math.max(fixedHeight, 1),
                "mode": mode,
                "updated": updated
            })
        }

        function setScale(value) {
            if (!_state.sizeKnown)
                return
            scale = value
            fixedWidth = Math.trunc(_state.imageSize.width * value)
            fixedHeight = Math.trunc(_state.imageSize.height * value)
            mode = "scale"
            console.info("Set scale:", scale, fixedWidth, fixedHeight)
            emitUpdate(true)
        }

        function setWidth(value) {
            if (!_state.sizeKnown)
                return
            if (value !== fixedWidth) {
                scale = value / _state.imageSize.width
                fixedWidth = value
                fixedHeight = Math.trunc(_state.imageSize.height * scale)
            }
            mode = "width"
            console.info("Set width:", scale, fixedWidth, fixedHeight)
            emitUpdate(true)
        }

        function setHeight(value) {
            if (!_state.sizeKnown)
                return
            if (value !== fixedHeight) {
                scale = value / _state.imageSize.height
                fixedHeight = value
                fixedWidth = Math.trunc(_state.imageSize.width * scale)
            }
            mode = "height"
            console.info("Set height:", scale, fixedWidth, fixedHeight)
            emitUpdate(true)
        }

        function synchronise() {
            if (!wanted || !_state.sizeKnown)
                return
            if (wanted.scale === scale && wanted.width === fixedWidth && wanted.height === fixedHeight
                    && wanted.mode === mode)
                return
            scale = wanted.scale
            fixedWidth = Math.trunc(wanted.width)
            fixedHeight = Math.trunc(wanted.height)
            mode = wanted.mode
            emitUpdate(false)
        }
    }

    // Several changes in one pass of the event loop are taken over once, at its end.
    Binding {
        target: _private
        property: "wanted"
        value: _top.controls
        delayed: true
    }

    // One scale shortcut; selected while the working scale is its own in mode "scale".
    component ScaleButton: TButton {
        id: button

        required property real factor
        required property bool boxActive
        required property bool resizable
        required property bool selected

        Layout.fillWidth: true
        buttonStyle: TButton.Style.Secondary
        buttonHeight: 30
        background: Rectangle {
            radius: 4
            color: !button.boxActive ? baseTheme.color.base70
                   : button.hovered && button.resizable ? baseTheme.color.base50 : baseTheme.color.base60
            border.width: 1
            border.color: !button.boxActive || !button.resizable ? baseTheme.color.base70
                          : button.selected ? baseTheme.color.primary50 : baseTheme.color.base80
        }
    }

    component SizeField: ColumnLayout {
        id: sizeField

        required property string labelText
        required property string fieldMode
        required property int fieldValue
        required property int minimum
        required property int maximum
        required property bool boxActive
        required property bool resizable
        required property bool sizeKnown
        // The user fixed this value: the border tells whether the text is acceptable.
        required property bool current
        readonly property alias field: input

        signal entered(int value)

        // Typing ends any binding on the text, so the value is written into it on each change.
        function show() {
            input.text = sizeField.sizeKnown ? String(sizeField.fieldValue) : ""
        }

        onFieldValueChanged: show()
        onSizeKnownChanged: show()
        Component.onCompleted: show()

        Layout.fillWidth: true
        Layout.preferredWidth: 100
        spacing: 4

        TTextField {
            id: input
            objectName: sizeField.fieldMode + "Field"

            property string rememberedText: ""

            Layout.fillWidth: true
            Layout.preferredHeight: 34
            horizontalAlignment: TextInput.AlignHCenter
            inputMethodHints: Qt.ImhDigitsOnly
            enabled: sizeField.boxActive && sizeField.resizable
            validator: IntValidator {
                bottom: sizeField.minimum
                top: sizeField.maximum
            }
            background: Rectangle {
                implicitWidth: 100
                implicitHeight: 34
                radius: 4
                color: input.enabled ? baseTheme.color.base80 : baseTheme.color.base70
                border.width: 1
                border.color: !sizeField.current ? baseTheme.color.base70
                              : input.acceptableInput ? baseTheme.color.primary50 : baseTheme.color.alert50
            }

            onActiveFocusChanged: {
                if (activeFocus) {
                    rememberedText = text
                    selectAll()
                } else if (!acceptableInput) {
                    text = rememberedText
                }
            }
            onEditingFinished: {
                if (!acceptableInput || text === rememberedText)
                    return
                rememberedText = text
                sizeField.entered(parseInt(text, 10))
            }
            Keys.onEscapePressed: globalFocus.forceActiveFocus()
        }

        TLabel {
            Layout.alignment: Qt.AlignHCenter
            type: TLabel.Type.Control
            text: sizeField.labelText
        }
    }

    RowLayout {
        objectName: "shortcuts"
        Layout.fillWidth: true
        spacing: 10

        Repeater {
            // A factor of 0 stands for the largest scale; 2x and 4x show only below it.
            model: [
                { "name": "scale1x", "text": "1x", "factor": 1 },
                { "name": "scale2x", "text": "2x", "factor": 2 },
                { "name": "scale4x", "text": "4x", "factor": 4 },
                { "name": "scaleMax", "text": "Max", "factor": 0 }
            ]

            ScaleButton {
                required property var modelData

                objectName: modelData.name
                text: modelData.text
                visible: modelData.factor <= 1 || _top.maxScale > modelData.factor
                factor: modelData.factor === 0 ? _top.maxScale : modelData.factor
                boxActive: _state.active
                resizable: _state.resizable
                enabled: _state.active && (modelData.factor === 1 || _state.resizable)
                selected: _private.mode === "scale" && _private.scale === factor
                onClicked: _private.setScale(factor)
            }
        }
    }

    RowLayout {
        objectName: "fields"
        Layout.fillWidth: true
        spacing: 10

        SizeField {
            objectName: "width"
            labelText: "Width"
            fieldMode: "width"
            boxActive: _state.active
            resizable: _state.resizable
            sizeKnown: _state.sizeKnown
            current: _private.mode === fieldMode
            fieldValue: _private.fixedWidth
            minimum: _state.minWidth
            maximum: _state.maxWidth
            onEntered: value => _private.setWidth(value)
        }
        SizeField {
            objectName: "height"
            labelText: "Height"
            fieldMode: "height"
            boxActive: _state.active
            resizable: _state.resizable
            sizeKnown: _state.sizeKnown
            current: _private.mode === fieldMode
            fieldValue: _private.fixedHeight
            minimum: _state.minHeight
            maximum: _state.maxHeight
            onEntered: value => _private.setHeight(value)
        }
    }

    Rectangle {
        objectName: "rule"
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        visible: !(tIntegrations.isPluginMode && _state.resizable)
        color: baseTheme.color.base80
    }

    RowLayout {
        objectName: "preview"
        // Centred at its own width (a layout in a layout fills it by default); a text too long
        // for the row is clipped at its right.
        Layout.fillWidth: false
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 256
        visible: !tIntegrations.isPluginMode && _state.resizable && _state.sizeKnown
        spacing: 4
        clip: true

        TLabel {
            objectName: "originalSize"
            font.pointSize: baseTheme.pointSize(9)
            elide: Text.ElideRight
            color: baseTheme.color.base30
            text: _private.scale === 1 ? "Preserving original size: " + _state.originalText : _state.originalText
        }
        TLabel {
            objectName: "arrow"
            font.pointSize: baseTheme.pointSize(9)
            visible: _private.scale !== 1
            color: baseTheme.color.base30
            text: "→"
        }
        TLabel {
            objectName: "outputSize"
            font.pointSize: baseTheme.pointSize(9)
            visible: _private.scale !== 1
            color: baseTheme.color.base10
            text: _state.outputText
        }
        TLabel {
            objectName: "estimate"
            font.pointSize: baseTheme.pointSize(9)
            visible: _private.scale !== 1
            elide: Text.ElideLeft
            color: baseTheme.color.base30
            text: _top.loading ? "" : "(~" + TFormat.formatMemoryString(_top.fileSize) + ")"
        }
    }

    TLabel {
        objectName: "estimateError"
        Layout.fillWidth: true
        visible: _top.fileSizeError !== ""
        elide: Text.ElideRight
        color: baseTheme.color.alert70
        text: _top.fileSizeError
    }

    TLabel {
        objectName: "resizingNotice"
        Layout.fillWidth: true
        visible: !_state.resizable
        elide: Text.ElideRight
        color: baseTheme.color.base30
        text: "Resizing is not supported in " + (tIntegrations.pluginDisplayName || "this") + " plugin"
    }
}
