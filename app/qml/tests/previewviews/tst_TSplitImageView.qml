import QtQuick
import QtTest
import TImageUtils
import TImageProcessor
import PreviewTestSupport
import imageenhance
import "previewtest.js" as T

Item {
    id: root
    width: 500
    height: 300

    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    FocusScope { id: globalFocus }
    QtObject { id: appWindow; property Item contentItem: root }
    QtObject { id: mainSettings; property real maskOverlayOpacity: 0.5; property color maskOverlayColor: "green" }
    TSuperpixelSelection { id: selection }

    Component {
        id: viewComp
        TSplitImageView { width: 400; height: 300 }
    }

    TestCase {
        id: tc
        name: "TSplitImageView"
        when: windowShown

        readonly property var red: PreviewTestSupport.solidImage(400, 300, "red")
        readonly property var blue: PreviewTestSupport.solidImage(400, 300, "blue")
        readonly property rect whole: Qt.rect(0, 0, 400, 300)

        // A split view of the red original with the blue result of its whole region painted.
        function makeView(overrides) {
            const view = createTemporaryObject(viewComp, root, T.viewInputs(selection, imageUtils,
                                                                            Object.assign({ imageData: T.record(red) }, overrides)))
            view.roi = Qt.binding(() => view.flickArea.roi)
            tryCompare(view.flickArea, "roi", whole)
            view.procResult = T.result(blue, whole)
            tryVerify(() => findChild(view, "previewImage").visible)
            return view
        }

        function sides(view, xs) {
            const image = grabImage(view)
            return xs.map(x => T.side(image, x, 150))
        }

        // Waits for a new original to be painted too, then compares.
        function compareSides(view, xs, expected) {
            tryVerify(() => JSON.stringify(sides(view, xs)) === JSON.stringify(expected), 5000,
                      JSON.stringify(sides(view, xs)))
        }

        function dragSeparator(view, from, moves) {
            mousePress(view, from, 150)
            for (const x of moves)
                mouseMove(view, x, 150)
            mouseRelease(view, moves[moves.length - 1], 150)
        }

        function separatorCentre(view) {
            const separator = findChild(view, "splitViewSeparator")
            return separator.mapToItem(view, separator.width / 2, 0).x
        }

        function test_originalLeftResultRightDividerIsResult() {
            const view = makeView({})
            compare(separatorCentre(view), 200)
            // 199 and 200 lie under the half-transparent separator, which lets the colour through.
            compare(sides(view, [10, 150, 199, 200, 250, 390]),
                    ["original", "original", "original", "result", "result", "result"])
        }

        function test_draggingMovesTheBoundary_data() {
            return [
                { tag: "+30 in one move", moves: [230], boundary: 230 },
                { tag: "+30 in small moves", moves: [205, 215, 222, 230], boundary: 230 },
                { tag: "-50", moves: [150], boundary: 150 },
            ]
        }

        function test_draggingMovesTheBoundary(data) {
            const view = makeView({})
            dragSeparator(view, 200, data.moves)
            compare(separatorCentre(view), data.boundary)
            compare(sides(view, [data.boundary - 1, data.boundary]), ["original", "result"])
        }

        function test_separatorKeepsFourPixelsFromEdges_data() {
            const steps = (from, to) => Array.from({ length: Math.abs(to - from) }, (_, i) => from + Math.sign(to - from) * (i + 1))
            return [
                { tag: "slow drag right stops 4 px short", moves: steps(200, 400), centre: 396 },
                { tag: "slow drag left stops 4 px short", moves: steps(200, 0), centre: 4 },
                { tag: "a jump past the bound is dropped", moves: [398], centre: 200 },
                { tag: "a jump short of the bound is taken", moves: [395], centre: 395 },
            ]
        }

        function test_separatorKeepsFourPixelsFromEdges(data) {
            const view = makeView({})
            dragSeparator(view, 200, data.moves)
            compare(separatorCentre(view), data.centre)
        }

        function test_resizeKeepsTheOffset() {
            const view = makeView({})
            dragSeparator(view, 200, [230])
            view.width = 500
            tryCompare(findChild(view, "splitViewSeparator"), "previewWidth", 500)
            compare(separatorCentre(view), 280)
            compare(sides(view, [279, 280]), ["original", "result"])
        }

        // While the result is hidden the separator is still drawn and still drags.
        function test_separatorStaysWhileTheResultIsHidden() {
            const view = makeView({})
            view.showMask = true
            dragSeparator(view, 200, [240])
            compare(separatorCentre(view), 240)
            compareSides(view, [100, 300], ["original", "original"])
            compare(grabImage(view).red(240, 150) > 200 && grabImage(view).green(240, 150) > 100, true)
        }

        // Within 16 px of the line the grab area takes the pointer and the line brightens.
        function test_hoverBrightensTheLine_data() {
            return [
                { tag: "on the line", x: 200, opacity: 0.8 },
                { tag: "16 px right", x: 217, opacity: 0.8 },
                { tag: "16 px left", x: 183, opacity: 0.8 },
                { tag: "beyond", x: 230, opacity: 0.5 },
            ]
        }

        function test_hoverBrightensTheLine(data) {
            const view = makeView({})
            const separator = findChild(view, "splitViewSeparator")
            mouseMove(view, 10, 150)
            compare(separator.opacity, 0.5)
            mouseMove(view, data.x, 150)
            tryCompare(separator, "opacity", data.opacity)
            mouseMove(view, 10, 150)
            tryCompare(separator, "opacity", 0.5)
        }

        // The preview answers moving with showOriginal.
        function test_leftButtonHeldCountsAsMoving() {
            const view = makeView({})
            mousePress(view, 300, 100)
            compare(view.moving, true)
            mouseRelease(view, 300, 100)
            compare(view.moving, false)
        }
    }
}
