import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TSwitch"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 300
    height: 100

    Component {
        id: switchComp
        TSwitch { x: 20; text: "Overwrite" }
    }

    Component {
        id: alertComp
        TAlertSwitch { x: 20 }
    }

    // Solid while the switch agrees with the suggestion, hollow when not; nothing without one.
    function test_autopilotDot_data() {
        return [
            { tag: "suggest on, on", auto: true, checked: true, shown: true, modified: false },
            { tag: "suggest on, off", auto: true, checked: false, shown: true, modified: true },
            { tag: "suggest off, off", auto: false, checked: false, shown: false },
            { tag: "suggest off, on", auto: false, checked: true, shown: true, modified: true },
            { tag: "no suggestion (null)", auto: null, checked: true, shown: false },
            { tag: "no suggestion (undefined)", auto: undefined, checked: false, shown: false },
            { tag: "truthy text is always hollow", auto: "yes", checked: true, shown: true, modified: true },
        ]
    }

    function test_autopilotDot(data) {
        const control = createTemporaryObject(switchComp, tc, { checked: data.checked, autoValue: data.auto })
        const dot = findChild(control, "autoIndicator")
        compare(dot.visible, data.shown)
        if (data.shown)
            compare(dot.modified, data.modified)
        // Outside the switch, 4 pixels left of its edge.
        compare(dot.x, -dot.width - 4)
        compare(dot.size, TAutoPilotIndicator.Size.Regular)
    }

    function test_track_data() {
        const c = baseTheme.color
        return [
            { tag: "off", comp: switchComp, checked: false, enabled: true, track: c.base50, knob: c.base10 },
            { tag: "on", comp: switchComp, checked: true, enabled: true, track: c.primary50, knob: c.base10 },
            { tag: "disabled on", comp: switchComp, checked: true, enabled: false, track: c.base70, knob: c.base30 },
            { tag: "alert on", comp: alertComp, checked: true, enabled: true, track: c.alert50, knob: c.base10 },
            { tag: "alert off", comp: alertComp, checked: false, enabled: true, track: c.base50, knob: c.base10 },
        ]
    }

    function test_track(data) {
        const control = createTemporaryObject(data.comp, tc, { checked: data.checked, enabled: data.enabled })
        const track = findChild(control, "track")
        const knob = findChild(control, "knob")
        tryCompare(track, "color", data.track, 1000)
        compare(knob.color, data.knob)
        compare(track.width, 28)
        compare(track.height, 14)
        tryCompare(knob, "x", data.checked ? 14 : 0, 1000)
    }

    SignalSpy { id: toggles; signalName: "toggled" }

    function test_alignmentAndClick() {
        const left = createTemporaryObject(switchComp, tc)
        compare(findChild(left, "track").x, left.leftPadding)
        const right = createTemporaryObject(alertComp, tc, { width: 120 })
        compare(right.alignment, TSwitch.Align.Right)
        const track = findChild(right, "track")
        compare(track.x, right.width - track.width - right.rightPadding)
        toggles.target = right
        mouseClick(right)
        compare(toggles.count, 1)
        verify(right.checked)
    }
}
