import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TComboBox"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 400
    height: 400

    readonly property var entries: [
        { text: "JPEG", value: "jpg" },
        { text: "TIFF", value: "tif" },
        { text: "A rather long name that cannot fit into the box at all", value: 3 },
    ]

    Component {
        id: comboComp
        TComboBox { width: 160; model: tc.entries }
    }

    function test_roles_data() {
        return [
            { tag: "text", find: "TIFF", index: 1 },
            { tag: "value by strict equality", value: "tif", index: 1 },
            { tag: "number value", value: 3, index: 2 },
        ]
    }

    function test_roles(data) {
        const box = createTemporaryObject(comboComp, tc)
        compare(box.currentText, "JPEG")
        compare(box.currentValue, "jpg")
        if (data.find !== undefined)
            compare(box.find(data.find), data.index)
        else
            compare(box.indexOfValue(data.value), data.index)
    }

    function test_textFormat_data() {
        return [
            { tag: "plain, elided in the middle", rich: false, format: Text.PlainText, elide: Text.ElideMiddle },
            { tag: "rich, not elided", rich: true, format: Text.RichText, elide: Text.ElideNone },
        ]
    }

    function test_textFormat(data) {
        const box = createTemporaryObject(comboComp, tc, { enableRichText: data.rich })
        box.currentIndex = 2
        const label = box.contentItem.children[1]
        compare(label.text, tc.entries[2].text)
        compare(label.textFormat, data.format)
        compare(label.elide, data.elide)
    }

    function test_caretAndBackground_data() {
        return [
            { tag: "close by choosing", choose: true },
            { tag: "close by clicking outside", choose: false },
        ]
    }

    // While the list is open the box and the caret darken; they return at once when it closes.
    function test_caretAndBackground(data) {
        const box = createTemporaryObject(comboComp, tc, { y: 10 })
        compare(box.indicator.fillColor, baseTheme.color.base50)
        compare(box.background.color, baseTheme.color.base80)
        mouseClick(box)
        tryCompare(box.popup, "opened", true)
        compare(box.indicator.fillColor, baseTheme.color.base30)
        compare(box.background.color, baseTheme.color.base50)
        // The list sits right below the box, as wide as it, one row per entry.
        compare(box.popup.y, box.height)
        compare(box.popup.width, box.width)
        compare(box.popup.height, 3 * box.height)
        const list = box.popup.contentItem
        tryVerify(() => list.itemAtIndex(1) !== null)
        if (data.choose)
            mouseClick(list.itemAtIndex(1))
        else
            mouseClick(tc, 390, 390)
        tryCompare(box.popup, "visible", false)
        compare(box.indicator.fillColor, baseTheme.color.base50)
        compare(box.currentIndex, data.choose ? 1 : 0)
    }

    function test_rowsOnlyWhileOpen() {
        const box = createTemporaryObject(comboComp, tc)
        const list = box.popup.contentItem
        compare(list.count, 0)
        mouseClick(box)
        tryCompare(box.popup, "opened", true)
        compare(list.count, 3)
        keyClick(Qt.Key_Down)
        compare(box.highlightedIndex, 1)
        tryVerify(() => list.itemAtIndex(1) !== null)
        const row = list.itemAtIndex(1)
        verify(row.highlighted)
        compare(row.background.color, baseTheme.color.primary50)
        compare(list.itemAtIndex(0).background.color, baseTheme.color.base80)
        box.popup.close()
        tryCompare(list, "count", 0)
    }

    function test_directionAndDisabled() {
        const box = createTemporaryObject(comboComp, tc, { popupDirection: TComboBox.Direction.Up,
                                                           enabled: false })
        verify(box.indicator.pointsUp)
        compare(box.contentItem.opacity, 0.5)
        mouseClick(box)
        verify(!box.popup.visible)
    }
}
