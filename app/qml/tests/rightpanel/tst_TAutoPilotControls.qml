import QtQuick
import QtTest
import TControls
import TImageSettings
import TImageProcessor
import ControlsTestSupport
import imageenhance
import "../support/finditem.js" as Items

// Autopilot's section against the real controls model and a deterministic engine double.
TestCase {
    id: tc
    name: "TAutoPilotControls"
    when: windowShown
    visible: true
    width: 600
    height: 500

    FocusScope { id: globalFocus }

    QtObject {
        id: imageReader
        property bool loading: false
    }

    // Reports only what a test sends, in the order it sends them.
    QtObject {
        id: engine
        property var inputImage: ({ uid: "big" })
        property var faceLandmarks: []
        signal autoProblemsUpdated(string uid, var problems)
        signal startAutoPilot(var inputImage, var params, bool soft)
        function keptBesideUpscaling(problems, scale, imageSize) {
            return models.keptBesideUpscaling(problems, scale, imageSize)
        }
    }

    // The engine's model description, for the controls' categories, and its upscaling rule.
    TEngineController { id: models }

    TControls {
        id: controls
        modelParamInfo: models.modelParamInfo
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(controls, {
                "/photos/big.jpg": { width: 4000, height: 3000 },
                "/photos/small.jpg": { width: 800, height: 600 },
                "/photos/camera.NEF": { width: 4000, height: 3000 },
            })
            loadImages(["/photos/big.jpg", "/photos/small.jpg", "/photos/camera.NEF"])
        }
    }

    Component {
        id: sectionComp
        TAutoPilotControls {
            x: 300
            width: 276
            controlState: controls
            imageProcessor: engine
            modified: false
        }
    }

    SignalSpy { id: refineSpy; signalName: "openRefineMode" }
    SignalSpy { id: runSpy; signalName: "runFaceDetection" }

    readonly property string subjectLink: baseTheme.wrapLink("Subject", "subjects")
    readonly property string facesLink: baseTheme.wrapLink("faces", "faces")

    function init() {
        imageReader.loading = false
        controls.currentIndex = 0
        engine.inputImage = { uid: "big" }
        controls.setAutoPilotStatus(TImageSettings.On)
        controls.setParams("Enhance", { "params": { "scale": 1 } })
        controls.setParams("Face Recovery", { "enabled": false, "params": { "selectedFaces": [] } })
        controls.setSubjectSettings({ "strokes": [] })
    }

    function make() {
        const section = createTemporaryObject(sectionComp, tc)
        verify(section !== null)
        refineSpy.target = section
        refineSpy.clear()
        runSpy.target = section
        runSpy.clear()
        return section
    }

    // [icon, text, button] of each line; "-" for a divider.
    function shown(section) {
        return section.problemModel.map(line => line.divider ? "-"
                                        : [String(line.icon).replace(/.*\//, ""), line.text,
                                           line.refineButtonText ?? ""].join(" | "))
    }

    function lineItems(section) {
        const items = []
        const collect = item => {
            if (item.objectName === "line" && item.visible)
                items.push(item)
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(section)
        return items
    }

    function find(item, name) {
        return Items.find(item, name)
    }

    function test_lines_data() {
        const subject = "subject-20.png | " + subjectLink + " detected. | Refine"
        return [
            { tag: "empty data", problems: {}, lines: [] },
            { tag: "raw before subject detection", image: 2, problems: { rawImage: true, faceCount: 2 },
              lines: ["raw-10.png | Using raw image data. | "] },
            { tag: "no subject", problems: { salientRatio: 0, existSalient: false },
              lines: ["subject-20.png | No subject detected. | Select", "-"] },
            { tag: "strokes make a subject", strokes: [{ "points": [] }], problems: { salientRatio: 0 },
              lines: [subject, "-"] },
            { tag: "face detection off", problems: { salientRatio: 0.3, existSalient: true, faceCount: -1 },
              lines: [subject, "-", "face-detect-20.png | Face recovery disabled. | Run"] },
            { tag: "three faces, recovery off",
              problems: { salientRatio: 0.3, existSalient: true, faceCount: 3, selectedFaces: [0, 1, 2] },
              lines: [subject, "-", "face-detect-20.png | Recovering 0 of 3 " + facesLink + ". | Select"] },
            { tag: "two of three selected", faces: { "enabled": true, "params": { "selectedFaces": [0, 2] } },
              problems: { salientRatio: 0.3, existSalient: true, faceCount: 3, selectedFaces: [0] },
              lines: [subject, "-", "face-detect-20.png | Recovering 2 of 3 " + facesLink + ". | Select"] },
            { tag: "while processing the report's selection counts", status: TImageSettings.Processing,
              faces: { "enabled": true, "params": { "selectedFaces": [] } },
              problems: { salientRatio: 0.3, existSalient: true, faceCount: 3, selectedFaces: [0] },
              lines: [subject, "-", "face-detect-20.png | Recovering 1 of 3 " + facesLink + ". | Select"] },
            { tag: "medium luminance noise and soft subject",
              problems: { salientRatio: 0.3, existSalient: true, faceCount: 0, noise_level: 1, blur_level: 1,
                          denoise_status: true, isLumaNoise: true, sharpen_status: true },
              lines: [subject, "-", "remove-noise-10.png | Removing medium luminance noise. | ",
                      "sharpen-10.png | Sharpening soft " + baseTheme.wrapLink("subject", "subjects") + ". | "] },
            { tag: "high image noise", problems: { salientRatio: 0, existSalient: false, faceCount: 0,
                                                   noise_level: 2, denoise_status: true, isLumaNoise: false },
              lines: ["subject-20.png | No subject detected. | Select", "-",
                      "remove-noise-10.png | Removing high image noise. | "] },
            { tag: "raw noise", image: 2, problems: { rawImage: true, salientRatio: 0, faceCount: 0,
                                                      noise_level: 1, denoise_status: true },
              lines: ["raw-10.png | Using raw image data. | ", "subject-20.png | No subject detected. | Select",
                      "-", "remove-noise-10.png | Removing moderate raw noise. | "] },
            { tag: "upscaling x2: the sharpen line out of focus only", scale: 2,
              problems: { salientRatio: 0, existSalient: false, faceCount: 0, noise_level: 1, blur_level: 2,
                          denoise_status: true, sharpen_status: true },
              lines: ["subject-20.png | No subject detected. | Select", "-",
                      "resize-20.png | Enhancing resolution by 2x. | ",
                      "sharpen-10.png | Sharpening out of focus image. | "] },
            { tag: "upscaling x2: high noise stays, soft blur goes", scale: 2,
              problems: { salientRatio: 0, existSalient: false, faceCount: 0, noise_level: 2, blur_level: 1,
                          denoise_status: true, isLumaNoise: false, sharpen_status: true },
              lines: ["subject-20.png | No subject detected. | Select", "-",
                      "resize-20.png | Enhancing resolution by 2x. | ",
                      "remove-noise-10.png | Removing high image noise. | "] },
            { tag: "upscaling a small image drops both", image: 1, scale: 2.5,
              problems: { salientRatio: 0, existSalient: false, faceCount: 0, noise_level: 2, blur_level: 2,
                          denoise_status: true, sharpen_status: true },
              lines: ["subject-20.png | No subject detected. | Select", "-",
                      "resize-20.png | Enhancing resolution by 2.5x. | "] },
        ]
    }

    function test_lines(data) {
        controls.currentIndex = data.image ?? 0
        engine.inputImage = { uid: "current" }
        controls.setAutoPilotStatus(data.status ?? TImageSettings.On)
        controls.setParams("Enhance", { "params": { "scale": data.scale ?? 1 } })
        controls.setParams("Face Recovery", data.faces ?? { "enabled": false })
        controls.setSubjectSettings({ "strokes": data.strokes ?? [] })
        const section = make()
        engine.autoProblemsUpdated("current", data.problems)
        compare(shown(section), data.lines)
        const lines = lineItems(section)
        compare(lines.length, data.lines.filter(line => line !== "-").length)
        tryCompare(find(section, "lines"), "y", data.lines.length > 0 ? 12 : 0)
    }

    function test_progress_data() {
        return [
            { tag: "loading", loading: true, problems: {}, text: "Loading image..." },
            { tag: "subject", problems: {}, text: "Detecting subject..." },
            { tag: "faces", problems: { existSalient: true }, text: "Detecting low-quality faces..." },
            { tag: "noise and blur", problems: { existSalient: true, faceCount: 0, noise_level: 0 },
              text: "Detecting noise and blur levels..." },
            { tag: "parameters", problems: { existSalient: true, faceCount: 0, noise_level: 0, blur_level: 0 },
              text: "Calculating parameters..." },
        ]
    }

    function test_progress(data) {
        controls.setAutoPilotStatus(TImageSettings.Processing)
        imageReader.loading = data.loading ?? false
        const section = make()
        engine.autoProblemsUpdated("big", data.problems)
        verify(find(section, "progressRow").visible)
        compare(find(section, "progressText").text, data.text)
        verify(!find(section, "resetButton").visible)
    }

    // Reports of another image, soft and hard starts, and a change of image.
    function test_reportOrdering() {
        const section = make()
        const noSubject = ["subject-20.png | No subject detected. | Select", "-"]
        engine.autoProblemsUpdated("big", { salientRatio: 0 })
        compare(shown(section), noSubject)
        engine.autoProblemsUpdated("other", { rawImage: true })
        compare(shown(section), noSubject)
        engine.startAutoPilot(engine.inputImage, {}, true)
        compare(shown(section), noSubject)
        engine.startAutoPilot(engine.inputImage, {}, false)
        compare(shown(section), [])
        engine.autoProblemsUpdated("big", { salientRatio: 0 })
        controls.currentIndex = 1
        compare(shown(section), [])
    }

    function test_buttons_data() {
        return [
            { tag: "Run", problems: { salientRatio: 0, faceCount: -1 }, line: 1, refine: [], runs: 1 },
            { tag: "Select faces", problems: { salientRatio: 0, faceCount: 2 }, line: 1, refine: ["faces"], runs: 0 },
            { tag: "Refine subject", problems: { salientRatio: 0.5 }, line: 0, refine: ["subject"], runs: 0 },
            { tag: "disabled while Manual", status: TImageSettings.Manual, problems: { salientRatio: 0.5 },
              line: 0, refine: [], runs: 0 },
        ]
    }

    function test_buttons(data) {
        controls.setAutoPilotStatus(data.status ?? TImageSettings.On)
        const section = make()
        engine.autoProblemsUpdated("big", data.problems)
        const button = lineItems(section)[data.line].refineButton
        waitForRendering(section)
        mouseClick(button)
        compare(runSpy.count, data.runs)
        compare(refineSpy.signalArguments.map(args => args[0]), data.refine)
    }

    function test_resetButton_data() {
        return [
            { tag: "unchanged", status: TImageSettings.On, modified: false, visible: true, enabled: false,
              text: "Using Autopilot Settings" },
            { tag: "modified", status: TImageSettings.On, modified: true, visible: true, enabled: true,
              text: "Reset to Autopilot Settings" },
            { tag: "hidden while loading", status: TImageSettings.On, loading: true, modified: true, visible: false },
            { tag: "hidden while Manual", status: TImageSettings.Manual, modified: true, visible: false },
            { tag: "hidden while Off", status: TImageSettings.Off, modified: true, visible: false },
        ]
    }

    function test_resetButton(data) {
        controls.setAutoPilotStatus(data.status)
        imageReader.loading = data.loading ?? false
        const section = make()
        section.modified = data.modified
        const reset = find(section, "resetButton")
        compare(reset.visible, data.visible)
        verify(!find(section, "progressRow").visible)
        if (!data.visible)
            return
        compare(reset.enabled, data.enabled)
        compare(reset.text, data.text)
        compare(find(section, "resetIndicator").modified, data.enabled)
    }

    function test_resetRestoresAutopilot() {
        controls.setAutopilotSettings({ "Sharpen": { "category": "Sharpen", "model": "Sharpen Standard",
                                                     "enabled": true, "params": {} } })
        controls.setParam("Sharpen", "enabled", false)
        const section = make()
        section.modified = true
        waitForRendering(section)
        mouseClick(find(section, "resetButton"))
        verify(controls.currentControls.Sharpen.enabled)
    }

    function test_hover() {
        const section = make()
        engine.autoProblemsUpdated("big", { salientRatio: 0.5, existSalient: true })
        waitForRendering(section)
        // The lines are laid out on a later polish pass: point at where they finally stand.
        verify(waitForItemPolished(section))
        const line = lineItems(section)[0]
        verify(waitForItemPolished(line))
        const icon = find(line, "icon")
        tryVerify(() => icon.width > 0 && icon.height > 0)
        mouseMove(tc, 5, 450)
        mouseMove(icon, 7, 7)
        const tooltip = findChild(section, "tooltip")
        tryCompare(tooltip, "visible", true)
        verify(section.showingTooltip)
        compare(tooltip.text, "Subject detection is used for blur + noise estimation and (optionally) to selectively apply the Sharpen module.")
        mouseMove(tc, 5, 450)
        tryCompare(tooltip, "visible", false)
        // The link under the pointer shows the subject.
        const label = line.children[1]
        let hovered = false
        for (let x = 0; x < label.width && !hovered; x += 4) {
            mouseMove(label, x, label.height / 2)
            hovered = section.subjectHovered
        }
        verify(hovered)
        verify(!section.facesHovered)
    }
}
