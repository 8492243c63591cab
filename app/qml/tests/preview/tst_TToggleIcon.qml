import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TToggleIcon"
    when: windowShown
    visible: true
    width: 300
    height: 100

    Component {
        id: toggleComp
        TToggleIcon {
            width: 96
            height: 24
            icons: [baseTheme.icon.viewSingle, baseTheme.icon.viewSplit, baseTheme.icon.viewSideBySide]
            iconSizes: [Qt.size(28, 16), Qt.size(28, 16), Qt.size(28, 16)]
        }
    }

    SignalSpy { id: valueSpy; signalName: "valueChanged" }

    function makeToggle(props) {
        const toggle = createTemporaryObject(toggleComp, tc, props || {})
        verify(toggle !== null)
        valueSpy.clear()
        valueSpy.target = toggle
        return toggle
    }

    function test_setValue_data() {
        return [
            { tag: "next", index: 1, value: 1, notified: 1 },
            { tag: "last", index: 2, value: 2, notified: 1 },
            { tag: "negative ignored", index: -1, value: 0, notified: 0 },
            { tag: "past the icons ignored", index: 3, value: 0, notified: 0 },
            { tag: "current again", index: 0, value: 0, notified: 0 },
        ]
    }

    function test_setValue(data) {
        const toggle = makeToggle()
        toggle.setValue(data.index)
        compare(toggle.value, data.value)
        compare(valueSpy.count, data.notified)
    }

    // Clicks at the centre of each third of the width.
    function test_clicks_data() {
        return [
            { tag: "middle", x: 48, value: 1, notified: 1 },
            { tag: "last", x: 80, value: 2, notified: 1 },
            { tag: "selected again", x: 16, value: 0, notified: 0 },
        ]
    }

    function test_clicks(data) {
        const toggle = makeToggle()
        mouseClick(toggle, data.x, 12)
        compare(toggle.value, data.value)
        compare(valueSpy.count, data.notified)
    }

    function segments(toggle) {
        const row = Array.from(toggle.children).find(c => c.spacing !== undefined)
        return Array.from(row.children).filter(c => c.segmentIndex !== undefined)
    }

    function test_segments_data() {
        return [
            { tag: "one icon", icons: 1, indices: [0, 0] },
            { tag: "two icons", icons: 2, indices: [0, 1] },
            { tag: "three icons", icons: 3, indices: [0, 1, 2] },
        ]
    }

    function test_segments(data) {
        const icons = [baseTheme.icon.viewSingle, baseTheme.icon.viewSplit, baseTheme.icon.viewSideBySide]
        const toggle = makeToggle({
            icons: icons.slice(0, data.icons),
            iconSizes: [Qt.size(28, 16), Qt.size(28, 16), Qt.size(28, 16)].slice(0, data.icons)
        })
        const shown = segments(toggle)
        compare(shown.map(s => s.segmentIndex), data.indices)
        for (const s of shown)
            fuzzyCompare(s.width, 96 / data.indices.length, 1e-9)
        // Both ends of a single icon stand for value 0.
        mouseClick(toggle, 90, 12)
        compare(toggle.value, data.icons === 1 ? 0 : data.icons - 1)
    }

    function test_colours() {
        const toggle = makeToggle()
        toggle.setValue(2)
        const shown = segments(toggle)
        compare(String(shown[2].color), String(baseTheme.color.primary50))
        compare(String(shown[0].color), String(baseTheme.color.base70))
        mouseMove(toggle, 16, 12)
        compare(String(shown[0].color), String(baseTheme.color.base50))
    }
}
