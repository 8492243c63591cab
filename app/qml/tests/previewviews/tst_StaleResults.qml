import QtQuick
import QtTest
import TImageUtils
import TImageProcessor
import PreviewTestSupport
import imageenhance
import "previewtest.js" as T

// The rule all three views keep: the processed result shows only while it was computed for the
// region shown, of the image shown, has been painted, and neither the original, the mask nor
// the face boxes are asked for. Original red, result blue, pixels grabbed from the screen.
Item {
    id: root
    width: 402
    height: 300

    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    FocusScope { id: globalFocus }
    QtObject { id: appWindow; property Item contentItem: root }
    QtObject { id: mainSettings; property real maskOverlayOpacity: 0.5; property color maskOverlayColor: "green" }
    TSuperpixelSelection { id: selection }

    Component { id: singleComp; TSingleImageView { anchors.fill: parent } }
    Component { id: splitComp; TSplitImageView { anchors.fill: parent } }
    Component { id: sideComp; TSideBySideImageView { anchors.fill: parent } }

    TestCase {
        id: tc
        name: "StaleResults"
        when: windowShown

        // Where each view shows the result, and the image that fills that area.
        readonly property var views: [
            { name: "single", comp: singleComp, image: [402, 300], resultAt: [300, 150], hidesWhileMoving: true },
            { name: "split", comp: splitComp, image: [402, 300], resultAt: [300, 150], hidesWhileMoving: true },
            { name: "side by side", comp: sideComp, image: [200, 300], resultAt: [302, 150], hidesWhileMoving: false },
        ]

        function conditions() {
            return [
                { tag: "result of another region", change: (v, d) => v.procResult = T.result(blue(d), Qt.rect(0, 1, d.image[0], d.image[1] - 1)) },
                { tag: "original requested", change: v => v.showOriginal = true },
                { tag: "mask shown", change: v => v.showMask = true },
                { tag: "faces shown", change: v => v.showFaces = true },
                { tag: "another image, same result", change: (v, d) => v.imageData = T.record(red(d)) },
                { tag: "a null image", change: v => v.imageData = imageUtils.blankImage(), blank: true },
            ]
        }

        function red(d) { return PreviewTestSupport.solidImage(d.image[0], d.image[1], "red") }
        function blue(d) { return PreviewTestSupport.solidImage(d.image[0], d.image[1], "blue") }
        function wholeOf(d) { return Qt.rect(0, 0, d.image[0], d.image[1]) }

        function makeView(d) {
            const view = createTemporaryObject(d.comp, root, T.viewInputs(selection, imageUtils, { imageData: T.record(red(d)) }))
            view.roi = Qt.binding(() => view.flickArea.roi)
            tryCompare(view.flickArea, "roi", wholeOf(d))
            view.procResult = T.result(blue(d), wholeOf(d))
            sideAt(view, d, "result")
            return view
        }

        function sideAt(view, d, expected) {
            tryVerify(() => T.side(grabImage(view), d.resultAt[0], d.resultAt[1]) === expected, 5000,
                      d.name + " shows " + T.side(grabImage(view), d.resultAt[0], d.resultAt[1]))
        }

        function test_resultHidden_data() {
            const rows = []
            for (const v of views)
                for (const c of conditions())
                    rows.push(Object.assign({}, v, c, { tag: v.name + ": " + c.tag }))
            return rows
        }

        function test_resultHidden(data) {
            const view = makeView(data)
            data.change(view, data)
            tryCompare(findChild(view, "previewImage"), "visible", false)
            sideAt(view, data, data.blank ? "none" : "original")
        }

        function test_newImageShowsOnlyANewResult_data() {
            return views.map(v => Object.assign({ tag: v.name }, v))
        }

        function test_newImageShowsOnlyANewResult(data) {
            const view = makeView(data)
            view.imageData = T.record(red(data))
            sideAt(view, data, "original")
            view.procResult = T.result(blue(data), wholeOf(data))
            sideAt(view, data, "result")
        }

        // A result set just before the image changes paints after the change; it belongs to
        // the previous image.
        function test_lateResultOfThePreviousImage_data() {
            return views.map(v => Object.assign({ tag: v.name }, v))
        }

        function test_lateResultOfThePreviousImage(data) {
            const view = makeView(data)
            const preview = findChild(view, "previewImage")
            view.procResult = T.result(blue(data), wholeOf(data))
            view.imageData = T.record(red(data))
            tryCompare(preview, "updated", true)
            sideAt(view, data, "original")
            compare(preview.visible, false)
        }

        function test_dragCountsAsMoving_data() {
            return views.map(v => Object.assign({ tag: v.name }, v))
        }

        function test_dragCountsAsMoving(data) {
            const view = makeView(data)
            view.flickArea.zoom = 2
            // The zoom first narrows the region, then moves it back round the image's centre.
            tryVerify(() => {
                const roi = view.flickArea.roi
                return roi.width < data.image[0] && Math.abs(roi.x + roi.width / 2 - data.image[0] / 2) <= 1
                        && Math.abs(roi.y + roi.height / 2 - data.image[1] / 2) <= 1
            })
            view.procResult = T.result(PreviewTestSupport.solidImage(2 * view.roi.width, 2 * view.roi.height, "blue"), view.roi)
            view.currentZoom = 2
            tryCompare(findChild(view, "previewImage"), "visible", true)
            mousePress(view.flickArea, 60, 60)
            compare(view.moving, true)
            mouseMove(view.flickArea, 40, 40)
            mouseMove(view.flickArea, 20, 20)
            compare(view.moving, true)
            compare(findChild(view, "previewImage").visible, !data.hidesWhileMoving)
            mouseRelease(view.flickArea, 20, 20)
            tryCompare(view, "moving", false)
        }
    }
}
