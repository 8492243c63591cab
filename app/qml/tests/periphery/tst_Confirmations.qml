import QtQuick
import QtTest
import TControls
import TImageUtils
import ControlsTestSupport
import imageenhance

// Quitting, closing images and applying settings to all images ask by the alert, whose
// answers the test gives; an answer that is no known button keeps everything.
TestCase {
    id: tc
    name: "Confirmations"

    TImageUtils { id: imageUtils }
    QtObject {
        id: mainSettings
        property int deviceId: -2
        property bool promptRawLRC: true
    }
    QtObject {
        id: rightPanel
        property bool controlsModified: false
        function closeRefineMode() {}
    }
    TControls {
        id: controls
        Component.onCompleted: ControlsTestSupport.useImageSizes(controls, {})
    }
    TAppMenuHandler {
        id: handler
        controlStateRef: controls
        rightPanel: rightPanel
        applyAutopilotPrompt: autopilotPrompt
        applyCurrentSettingsPrompt: currentPrompt
    }
    TConfirmPrompt {
        id: autopilotPrompt
        message: "Are you sure you want to apply Autopilot settings to all images?"
        info: "This will overwrite existing settings and cannot be undone."
        acceptText: "Apply"
        onAccepted: handler.applyAutopilotToAll()
    }
    TConfirmPrompt {
        id: currentPrompt
        message: "Are you sure you want to apply the currently-displayed image settings to all open images?"
        info: "This will overwrite existing settings and cannot be undone."
        acceptText: "Apply"
        onAccepted: handler.applyCurrentSettingsToAll()
    }
    SignalSpy { id: saveDialog; target: handler; signalName: "saveDialogRequested" }

    // The images, each with Autopilot settings equal to its own, so none counts as edited.
    function open(paths) {
        controls.reset()
        controls.loadImages(paths)
        for (let i = 0; i < paths.length; ++i) {
            controls.currentIndex = i
            controls.setAutopilotSettings(controls.currentControls)
        }
        controls.currentIndex = 0
        handler.exitWarningShown = false
        handler.closeWarningShown = false
        rightPanel.controlsModified = false
        macUtils.clearCalls()
        saveDialog.clear()
    }

    function lastCall() {
        return macUtils.calls[macUtils.calls.length - 1]
    }

    function test_quit_data() {
        return [
            { tag: "Cancel keeps running", answer: 1000, accepted: false },
            { tag: "Close quits", answer: 1001, accepted: true },
            { tag: "unknown answer keeps running", answer: 4242, accepted: false },
        ]
    }

    function test_quit(data) {
        open(["/photos/a.jpg"])
        macUtils.answer = data.answer
        compare(handler.acceptClose(), data.accepted)
        compare(lastCall().name, "showAlert")
        compare(lastCall().args[0], "Are you sure you want to exit? Any unsaved changes will be lost.")
        compare(lastCall().args[2], ["Cancel", "Close"])
        compare(handler.exitWarningShown, data.accepted)
        // Once confirmed, quitting asks no more until images are opened again.
        if (data.accepted) {
            macUtils.clearCalls()
            verify(handler.acceptClose())
            compare(macUtils.calls.length, 0)
            controls.loadImages(["/photos/b.jpg"])
            verify(!handler.allowExit)
        }
    }

    function test_quitWithoutImagesAsksNothing() {
        controls.reset()
        macUtils.clearCalls()
        verify(handler.acceptClose())
        compare(macUtils.calls.length, 0)
    }

    // Closing an edited image, the current one or another, asks first.
    function test_closeImage_data() {
        return [
            { tag: "current, unedited", target: "", modified: false, answer: 1002, asks: false, closes: true },
            { tag: "current, edited, Don't Save", target: "", modified: true, answer: 1001, asks: true, closes: true },
            { tag: "current, edited, Cancel", target: "", modified: true, answer: 1002, asks: true, closes: false },
            { tag: "current, edited, Save", target: "", modified: true, answer: 1000, asks: true, closes: false,
              saves: true },
            { tag: "current, edited, unknown answer", target: "", modified: true, answer: 7, asks: true,
              closes: false },
            { tag: "other, unedited", target: "/photos/b.jpg", modified: false, answer: 1002, asks: false,
              closes: true },
            { tag: "other, edited, Cancel", target: "/photos/b.jpg", modified: true, answer: 1002, asks: true,
              closes: false },
            { tag: "other, edited, Don't Save", target: "/photos/b.jpg", modified: true, answer: 1001, asks: true,
              closes: true },
        ]
    }

    function test_closeImage(data) {
        open(["/photos/a.jpg", "/photos/b.jpg"])
        const target = data.target || controls.currentImage
        if (data.modified) {
            if (data.target) {
                controls.currentIndex = 1
                controls.setSubjectSettings({ strokes: [{ mode: "add", points: [[1, 2]] }] })
                controls.currentIndex = 0
                verify(controls.isSubjectModified(target))
            } else {
                rightPanel.controlsModified = true
            }
        }
        macUtils.answer = data.answer
        handler.closeImage(data.target)
        compare(macUtils.calls.length > 0, data.asks)
        if (data.asks) {
            compare(macUtils.calls[0].name, "askExitConfirm")
            compare(macUtils.calls[0].args, ["Do you want to save changes to " + imageUtils.getFilename(target)
                                             + " before closing?", "Any changes to settings will be lost"])
        }
        compare(controls.loadedImages.indexOf(target) < 0, data.closes)
        compare(controls.loadedImages.length, data.closes ? 1 : 2)
        compare(saveDialog.count, data.saves ? 1 : 0)
        verify(!handler.closeWarningShown)
    }

    function test_closeAll_data() {
        return [
            { tag: "Close", answer: 1000, closes: true },
            { tag: "Cancel", answer: 1001, closes: false },
            { tag: "unknown answer", answer: 99, closes: false },
        ]
    }

    function test_closeAll(data) {
        open(["/photos/a.jpg", "/photos/b.jpg"])
        macUtils.answer = data.answer
        handler.closeAllImages()
        compare(lastCall().name, "askCloseConfirm")
        compare(lastCall().args, ["Are you sure you want to close all images?",
                                  "Unsaved changes will be discarded in all opened images. You will not be able to undo this action."])
        compare(controls.loadedImages.length, data.closes ? 0 : 2)
    }

    // "Apply" is the alert's first button; the prompts asked on their own (as the drawn
    // application menu does) put it second.
    function test_applyCurrentSettingsToAll_data() {
        return [
            { tag: "Apply", answer: 1000, applies: true },
            { tag: "Cancel", answer: 1001, applies: false },
            { tag: "prompt opened, Apply", answer: 1001, byPrompt: true, applies: true },
            { tag: "prompt opened, Cancel", answer: 1000, byPrompt: true, applies: false },
        ]
    }

    function test_applyCurrentSettingsToAll(data) {
        open(["/photos/a.jpg", "/photos/b.jpg"])
        controls.setParam("Sharpen", "strength", 0.77)
        controls.setParam("Sharpen", "enabled", true)
        verify(!controls.doCurrentControlsMatchImage("/photos/b.jpg"))
        macUtils.answer = data.answer
        if (data.byPrompt)
            currentPrompt.open()
        else
            handler.confirmApplyCurrentSettingsToAll()
        compare(controls.doCurrentControlsMatchImage("/photos/b.jpg"), data.applies)
    }
}
