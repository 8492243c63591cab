import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TPanningMouseArea"
    when: windowShown
    visible: true
    width: 800
    height: 300

    // Ids of the main window that the area reaches.
    QtObject {
        id: osUtils
        property real devicePixelRatio: 1
    }
    FocusScope {
        id: globalFocus
    }

    Component {
        id: areaComp
        TPanningMouseArea {
            width: 400
            height: 300
            baseSize: Qt.size(1000, 800)
            viewSize: Qt.size(400, 300)
            scale: 1
            zoom: 1
            halfSize: false
            isBrushing: false
            spaceKeyHeld: false
        }
    }

    SignalSpy { id: startedSpy; signalName: "panStarted" }
    SignalSpy { id: releasedSpy; signalName: "panReleased" }
    SignalSpy { id: strokeSpy; signalName: "startStroke" }
    SignalSpy { id: endSpy; signalName: "endStroke" }

    function makeArea(props) {
        const area = createTemporaryObject(areaComp, tc, props || {})
        verify(area !== null)
        for (const spy of [startedSpy, releasedSpy, strokeSpy, endSpy]) {
            spy.clear()
            spy.target = area
        }
        return area
    }

    function cleanup() {
        osUtils.devicePixelRatio = 1
    }

    // Large image: no bars, points shift by the pan position. Small image (200 x 100 in a
    // 400 x 200 view): bars, both offsets are the smaller margin, 50.
    function test_mapPoint_data() {
        return [
            { tag: "inside, panned", props: {}, pan: Qt.point(30, 40), at: Qt.point(10, 20), expected: Qt.point(40, 60) },
            { tag: "second half maps like the first", props: { halfSize: true, width: 800 }, pan: Qt.point(30, 40),
              at: Qt.point(410, 20), expected: Qt.point(40, 60) },
            { tag: "halfSize, first half", props: { halfSize: true, width: 800 }, pan: Qt.point(30, 40),
              at: Qt.point(10, 20), expected: Qt.point(40, 60) },
            { tag: "ratio 2 doubles the pixels", props: {}, ratio: 2, pan: Qt.point(0, 0),
              at: Qt.point(10, 20), expected: Qt.point(20, 40) },
            { tag: "zoom 2 halves them", props: { zoom: 2 }, pan: Qt.point(0, 0),
              at: Qt.point(10, 20), expected: Qt.point(5, 10) },
            { tag: "past the right edge", props: {}, pan: Qt.point(600, 0), at: Qt.point(399.5, 20), expected: Qt.point(-1, -1) },
            { tag: "bars, inside", props: { baseSize: Qt.size(200, 100), viewSize: Qt.size(400, 200) },
              pan: Qt.point(30, 40), at: Qt.point(60, 60), expected: Qt.point(10, 10) },
            { tag: "bars, left margin", props: { baseSize: Qt.size(200, 100), viewSize: Qt.size(400, 200) },
              pan: Qt.point(0, 0), at: Qt.point(20, 60), expected: Qt.point(-1, -1) },
            { tag: "bars, bottom margin", props: { baseSize: Qt.size(200, 100), viewSize: Qt.size(400, 200) },
              pan: Qt.point(0, 0), at: Qt.point(60, 160), expected: Qt.point(-1, -1) },
        ]
    }

    function test_mapPoint(data) {
        osUtils.devicePixelRatio = data.ratio || 1
        const area = makeArea(data.props)
        area.panPos = data.pan
        const p = area.mapPoint(data.at.x, data.at.y)
        fuzzyCompare(p.x, data.expected.x, 1e-9)
        fuzzyCompare(p.y, data.expected.y, 1e-9)
    }

    // The pan range of a 1000 x 800 image in a 400 x 300 view is (600, 500) at ratio 1 and
    // (200, 200) at ratio 2.
    function test_setPanPos_data() {
        return [
            { tag: "inside, rounded", ratio: 1, to: Qt.point(10.4, 20.5), expected: Qt.point(10, 21) },
            { tag: "below zero", ratio: 1, to: Qt.point(-5, -0.2), expected: Qt.point(0, 0) },
            { tag: "past the range", ratio: 1, to: Qt.point(700, 600), expected: Qt.point(600, 500) },
            { tag: "ratio 2 range", ratio: 2, to: Qt.point(700, 600), expected: Qt.point(200, 200) },
        ]
    }

    function test_setPanPos(data) {
        osUtils.devicePixelRatio = data.ratio
        const area = makeArea()
        area.setPanPos(data.to.x, data.to.y)
        compare(area.panPos, data.expected)
    }

    function test_writtenPanPosIsNotClamped() {
        const area = makeArea()
        area.panPos = Qt.point(5000, -3)
        compare(area.panPos, Qt.point(5000, -3))
    }

    function test_centerPreview_data() {
        return [
            { tag: "one view", props: {}, expected: Qt.point(300, 250) },
            { tag: "two halves", props: { halfSize: true }, expected: Qt.point(400, 250) },
        ]
    }

    function test_centerPreview(data) {
        const area = makeArea(data.props)
        area.centerPreview()
        compare(area.panPos, data.expected)
    }

    function test_dragPansWithinRange() {
        const area = makeArea()
        area.panPos = Qt.point(100, 100)
        mousePress(area, 200, 200)
        compare(area.panning, true)
        compare(startedSpy.count, 1)
        mouseMove(area, 150, 170)
        compare(area.panPos, Qt.point(150, 130))
        mouseMove(area, 399, 299)       // past the top-left end of the range
        compare(area.panPos, Qt.point(0, 1))
        mouseRelease(area, 399, 299)
        compare(area.panning, false)
        compare(releasedSpy.count, 1)
        compare(releasedSpy.signalArguments[0][0], true)
    }

    function test_pressWithoutMoveReportsNoMove() {
        const area = makeArea()
        mouseClick(area, 100, 100)
        compare(releasedSpy.count, 1)
        compare(releasedSpy.signalArguments[0][0], false)
    }

    function test_brushPress_data() {
        return [
            { tag: "left draws", button: Qt.LeftButton, space: false, strokes: 1, invert: false },
            { tag: "right draws inverted", button: Qt.RightButton, space: false, strokes: 1, invert: true },
            { tag: "space pans instead", button: Qt.RightButton, space: true, strokes: 0 },
        ]
    }

    function test_brushPress(data) {
        const area = makeArea({ isBrushing: true, spaceKeyHeld: data.space })
        area.panPos = Qt.point(30, 40)
        mousePress(area, 10, 20, data.button)
        compare(strokeSpy.count, data.strokes)
        compare(startedSpy.count, 1 - data.strokes)
        if (data.strokes) {
            compare(strokeSpy.signalArguments[0][0], Qt.point(40, 60))
            compare(strokeSpy.signalArguments[0][1], data.invert)
        }
        mouseRelease(area, 10, 20, data.button)
        compare(endSpy.count, data.strokes)
        compare(releasedSpy.count, 1 - data.strokes)
    }
}
