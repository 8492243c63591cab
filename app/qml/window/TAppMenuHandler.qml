import QtQuick
import TControls

// Every user command of the main window, implemented once: the application menus, the
// context menu and the preview call these. Closing the window, an image or all images and
// applying settings to all images ask first; an alert answer that is none of the known
// buttons counts as "Cancel", so nothing unsaved is ever lost to it.
QtObject {
    id: _top

    required property TControls controlStateRef
    property var rightPanel: null
    property TImagePreview previewPanel: null
    property var applyAutopilotPrompt: null
    property var applyCurrentSettingsPrompt: null
    // The window's exit question, where the system has no native alert for it.
    property TConfirmDialog exitPrompt: null
    // The maker's website, whose community pages take feedback.
    readonly property string websiteAddress: "https://velmora-lumicor.com"

    // Quitting needs no confirmation (confirmed, or an export has finished).
    property bool exitWarningShown: false
    // The next close of an image needs no confirmation.
    property bool closeWarningShown: false
    readonly property bool imageOpen: _top.controlStateRef.loadedImages.length > 0
    readonly property bool allowExit: !_top.imageOpen || _top.exitWarningShown

    signal openFileRequested()
    signal saveDialogRequested()
    signal updateCheckRequested()
    signal customizeAutopilotRequested()
    signal lensCorrectionToggleRequested()
    signal windowCloseRequested()

    readonly property Connections _controlsConnection: Connections {
        target: _top.controlStateRef
        function onImagesOpened() {
            _top.exitWarningShown = false
        }
    }

    readonly property TConfirmPrompt _closePrompt: TConfirmPrompt {
        property string target: ""
        message: "Are you sure you want to close this image? Any unsaved changes will be lost."
        onAccepted: {
            _top.closeWarningShown = true
            _top.closeImage(target)
        }
    }
    readonly property TConfirmPrompt _closeAllPrompt: TConfirmPrompt {
        message: "Are you sure you want to close all images?"
        info: "Unsaved changes will be discarded in all opened images. You will not be able to undo this action."
        onAccepted: {
            _top.closeRefineMode()
            _top.controlStateRef.reset()
        }
    }

    // The close decision for every close request of the window: true accepts it.
    function acceptClose(): bool {
        console.info("Attempting close:", _top.allowExit)
        if (_top.allowExit)
            return true
        if (!appContext.isMac) {
            _top.exitPrompt?.open()
            return false
        }
        const answer = macUtils.askExitConfirm("Do you want to save your changes before quitting?")
        switch (answer) {
        case 1000:
            _top.saveDialogRequested()
            return false
        case 1001:
            return true
        case 1002:
            return false
        default:
            console.error("Invalid NSAlert return value:", answer)
            return false
        }
    }

    // The exit question was answered "Close": the window closes, and no longer asks.
    function exitConfirmed() {
        _top.exitWarningShown = true
        _top.windowCloseRequested()
    }

    function closeRefineMode() {
        if (_top.rightPanel)
            _top.rightPanel.closeRefineMode()
    }

    // The right panel knows whether the current image was edited; other images count as
    // edited when they differ from their Autopilot settings or have brush strokes.
    function isModified(path: string): bool {
        if (path === _top.controlStateRef.currentImage && typeof _top.rightPanel?.controlsModified === "boolean")
            return _top.rightPanel.controlsModified
        return _top.controlStateRef.isModifiedFromAutopilot(path) || _top.controlStateRef.isSubjectModified(path)
    }

    // Closes the image at path (the current one when empty), asking first when it was edited.
    function closeImage(path = "") {
        const target = path !== "" ? path : _top.controlStateRef.currentImage
        const index = _top.controlStateRef.loadedImages.indexOf(target)
        if (index < 0)
            return
        if (_top.closeWarningShown || !_top.isModified(target)) {
            _top.closeRefineMode()
            _top.controlStateRef.closeImage(index)
            _top.closeWarningShown = false
            return
        }
        if (appContext.isWindows) {
            _top._closePrompt.target = target
            _top._closePrompt.open()
            return
        }
        const answer = macUtils.askExitConfirm("Do you want to save changes to " + imageUtils.getFilename(target)
                                               + " before closing?", "Any changes to settings will be lost")
        switch (answer) {
        case 1000:
            _top.saveDialogRequested()
            break
        case 1001:
            _top.closeWarningShown = true
            _top.closeImage(target)
            break
        case 1002:
            break
        default:
            console.error("Invalid NSAlert return value:", answer)
        }
    }

    function closeAllImages() {
        _top.confirm(_top._closeAllPrompt, macUtils.askCloseConfirm)
    }

    function confirmApplyAutopilotToAll() {
        _top.confirm(_top.applyAutopilotPrompt, macUtils.askApplyConfirm)
    }

    function confirmApplyCurrentSettingsToAll() {
        _top.confirm(_top.applyCurrentSettingsPrompt, macUtils.askApplyConfirm)
    }

    // Windows asks by the prompt's own dialog, other systems by the native alert whose first
    // button accepts.
    function confirm(prompt, ask) {
        if (!prompt)
            return
        if (appContext.isWindows) {
            prompt.open()
            return
        }
        const answer = ask(prompt.message, prompt.info)
        if (answer === 1000)
            prompt.applyClicked()
        else if (answer !== 1001)
            console.error("Invalid NSAlert return value:", answer)
    }

    function applyAutopilotToAll() {
        for (const path of _top.controlStateRef.loadedImages)
            _top.controlStateRef.applyAutopilotToImage(path)
    }

    function applyCurrentSettingsToAll() {
        for (const path of _top.controlStateRef.loadedImages)
            _top.controlStateRef.applyCurrentControlsToImage(path)
    }

    // Each command of the drawn menu bar goes to its function here.
    function serve(menu: WinAppMenu) {
        menu.changeProcessor.connect(_top.changeProcessor)
        menu.openFile.connect(_top.openFile)
        menu.closeImage.connect(_top.closeImage)
        menu.closeAllImages.connect(_top.closeAllImages)
        menu.exit.connect(_top.exit)
        menu.checkForUpdates.connect(_top.checkForUpdates)
        menu.undo.connect(_top.undo)
        menu.redo.connect(_top.redo)
        menu.toggleMode.connect(_top.toggleMode)
        menu.decreaseBrush.connect(_top.decreaseBrush)
        menu.increaseBrush.connect(_top.increaseBrush)
        menu.zoomToFit.connect(_top.zoomToFit)
        menu.zoomIn.connect(_top.zoomIn)
        menu.zoomOut.connect(_top.zoomOut)
        menu.customizeAutopilot.connect(_top.customizeAutopilot)
        menu.toggleLensCorrection.connect(_top.toggleLensCorrection)
        menu.toggleRawLRC.connect(_top.toggleRawLRC)
        menu.openFeedbackUrl.connect(_top.openFeedbackUrl)
        menu.openSupportUrl.connect(_top.openSupportUrl)
        menu.openLogDir.connect(_top.openLogDir)
    }

    function changeProcessor(index: int) {
        mainSettings.deviceId = index
    }
    function openFile() {
        _top.openFileRequested()
    }
    function exit() {
        _top.windowCloseRequested()
    }
    function checkForUpdates() {
        _top.updateCheckRequested()
    }
    function customizeAutopilot() {
        _top.customizeAutopilotRequested()
    }
    function toggleLensCorrection() {
        _top.lensCorrectionToggleRequested()
    }
    function toggleRawLRC() {
        mainSettings.promptRawLRC = !mainSettings.promptRawLRC
    }
    function undo() { if (_top.rightPanel) _top.rightPanel.brushControls.undo() }
    function redo() { if (_top.rightPanel) _top.rightPanel.brushControls.redo() }
    function toggleMode() { if (_top.rightPanel) _top.rightPanel.brushControls.toggleMode() }
    function decreaseBrush() { if (_top.rightPanel) _top.rightPanel.brushControls.decreaseBrush() }
    function increaseBrush() { if (_top.rightPanel) _top.rightPanel.brushControls.increaseBrush() }
    function zoomIn() { if (_top.previewPanel) _top.previewPanel.zoomIn() }
    function zoomOut() { if (_top.previewPanel) _top.previewPanel.zoomOut() }
    function zoomToFit() { if (_top.previewPanel) _top.previewPanel.zoomToFit() }
    function openFeedbackUrl() {
        Qt.openUrlExternally(_top.websiteAddress + "/community/c/releases/velmora-lumicor/")
    }
    function openSupportUrl() {
        Qt.openUrlExternally(TSupportSite.address)
    }
    function openLogDir() {
        osUtils.openFolder(imageUtils.stringToUrl(appContext.logDirectory))
    }
}
