import QtQuick
import QtQuick.Controls

// The context menu of the preview and the batch list. It acts on targetImagePath, which is
// the current image unless the batch list names the clicked one right after opening it; the
// commands themselves are the window's (handler).
TMenu {
    id: _top

    required property var controlStateRef
    required property TAppMenuHandler handler
    // The batch list is shown (more than one image).
    required property bool batchEnabled

    property string targetImagePath: ""
    readonly property bool isCurrentlyPreviewedImage: targetImagePath === ""
                                                      || targetImagePath === _top.controlStateRef.currentImage
    readonly property bool hasControls: Object.keys(_top.controlStateRef.currentControls ?? {}).length > 0

    margins: 8

    function anyImage(test): bool {
        return _top.controlStateRef.loadedImages.some(test)
    }

    // The current image closes as the menus close it, asking when it was edited; another
    // image closes at once, being out of view.
    function closeTarget() {
        if (_top.isCurrentlyPreviewedImage) {
            _top.handler.closeImage()
            return
        }
        const index = _top.controlStateRef.loadedImages.indexOf(_top.targetImagePath)
        if (index < 0)
            return
        _top.handler.closeRefineMode()
        _top.controlStateRef.closeImage(index)
    }

    function applyAutopilotToTarget() {
        _top.controlStateRef.applyAutopilotToImage(_top.targetImagePath)
    }

    // Opens the menu with its top-left corner above the item's.
    function popupForItem(item) {
        const window = item.Window.window
        const corner = item.mapToItem(window ? window.contentItem : null, 0, 0)
        _top.popup(window ? window.contentItem : item, corner.x, corner.y - _top.height - 42)
    }

    onVisibleChanged: targetImagePath = _top.controlStateRef.currentImage
    onBatchEnabledChanged: showApplyMenu()
    Component.onCompleted: showApplyMenu()

    function showApplyMenu() {
        const entry = _top.itemAt(0)
        if (entry)
            entry.visible = _top.batchEnabled
    }

    TMenu {
        id: applyMenu

        title: qsTr("Apply")

        TMenuItem {
            objectName: "applyAutopilot"
            text: qsTr("Autopilot")
            enabled: _top.hasControls && _top.controlStateRef.isModifiedFromAutopilot(_top.targetImagePath)
            onTriggered: _top.applyAutopilotToTarget()
        }
        TMenuItem {
            objectName: "applyAutopilotToAll"
            text: qsTr("Autopilot to All")
            enabled: _top.hasControls && _top.anyImage(path => _top.controlStateRef.isModifiedFromAutopilot(path))
            onTriggered: _top.handler.confirmApplyAutopilotToAll()
        }
        MenuSeparator {}
        TMenuItem {
            objectName: "applyCurrentSettings"
            text: qsTr("Current Settings")
            visible: !_top.isCurrentlyPreviewedImage
            enabled: _top.hasControls && _top.controlStateRef.areFiltersEnabled
                     && !_top.controlStateRef.doCurrentControlsMatchImage(_top.targetImagePath)
            onTriggered: _top.controlStateRef.applyCurrentControlsToImage(_top.targetImagePath)
        }
        TMenuItem {
            objectName: "applyCurrentSettingsToAll"
            text: qsTr("Current Settings to All")
            enabled: _top.hasControls && _top.controlStateRef.areFiltersEnabled
                     && _top.anyImage(path => !_top.controlStateRef.doCurrentControlsMatchImage(path))
            onTriggered: _top.handler.confirmApplyCurrentSettingsToAll()
        }
    }
    TMenuItem {
        objectName: "singleApplyAutopilot"
        text: qsTr("Apply Autopilot")
        visible: !_top.batchEnabled
        enabled: _top.hasControls && _top.controlStateRef.isModifiedFromAutopilot(_top.targetImagePath)
        onTriggered: _top.applyAutopilotToTarget()
    }
    MenuSeparator {}
    TMenuItem {
        objectName: "openImages"
        text: qsTr("Open Images...")
        onTriggered: _top.handler.openFile()
    }
    TMenuItem {
        objectName: "closeAllImages"
        text: qsTr("Close All Images")
        visible: _top.batchEnabled
        onTriggered: _top.handler.closeAllImages()
    }
    MenuSeparator {}
    TMenuItem {
        objectName: "showInFileManager"
        text: appContext.isMac ? qsTr("Show in Finder")
                               : appContext.isWindows ? qsTr("Show in Explorer") : qsTr("Show in Folder")
        onTriggered: osUtils.showFileInGraphicalShell(_top.targetImagePath)
    }
    TMenuItem {
        objectName: "closeTarget"
        text: qsTr("Close")
        onTriggered: _top.closeTarget()
    }
}
