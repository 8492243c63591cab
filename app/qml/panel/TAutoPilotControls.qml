pragma ComponentBehavior: Bound

import QtQuick
import TControls
import QtQuick.Controls.impl
import QtQuick.Layouts
import TImageSettings

// Autopilot's section of the right panel: what the analysis of the current image is doing,
// one line per finding once they arrive, and the way back to Autopilot's settings.
Item {
    id: _top

    required property TControls controlState
    required property var imageProcessor
    required property bool modified

    readonly property bool subjectHovered: _state.hoveredLink === "subjects"
    readonly property bool facesHovered: _state.hoveredLink === "faces"
    readonly property bool showingTooltip: tooltip.visible
    readonly property var problemModel: _state.problemModel

    signal openRefineMode(string mode)
    signal runFaceDetection()

    implicitHeight: column.implicitHeight

    QtObject {
        id: _state

        property var problems: ({})
        property string hoveredLink: ""
        property string hoveredTooltipText: ""

        readonly property var controls: _top.controlState.currentControls
        readonly property int status: controls.autoPilot ?? TImageSettings.Processing
        readonly property bool processing: status === TImageSettings.Processing
        readonly property bool on: status === TImageSettings.On
        readonly property bool imageIsLoading: tIntegrations.isPluginMode ? tIntegrations.loading
                                                                           : imageReader.loading
        readonly property string currentStatusText: {
            if (imageIsLoading)
                return "Loading image..."
            if (!_private.present(problems.existSalient))
                return "Detecting subject..."
            if (!_private.present(problems.faceCount))
                return "Detecting low-quality faces..."
            if (!_private.present(problems.blur_level) || !_private.present(problems.noise_level))
                return "Detecting noise and blur levels..."
            return "Calculating parameters..."
        }
        readonly property var problemModel: _private.lines(problems, controls,
                                                           _top.controlState.subjectSettings,
                                                           _top.controlState.currentImageData)
    }

    QtObject {
        id: _private

        readonly property string subjectTooltip: "Subject detection is used for blur + noise estimation and (optionally) to selectively apply the Sharpen module."

        function present(value) {
            return value !== undefined && value !== null
        }

        function count(list) {
            return list ? list.length : 0
        }

        function numFacesToRecover(problems, controls) {
            const faces = controls["Face Recovery"]
            if (!faces || !faces.enabled)
                return 0
            if (_state.processing)
                return count(problems.selectedFaces)
            return count(faces.params ? faces.params.selectedFaces : undefined)
        }

        function lines(problems, controls, subjectSettings, imageData) {
            const model = []
            if (problems.rawImage === true)
                model.push({ icon: baseTheme.icon.raw, text: "Using raw image data.",
                             tooltipText: "Raw Remove Noise module available for highest-quality processing." })
            if (!present(problems.salientRatio))
                return model

            const strokes = count(subjectSettings ? subjectSettings.strokes : undefined)
            if (problems.salientRatio > 0 || strokes > 0)
                model.push({ icon: baseTheme.icon.subject,
                             text: baseTheme.wrapLink("Subject", "subjects") + " detected.",
                             tooltipText: subjectTooltip, refineMode: "subject", refineButtonText: "Refine" })
            else
                model.push({ icon: baseTheme.icon.subject, text: "No subject detected.",
                             tooltipText: subjectTooltip, refineMode: "subject", refineButtonText: "Select" })
            model.push({ divider: true })

            const enhance = controls.Enhance
            const scale = enhance && enhance.params && present(enhance.params.scale) ? enhance.params.scale : 0
            const upscaling = scale > 1
            if (upscaling)
                model.push({ icon: baseTheme.icon.resize,
                             text: "Enhancing resolution by " + TFormat.format(scale, 1, 4, 1) + "x.",
                             tooltipText: "Applying high-quality upscaling to increase detail in your image. Change or disable upscale in the Upscale section below." })

            if (problems.faceCount < 0)
                model.push({ icon: baseTheme.icon.faceDetect, text: "Face recovery disabled.",
                             tooltipText: "You've disabled automatic face recovery in Autopilot settings. Selecting \"Run\" will detect and recover faces in this image only.",
                             refineMode: "runFaces", refineButtonText: "Run" })
            else if (problems.faceCount > 0)
                model.push({ icon: baseTheme.icon.faceDetect,
                             text: "Recovering " + numFacesToRecover(problems, controls) + " of "
                                   + problems.faceCount + " " + baseTheme.wrapLink("faces", "faces") + ".",
                             tooltipText: "Enabling <b>Face Recovery</b> to recover low-quality faces. Hover over 'faces' to view the location of low-quality faces in yellow.",
                             refineMode: "faces", refineButtonText: "Select" })

            // Autopilot's own rule for noise removal and sharpening beside an upscaling.
            const kept = _top.imageProcessor.keptBesideUpscaling(problems, scale, imageData?.imageSize)
            const dropNoise = !kept.denoise
            const dropSharpen = !kept.sharpen

            const level = problems.noise_level
            if (problems.denoise_status === true && !dropNoise) {
                if (problems.rawImage === true)
                    model.push({ icon: baseTheme.icon.denoise,
                                 text: ["Improving raw image quality.", "Removing moderate raw noise."][level]
                                       ?? "Removing strong raw noise.",
                                 tooltipText: level === 0
                                              ? "Enabling <b>Raw Remove Noise</b> to improve the fidelity and detail in your raw image."
                                              : "Enabling <b>Raw Remove Noise</b> to remove image noise while retaining detail." })
                else
                    model.push({ icon: baseTheme.icon.denoise,
                                 text: "Removing " + (["low", "medium"][level] ?? "high") + " "
                                       + (problems.isLumaNoise === true ? "luminance" : "image") + " noise.",
                                 tooltipText: "Enabling <b>Remove Noise</b> to remove image noise while preserving detail." })
            }
            if (problems.sharpen_status === true && !dropSharpen)
                model.push({ icon: baseTheme.icon.sharpen,
                             text: "Sharpening " + (problems.blur_level === 2 ? "out of focus" : "soft") + " "
                                   + (problems.existSalient === true ? baseTheme.wrapLink("subject", "subjects")
                                                                     : "image") + ".",
                             tooltipText: "Enabling <b>Sharpen</b> module to correct blur in your image." })
            return model
        }
    }

    Connections {
        target: _top.imageProcessor

        function onAutoProblemsUpdated(uid, problems) {
            if (uid === _top.imageProcessor.inputImage.uid)
                _state.problems = problems
        }
        function onStartAutoPilot(inputImage, params, soft) {
            if (!soft)
                _state.problems = {}
        }
    }

    Connections {
        target: _top.controlState

        function onCurrentImageChanged() {
            _state.problems = {}
        }
    }

    ColumnLayout {
        id: column
        x: 10
        width: _top.width - 20
        spacing: 8

        Column {
            id: lineList
            objectName: "lines"
            Layout.fillWidth: true
            Layout.leftMargin: 2
            Layout.topMargin: _state.problemModel.length > 0 ? 12 : 0
            spacing: 8

            Repeater {
                model: _state.problemModel

                delegate: Item {
                    id: line

                    required property var modelData
                    readonly property bool divider: modelData.divider === true

                    width: lineList.width
                    height: divider ? 1 : row.implicitHeight

                    Rectangle {
                        visible: line.divider
                        y: -6
                        width: parent.width
                        height: 1
                        color: baseTheme.color.base50
                    }

                    RowLayout {
                        id: row
                        objectName: "line"
                        visible: !line.divider
                        width: parent.width
                        spacing: 10

                        property alias labelText: label.text
                        readonly property var refineButton: button

                        IconImage {
                            id: icon
                            objectName: "icon"
                            Layout.preferredWidth: 14
                            Layout.preferredHeight: 14
                            sourceSize.width: 14
                            sourceSize.height: 14
                            source: line.modelData.icon ?? ""
                            color: iconHover.hovered && tooltip.visible ? baseTheme.color.base10
                                                                          : baseTheme.color.base20

                            HoverHandler {
                                id: iconHover
                                onHoveredChanged: _state.hoveredTooltipText = hovered
                                                  ? (line.modelData.tooltipText ?? "") : ""
                            }
                        }
                        TLabel {
                            id: label
                            Layout.fillWidth: true
                            textFormat: Text.RichText
                            wrapMode: Text.WordWrap
                            text: line.modelData.text ?? ""
                            onLinkHovered: link => _state.hoveredLink = link
                        }
                        TButton {
                            id: button
                            visible: !!line.modelData.refineButtonText
                            buttonStyle: TButton.Style.Secondary
                            buttonWidth: 60
                            buttonHeight: 18
                            font.pointSize: baseTheme.pointSize(10)
                            text: line.modelData.refineButtonText ?? ""
                            enabled: _state.on
                            onClicked: {
                                if (line.modelData.refineMode === "runFaces")
                                    _top.runFaceDetection()
                                else
                                    _top.openRefineMode(line.modelData.refineMode)
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            id: progressRow
            objectName: "progressRow"
            visible: _state.processing
            Layout.fillWidth: true
            Layout.preferredHeight: 20
            Layout.bottomMargin: -4
            spacing: 9

            Item {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                Layout.leftMargin: 1
                TBusyIndicator {
                    anchors.centerIn: parent
                    size: 16
                    running: progressRow.visible
                }
            }
            TLabel {
                objectName: "progressText"
                Layout.fillWidth: true
                color: baseTheme.color.base20
                text: _state.currentStatusText
            }
        }

        TButton {
            id: resetButton
            objectName: "resetButton"
            visible: _state.on && !_state.imageIsLoading
            Layout.fillWidth: true
            Layout.topMargin: 4
            buttonStyle: TButton.Style.Secondary
            buttonHeight: 24
            enabled: _top.modified
            text: enabled ? "Reset to Autopilot Settings" : "Using Autopilot Settings"
            onClicked: _top.controlState.applyAutopilotToImage()

            TAutoPilotIndicator {
                objectName: "resetIndicator"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                modified: resetButton.enabled
                innerColor: String((resetButton.background as Rectangle)?.color ?? baseTheme.color.base50)
            }
        }

        Item {
            Layout.preferredHeight: 4
        }
    }

    TTooltip {
        id: tooltip
        objectName: "tooltip"
        text: _state.hoveredTooltipText
        visible: _state.hoveredTooltipText !== ""
        leftOf: _top
        gap: 30
        z: 10
    }
}
