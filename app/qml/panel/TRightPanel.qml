pragma ComponentBehavior: Bound

import QtQuick
import TControls
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import TImageSettings

// The column of enhancement controls right of the preview: Autopilot's findings, the refine
// modes for the subject and the faces, the five modules, the upscaling box and the save button.
// Edits go straight to the controls model; work for the engine is asked for by signals.
Rectangle {
    id: _top

    required property TControls controlState
    required property var imageWriter
    required property var imageProcessor
    required property var superpixelController

    readonly property bool controlsAreLocked: _state.isEditingSubject || _state.isEditingFaces
    readonly property bool editingSubject: _state.isEditingSubject
    readonly property bool shouldShowSubject: autoPilotControls.subjectHovered || _state.sharpenSubjectHovered
                                              || _state.isEditingSubject
    readonly property bool shouldShowFaces: autoPilotControls.facesHovered || _state.isEditingFaces
    // The refine controls start out waiting for their first mask and superpixels, which only
    // the subject refine mode asks for.
    readonly property bool busyGenerating: _state.isEditingSubject
                                           && (subjectControls.generatingMask || brushControls.generatingSuperpixels)
    readonly property bool controlsModified: rawFrame.modified || denoiseFrame.modified || sharpenFrame.modified
                                             || faceFrame.modified || enhanceFrame.modified
    readonly property TBrushControls brushControls: brushControls

    signal openAutoPilotSettings()
    signal autoPilotRequested(bool soft)
    signal procRequested()
    signal procSuperpixels()
    signal runFaceDetection()
    signal estimateFileSize()
    signal saveRequested()

    // The estimate is for the unscaled input; the output grows with the area.
    function updateFileSizeEstimate(fileSize) {
        const enhance = _state.controls["Enhance"]
        let size = fileSize
        if (enhance && enhance.enabled === true) {
            const scale = Number(enhance.params ? enhance.params.scale : undefined)
            if (!isNaN(scale))
                size = fileSize * scale * scale
        }
        scalingControls.fileSize = size
        scalingControls.fileSizeError = ""
    }

    function fileSizeEstimateError(error) {
        scalingControls.fileSizeError = error
    }

    function closeRefineMode() {
        if (_state.isEditingSubject)
            subjectControls.cancel()
        if (_state.isEditingFaces)
            facesControls.cancel()
    }

    color: baseTheme.color.base90

    QtObject {
        id: _state

        property bool isEditingSubject: false
        property bool isEditingFaces: false
        property bool sharpenSubjectHovered: false
        // Read once per change of image; both noise modules bind to this copy.
        readonly property bool isRaw: _top.controlState.isRaw

        readonly property var controls: _top.controlState.currentControls
        readonly property var subjectSettings: _top.controlState.subjectSettings
        readonly property bool processing: (controls.autoPilot ?? TImageSettings.Processing) === TImageSettings.Processing
        readonly property bool autopilotOff: controls.autoPilot === TImageSettings.Off
        readonly property bool enhanceLocked: {
            const enhance = controls["Enhance"]
            return !(enhance && enhance.params && enhance.params.scale === 1)
        }
        readonly property int selectedFaceCount: {
            const faces = controls["Face Recovery"]
            const selection = faces && faces.params ? faces.params.selectedFaces : undefined
            return selection ? selection.length : 0
        }
        readonly property int imageCount: _top.controlState.loadedImages.length
        readonly property string saveText: {
            const base = imageCount > 1 ? `Save ${imageCount} Images` : (tIntegrations.isPluginMode ? "Save" : "Save Image")
            return tIntegrations.isPluginMode ? base + ` to ${tIntegrations.pluginDisplayName}` : base
        }
        readonly property string header: isEditingFaces ? "Faces" : isEditingSubject ? "Subject" : "Autopilot"

        onIsEditingSubjectChanged: {
            if (!isEditingSubject)
                _top.autoPilotRequested(false)
        }
        onIsEditingFacesChanged: {
            if (!isEditingFaces)
                procLater.restart()
        }
    }

    // Several requests in one turn of the event loop give one emission.
    Timer {
        id: procLater
        interval: 0
        onTriggered: _top.procRequested()
    }

    QtObject {
        id: _private

        function openRefineMode(mode) {
            if (mode === "subject") {
                _top.procSuperpixels()
                _state.isEditingSubject = true
            } else if (mode === "faces") {
                _state.isEditingFaces = true
            }
        }

        function done() {
            if (_state.isEditingFaces)
                _top.controlState.setParam("Face Recovery", "enabled", _state.selectedFaceCount > 0)
            _state.isEditingFaces = false
            _state.isEditingSubject = false
        }

        function cancel() {
            _top.closeRefineMode()
        }

        function updateUpscaling(params) {
            if (!_top.controlState.setParams("Enhance", params))
                return
            if (!_state.autopilotOff)
                _top.autoPilotRequested(true)
            _top.estimateFileSize()
        }
    }

    Connections {
        target: _top.controlState

        function onCurrentImageChanged() {
            scalingControls.fileSize = 0
            scalingControls.fileSizeError = ""
        }
    }

    component Header: TLabel {
        type: TLabel.Type.RightPanelHeader
        Layout.topMargin: 12
    }

    Flickable {
        id: scroller
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttonRow.top
        anchors.bottomMargin: 12
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: TScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: scroller.width - 24
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                TLabel {
                    objectName: "header"
                    type: TLabel.Type.RightPanelHeader
                    text: _state.header
                    Layout.fillWidth: true
                }
                Item {
                    objectName: "gear"
                    visible: !_top.controlsAreLocked
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    IconImage {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        sourceSize.width: 12
                        sourceSize.height: 12
                        source: baseTheme.icon.gear
                        color: gearArea.containsMouse ? baseTheme.color.base10 : baseTheme.color.base30
                    }
                    MouseArea {
                        id: gearArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: _top.openAutoPilotSettings()
                    }
                }
            }

            Rectangle {
                id: refineBox
                Layout.fillWidth: true
                Layout.preferredHeight: (autoPilotControls.visible ? autoPilotControls.implicitHeight
                                         : subjectControls.visible ? subjectControls.implicitHeight
                                         : facesControls.implicitHeight)
                radius: 4
                color: baseTheme.color.base60
                clip: !autoPilotControls.showingTooltip

                Behavior on Layout.preferredHeight {
                    NumberAnimation { duration: 100 }
                }

                TAutoPilotControls {
                    id: autoPilotControls
                    objectName: "autoPilotControls"
                    width: parent.width
                    visible: !_top.controlsAreLocked
                    controlState: _top.controlState
                    imageProcessor: _top.imageProcessor
                    modified: _top.controlsModified
                    onOpenRefineMode: mode => _private.openRefineMode(mode)
                    onRunFaceDetection: _top.runFaceDetection()
                }
                TSubjectControls {
                    id: subjectControls
                    objectName: "subjectControls"
                    width: parent.width
                    visible: _state.isEditingSubject
                    controlState: _top.controlState
                    imageProcessor: _top.imageProcessor
                    onDone: _state.isEditingSubject = false
                    onProcMask: _top.imageProcessor.editSubjectMask(_top.imageProcessor.inputImage,
                                                                   _top.controlState.subjectSettings)
                }
                TFacesControls {
                    id: facesControls
                    objectName: "facesControls"
                    width: parent.width
                    visible: _state.isEditingFaces
                    controlState: _top.controlState
                    imageProcessor: _top.imageProcessor
                    onDone: _state.isEditingFaces = false
                }
            }

            RowLayout {
                visible: _state.isEditingSubject
                Layout.fillWidth: true
                Layout.topMargin: 12
                TLabel {
                    type: TLabel.Type.RightPanelHeader
                    text: "AI Brush"
                    Layout.fillWidth: true
                }
                TButton {
                    objectName: "clearStrokes"
                    buttonStyle: TButton.Style.Secondary
                    buttonHeight: 18
                    buttonWidth: Math.ceil(contentItem.implicitWidth) + 8
                    leftPadding: 4
                    rightPadding: 4
                    Layout.rightMargin: 8
                    font.pointSize: baseTheme.pointSize(10)
                    text: "Clear Strokes"
                    enabled: (_state.subjectSettings.strokes ?? []).length > 0
                    onClicked: _top.controlState.setSubjectSettings({ "strokes": [] })
                }
            }
            TBrushControls {
                id: brushControls
                objectName: "brushControls"
                visible: _state.isEditingSubject
                Layout.fillWidth: true
                controlState: _top.controlState
                superpixelController: _top.superpixelController
                imageProcessor: _top.imageProcessor
                onProcSuperpixels: _top.procSuperpixels()
            }

            Header {
                visible: !_top.controlsAreLocked
                text: "Image Quality"
            }
            ColumnLayout {
                visible: !_top.controlsAreLocked
                Layout.fillWidth: true
                spacing: 6
                enabled: !_state.processing

                TEnhancement {
                    id: rawFrame
                    objectName: "RAW"
                    visible: _state.isRaw
                    Layout.fillWidth: true
                    controlState: _top.controlState
                    category: "RAW"
                    labelText: "Raw Remove Noise"
                    icon: baseTheme.icon.denoise
                    description: "<b>Raw Remove Noise</b> increases image quality by using raw image data to remove noise while preserving details.<br/><br/>Tip: this module will improve almost all raw images, not just noisy ones."
                    TRAWEnhancement { controlState: _top.controlState }
                }
                TEnhancement {
                    id: denoiseFrame
                    objectName: "Denoise"
                    visible: !_state.isRaw
                    Layout.fillWidth: true
                    controlState: _top.controlState
                    category: "Denoise"
                    labelText: "Remove Noise"
                    icon: baseTheme.icon.denoise
                    description: "<b>Remove Noise</b> removes sensor noise while preserving detail. Works best on images with minimum processing already applied.<br/><br/>Tip: directly import your raw files to gain access to the Raw Remove Noise module, which offers even better results."
                    TDenoiseEnhancement { controlState: _top.controlState }
                }
                TEnhancement {
                    id: sharpenFrame
                    objectName: "Sharpen"
                    Layout.fillWidth: true
                    controlState: _top.controlState
                    category: "Sharpen"
                    icon: baseTheme.icon.sharpen
                    description: "<b>Sharpen</b> removes softness issues caused by misfocus, motion blur, or camera shake.<br/><br/>Tip: Enable 'Subject Only' to selectively apply this module."
                    onSubjectHoveredChanged: _state.sharpenSubjectHovered = subjectHovered
                    TSharpenEnhancement {
                        controlState: _top.controlState
                        imageProcessor: _top.imageProcessor
                        onIsSubjectHoveredChanged: hovered => _state.sharpenSubjectHovered = hovered
                    }
                }
                TEnhancement {
                    id: faceFrame
                    objectName: "Face Recovery"
                    Layout.fillWidth: true
                    controlState: _top.controlState
                    category: "Face Recovery"
                    labelText: "Recover Faces"
                    icon: baseTheme.icon.faceRecovery
                    description: "<b>Recover Faces</b> dramatically improves low-quality or low-resolution faces, and is especially impressive when upscaling your photo.<br/><br/>Tip: don't use on already high-quality faces."
                    locked: (contentItem as TFaceEnhancement)?.locked ?? false
                    lockedText: (contentItem as TFaceEnhancement)?.lockedText ?? ""
                    onToggledEnabled: (contentItem as TFaceEnhancement)?.toggled()
                    TFaceEnhancement {
                        controlState: _top.controlState
                        faceCount: (_top.imageProcessor.faceLandmarks ?? []).length
                        onSelectFaces: _state.isEditingFaces = true
                    }
                }
                TEnhancement {
                    id: enhanceFrame
                    objectName: "Enhance"
                    Layout.fillWidth: true
                    controlState: _top.controlState
                    category: "Enhance"
                    labelText: "Enhance Resolution"
                    icon: baseTheme.icon.enhance
                    description: "<b>Enhance Resolution</b> intelligently generates new pixels for high-quality upscaling. For best results, choose the type of input image in the selector.<br/><br/>Tip: You can also use this at 1x to improve general image quality."
                    locked: _state.enhanceLocked
                    lockedText: "Enhance Resolution must be enabled when upscaling your image. To disable this module, set Upscale to 1x (below)."
                    TEnhanceEnhancement {
                        controlState: _top.controlState
                        scaleControlsRef: scalingControls
                    }
                }
            }

            Header {
                visible: !_top.controlsAreLocked
                text: "Upscale"
            }
            Rectangle {
                objectName: "upscaleBox"
                visible: !_top.controlsAreLocked
                Layout.fillWidth: true
                Layout.preferredHeight: scalingControls.implicitHeight + 20
                radius: 4
                color: scalingControls.enabled ? baseTheme.color.base60 : baseTheme.color.base80

                TScalingControls {
                    id: scalingControls
                    objectName: "scalingControls"
                    anchors.centerIn: parent
                    width: parent.width - 20
                    enabled: !_state.processing
                    controlState: _top.controlState
                    loading: (_top.imageWriter.filesBeingEstimated ?? []).indexOf(_top.controlState.currentImage) >= 0
                    onUpdate: params => _private.updateUpscaling(params)
                }
            }
        }
    }

    // Scrolled content never shows behind the buttons.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 39 + 24
        color: baseTheme.color.base90
    }

    Item {
        id: buttonRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        height: 39

        TButton {
            id: saveButton
            objectName: "saveButton"
            anchors.fill: parent
            visible: !_top.controlsAreLocked
            buttonStyle: TButton.Style.Primary
            text: _state.saveText
            onClicked: _top.saveRequested()
        }
        RowLayout {
            anchors.fill: parent
            visible: _top.controlsAreLocked
            spacing: 12
            TButton {
                objectName: "doneButton"
                Layout.fillWidth: true
                Layout.fillHeight: true
                buttonStyle: TButton.Style.Primary
                text: "Done"
                onClicked: _private.done()
            }
            TButton {
                objectName: "cancelButton"
                Layout.fillWidth: true
                Layout.fillHeight: true
                buttonStyle: TButton.Style.Secondary
                text: "Cancel"
                onClicked: _private.cancel()
            }
        }
    }
}
