import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TAutoPilotIndicator"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 100
    height: 100

    Component {
        id: dotComp
        TAutoPilotIndicator {}
    }

    function test_shape_data() {
        const S = TAutoPilotIndicator.Size
        return [
            { tag: "regular solid", size: S.Regular, modified: false, diameter: 6, outer: 1, inner: 0 },
            { tag: "regular ring", size: S.Regular, modified: true, diameter: 6, outer: 0.7, inner: 1 },
            { tag: "small ring", size: S.Small, modified: true, diameter: 4, outer: 0.7, inner: 1 },
        ]
    }

    function test_shape(data) {
        const dot = createTemporaryObject(dotComp, tc, { size: data.size, modified: data.modified })
        compare(dot.width, data.diameter)
        compare(dot.implicitHeight, data.diameter)
        const outer = dot.children[0], inner = dot.children[1]
        compare(outer.color, baseTheme.color.auto50)
        compare(outer.opacity, data.outer)
        compare(inner.width, data.diameter - 2)
        tryCompare(inner, "opacity", data.inner, 1000)
        compare(String(inner.color), String(baseTheme.color.base60))
    }

    // The ring fades in; the outer disc drops to 0.7 at once.
    function test_fade() {
        const dot = createTemporaryObject(dotComp, tc, { innerColor: "#1a1c23" })
        dot.modified = true
        compare(dot.children[0].opacity, 0.7)
        verify(dot.children[1].opacity < 1)
        tryCompare(dot.children[1], "opacity", 1, 1000)
        compare(String(dot.children[1].color), "#1a1c23")
    }
}
