import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TListSelect"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 400
    height: 400

    readonly property var noise: [
        { text: "Normal", value: "Low Light" },
        { text: "Strong", value: "Severe Noise" },
    ]

    Component {
        id: listComp
        TListSelect { width: 260; model: tc.noise }
    }

    SignalSpy { id: valueSpy; signalName: "valueChanged" }

    function rows(list) {
        return findChild(list, "").contentItem.children
    }

    function row(list, index) {
        return list.children[0].itemAtIndex(index)
    }

    function test_frameHeight_data() {
        const five = [1, 2, 3, 4, 5].map(n => ({ text: "E" + n, value: n }))
        return [
            { tag: "two entries", model: tc.noise, maxItems: 4, height: 2 * 42 + 4 },
            { tag: "five entries, four shown", model: five, maxItems: 4, height: 184.6 },
            { tag: "five entries, all shown", model: five, maxItems: 5, height: 5 * 42 + 4 },
            { tag: "empty", model: [], maxItems: 4, height: 4 },
        ]
    }

    function test_frameHeight(data) {
        const list = createTemporaryObject(listComp, tc, { model: data.model, maxItems: data.maxItems })
        fuzzyCompare(list.height, data.height, 1e-9)
        compare(list.color, baseTheme.color.base80)
        verify(list.clip)
    }

    function test_values_data() {
        return [
            { tag: "first entry current at start", action: l => {}, index: 0, value: "Low Light", text: "Normal" },
            { tag: "setValue", action: l => l.setValue("Severe Noise"), index: 1, value: "Severe Noise", text: "Strong" },
            { tag: "setText", action: l => l.setText("Strong"), index: 1, value: "Severe Noise", text: "Strong" },
            { tag: "unknown value clears", action: l => l.setValue("Nope"), index: -1, value: "", text: "" },
            { tag: "a new model selects its first", action: l => { l.currentIndex = 1; l.model = [{ text: "A", value: 7 }] },
              index: 0, value: 7, text: "A" },
            { tag: "click", action: l => mouseClick(row(l, 1)), index: 1, value: "Severe Noise", text: "Strong" },
        ]
    }

    function test_values(data) {
        const list = createTemporaryObject(listComp, tc)
        data.action(list)
        compare(list.currentIndex, data.index)
        compare(list.currentValue, data.value)
        compare(list.value, data.value)
        compare(list.currentText, data.text)
    }

    function test_valueSignal() {
        const list = createTemporaryObject(listComp, tc)
        valueSpy.target = list
        valueSpy.clear()
        list.setValue("Severe Noise")
        list.setValue("Nope")
        compare(valueSpy.count, 2)
        compare(list.value, "")
        verify(list.hasValue("Low Light"))
        verify(!list.hasValue("low light"))
    }

    function test_strictEquality() {
        const list = createTemporaryObject(listComp, tc, { model: [{ text: "One", value: 1 }, { text: "Text one", value: "1" }] })
        list.setValue("1")
        compare(list.currentIndex, 1)
        list.setValue(1)
        compare(list.currentIndex, 0)
    }

    function test_otherRoles() {
        const list = createTemporaryObject(listComp, tc, { textRole: "label", valueRole: "id",
                                                           model: [{ label: "Portrait", id: "p" }] })
        compare(list.currentText, "Portrait")
        compare(list.value, "p")
        compare(row(list, 0).children[0].children[0].text, "Portrait")
    }

    function test_rowLook_data() {
        const c = baseTheme.color
        return [
            { tag: "current", index: 0, enabled: true, color: c.base10, weight: 600, check: 1 },
            { tag: "other", index: 1, enabled: true, color: c.base30, weight: 400, check: 0 },
            { tag: "other, hovered", index: 1, enabled: true, hover: true, color: c.base20, weight: 400, check: 0 },
            { tag: "other, disabled", index: 1, enabled: false, color: c.base50, weight: 400, check: 0 },
            { tag: "current, check hidden", index: 0, enabled: true, hideCheck: true, color: c.base10, weight: 600, check: 0 },
        ]
    }

    function test_rowLook(data) {
        const list = createTemporaryObject(listComp, tc, { enabled: data.enabled, hideCheck: !!data.hideCheck })
        const r = row(list, data.index)
        if (data.hover)
            mouseMove(r, 20, 20)
        const label = r.children[0].children[0]
        tryCompare(label, "color", data.color)
        compare(label.font.weight, data.weight)
        compare(findChild(r, "check").opacity, data.check)
        compare(r.height, 42)
    }

    function test_disabledIgnoresClicks() {
        const list = createTemporaryObject(listComp, tc, { enabled: false })
        mouseClick(row(list, 1))
        compare(list.currentIndex, 0)
    }

    function test_autopilotAndBusy_data() {
        return [
            { tag: "suggestion is current", auto: "Low Light", marked: 0, modified: false },
            { tag: "suggestion elsewhere", auto: "Severe Noise", marked: 1, modified: true },
            { tag: "no suggestion", auto: null, marked: -1 },
            { tag: "processing replaces the check", auto: null, marked: -1, processing: true },
        ]
    }

    function test_autopilotAndBusy(data) {
        const list = createTemporaryObject(listComp, tc, { autoValue: data.auto, processing: !!data.processing })
        for (let i = 0; i < 2; ++i) {
            const dot = findChild(row(list, i), "rowIndicator")
            compare(dot.visible, i === data.marked, "row " + i)
            if (i === data.marked)
                compare(dot.modified, data.modified)
        }
        compare(findChild(row(list, 0), "check").visible, !data.processing)
        compare(findChild(row(list, 1), "check").visible, true)
    }
}
