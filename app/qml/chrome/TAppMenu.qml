import QtQuick
import imageenhance
import Qt.labs.platform as Platform

// The application menu in the system's native menu bar. It has no size of its own.
Item {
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

    // The menu bar, for those who walk its menus and items.
    readonly property alias menuBar: menuBar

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

    Platform.MenuBar {
        id: menuBar

        Platform.Menu {
            title: qsTr("&File")

            Platform.MenuItem {
                id: openItem
                text: qsTr("Open Images...")
                shortcut: TStandardKeys.open
                enabled: _state.openEnabled
                // The native bar delivers shortcuts of disabled items too.
                onTriggered: if (openItem.enabled) _top.openFile()
            }
            Platform.MenuItem {
                text: qsTr("Close All Images")
                enabled: _state.imageActionsEnabled
                visible: _state.closeAllShown
                onTriggered: _top.closeAllImages()
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                text: qsTr("Show in Finder")
                enabled: _state.imageActionsEnabled
                visible: _state.showInFolderShown
                onTriggered: osUtils.showFileInGraphicalShell(controlState.currentImage)
            }
            Platform.MenuItem {
                id: closeItem
                text: qsTr("Close")
                enabled: _state.imageActionsEnabled
                visible: _state.closeShown
                // Attached only while enabled, so the key cannot close what is not there.
                shortcut: closeItem.enabled ? TStandardKeys.close : ""
                onTriggered: _top.closeImage()
            }
            Platform.MenuItem {
                text: qsTr("Exit")
                onTriggered: _top.exit()
            }
        }

        Platform.Menu {
            title: qsTr("&Edit")
            enabled: _state.editMenuEnabled

            Platform.MenuItem {
                text: qsTr("Apply Autopilot")
                enabled: _state.applyAutopilotEnabled
                onTriggered: controlState.applyAutopilotToImage(controlState.currentImage)
            }
            Platform.MenuItem {
                text: qsTr("Apply Autopilot to All")
                enabled: _state.applyAutopilotToAllEnabled
                onTriggered: if (_state.confirmedByAlert(applyAutopilotToAllPrompt))
                                 applyAutopilotToAllPrompt.applyClicked()
            }
            Platform.MenuItem {
                text: qsTr("Apply Current Settings to All")
                enabled: _state.applyCurrentToAllEnabled
                onTriggered: if (_state.confirmedByAlert(applyCurrentSettingsToAllPrompt))
                                 applyCurrentSettingsToAllPrompt.applyClicked()
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                text: qsTr("Undo Mask Stroke")
                shortcut: TStandardKeys.undo
                enabled: _state.undoEnabled
                onTriggered: _top.undo()
            }
            Platform.MenuItem {
                text: qsTr("Redo Mask Stroke")
                shortcut: TStandardKeys.redo
                enabled: _state.redoEnabled
                onTriggered: _top.redo()
            }
            Platform.MenuItem {
                text: qsTr("Toggle Mask Mode")
                shortcut: "x"
                enabled: _state.toggleModeEnabled
                onTriggered: _top.toggleMode()
            }
            Platform.MenuItem {
                text: qsTr("Decrease Brush Size")
                shortcut: "["
                enabled: _state.decreaseBrushEnabled
                onTriggered: _top.decreaseBrush()
            }
            Platform.MenuItem {
                text: qsTr("Increase Brush Size")
                shortcut: "]"
                enabled: _state.increaseBrushEnabled
                onTriggered: _top.increaseBrush()
            }
        }

        Platform.Menu {
            title: qsTr("&View")
            enabled: _state.otherMenusEnabled

            Platform.MenuItem {
                text: qsTr("Zoom to Fit")
                shortcut: "Ctrl+0"
                enabled: _state.otherMenusEnabled
                onTriggered: _top.zoomToFit()
            }
            Platform.MenuItem {
                text: qsTr("Zoom in")
                shortcut: TStandardKeys.zoomIn
                enabled: _state.otherMenusEnabled
                onTriggered: _top.zoomIn()
            }
            Platform.MenuItem {
                text: qsTr("Zoom out")
                shortcut: TStandardKeys.zoomOut
                enabled: _state.otherMenusEnabled
                onTriggered: _top.zoomOut()
            }
        }

        Platform.Menu {
            id: processorMenu
            title: qsTr("&Processor")
            enabled: _state.otherMenusEnabled

            Instantiator {
                model: _top.deviceList
                // The items get their bindings here, where the menu's state is in scope.
                delegate: Platform.MenuItem {
                    required property string modelData
                    text: modelData
                    checkable: true
                }
                onObjectAdded: (index, object) => {
                    const item = object as Platform.MenuItem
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
                onObjectRemoved: (index, object) => processorMenu.removeItem(object as Platform.MenuItem)
            }
        }

        Platform.Menu {
            title: qsTr("&Preferences")
            enabled: _state.otherMenusEnabled

            Platform.MenuItem {
                text: qsTr("Autopilot Configuration")
                enabled: _state.autopilotConfigEnabled
                onTriggered: _top.customizeAutopilot()
            }
            Platform.MenuItem {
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
            Platform.MenuItem {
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

        Platform.Menu {
            title: qsTr("&Help")

            Platform.MenuItem {
                text: qsTr("Give Feedback")
                onTriggered: _top.openFeedbackUrl()
            }
            Platform.MenuItem {
                text: qsTr("Get Support")
                onTriggered: _top.openSupportUrl()
            }
            Platform.MenuItem {
                text: qsTr("Open Log Folder")
                onTriggered: _top.openLogDir()
            }
            Platform.MenuItem {
                text: qsTr("Check for Updates")
                onTriggered: _top.checkForUpdates()
            }
        }
    }
}
