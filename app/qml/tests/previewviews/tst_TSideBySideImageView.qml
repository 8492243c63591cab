import QtQuick
import QtTest
import TImageUtils
import TImageProcessor
import PreviewTestSupport
import imageenhance
import "previewtest.js" as T

Item {
    id: root
    width: 1003
    height: 400

    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    FocusScope { id: globalFocus }
    QtObject { id: appWindow; property Item contentItem: root }
    QtObject { id: mainSettings; property real maskOverlayOpacity: 0.5; property color maskOverlayColor: "green" }
    TSuperpixelSelection { id: selection }

    Component {
        id: viewComp
        TSideBySideImageView { width: 1000; height: 400 }
    }

    Component {
        id: spyComp
        SignalSpy {}
    }

    TestCase {
        id: tc
        name: "TSideBySideImageView"
        when: windowShown

        // A 2000 x 1500 original, larger than a pane, so that both panes scroll.
        function makeView(overrides) {
            const view = createTemporaryObject(viewComp, root, T.viewInputs(selection, imageUtils, Object.assign({
                imageData: T.record(PreviewTestSupport.solidImage(2000, 1500, "red")) }, overrides)))
            view.roi = Qt.binding(() => view.flickArea.roi)
            tryCompare(view, "imageSize", Qt.size(2000, 1500))
            // Results are made for the region shown, which is known once the panes are laid out.
            tryVerify(() => view.roi.width === rightPane(view).width && view.roi.height === rightPane(view).height)
            return view
        }

        function rightPane(view) {
            return findChild(view, "previewImage").parent
        }

        function spy(target, signalName) {
            return createTemporaryObject(spyComp, tc, { target: target, signalName: signalName })
        }

        function test_paneWidths_data() {
            return [
                { tag: "1000", width: 1000, pane: 500 },
                { tag: "1001", width: 1001, pane: 500 },
                { tag: "1003", width: 1003, pane: 502 },
                { tag: "998", width: 998, pane: 500 },
            ]
        }

        function test_paneWidths(data) {
            const view = makeView({})
            view.width = data.width
            compare(view.realSize, Qt.size(data.pane, 400))
            compare(rightPane(view).width, data.pane)
            tryCompare(rightPane(view), "x", data.pane + 2)
            compare(view.flickArea.width, data.pane)
        }

        // Whichever pane is dragged, the other follows to the same content position.
        function test_dragOnePaneMovesTheOther_data() {
            return [
                { tag: "left pane", dragAt: 250, dx: -50, dy: -30 },
                { tag: "right pane", dragAt: 752, dx: -50, dy: -30 },
                { tag: "right pane, back", dragAt: 752, dx: 50, dy: 30, start: [300, 200] },
            ]
        }

        function test_dragOnePaneMovesTheOther(data) {
            const view = makeView({})
            const start = data.start || [0, 0]
            const flicks = [view.flickArea, findChild(view, "previewFlickArea")]
            // A drag, not a flick: the content stops where the pointer lets go.
            flicks.forEach(f => f.maximumFlickVelocity = 0)
            view.flickArea.moveTo(start[0], start[1], false, true)
            view.resetLastTouched()
            // Past the drag threshold first; from there the content follows the pointer.
            const sx = Math.sign(data.dx), sy = Math.sign(data.dy)
            mousePress(view, data.dragAt, 200)
            for (let i = 1; i <= 30; ++i)
                mouseMove(view, data.dragAt + i * sx, 200 + i * sy)
            const before = [flicks[0].contentX, flicks[0].contentY]
            verify(before[0] !== start[0])
            for (let i = 1; i <= 10; ++i)
                mouseMove(view, data.dragAt + 30 * sx + i * data.dx / 10, 200 + 30 * sy + i * data.dy / 10)
            mouseRelease(view, data.dragAt + 30 * sx + data.dx, 200 + 30 * sy + data.dy)
            tryVerify(() => !flicks[0].moving && !flicks[1].moving)
            compare(flicks[0].contentX, before[0] - data.dx)
            compare(flicks[0].contentY, before[1] - data.dy)
            compare(flicks[1].contentX, flicks[0].contentX)
            compare(flicks[1].contentY, flicks[0].contentY)
            compare(view.flickArea.animating, false)
        }

        function test_resetLastTouchedBringsTheRightPaneToTheLeft() {
            const view = makeView({})
            const right = findChild(view, "previewFlickArea")
            mouseDrag(view, 752, 200, -80, -40)
            tryVerify(() => !right.moving)
            right.contentX = 10
            compare(view.flickArea.contentX, 10)
            view.resetLastTouched()
            view.flickArea.moveTo(200, 100, false, true)
            compare(right.contentX, 200)
            compare(right.contentY, 100)
        }

        function test_rightPaneShowsTheResultOverACopyOfTheLeft() {
            const view = makeView({})
            view.procResult = T.result(PreviewTestSupport.solidImage(view.roi.width, view.roi.height, "blue"), view.roi)
            tryVerify(() => T.side(grabImage(view), 750, 200) === "result")
            const image = grabImage(view)
            compare(T.side(image, 250, 200), "original")
            view.showOriginal = true
            tryVerify(() => T.side(grabImage(view), 750, 200) === "original")
        }

        function test_pointerOnTheRightPane_data() {
            return [
                { tag: "mask: left press draws", showMask: true, button: Qt.LeftButton, strokes: 1, invert: false },
                { tag: "mask: right press draws inverted", showMask: true, button: Qt.RightButton, strokes: 1, invert: true },
                { tag: "no mask: no stroke", showMask: false, button: Qt.LeftButton, strokes: 0 },
            ]
        }

        // Zoom 1 at the origin: pane point (x, y) is image pixel (x, y).
        function test_pointerOnTheRightPane(data) {
            const view = makeView({ showMask: data.showMask })
            const strokes = spy(view, "startStroke")
            mousePress(view, 502 + 120, 80, data.button)
            mouseRelease(view, 502 + 120, 80, data.button)
            compare(strokes.count, data.strokes)
            if (data.strokes) {
                compare(strokes.signalArguments[0][0], Qt.point(120, 80))
                compare(strokes.signalArguments[0][1], data.invert)
            }
        }

        function test_wheelAndRightClickOnTheRightPane() {
            const view = makeView({})
            const zoomIn = spy(view, "zoomIn")
            const clicks = spy(view.flickArea, "mouseRightClick")
            mouseWheel(view, 700, 200, 0, 60)
            mouseWheel(view, 700, 200, 0, 60)
            compare(zoomIn.count, 1)
            mouseClick(view, 700, 200, Qt.RightButton)
            compare(clicks.count, 1)
            compare(clicks.signalArguments[0][0], Qt.point(700, 180))
        }

        function test_pressOnTheRightPaneCountsAsMoving() {
            const view = makeView({})
            mousePress(view, 700, 200)
            compare(view.moving, true)
            mouseRelease(view, 700, 200)
            compare(view.moving, false)
        }

        // The right pane's boxes draw nothing but take the clicks.
        function test_faceClickOnTheRightPane() {
            const view = makeView({ showFaces: true, faceLandmarks: [[10, 10, 50, 50], [100, 100, 80, 60]], selectedFaces: [0] })
            const toggles = spy(view, "toggleFace")
            mouseClick(view, 502 + 140, 130)
            compare(toggles.count, 1)
            compare(toggles.signalArguments[0][0], 1)
        }
    }
}
