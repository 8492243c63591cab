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
    when: windowShown
    visible: true
    width: 700
    height: 500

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
        exitPrompt: exitPrompt
    }
    TConfirmDialog {
        id: exitPrompt
        text: "Are you sure you want to exit? Any unsaved changes will be lost."
        acceptText: "Close"
        onAccepted: handler.exitConfirmed()
    }
    SignalSpy { id: windowClose; target: handler; signalName: "windowCloseRequested" }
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
            { tag: "Cancel keeps running", button: "cancelButton", accepted: false },
            { tag: "Close quits", button: "acceptButton", accepted: true },
        ]
    }

    // Where the system has no native alert, quitting with an image open asks in the window.
    function test_quit(data) {
        open(["/photos/a.jpg"])
        windowClose.clear()
        verify(!handler.acceptClose())
        compare(macUtils.calls.length, 0)
        tryVerify(() => exitPrompt.opened)
        compare(findChild(exitPrompt, "promptText").text, "Are you sure you want to exit? Any unsaved changes will be lost.")
        const button = findChild(exitPrompt.footer, data.button)
        mouseClick(button)
        tryVerify(() => !exitPrompt.visible)
        compare(handler.exitWarningShown, data.accepted)
        compare(windowClose.count, data.accepted ? 1 : 0)
        // Once confirmed, quitting asks no more until images are opened again.
        if (data.accepted) {
            verify(handler.acceptClose())
            controls.loadImages(["/photos/b.jpg"])
            verify(!handler.allowExit)
        }
    }

    // WCAG's relative luminance of a colour and the contrast ratio of two.
    function luminance(c) {
        const linear = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
    }
    function contrast(a, b) {
        const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
        return (hi + 0.05) / (lo + 0.05)
    }

    // Both buttons are readable at rest and under the pointer; only "Close", which loses work,
    // is drawn as destructive.
    function test_exitPromptButtonsAreReadable() {
        open(["/photos/a.jpg"])
        handler.acceptClose()
        tryVerify(() => exitPrompt.opened)
        const cancel = findChild(exitPrompt.footer, "cancelButton")
        const close = findChild(exitPrompt.footer, "acceptButton")
        compare(cancel.text, "Cancel")
        compare(close.text, "Close")
        compare(close.buttonStyle, TButton.Style.Destructive)
        compare(cancel.buttonStyle, TButton.Style.Secondary)
        verify(cancel.x < close.x, "Cancel comes first")
        for (const button of [cancel, close]) {
            for (const hovered of [false, true]) {
                if (hovered)
                    mouseMove(button)
                else
                    mouseMove(tc, 1, 1)
                tryVerify(() => button.hovered === hovered)
                // The background's colour change is animated: judged once it is a theme colour.
                const settled = [baseTheme.color.base50, baseTheme.color.base70, baseTheme.color.alert50,
                                 baseTheme.color.alert70]
                tryVerify(() => settled.some(colour => Qt.colorEqual(colour, button.background.color)))
                const ratio = contrast(button.background.color, button.contentItem.color)
                verify(ratio >= 4.5, button.text + (hovered ? " hovered" : "") + ": " + ratio.toFixed(2))
            }
        }
        grabImage(tc).save(screenshotDirectory + "/exit-prompt.png")
        exitPrompt.close()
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
