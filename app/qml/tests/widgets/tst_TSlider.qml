import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TSlider"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 400
    height: 200

    // The window's focus owner, which an entry hands the keyboard back to.
    FocusScope {
        id: globalFocus
        width: 1
        height: 1
    }

    Component {
        id: sliderComp
        TSlider { width: 300; labelText: "Strength" }
    }

    SignalSpy { id: released; signalName: "released" }
    SignalSpy { id: edited; signalName: "edited" }
    SignalSpy { id: valueChanges; signalName: "valueChanged" }

    function makeSlider(properties) {
        const slider = createTemporaryObject(sliderComp, tc, properties)
        verify(slider !== null)
        released.clear(); edited.clear(); valueChanges.clear()
        released.target = slider; edited.target = slider; valueChanges.target = slider
        return slider
    }

    function textBox(slider) {
        return findChild(slider, "textBox")
    }

    function test_startValue_data() {
        return [
            { tag: "default inside the range", from: 0, to: 100, defaultValue: 30, value: 30 },
            { tag: "default below the range", from: 1, to: 100, defaultValue: 0, value: 1 },
            { tag: "default above the range", from: 0, to: 50, defaultValue: 80, value: 50 },
        ]
    }

    function test_startValue(data) {
        const slider = makeSlider({ from: data.from, to: data.to, defaultValue: data.defaultValue })
        compare(slider.value, data.value)
        compare(textBox(slider).text, String(data.value))
        slider.defaultValue = data.from + 5
        compare(slider.value, data.value)
    }

    // Keys typed into the box after it took the focus (which selects its text).
    function test_typing_data() {
        return [
            { tag: "above the top shows the top", from: 0, keys: "150", text: "100", value: 100 },
            { tag: "leading zeros go", from: 0, keys: "007", text: "7", value: 7 },
            { tag: "emptied box shows 0, value stays", from: 1, keys: "\b", text: "0", value: 25 },
            { tag: "below from is not applied", from: 10, keys: "5", text: "5", value: 25 },
        ]
    }

    function test_typing(data) {
        const slider = makeSlider({ from: data.from, to: 100, defaultValue: 25 })
        const box = textBox(slider)
        box.forceActiveFocus()
        for (const key of data.keys)
            keyClick(key === "\b" ? Qt.Key_Backspace : key)
        compare(box.text, data.text)
        compare(slider.value, data.value)
        compare(edited.count, data.keys.length)
    }

    function test_finishing_data() {
        return [
            { tag: "Return restores an unacceptable entry", from: 1, keys: "\b", key: Qt.Key_Return, text: "25", value: 25 },
            { tag: "Enter keeps a good entry", from: 0, keys: "42", key: Qt.Key_Enter, text: "42", value: 42 },
            { tag: "Escape does not cancel", from: 0, keys: "42", key: Qt.Key_Escape, text: "42", value: 42 },
            { tag: "leaving the box finishes too", from: 10, keys: "5", key: -1, text: "25", value: 25 },
        ]
    }

    function test_finishing(data) {
        const slider = makeSlider({ from: data.from, to: 100, defaultValue: 25 })
        const box = textBox(slider)
        box.forceActiveFocus()
        for (const key of data.keys)
            keyClick(key === "\b" ? Qt.Key_Backspace : key)
        if (data.key === -1)
            globalFocus.forceActiveFocus()
        else
            keyClick(data.key)
        compare(box.text, data.text)
        compare(slider.value, data.value)
        compare(released.count, 1)
        verify(globalFocus.activeFocus)
    }

    function test_dragging() {
        const slider = makeSlider({ from: 0, to: 100, defaultValue: 0 })
        const track = findChild(slider, "control")
        mousePress(track, 0, track.height / 2)
        mouseMove(track, track.width / 2, track.height / 2)
        mouseRelease(track, track.width / 2, track.height / 2)
        verify(slider.value > 40 && slider.value < 60, slider.value)
        compare(slider.value, Math.round(slider.value))
        compare(textBox(slider).text, String(slider.value))
        compare(released.count, 1)
    }

    function test_autopilotMarks_data() {
        return [
            { tag: "no suggestion", caption: "Strength", auto: -1, value: 30, dot: false, tick: false },
            { tag: "suggestion met", caption: "Strength", auto: 30, value: 30, dot: true, modified: false, tick: false },
            { tag: "suggestion differs", caption: "Strength", auto: 60, value: 30, dot: true, modified: true, tick: true },
            { tag: "no caption: only the tick", caption: "", auto: 60, value: 30, dot: false, tick: true },
            { tag: "above the range", caption: "Strength", auto: 101, value: 30, dot: false, tick: false },
        ]
    }

    function test_autopilotMarks(data) {
        const slider = makeSlider({ from: 0, to: 100, defaultValue: data.value, autoValue: data.auto,
                                    labelText: data.caption })
        const dot = findChild(slider, "captionIndicator")
        const tick = findChild(slider, "autoTick")
        compare(dot.visible && dot.parent.visible, data.dot)
        if (data.dot)
            compare(dot.modified, data.modified)
        compare(tick.visible, data.tick)
        if (data.tick) {
            const control = tick.parent.parent
            fuzzyCompare(tick.x, (data.auto / 100) * (control.availableWidth - 12) + 5.5, 0.01)
            compare(tick.width, 1)
            compare(tick.height, 7)
            compare(tick.color, baseTheme.color.auto50)
        }
    }

    function test_look() {
        const slider = makeSlider({ showTextBox: false, showHandle: false })
        compare(slider.implicitHeight, 34)
        verify(!textBox(slider).visible)
        // Without the box the track takes the whole width.
        compare(findChild(slider, "control").width, slider.width)
    }
}
