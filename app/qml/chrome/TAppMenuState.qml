import QtQuick

// What the application menus enable, show and check, shared by the native and the drawn menu.
// A disabled menu disables its items, so every item's condition includes its menu's.
QtObject {
    id: _top

    // The menu's inputs.
    required property bool disabled
    required property bool imageOpen
    required property int imageCount
    required property bool controlsAreLocked
    required property bool editingSubject
    required property int strokes
    required property int strokesHistory
    required property real brushSize

    readonly property bool pluginMode: tIntegrations.isPluginMode
    readonly property bool editMenuEnabled: !_top.disabled && _top.imageOpen
    readonly property bool otherMenusEnabled: !_top.disabled
    readonly property bool imageActionsEnabled: !_top.disabled && _top.imageOpen

    readonly property bool openEnabled: !pluginMode && !_top.disabled
    readonly property bool closeAllShown: !pluginMode
    readonly property bool showInFolderShown: !pluginMode
    readonly property bool closeShown: !(pluginMode && _top.imageCount === 1)

    readonly property bool controlsSet: controlState.currentControls !== null
                                        && controlState.currentControls !== undefined
    readonly property bool applyAutopilotEnabled: editMenuEnabled && controlsSet
        && (controlState.currentImage, controlState.currentControls,
            controlState.isModifiedFromAutopilot(controlState.currentImage))
    readonly property bool applyAutopilotToAllEnabled: editMenuEnabled && controlsSet
        && controlState.loadedImages.length > 1
        && (controlState.currentControls,
            controlState.loadedImages.some(path => controlState.isModifiedFromAutopilot(path)))
    readonly property bool applyCurrentToAllEnabled: editMenuEnabled && controlsSet
        && controlState.areFiltersEnabled
        && (controlState.currentControls, controlState.currentImage,
            controlState.loadedImages.some(path => !controlState.doCurrentControlsMatchImage(path)))

    readonly property bool undoEnabled: editMenuEnabled && _top.editingSubject && _top.strokes > 0
    readonly property bool redoEnabled: editMenuEnabled && _top.editingSubject && _top.strokesHistory > 0
    readonly property bool toggleModeEnabled: editMenuEnabled && _top.editingSubject
    readonly property bool decreaseBrushEnabled: editMenuEnabled && _top.editingSubject && _top.brushSize < 1
    readonly property bool increaseBrushEnabled: editMenuEnabled && _top.editingSubject && _top.brushSize > 0.125

    readonly property bool autopilotConfigEnabled: otherMenusEnabled && !_top.controlsAreLocked
    readonly property bool lensCorrectionChecked: mainSettings.lensCorrectionEnabled === true
    readonly property bool helpPromptsChecked: mainSettings.promptRawLRC === true

    // Processor ids: "Auto" is -2, "CPU" -1, the GPUs count from 0 in list order.
    readonly property int deviceIdOffset: -2

    function deviceIdAt(position: int): int {
        return position + deviceIdOffset
    }

    // The native alerts answer 1000 for their first button, "Apply".
    function confirmedByAlert(prompt): bool {
        return macUtils.askApplyConfirm(prompt.message, prompt.info) === 1000
    }
}
