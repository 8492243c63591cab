import QtQuick
import QtTest
import TControls
import TImageSettings
import ControlsTestSupport
import imageenhance
import "../support/settle.js" as Settle

TestCase {
    id: tc
    name: "TEnhancement"
    when: windowShown
    visible: true
    width: 320
    height: 300

    FocusScope { id: globalFocus }

    TControls {
        id: controls
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(controls, { "/photos/a.jpg": { "width": 400, "height": 300 },
                                                          "/photos/b.jpg": { "width": 400, "height": 300 } })
            loadImages(["/photos/a.jpg", "/photos/b.jpg"])
        }
    }

    Component {
        id: frameComp
        TEnhancement {
            width: 300
            controlState: controls
            category: "Sharpen"
            enabled: controls.currentControls.autoPilot !== TImageSettings.Processing
            Rectangle { objectName: "moduleContent"; implicitHeight: 50; color: "transparent" }
        }
    }

    SignalSpy { id: toggled; signalName: "toggledEnabled" }
    SignalSpy { id: modelChanges; target: controls; signalName: "currentControlsChanged" }

    function init() {
        controls.currentIndex = 0
        controls.setAutoPilotStatus(TImageSettings.On)
        controls.setParams("Sharpen", { "model": "Sharpen Standard", "enabled": false, "params": { "lensblur": 0.3 } })
        controls.setAutopilotSettings({ "Sharpen": { "category": "Sharpen", "model": "Sharpen Standard",
                                                     "enabled": true, "params": { "lensblur": 0.3 } } })
    }

    function makeFrame(properties) {
        const frame = createTemporaryObject(frameComp, tc, properties ?? {})
        verify(frame !== null)
        toggled.clear()
        toggled.target = frame
        return frame
    }

    function test_matchesAuto_data() {
        return [
            { tag: "equal texts", current: "a", auto: "a", matches: true },
            { tag: "numbers within 0.01", current: 0.455, auto: 0.46, matches: true },
            { tag: "numbers further apart", current: 0.44, auto: 0.46, matches: false },
            { tag: "no Autopilot map", current: { "enabled": true }, auto: undefined, matches: false },
            { tag: "null Autopilot map", current: { "enabled": true }, auto: null, matches: false },
            { tag: "both off, models differ", current: { "enabled": false, "model": "A" },
              auto: { "enabled": false, "model": "B" }, matches: true },
            { tag: "one off", current: { "enabled": false, "model": "A" },
              auto: { "enabled": true, "model": "A" }, matches: false },
            { tag: "extra keys of the current map", current: { "model": "A", "params": { "x": 1, "y": 2 } },
              auto: { "model": "A", "params": { "x": 1 } }, matches: true },
            { tag: "key missing from the current map", current: { "model": "A" },
              auto: { "model": "A", "params": {} }, matches: false },
            { tag: "longer list with Autopilot's prefix", current: { "faces": [0, 1, 2] },
              auto: { "faces": [0, 1] }, matches: true },
            { tag: "list differing in an entry", current: { "faces": [0, 2] }, auto: { "faces": [0, 1] }, matches: false },
            { tag: "number against text", current: 1, auto: "1", matches: false },
        ]
    }

    function test_matchesAuto(data) {
        const frame = makeFrame()
        compare(frame.matchesAuto(data.current, data.auto), data.matches)
    }

    function test_modifiedFollowsTheStore() {
        controls.setParam("Sharpen", "enabled", true)
        const frame = makeFrame()
        verify(!frame.modified)
        controls.setParam("Sharpen", "lensblur", 0.305)
        verify(!frame.modified)
        controls.setParam("Sharpen", "lensblur", 0.5)
        verify(frame.modified)
        // No Autopilot settings for the other image: its present category counts as modified.
        controls.currentIndex = 1
        controls.setParams("Sharpen", { "enabled": true })
        verify(frame.modified)
        verify(!findChild(frame, "autoBadge").visible)
    }

    // Clicks on the row (not on the switch) and on the switch, from each starting state.
    function test_headerClicks_data() {
        return [
            { tag: "row: off switches on and opens", on: false, locked: false, target: "row",
              enabledAfter: true, expanded: true, toggles: 1 },
            { tag: "row: on only opens", on: true, locked: false, target: "row",
              enabledAfter: true, expanded: true, toggles: 1, unchangedModel: true },
            { tag: "row: locked and on opens", on: true, locked: true, target: "row",
              enabledAfter: true, expanded: true, toggles: 0 },
            { tag: "row: locked and off ignores", on: false, locked: true, target: "row",
              enabledAfter: false, expanded: false, toggles: 0 },
            { tag: "switch: on switches off and closes", on: true, locked: false, target: "switch",
              enabledAfter: false, expanded: false, toggles: 1 },
            { tag: "switch: off switches on and opens", on: false, locked: false, target: "switch",
              enabledAfter: true, expanded: true, toggles: 1 },
            { tag: "switch: locked passes the click to the row", on: true, locked: true, target: "switch",
              enabledAfter: true, expanded: true, toggles: 0 },
        ]
    }

    function test_headerClicks(data) {
        controls.setParam("Sharpen", "enabled", data.on)
        const frame = makeFrame({ locked: data.locked })
        modelChanges.clear()
        const target = data.target === "row" ? findChild(frame, "title") : findChild(frame, "moduleSwitch")
        mouseClick(target)
        compare(controls.currentControls["Sharpen"].enabled, data.enabledAfter)
        compare(frame.expanded, data.expanded)
        compare(toggled.count, data.toggles)
        compare(findChild(frame, "contentArea").visible, data.expanded)
        if (data.unchangedModel)
            compare(modelChanges.count, 0)
        if (data.expanded)
            compare(controls.currentCategory, "Sharpen")
        // A second click on the row of an opened module closes it again.
        if (data.expanded && data.target === "row") {
            mouseClick(target)
            verify(!frame.expanded)
        }
    }

    function test_expandedSurvivesImageChangeWhileOnStays() {
        controls.setParam("Sharpen", "enabled", true)
        controls.currentIndex = 1
        controls.setAutoPilotStatus(TImageSettings.On)
        controls.setParam("Sharpen", "enabled", true)
        controls.currentIndex = 0
        const frame = makeFrame()
        mouseClick(findChild(frame, "title"))
        verify(frame.expanded)
        controls.currentIndex = 1
        verify(frame.expanded)
        controls.setParam("Sharpen", "enabled", false)
        verify(!frame.expanded)
    }

    function test_processingShowsOffAndInert() {
        controls.setParam("Sharpen", "enabled", true)
        const frame = makeFrame()
        mouseClick(findChild(frame, "title"))
        verify(frame.expanded)
        toggled.clear()
        controls.setAutoPilotStatus(TImageSettings.Processing)
        controls.setParam("Sharpen", "lensblur", 0.31) // any change re-reads the status
        verify(!frame.enabled)
        verify(!frame.expanded)
        compare(frame.color, baseTheme.color.base80)
        verify(!findChild(frame, "moduleSwitch").checked)
        mouseClick(findChild(frame, "title"))
        mouseClick(findChild(frame, "moduleSwitch"))
        compare(toggled.count, 0)
        verify(!frame.expanded)
        compare(controls.currentControls["Sharpen"].enabled, true)

        controls.setAutoPilotStatus(TImageSettings.On)
        controls.setParam("Sharpen", "lensblur", 0.32)
        verify(frame.enabled)
        verify(findChild(frame, "moduleSwitch").checked)
        verify(!frame.expanded)
        compare(frame.color, baseTheme.color.base60)
    }

    function test_lockTooltipAndCursor() {
        controls.setParam("Sharpen", "enabled", false)
        const frame = makeFrame({ locked: true, lockedText: "Cannot switch" })
        const tooltip = findChild(frame, "lockTooltip")
        verify(!tooltip.visible)
        mouseMove(findChild(frame, "moduleSwitch"))
        tryVerify(() => tooltip.visible)
        compare(tooltip.text, "Cannot switch")
        compare(findChild(frame, "headerArea").cursorShape, Qt.ArrowCursor)
        controls.setParam("Sharpen", "enabled", true)
        compare(findChild(frame, "headerArea").cursorShape, Qt.PointingHandCursor)
    }

    function test_badgesAndDescription_data() {
        return [
            { tag: "on, subject only, described", on: true, mask: true, description: "<b>Sharpen</b> text",
              subjectBadge: true, tooltip: true },
            { tag: "off hides the subject badge", on: false, mask: true, description: "text",
              subjectBadge: false, tooltip: true },
            { tag: "no description, no tooltip", on: true, mask: false, description: "",
              subjectBadge: false, tooltip: false },
        ]
    }

    function test_badgesAndDescription(data) {
        controls.setParams("Sharpen", { "enabled": data.on, "params": { "mask": data.mask } })
        const frame = makeFrame({ description: data.description })
        compare(findChild(frame, "subjectBadge").visible, data.subjectBadge)
        verify(findChild(frame, "autoBadge").visible)
        mouseMove(findChild(frame, "moduleIcon"))
        const tooltip = findChild(frame, "descriptionTooltip")
        if (data.tooltip)
            tryVerify(() => tooltip.visible)
        else
            Settle.nextTurn(tc)
        compare(tooltip.visible, data.tooltip)
        mouseMove(frame, frame.width / 2, frame.height + 20)
        tryVerify(() => !tooltip.visible)
    }
}
