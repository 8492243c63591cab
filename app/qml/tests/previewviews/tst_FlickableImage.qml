import QtQuick
import QtTest
import TImageUtils
import TImageProcessor
import PreviewTestSupport
import imageenhance
import "previewtest.js" as T

Item {
    id: root
    width: 400
    height: 300

    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    FocusScope { id: globalFocus }
    QtObject { id: appWindow; property Item contentItem: root }
    QtObject { id: mainSettings; property real maskOverlayOpacity: 0.5; property color maskOverlayColor: "green" }
    TSuperpixelSelection { id: selection }

    Component {
        id: flickComp
        FlickableImage {
            name: "Test"
            width: Math.min(contentWidth, root.width)
            height: Math.min(contentHeight, root.height)
        }
    }

    Component {
        id: mapComp
        TImageMouseArea {
            flickable: Flickable { contentWidth: 500; contentHeight: 350 }
            showMask: false
            spaceKeyHeld: false
            busyGenerating: false
        }
    }

    Component {
        id: spyComp
        SignalSpy {}
    }

    TestCase {
        id: tc
        name: "FlickableImage"
        when: windowShown

        // A 1000 x 700 picture, shown once its picture is ready.
        function makeFlick(overrides, width, height) {
            const flick = createTemporaryObject(flickComp, root, T.flickInputs(selection, imageUtils, Object.assign({
                imageData: T.record(PreviewTestSupport.solidImage(width || 1000, height || 700, "red")),
                showMask: false, showFaces: false }, overrides)))
            tryCompare(flick, "imageSize", Qt.size(width || 1000, height || 700))
            return flick
        }

        function spy(target, signalName) {
            return createTemporaryObject(spyComp, tc, { target: target, signalName: signalName })
        }

        function moveAndSettle(flick, x, y) {
            flick.moveTo(x, y, false, true)
            wait(0)
        }

        function test_wheelStepsOncePerAccumulated120_data() {
            return [
                { tag: "one notch", deltas: [120], zoomIn: 1, zoomOut: 0 },
                { tag: "two half notches", deltas: [60, 60], zoomIn: 1, zoomOut: 0 },
                { tag: "one large event", deltas: [240], zoomIn: 1, zoomOut: 0 },
                { tag: "notch back", deltas: [-120], zoomIn: 0, zoomOut: 1 },
                { tag: "half notch", deltas: [60], zoomIn: 0, zoomOut: 0 },
                { tag: "half notches cancel", deltas: [60, -60, 60], zoomIn: 0, zoomOut: 0 },
                { tag: "large event then a notch", deltas: [240, 120], zoomIn: 2, zoomOut: 0 },
                { tag: "in then out", deltas: [90, 30, -120], zoomIn: 1, zoomOut: 1 },
            ]
        }

        function test_wheelStepsOncePerAccumulated120(data) {
            const flick = makeFlick({})
            const zoomIn = spy(flick, "zoomIn")
            const zoomOut = spy(flick, "zoomOut")
            for (const delta of data.deltas)
                mouseWheel(flick, 100, 100, 0, delta)
            compare(zoomIn.count, data.zoomIn)
            compare(zoomOut.count, data.zoomOut)
        }

        function test_roi_data() {
            return [
                { tag: "zoom 1, panned", zoom: 1, x: 100, y: 50, roi: Qt.rect(100, 50, 400, 300) },
                { tag: "zoom 1, at the far end", zoom: 1, x: 600, y: 400, roi: Qt.rect(600, 400, 400, 300) },
                { tag: "zoom 0.75: x floored, width ceiled", zoom: 0.75, x: 101, y: 0, roi: Qt.rect(134, 0, 534, 400) },
                { tag: "zoom 2", zoom: 2, x: 333, y: 111, roi: Qt.rect(166, 55, 200, 150) },
                { tag: "picture smaller than the view", zoom: 0.3, x: 0, y: 0, roi: Qt.rect(0, 0, 1000, 700) },
            ]
        }

        function test_roi(data) {
            const flick = makeFlick({ zoom: data.zoom })
            moveAndSettle(flick, data.x, data.y)
            tryCompare(flick, "roi", data.roi)
        }

        // Rounding the far end of the visible area can push the region past the image edge;
        // it is logged and pulled back inside.
        function test_roiPastTheEdgeIsLoggedAndShifted_data() {
            return [
                { tag: "x", image: [1000, 700], view: [377, 250], roi: Qt.rect(854, 603, 146, 97),
                  log: "ROI is out of bounds, x + width > image width QRectF(855, 603, 146, 97) QSizeF(1000, 700)" },
                { tag: "y", image: [700, 1000], view: [250, 377], roi: Qt.rect(603, 854, 97, 146),
                  log: "ROI is out of bounds, y + height > image height QRectF(603, 855, 97, 146) QSizeF(700, 1000)" },
            ]
        }

        function test_roiPastTheEdgeIsLoggedAndShifted(data) {
            const flick = makeFlick({}, data.image[0], data.image[1])
            flick.width = data.view[0]
            flick.height = data.view[1]
            flick.zoom = 2.5999999999999885
            wait(0)
            PreviewTestSupport.startLogCapture()
            moveAndSettle(flick, flick.contentWidth - flick.width, flick.contentHeight - flick.height)
            tryCompare(flick, "roi", data.roi)
            verify(PreviewTestSupport.logMessages().includes(data.log), PreviewTestSupport.logMessages().join("\n"))
        }

        function test_pressMapsToImagePixels_data() {
            return [
                { tag: "left button", button: Qt.LeftButton, contentX: 0, at: [100, 50], point: Qt.point(200, 100), invert: false },
                { tag: "right button inverts", button: Qt.RightButton, contentX: 0, at: [100, 50], point: Qt.point(200, 100), invert: true },
                { tag: "panned", button: Qt.LeftButton, contentX: 100, at: [100, 50], point: Qt.point(400, 100), invert: false },
                { tag: "unrounded", button: Qt.LeftButton, contentX: 0, at: [0.5, 299.5], point: Qt.point(1, 599), invert: false },
            ]
        }

        // Zoom 0.5: one view point is two image pixels.
        function test_pressMapsToImagePixels(data) {
            const flick = makeFlick({ zoom: 0.5, showMask: true })
            moveAndSettle(flick, data.contentX, 0)
            const strokes = spy(flick, "startStroke")
            mousePress(flick, data.at[0], data.at[1], data.button)
            mouseRelease(flick, data.at[0], data.at[1], data.button)
            compare(strokes.count, 1)
            fuzzyCompare(strokes.signalArguments[0][0].x, data.point.x, 1)
            fuzzyCompare(strokes.signalArguments[0][0].y, data.point.y, 1)
            compare(strokes.signalArguments[0][1], data.invert)
        }

        function test_hoverMapsAndLeavingGivesMinusOne() {
            const flick = makeFlick({ zoom: 0.5, showMask: true })
            const moves = spy(flick, "mouseMoved")
            mouseMove(flick, 150, 100)
            tryVerify(() => moves.count > 0)
            compare(moves.signalArguments[moves.count - 1][0], Qt.point(300, 200))
            mouseMove(root, 399, 299)
            mouseMove(flick.parent, -20, -20)
            tryCompare(moves.signalArguments[moves.count - 1], 0, Qt.point(-1, -1))
        }

        // A new superpixel map looks the hovered superpixel up again under the pointer.
        function test_newSuperpixelsHoverAgain() {
            const flick = makeFlick({ zoom: 0.5, showMask: true })
            mouseMove(flick, 150, 100)
            const moves = spy(flick, "mouseMoved")
            flick.superpixels = PreviewTestSupport.solidImage(1000, 700, "black")
            tryCompare(moves, "count", 1)
            compare(moves.signalArguments[0][0], Qt.point(300, 200))
        }

        function test_maskOverlayFollowsShowMaskAndSettings_data() {
            // A hidden overlay has no size, so Qt Quick gives it no texture to repaint.
            return [ { tag: "shown", showMask: true, width: 1000 }, { tag: "hidden", showMask: false, width: 0 } ]
        }

        function test_maskOverlayFollowsShowMaskAndSettings(data) {
            const flick = makeFlick({ showMask: data.showMask })
            const overlay = findChild(flick, "maskPreview")
            compare(overlay.visible, data.showMask)
            compare(overlay.opacity, 0.5)
            verify(Qt.colorEqual(overlay.overlayColor, "green"))
            compare(overlay.width, data.width)
        }

        // The original covers the part of the 1000 x 700 picture in the 400 x 300 view, widened
        // to a grid of 256 view pixels, in a texture no finer than the view shows it.
        function test_originalPaintsOnlyTheViewedPart_data() {
            return [
                { tag: "whole picture in view", zoom: 0.25, x: 0, y: 0, region: Qt.rect(0, 0, 1000, 700), texture: Qt.size(250, 175) },
                { tag: "zoom 1", zoom: 1, x: 0, y: 0, region: Qt.rect(0, 0, 512, 512), texture: Qt.size(512, 512) },
                { tag: "zoom 1, panned", zoom: 1, x: 300, y: 200, region: Qt.rect(256, 0, 512, 512), texture: Qt.size(512, 512) },
                { tag: "zoom 2", zoom: 2, x: 0, y: 0, region: Qt.rect(0, 0, 256, 256), texture: Qt.size(256, 256) },
            ]
        }

        function test_originalPaintsOnlyTheViewedPart(data) {
            const flick = makeFlick({ zoom: data.zoom })
            moveAndSettle(flick, data.x, data.y)
            const original = findChild(flick, "originalImage")
            compare(Qt.rect(original.x, original.y, original.width, original.height), data.region)
            compare(original.origin, Qt.point(data.region.x, data.region.y))
            compare(original.textureSize, data.texture)
        }

        // The pointer area covers the whole content, here 500 x 350 for a 1000 x 700 image.
        function test_mapToImage_data() {
            return [
                { tag: "origin", size: Qt.size(1000, 700), at: [0, 0], point: Qt.point(0, 0) },
                { tag: "inside, unrounded", size: Qt.size(1000, 700), at: [100.25, 50.5], point: Qt.point(200.5, 101) },
                { tag: "last pixel", size: Qt.size(1000, 700), at: [499.9, 349.9], point: Qt.point(999.8, 699.8) },
                { tag: "right edge is outside", size: Qt.size(1000, 700), at: [500, 10], point: Qt.point(-1, -1) },
                { tag: "bottom edge is outside", size: Qt.size(1000, 700), at: [10, 350], point: Qt.point(-1, -1) },
                { tag: "left of the image", size: Qt.size(1000, 700), at: [-1, 10], point: Qt.point(-1, -1) },
                { tag: "null image", size: Qt.size(-1, -1), at: [10, 10], point: Qt.point(-1, -1) },
            ]
        }

        function test_mapToImage(data) {
            const content = createTemporaryObject(mapComp, root, { imageSize: data.size })
            const p = content.mapToImage(data.at[0], data.at[1])
            fuzzyCompare(p.x, data.point.x, 1e-9)
            fuzzyCompare(p.y, data.point.y, 1e-9)
        }

        // While masking, a drag draws; with space held it pans.
        function test_spaceSwitchesMaskingToPanning_data() {
            return [
                { tag: "masking draws", showMask: true, space: false, pans: false, strokes: 1 },
                { tag: "space held pans", showMask: true, space: true, pans: true, strokes: 0 },
                { tag: "no mask pans", showMask: false, space: false, pans: true, strokes: 0 },
            ]
        }

        function test_spaceSwitchesMaskingToPanning(data) {
            const flick = makeFlick({ showMask: data.showMask, spaceKeyHeld: data.space })
            const strokes = spy(flick, "startStroke")
            const ends = spy(flick, "endStroke")
            moveAndSettle(flick, 200, 200)
            mouseDrag(flick, 200, 150, -120, -80)
            tryCompare(flick, "moving", false)
            compare(flick.interactive, data.pans)
            compare(flick.contentX !== 200 || flick.contentY !== 200, data.pans)
            compare(strokes.count, data.strokes)
            compare(ends.count, data.strokes)
        }

        function test_zoomKeepsTheCentre_data() {
            return [
                { tag: "in, around the middle", from: [300, 200], zoom: 2, roi: Qt.rect(400, 275, 200, 150) },
                { tag: "in, at the corner", from: [0, 0], zoom: 2, roi: Qt.rect(100, 75, 200, 150) },
                { tag: "out, clamped to the image", from: [600, 400], zoom: 0.5, roi: Qt.rect(200, 100, 800, 600) },
            ]
        }

        function test_zoomKeepsTheCentre(data) {
            const flick = makeFlick({})
            moveAndSettle(flick, data.from[0], data.from[1])
            tryCompare(flick, "roi", Qt.rect(data.from[0], data.from[1], 400, 300))
            flick.zoom = data.zoom
            tryCompare(flick, "roi", data.roi)
        }

        function test_moveToCenter() {
            const flick = makeFlick({})
            flick.moveToCenter()
            tryCompare(flick, "roi", Qt.rect(300, 200, 400, 300))
        }

        function test_newPictureAnnouncesItselfOnce() {
            const flick = makeFlick({})
            const loaded = spy(flick, "imageLoaded")
            flick.imageData = T.record(PreviewTestSupport.solidImage(800, 600, "blue"))
            tryCompare(flick, "imageSize", Qt.size(800, 600))
            tryCompare(loaded, "count", 1)
        }

        function test_rightClickOpensMenuAbovePointer() {
            const flick = makeFlick({})
            const clicks = spy(flick, "mouseRightClick")
            mouseClick(flick, 50, 60, Qt.RightButton)
            compare(clicks.count, 1)
            compare(clicks.signalArguments[0][0], Qt.point(50, 40))
        }

        function test_dragShowsOriginalAndSignalsMouseDown() {
            const flick = makeFlick({})
            const downs = spy(flick, "mouseDown")
            moveAndSettle(flick, 200, 200)
            mousePress(flick, 200, 150)
            compare(flick.showOriginal, true)
            mouseMove(flick, 150, 120)
            mouseMove(flick, 100, 100)
            compare(downs.count, 1)
            mouseRelease(flick, 100, 100)
            tryCompare(flick, "showOriginal", false)
        }
    }
}
