import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TTooltip"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 400
    height: 300

    Component {
        id: tipComp
        TTooltip {}
    }

    function test_layout_data() {
        return [
            { tag: "short", text: "Hi", margin: 16 },
            { tag: "wraps at words", text: "A text long enough to need several lines in the tooltip box", margin: 16 },
            { tag: "smaller margin", text: "Hi", margin: 4 },
        ]
    }

    function test_layout(data) {
        const tip = createTemporaryObject(tipComp, tc, { text: data.text, margin: data.margin })
        verify(!tip.visible)
        compare(tip.width, 270)
        const label = tip.children[0]
        compare(label.width, 270 - 2 * data.margin)
        compare(tip.height, label.implicitHeight + 2 * data.margin)
        compare(tip.color, baseTheme.color.base90)
        compare(tip.anchors.margins, 20)
        if (data.text.length > 40)
            verify(label.lineCount > 1)
    }
}
