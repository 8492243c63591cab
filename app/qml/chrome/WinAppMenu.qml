import QtQuick
import imageenhance
import QtQuick.Controls

// The application menu drawn at the left end of the title bar. Items that have a key carry
// it, their condition and their trigger on an action; visibility stays on the item.
TMenuBar {
    id: _top

    // Processor names; var, as Qt 6.4 drops a list<string> given as an initial property.
    required property var deviceList
    required property int deviceId
    required property bool disabled
    required property bool imageOpen
    required property int imageCount
    required property bool controlsAreLocked
    required property bool editingSubject
    required property int strokes
    required property int strokesHistory
    required property real brushSize

    signal changeProcessor(int index)
    signal openFile()
    signal closeImage()
    signal closeAllImages()
    signal exit()
    signal checkForUpdates()
    signal undo()
    signal redo()
    signal toggleMode()
    signal decreaseBrush()
    signal increaseBrush()
    signal zoomToFit()
    signal zoomIn()
    signal zoomOut()
    signal customizeAutopilot()
    signal toggleLensCorrection()
    signal toggleRawLRC()
    signal openFeedbackUrl()
    signal openSupportUrl()
    signal openLogDir()

    TAppMenuState {
        id: _state
        disabled: _top.disabled
        imageOpen: _top.imageOpen
        imageCount: _top.imageCount
        controlsAreLocked: _top.controlsAreLocked
        editingSubject: _top.editingSubject
        strokes: _top.strokes
        strokesHistory: _top.strokesHistory
        brushSize: _top.brushSize
    }

    // Ctrl with "=" zooms in without Shift, beside the standard Zoom In key.
    Shortcut {
        sequence: "Ctrl+="
        enabled: !_top.disabled
        onActivated: _top.zoomIn()
    }

    TMenu {
        title: qsTr("&File")

        TMenuItem {
            action: Action {
                text: qsTr("Open Images...")
                shortcut: TStandardKeys.open
                enabled: _state.openEnabled
                onTriggered: _top.openFile()
            }
        }
        TMenuItem {
            visible: _state.closeAllShown
            action: Action {
                text: qsTr("Close All Images")
                enabled: _state.imageActionsEnabled
                onTriggered: _top.closeAllImages()
            }
        }
        MenuSeparator {
            contentItem: Rectangle {
                implicitWidth: 200
                implicitHeight: 1
                color: baseTheme.color.base50
            }
        }
        TMenuItem {
            visible: _state.showInFolderShown
            action: Action {
                text: appContext.isWindows ? qsTr("Show in Explorer") : qsTr("Show in Folder")
                enabled: _state.imageActionsEnabled
                onTriggered: osUtils.showFileInGraphicalShell(controlState.currentImage)
            }
        }
        TMenuItem {
            visible: _state.closeShown
            action: Action {
                text: qsTr("Close")
                shortcut: "Ctrl+W"
                enabled: _state.imageActionsEnabled
                onTriggered: _top.closeImage()
            }
        }
        TMenuItem {
            action: Action {
                text: qsTr("Exit")
                onTriggered: _top.exit()
            }
        }
    }

    TMenu {
        title: qsTr("&Edit")
        enabled: _state.editMenuEnabled

        TMenuItem {
            text: qsTr("Apply Autopilot")
            enabled: _state.applyAutopilotEnabled
            onTriggered: controlState.applyAutopilotToImage(controlState.currentImage)
        }
        TMenuItem {
            text: qsTr("Apply Autopilot to All")
            enabled: _state.applyAutopilotToAllEnabled
            onTriggered: applyAutopilotToAllPrompt.open()
        }
        TMenuItem {
            text: qsTr("Apply Current Settings to All")
            enabled: _state.applyCurrentToAllEnabled
            onTriggered: applyCurrentSettingsToAllPrompt.open()
        }
        MenuSeparator {
            contentItem: Rectangle {
                implicitWidth: 200
                implicitHeight: 1
                color: baseTheme.color.base50
            }
        }
        TMenuItem {
            action: Action {
                text: qsTr("Undo Mask Stroke")
                shortcut: TStandardKeys.undo
                enabled: _state.undoEnabled
                onTriggered: _top.undo()
            }
        }
        TMenuItem {
            action: Action {
                text: qsTr("Redo Mask Stroke")
                shortcut: TStandardKeys.redo
                enabled: _state.redoEnabled
                onTriggered: _top.redo()
            }
        }
        TMenuItem {
            action: Action {
                text: qsTr("Toggle Mask Mode")
                shortcut: "x"
                enabled: _state.toggleModeEnabled
                onTriggered: _top.toggleMode()
            }
        }
        TMenuItem {
            action: Action {
                text: qsTr("Decrease Brush Size")
                shortcut: "["
                enabled: _state.decreaseBrushEnabled
                onTriggered: _top.decreaseBrush()
            }
        }
        TMenuItem {
            action: Action {
                text: qsTr("Increase Brush Size")
                shortcut: "]"
                enabled: _state.increaseBrushEnabled
                onTriggered: _top.increaseBrush()
            }
        }
    }

    TMenu {
        title: qsTr("&View")
        enabled: _state.otherMenusEnabled

        TMenuItem {
            action: Action {
                text: qsTr("Zoom to Fit")
                shortcut: "Ctrl+0"
                enabled: _state.otherMenusEnabled
                onTriggered: _top.zoomToFit()
            }
        }
        TMenuItem {
            action: Action {
                text: qsTr("Zoom in")
                shortcut: TStandardKeys.zoomIn
                enabled: _state.otherMenusEnabled
                onTriggered: _top.zoomIn()
            }
        }
        TMenuItem {
            action: Action {
                text: qsTr("Zoom out")
                shortcut: TStandardKeys.zoomOut
                enabled: _state.otherMenusEnabled
                onTriggered: _top.zoomOut()
            }
        }
    }

    TMenu {
        id: processorMenu
        title: qsTr("&Processor")
        enabled: _state.otherMenusEnabled

        Instantiator {
            model: _top.deviceList
            // The items get their bindings here, where the menu's state is in scope.
            delegate: TMenuItem {
                required property string modelData
                text: modelData
                checkable: true
            }
            onObjectAdded: (index, object) => {
                const item = object as TMenuItem
                const processorId = _state.deviceIdAt(index)
                const chosen = () => _top.deviceId === processorId
                item.checked = Qt.binding(chosen)
                item.enabled = Qt.binding(() => _state.otherMenusEnabled)
                item.triggered.connect(() => {
                    _top.changeProcessor(processorId)
                    // A click toggles the mark; the chosen id decides it.
                    item.checked = Qt.binding(chosen)
                })
                processorMenu.insertItem(index, item)
            }
            onObjectRemoved: (index, object) => processorMenu.removeItem(object as TMenuItem)
        }
    }

    TMenu {
        title: qsTr("&Preferences")
        enabled: _state.otherMenusEnabled

        TMenuItem {
            text: qsTr("Autopilot Configuration")
            enabled: _state.autopilotConfigEnabled
            onTriggered: _top.customizeAutopilot()
        }
        TMenuItem {
            id: lensItem
            text: qsTr("Enable Lens Correction")
            checkable: true
            checked: _state.lensCorrectionChecked
            enabled: _state.otherMenusEnabled
            onTriggered: {
                _top.toggleLensCorrection()
                lensItem.checked = Qt.binding(() => _state.lensCorrectionChecked)
            }
        }
        TMenuItem {
            id: promptsItem
            text: qsTr("Show Help Prompts")
            checkable: true
            checked: _state.helpPromptsChecked
            enabled: _state.otherMenusEnabled
            onTriggered: {
                _top.toggleRawLRC()
                promptsItem.checked = Qt.binding(() => _state.helpPromptsChecked)
            }
        }
    }

    TMenu {
        title: qsTr("&Help")

        TMenuItem {
            text: qsTr("Give Feedback")
            onTriggered: _top.openFeedbackUrl()
        }
        TMenuItem {
            text: qsTr("Get Support")
            onTriggered: _top.openSupportUrl()
        }
        TMenuItem {
            text: qsTr("Open Log Folder")
            onTriggered: _top.openLogDir()
        }
        TMenuItem {
            text: qsTr("Check for Updates")
            onTriggered: _top.checkForUpdates()
        }
    }
}
