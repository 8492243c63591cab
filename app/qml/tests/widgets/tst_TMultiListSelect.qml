import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TMultiListSelect"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 400
    height: 300

    Component {
        id: listComp
        TMultiListSelect {
            width: 260
            model: [{ text: "Low", value: "low" }, { text: "Medium", value: "medium" }, { text: "High", value: "high" }]
        }
    }

    SignalSpy { id: itemsSpy; signalName: "currentItemsChanged" }

    function row(list, index) {
        return list.children[0].itemAtIndex(index)
    }

    // Clicks toggle values and keep the model's order; a value unknown to the model sorts first.
    function test_clicks_data() {
        return [
            { tag: "high then low", start: [], clicks: [2, 0], items: ["low", "high"] },
            { tag: "low again removes it", start: [], clicks: [2, 0, 0], items: ["high"] },
            { tag: "every copy of a value goes", start: ["low", "low", "high"], clicks: [0], items: ["high"] },
            { tag: "unknown value sorts first", start: ["gone", "high"], clicks: [1], items: ["gone", "medium", "high"] },
        ]
    }

    function test_clicks(data) {
        const list = createTemporaryObject(listComp, tc)
        list.setSelectedItems(data.start)
        itemsSpy.target = list
        itemsSpy.clear()
        for (const index of data.clicks)
            mouseClick(row(list, index))
        compare(list.currentItems, data.items)
        compare(itemsSpy.count, data.clicks.length)
    }

    function test_setSelectedItemsTakesThemAsTheyAre() {
        const list = createTemporaryObject(listComp, tc)
        list.setSelectedItems(["high", "low", "x"])
        compare(list.currentItems, ["high", "low", "x"])
    }

    function test_rowLook_data() {
        const c = baseTheme.color
        return [
            { tag: "selected", index: 0, color: c.base10, weight: 600, check: 1 },
            { tag: "not selected", index: 1, color: c.base30, weight: 400, check: 0 },
            { tag: "selected, check hidden", index: 0, hideCheck: true, color: c.base10, weight: 600, check: 0 },
        ]
    }

    function test_rowLook(data) {
        const list = createTemporaryObject(listComp, tc, { hideCheck: !!data.hideCheck, currentItems: ["low"] })
        const r = row(list, data.index)
        const label = r.children[0].children[0]
        compare(label.color, data.color)
        compare(label.font.weight, data.weight)
        compare(findChild(r, "check").opacity, data.check)
        verify(!findChild(r, "rowIndicator").visible)
        fuzzyCompare(list.height, 3 * 42 + 4, 1e-9)
    }

    function test_disabledIgnoresClicks() {
        const list = createTemporaryObject(listComp, tc, { enabled: false })
        mouseClick(row(list, 1))
        compare(list.currentItems, [])
    }
}
