import QtQuick
import QtTest
import imageenhance
import "../support/finditem.js" as Items
import "../support/picture.js" as Picture

TestCase {
    id: tc
    name: "TAutoPilotSettingsDialog"
    when: windowShown
    visible: true
    width: 900
    height: 860

    FocusScope { id: globalFocus }

    // The window's settings store, with its defaults.
    QtObject {
        id: mainSettings
        property string autopilotSubjectType: "Subject"
        property bool autopilotFaceDetection: true
        property var autopilotSharpenBlurs: ["medium", "high"]
        property string autopilotUpscalingType: "auto"
        property int autopilotUpscalingFactor: 2
    }

    Component {
        id: dialogComp
        TAutoPilotSettingsDialog {}
    }

    SignalSpy { id: closeSpy; signalName: "close" }

    function init() {
        mainSettings.autopilotSubjectType = "Subject"
        mainSettings.autopilotFaceDetection = true
        mainSettings.autopilotSharpenBlurs = ["medium", "high"]
        mainSettings.autopilotUpscalingType = "auto"
        mainSettings.autopilotUpscalingFactor = 2
        closeSpy.clear()
    }

    function find(item, name) {
        return Items.find(item, name)
    }

    function open() {
        const dialog = createTemporaryObject(dialogComp, tc)
        verify(dialog !== null)
        closeSpy.target = dialog
        return dialog
    }

    function choose(list, text) {
        for (let i = 0; i < list.count; ++i) {
            if (list.entryText(i) === text) {
                list.rowClicked(i)
                return
            }
        }
        fail("no row " + text)
    }

    function pick(combo, text) {
        const index = combo.find(text)
        verify(index >= 0, text)
        combo.currentIndex = index
        combo.activated(index)
    }

    function test_resetButton_data() {
        return [
            { tag: "defaults", change: () => {}, enabled: false, text: "Using Default Settings" },
            { tag: "only the factor", change: () => mainSettings.autopilotUpscalingFactor = 4,
              enabled: false, text: "Using Default Settings" },
            { tag: "subject type", change: () => mainSettings.autopilotSubjectType = "Portrait",
              enabled: true, text: "Reset to Default Settings" },
            { tag: "face detection", change: () => mainSettings.autopilotFaceDetection = false,
              enabled: true, text: "Reset to Default Settings" },
            { tag: "blurs", change: () => mainSettings.autopilotSharpenBlurs = ["high"],
              enabled: true, text: "Reset to Default Settings" },
            { tag: "upscaling type", change: () => mainSettings.autopilotUpscalingType = "none",
              enabled: true, text: "Reset to Default Settings" },
        ]
    }

    function test_resetButton(data) {
        const dialog = open()
        data.change()
        const reset = find(dialog, "resetButton")
        compare(reset.enabled, data.enabled)
        compare(reset.text, data.text)
        if (!data.enabled)
            return
        mainSettings.autopilotUpscalingFactor = 6
        reset.clicked()
        compare(mainSettings.autopilotSubjectType, "Subject")
        compare(mainSettings.autopilotFaceDetection, true)
        compare(JSON.stringify(mainSettings.autopilotSharpenBlurs), '["medium","high"]')
        compare(mainSettings.autopilotUpscalingType, "auto")
        compare(mainSettings.autopilotUpscalingFactor, 6)
        compare(reset.enabled, false)
        // The controls show the restored values.
        compare(find(dialog, "subjectList").currentValue, "Subject")
        compare(find(dialog, "faceSwitch").checked, true)
        compare(JSON.stringify(find(dialog, "blurList").currentItems), '["medium","high"]')
        compare(find(dialog, "upscalingList").currentValue, "auto")
    }

    function test_setOutputSize() {
        const dialog = open()
        const upscaling = find(dialog, "upscalingList")
        choose(upscaling, "Set Output Size")
        compare(mainSettings.autopilotUpscalingType, "scale")
        compare(mainSettings.autopilotUpscalingFactor, 2)
        const factor = find(dialog, "factorList")
        verify(factor.visible)
        compare(factor.currentText, "2")
        pick(factor, "6")
        compare(mainSettings.autopilotUpscalingFactor, 6)
        choose(upscaling, "Set Output Size")
        compare(mainSettings.autopilotUpscalingType, "scale")
        compare(mainSettings.autopilotUpscalingFactor, 6)
        choose(upscaling, "None")
        compare(mainSettings.autopilotUpscalingType, "none")
        verify(!factor.visible)
        compare(find(dialog, "upscalingDescription").text, "By default, Autopilot will not upscale your image.")
    }

    function test_unit_data() {
        return [
            { tag: "scale to width", from: "scale", factor: 2, unit: "Width", type: "width", stored: 3840 },
            { tag: "scale to height", from: "scale", factor: 4, unit: "Height", type: "height", stored: 2160 },
            { tag: "width to height keeps the size", from: "width", factor: 3840, unit: "Height", type: "height",
              stored: 3840 },
            { tag: "height to scale", from: "height", factor: 1000, unit: "Scale", type: "scale", stored: 2 },
            { tag: "the same unit changes nothing", from: "width", factor: 1234, unit: "Width", type: "width",
              stored: 1234 },
        ]
    }

    function test_unit(data) {
        mainSettings.autopilotUpscalingType = data.from
        mainSettings.autopilotUpscalingFactor = data.factor
        const dialog = open()
        const unit = find(dialog, "unitList")
        compare(unit.currentValue, data.from)
        pick(unit, data.unit)
        compare(mainSettings.autopilotUpscalingType, data.type)
        compare(mainSettings.autopilotUpscalingFactor, data.stored)
        compare(find(dialog, "upscalingList").currentValue, "custom")
        if (data.type !== "scale")
            compare(find(dialog, "sizeField").text, String(data.stored))
    }

    function test_sizeField_data() {
        return [
            { tag: "above the largest size", keys: "40000", shown: "32000", stored: 32000 },
            { tag: "leading zeros", keys: "007", shown: "7", stored: 7 },
            { tag: "each keystroke stores", keys: "1280", shown: "1280", stored: 1280 },
        ]
    }

    function test_sizeField(data) {
        mainSettings.autopilotUpscalingType = "width"
        mainSettings.autopilotUpscalingFactor = 3840
        const dialog = open()
        const field = find(dialog, "sizeField")
        verify(field.visible)
        field.forceActiveFocus()
        compare(field.selectedText, "3840") // focus selects all, so typing replaces it
        for (const key of data.keys)
            keyClick(key)
        compare(field.text, data.shown)
        compare(mainSettings.autopilotUpscalingFactor, data.stored)
        keyClick(Qt.Key_Return)
        verify(!field.activeFocus)
        compare(field.text, data.shown)
    }

    // An emptied field is never stored and shows the remembered size when it finishes.
    function test_sizeFieldEmptied() {
        mainSettings.autopilotUpscalingType = "height"
        mainSettings.autopilotUpscalingFactor = 2160
        const dialog = open()
        const field = find(dialog, "sizeField")
        field.forceActiveFocus()
        keyClick(Qt.Key_Backspace)
        compare(field.text, "0")
        compare(mainSettings.autopilotUpscalingFactor, 2160)
        keyClick(Qt.Key_Escape)
        compare(field.text, "2160")
        compare(closeSpy.count, 0)
    }

    function test_blurs() {
        mainSettings.autopilotSharpenBlurs = []
        const dialog = open()
        const blurs = find(dialog, "blurList")
        const description = find(dialog, "sharpenDescription")
        compare(description.text, "By default, Autopilot will never enable Sharpen.")
        choose(blurs, "High (Very Blurry)")
        compare(JSON.stringify(mainSettings.autopilotSharpenBlurs), '["high"]')
        choose(blurs, "Low (Soft)")
        compare(JSON.stringify(mainSettings.autopilotSharpenBlurs), '["low","high"]')
        const b = text => baseTheme.bold(text)
        compare(description.text, "By default, Autopilot will enable Sharpen when it detects " + b("low") + " or "
                + b("high") + " blur in the image or subject.")
        choose(blurs, "Medium (Blurry)")
        compare(description.text, "By default, Autopilot will enable Sharpen when it detects " + b("low") + ", "
                + b("medium") + ", or " + b("high") + " blur in the image or subject.")
        for (const text of ["Low (Soft)", "Medium (Blurry)", "High (Very Blurry)"])
            choose(blurs, text)
        compare(JSON.stringify(mainSettings.autopilotSharpenBlurs), '[]')
        compare(description.text, "By default, Autopilot will never enable Sharpen.")
    }

    function test_subjectAndFaces() {
        const dialog = open()
        choose(find(dialog, "subjectList"), "None")
        compare(mainSettings.autopilotSubjectType, "none")
        const faceSwitch = find(dialog, "faceSwitch")
        mouseClick(faceSwitch)
        compare(mainSettings.autopilotFaceDetection, false)
        compare(find(dialog, "faceDescription").text,
                "By default, face detection is " + baseTheme.bold("disabled") + ".")
        mainSettings.autopilotFaceDetection = true
        compare(faceSwitch.checked, true)
        mainSettings.autopilotSubjectType = "Landscape"
        compare(find(dialog, "subjectList").currentValue, "Landscape")
    }

    function test_close_data() {
        return [
            { tag: "Escape", act: dialog => keyClick(Qt.Key_Escape), closes: 1 },
            { tag: "close button", act: dialog => mouseClick(find(dialog, "closeButton")), closes: 1 },
            { tag: "the overlay", act: dialog => mouseClick(dialog, 5, 40), closes: 1 },
            { tag: "inside the box", act: dialog => mouseClick(find(dialog, "box"), 200, 10), closes: 0 },
        ]
    }

    function test_close(data) {
        const dialog = open()
        waitForRendering(dialog)
        data.act(dialog)
        compare(closeSpy.count, data.closes)
    }

    function test_screenshot() {
        mainSettings.autopilotUpscalingType = "width"
        mainSettings.autopilotUpscalingFactor = 3840
        const dialog = open()
        waitForRendering(dialog)
        const image = grabImage(dialog)
        image.save(screenshotDirectory + "/autopilot-settings-dialog.png")
        // The picture shows the box over the dimmed window, and in it the field of the chosen
        // width with its number drawn.
        const box = find(dialog, "box")
        const field = find(dialog, "sizeField")
        verify(field.visible)
        compare(field.text, "3840")
        const inBox = box.mapToItem(dialog, 2, box.height / 2)
        verify(String(image.pixel(5, 40)) !== String(image.pixel(inBox.x, inBox.y)))
        verify(Picture.coloursIn(image, dialog, field) > 2)
    }
}
