pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// "Configure Autopilot": the defaults Autopilot applies to images. Every change goes straight
// into the settings store, which the window and the command line both read; the dialog keeps no
// copy and only asks to be closed.
Item {
    id: _top

    signal close()

    anchors.fill: parent
    anchors.topMargin: 30
    focus: true

    Keys.onEscapePressed: _top.close()
    Component.onCompleted: _top.forceActiveFocus()

    QtObject {
        id: _private

        readonly property int maxSize: 32000
        readonly property var defaultBlurs: ["medium", "high"]
        readonly property var customTypes: ["scale", "width", "height"]
        readonly property var subjectChoices: [
            { text: "Default", value: "Subject" },
            { text: "Portrait", value: "Portrait" },
            { text: "Landscape", value: "Landscape" },
            { text: "None", value: "none" }
        ]
        readonly property var blurChoices: [
            { text: "Low (Soft)", value: "low" },
            { text: "Medium (Blurry)", value: "medium" },
            { text: "High (Very Blurry)", value: "high" }
        ]
        readonly property var upscalingChoices: [
            { text: "Set Output Size", value: "custom" },
            { text: "Enhance Small Images", value: "auto" },
            { text: "None", value: "none" }
        ]
        readonly property var factorChoices: [
            { text: "2", value: 2 },
            { text: "4", value: 4 },
            { text: "6", value: 6 }
        ]
        readonly property var unitChoices: [
            { text: "Scale", value: "scale" },
            { text: "Width", value: "width" },
            { text: "Height", value: "height" }
        ]

        readonly property string type: mainSettings.autopilotUpscalingType
        readonly property int factor: mainSettings.autopilotUpscalingFactor
        readonly property bool customType: customTypes.indexOf(type) >= 0
        readonly property var blurs: Array.from(mainSettings.autopilotSharpenBlurs ?? [])
        readonly property bool defaults: mainSettings.autopilotSubjectType === "Subject"
                                         && JSON.stringify(blurs) === JSON.stringify(defaultBlurs)
                                         && mainSettings.autopilotFaceDetection === true
                                         && type === "auto"

        function valueIn(choices, value) {
            return choices.some(choice => choice.value === value)
        }

        function upscalingRow(type) {
            return customTypes.indexOf(type) >= 0 ? "custom" : type
        }

        function resetToDefaults() {
            mainSettings.autopilotSubjectType = "Subject"
            mainSettings.autopilotSharpenBlurs = defaultBlurs.slice()
            mainSettings.autopilotFaceDetection = true
            mainSettings.autopilotUpscalingType = "auto"
        }

        function chooseSubject(value) {
            if (valueIn(subjectChoices, value) && value !== mainSettings.autopilotSubjectType)
                mainSettings.autopilotSubjectType = value
        }

        function chooseBlurs(items) {
            if (JSON.stringify(items) !== JSON.stringify(blurs))
                mainSettings.autopilotSharpenBlurs = items.slice()
        }

        function chooseUpscaling(value) {
            if (value === "auto" || value === "none") {
                if (value !== type)
                    mainSettings.autopilotUpscalingType = value
            } else if (value === "custom" && !customType) {
                mainSettings.autopilotUpscalingType = "scale"
                mainSettings.autopilotUpscalingFactor = 2
            }
        }

        function chooseFactor(value) {
            if (type === "scale" && valueIn(factorChoices, value) && value !== factor)
                mainSettings.autopilotUpscalingFactor = value
        }

        function chooseUnit(value) {
            if (!valueIn(unitChoices, value) || value === type)
                return
            const previous = type
            mainSettings.autopilotUpscalingType = value
            if (value === "scale")
                mainSettings.autopilotUpscalingFactor = 2
            else if (previous === "scale")
                mainSettings.autopilotUpscalingFactor = value === "width" ? 3840 : 2160
        }

        // "medium or high"; "low, medium, or high": each level in bold.
        function displayTextForList(items) {
            const words = items.map(item => baseTheme.bold(item))
            if (words.length >= 2)
                words[words.length - 1] = "or " + words[words.length - 1]
            return words.join(words.length >= 3 ? ", " : " ")
        }

        readonly property string faceText: mainSettings.autopilotFaceDetection
            ? "By default, face detection is " + baseTheme.bold("enabled")
              + ". Autopilot will attempt to detect low-quality faces when an image is loaded, and automatically apply Face Recovery when appropriate."
            : "By default, face detection is " + baseTheme.bold("disabled") + "."
        readonly property string sharpenText: blurs.length > 0
            ? "By default, Autopilot will enable Sharpen when it detects " + displayTextForList(blurs)
              + " blur in the image or subject."
            : "By default, Autopilot will never enable Sharpen."
        readonly property string upscalingText: {
            const limits = " with Enhance Resolution up to a maximum of 6x the original resolution or 32,000px on the longest side. (It will not shrink larger images.)"
            switch (type) {
            case "scale":
                return "By default, Autopilot will upscale your image by " + baseTheme.bold(factor + "x")
                       + " with Enhance Resolution up to a maximum of 32,000px on the longest side."
            case "width":
                return "By default, Autopilot will upscale your image to " + baseTheme.bold(factor + "px width") + limits
            case "height":
                return "By default, Autopilot will upscale your image to " + baseTheme.bold(factor + "px height") + limits
            case "auto":
                return "By default, Autopilot will upscale small images from " + baseTheme.bold("1.5x–4x")
                       + " to a maximum of 12 megapixels with Enhance Resolution."
            default:
                return "By default, Autopilot will not upscale your image."
            }
        }
    }

    // The controls follow the store, also after a reset.
    Connections {
        target: mainSettings

        function onAutopilotSubjectTypeChanged() {
            subjectList.setValue(mainSettings.autopilotSubjectType)
        }
        function onAutopilotFaceDetectionChanged() {
            faceSwitch.checked = mainSettings.autopilotFaceDetection
        }
        function onAutopilotSharpenBlursChanged() {
            blurList.setSelectedItems(_private.blurs)
        }
        function onAutopilotUpscalingTypeChanged() {
            upscalingList.setValue(_private.upscalingRow(_private.type))
            if (_private.customType)
                unitList.currentIndex = unitList.indexOfValue(_private.type)
            _top.showFactor()
        }
        function onAutopilotUpscalingFactorChanged() {
            _top.showFactor()
        }
    }

    function showFactor() {
        if (_private.type === "scale")
            factorList.currentIndex = factorList.indexOfValue(_private.factor)
        else
            sizeField.text = String(_private.factor)
    }

    component Panel: Rectangle {
        id: panel

        required property string title
        required property url icon
        default property alias content: panelContent.data

        Layout.preferredWidth: 275
        Layout.alignment: Qt.AlignTop
        implicitHeight: panelColumn.implicitHeight + 24
        color: baseTheme.color.base60
        radius: 5

        ColumnLayout {
            id: panelColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12

            RowLayout {
                spacing: 8
                IconImage {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    sourceSize.width: 16
                    sourceSize.height: 16
                    source: panel.icon
                    color: baseTheme.color.base20
                }
                TLabel {
                    type: TLabel.Type.EnhancementHeader
                    text: panel.title
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: -12
                Layout.rightMargin: -12
                implicitHeight: 1
                color: baseTheme.color.base80
            }
            ColumnLayout {
                id: panelContent
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 12
            }
        }
    }

    component Description: TLabel {
        Layout.fillWidth: true
        textFormat: Text.RichText
        wrapMode: Text.WordWrap
        color: baseTheme.color.base20
    }

    TBlockingOverlay {
        onClicked: _top.close()
    }

    Rectangle {
        id: box
        objectName: "box"
        anchors.centerIn: parent
        width: panels.implicitWidth + 40
        height: Math.min(column.implicitHeight + header.implicitHeight + 81, _top.height - 40)
        color: baseTheme.color.base90
        radius: 4

        // Clicks inside the box reach nothing below it.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }

        TCloseButton {
            objectName: "closeButton"
            z: 1
            onClose: _top.close()
        }

        RowLayout {
            id: header
            anchors.top: parent.top
            anchors.topMargin: 20
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.right: parent.right
            anchors.rightMargin: 24

            ColumnLayout {
                spacing: 2
                TLabel {
                    text: "Configure Autopilot"
                    font.pointSize: baseTheme.pointSize(15)
                }
                TLabel {
                    text: "Restart the app for these changes to take effect."
                    color: baseTheme.color.base20
                    font.pointSize: baseTheme.pointSize(11)
                }
            }
            Item { Layout.fillWidth: true }
            TButton {
                id: resetButton
                objectName: "resetButton"
                buttonStyle: TButton.Style.Secondary
                // 150 px, or wider where the text would not fit.
                buttonWidth: Math.max(150, Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding)
                buttonHeight: 25
                Layout.rightMargin: 16
                leftPadding: 4
                rightPadding: 4
                font.pointSize: baseTheme.pointSize(12)
                enabled: !_private.defaults
                text: enabled ? "Reset to Default Settings" : "Using Default Settings"
                onClicked: _private.resetToDefaults()
            }
        }

        Rectangle {
            id: rule
            anchors.top: header.bottom
            anchors.topMargin: 20
            width: parent.width
            height: 1
            color: baseTheme.color.base60
        }

        Flickable {
            id: scroller
            anchors.top: rule.bottom
            anchors.topMargin: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 20
            contentWidth: width
            contentHeight: column.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: TScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: column
                x: (scroller.width - width) / 2
                width: panels.implicitWidth
                spacing: 10

                TLabel {
                    type: TLabel.Type.RightPanelHeader
                    text: "Feature Detection"
                    Layout.topMargin: 4
                }
                RowLayout {
                    id: panels
                    spacing: 8

                    Panel {
                        title: "Subject Detection"
                        icon: baseTheme.icon.subject

                        TLabel {
                            type: TLabel.Type.Control
                            text: "Default Subject Type"
                        }
                        TListSelect {
                            id: subjectList
                            objectName: "subjectList"
                            Layout.fillWidth: true
                            hideCheck: true
                            model: _private.subjectChoices
                            currentIndex: indexOfKey(valueRole, mainSettings.autopilotSubjectType)
                            onRowClicked: index => _private.chooseSubject(entryValue(index))
                        }
                    }
                    Panel {
                        title: "Face Detection"
                        icon: baseTheme.icon.faceDetect

                        RowLayout {
                            Layout.fillWidth: true
                            TLabel {
                                type: TLabel.Type.Control
                                text: "Enable Face Detection"
                                Layout.fillWidth: true
                            }
                            TSwitch {
                                id: faceSwitch
                                objectName: "faceSwitch"
                                checked: mainSettings.autopilotFaceDetection
                                onCheckedChanged: {
                                    if (checked !== mainSettings.autopilotFaceDetection)
                                        mainSettings.autopilotFaceDetection = checked
                                }
                            }
                        }
                        Description {
                            objectName: "faceDescription"
                            text: _private.faceText
                        }
                    }
                }
                TLabel {
                    type: TLabel.Type.RightPanelHeader
                    text: "Image Quality"
                    Layout.topMargin: 12
                }
                RowLayout {
                    spacing: 8

                    Panel {
                        title: "Sharpen"
                        icon: baseTheme.icon.sharpen

                        TLabel {
                            type: TLabel.Type.Control
                            text: "Enable when detected blur is"
                        }
                        TMultiListSelect {
                            id: blurList
                            objectName: "blurList"
                            Layout.fillWidth: true
                            model: _private.blurChoices
                            currentItems: _private.blurs
                            onCurrentItemsChanged: _private.chooseBlurs(currentItems)
                        }
                        Description {
                            objectName: "sharpenDescription"
                            text: _private.sharpenText
                        }
                    }
                    Panel {
                        title: "Auto-Upscaling"
                        icon: baseTheme.icon.resize

                        TListSelect {
                            id: upscalingList
                            objectName: "upscalingList"
                            Layout.fillWidth: true
                            hideCheck: true
                            model: _private.upscalingChoices
                            currentIndex: indexOfKey(valueRole, _private.upscalingRow(_private.type))
                            onRowClicked: index => _private.chooseUpscaling(entryValue(index))
                        }
                        TLabel {
                            type: TLabel.Type.Control
                            text: "Output Size"
                            visible: _private.customType
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            visible: _private.customType
                            spacing: 8

                            TComboBox {
                                id: factorList
                                objectName: "factorList"
                                visible: _private.type === "scale"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 32
                                model: _private.factorChoices
                                Component.onCompleted: currentIndex = indexOfValue(_private.factor)
                                onActivated: index => _private.chooseFactor(valueAt(index))
                            }
                            TTextField {
                                id: sizeField
                                objectName: "sizeField"
                                visible: _private.type === "width" || _private.type === "height"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 32
                                horizontalAlignment: TextInput.AlignRight
                                validator: IntValidator { bottom: 1; top: _private.maxSize }
                                text: String(_private.factor)

                                property string remembered: ""

                                function finish() {
                                    globalFocus.forceActiveFocus()
                                    if (!acceptableInput)
                                        text = remembered
                                    else
                                        text = String(parseInt(text, 10))
                                }

                                onTextChanged: {
                                    const value = Math.min(parseInt(text || "0", 10) || 0, _private.maxSize)
                                    if (String(value) !== text) {
                                        text = String(value)
                                        return
                                    }
                                    if (activeFocus && acceptableInput) {
                                        console.log("Finished:", text, value)
                                        if (value !== _private.factor)
                                            mainSettings.autopilotUpscalingFactor = value
                                    }
                                }
                                onActiveFocusChanged: {
                                    if (activeFocus) {
                                        remembered = text
                                        selectAll()
                                    } else {
                                        finish()
                                    }
                                }
                                Keys.onReturnPressed: finish()
                                Keys.onEnterPressed: finish()
                                Keys.onEscapePressed: finish()
                            }
                            TComboBox {
                                id: unitList
                                objectName: "unitList"
                                Layout.preferredWidth: 120
                                Layout.preferredHeight: 32
                                model: _private.unitChoices
                                Component.onCompleted: currentIndex = indexOfValue(_private.type)
                                onActivated: index => _private.chooseUnit(valueAt(index))
                            }
                        }
                        Description {
                            objectName: "upscalingDescription"
                            Layout.topMargin: _private.customType ? 8 : -4
                            text: _private.upscalingText
                        }
                    }
                }
            }
        }
    }
}
