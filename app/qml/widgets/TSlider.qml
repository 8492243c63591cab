import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A whole number in a range: caption and track on the left, a number box on the right, and
// Autopilot's suggestion as a mark on the caption and a tick on the track.
//
// `value` is in and out. It starts at defaultValue once the slider is complete (a binding on
// value that the user declares takes precedence); the user follows every change through
// valueChanged, or only the ends of gestures and entries through released.
Item {
    id: _top

    property real from: 0
    property real to: 100
    property real defaultValue: 0
    property alias value: slider.value
    property string labelText: ""
    // Any value outside from..to means no suggestion; users pass -1 for none.
    property real autoValue: -Infinity
    property bool showTextBox: true
    property bool showHandle: true
    property color sliderColor: _top.enabled ? baseTheme.color.primary50 : baseTheme.color.base50
    property color sliderBackgroundColor: baseTheme.color.base70

    signal moved()
    signal released()
    signal edited()

    implicitWidth: 260
    implicitHeight: 34

    QtObject {
        id: _state

        readonly property bool hasSuggestion: _top.autoValue >= _top.from && _top.autoValue <= _top.to
        readonly property bool matchesSuggestion: _top.value === _top.autoValue
    }

    Item {
        id: _private

        // The value taken once on completion, so that later changes of defaultValue do not move
        // the slider.
        property real startValue: _top.from
        // The box's text when it got the focus: what an unacceptable entry returns to.
        property string returnText: ""
        property bool finishing: false

        function wholeNumberText(text) {
            const number = parseInt(text === "" ? "0" : text, 10)
            if (isNaN(number))
                return text
            return String(Math.min(number, _top.to))
        }

        function finishEntry() {
            if (finishing)
                return
            finishing = true
            if (textBox.activeFocus)
                globalFocus.forceActiveFocus()
            _top.released()
            if (!textBox.acceptableInput) {
                textBox.text = returnText
                slider.value = parseInt(returnText, 10)
            } else {
                const whole = wholeNumberText(textBox.text)
                if (whole !== textBox.text)
                    textBox.text = whole
            }
            finishing = false
        }

        Component.onCompleted: {
            startValue = _top.defaultValue
            textBox.text = Math.round(_top.value).toString()
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            RowLayout {
                id: caption
                visible: _top.labelText !== ""
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 4

                TLabel {
                    type: TLabel.Type.Control
                    text: _top.labelText
                    Layout.fillWidth: true
                }

                TAutoPilotIndicator {
                    objectName: "captionIndicator"
                    size: TAutoPilotIndicator.Size.Small
                    visible: _state.hasSuggestion
                    modified: !_state.matchesSuggestion
                }
            }

            Slider {
                id: slider
                objectName: "control"

                Layout.fillWidth: true
                from: _top.from
                to: _top.to
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: _private.startValue
                padding: 0
                implicitHeight: 12

                onValueChanged: textBox.text = Math.round(value).toString()
                onMoved: _top.moved()
                onPressedChanged: {
                    if (!pressed)
                        _top.released()
                }

                background: Item {
                    x: slider.leftPadding
                    y: slider.topPadding + (slider.availableHeight - height) / 2
                    implicitWidth: 200
                    implicitHeight: 3
                    width: slider.availableWidth
                    height: 3

                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: _top.sliderBackgroundColor
                    }

                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: height / 2
                        color: _top.sliderColor
                    }

                    Rectangle {
                        objectName: "autoTick"
                        visible: _state.hasSuggestion && !_state.matchesSuggestion
                        x: ((_top.autoValue - _top.from) / (_top.to - _top.from)) * (slider.availableWidth - 12) + 5.5
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 7
                        color: baseTheme.color.auto50
                    }
                }

                handle: Rectangle {
                    visible: _top.showHandle
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + (slider.availableHeight - height) / 2
                    width: 10
                    height: 10
                    radius: 5
                    color: slider.pressed || !_top.enabled ? baseTheme.color.base30 : baseTheme.color.base10
                }
            }
        }

        TTextField {
            id: textBox
            objectName: "textBox"

            visible: _top.showTextBox
            Layout.preferredWidth: 36
            Layout.preferredHeight: 28
            Layout.alignment: Qt.AlignBottom
            horizontalAlignment: TextInput.AlignRight
            padding: 4
            // The box caps a number above `to` itself, so its validator must not refuse the
            // keystroke that goes beyond it.
            validator: IntValidator {
                bottom: Math.ceil(_top.from)
                top: 2147483647
            }

            onActiveFocusChanged: {
                if (activeFocus) {
                    _private.returnText = text
                    selectAll()
                    slider.value = parseInt(text, 10)
                } else {
                    _private.finishEntry()
                }
            }
            onTextChanged: {
                const whole = _private.wholeNumberText(text)
                if (whole !== text) {
                    text = whole
                    return
                }
                if (activeFocus && acceptableInput && text !== _private.returnText) {
                    const number = parseInt(text, 10)
                    slider.value = number
                    console.debug("Finished:", text, number)
                }
            }
            onTextEdited: _top.edited()
            Keys.onReturnPressed: _private.finishEntry()
            Keys.onEnterPressed: _private.finishEntry()
            Keys.onEscapePressed: _private.finishEntry()
        }
    }
}
