import QtQuick
import QtTest
import TImageUtils
import PreviewTestSupport
import imageenhance
import "../support/settle.js" as Settle

// The preview beside a 300 px column that holds its navigator, as the main window places it.
Rectangle {
    id: root
    width: 810
    height: 440
    color: "#121419"

    QtObject { id: osUtils; property real devicePixelRatio: 1 }
    TImageUtils { id: imageUtils }
    FocusScope { id: globalFocus }
    QtObject { id: appWindow; property Item contentItem: root }
    QtObject {
        id: mainSettings
        property int lastViewMode: 0
        property real maskOverlayOpacity: 0.5
        property color maskOverlayColor: "red"
    }

    // 600 x 400 in a 500 x 400 view (above the progress area): it fits at 83 %, opens at
    // 100 %, and at 200 % the region is 250 x 200.
    readonly property var coffee: PreviewTestSupport.fixtureImage("skimage_coffee.png")

    function record(image) {
        return { uid: "coffee", filepath: "/fixtures/skimage_coffee.png", image: image, metadata: {} }
    }

    Component {
        id: holderComp
        Item {
            property alias preview: preview
            property alias column: column
            width: root.width
            height: root.height

            TImagePreview {
                id: preview
                width: 500
                height: 440
                beforeImageData: root.record(root.coffee)
                procResult: ({})
                currentControls: ({})
                mask: imageUtils.blankImage()
                processedMask: imageUtils.blankImage()
                superpixels: imageUtils.blankImage()
                superpixelsBounds: []
                faceLandmarks: []
                currentImage: "/fixtures/skimage_coffee.png"
                noFiltersAreEnabled: false
                spaceKeyHeld: false
                isLoadingImage: false
                errorStatus: ""
                viewOriginal: false
                procProgress: 100
            }
            Rectangle {
                id: column
                x: 510
                width: 300
                height: 200
                color: "black"
            }
        }
    }

    TestCase {
        id: tc
        name: "TImagePreview"
        when: windowShown

        SignalSpy { id: procSpy; signalName: "requestProc" }
        SignalSpy { id: menuSpy; signalName: "showRightClickMenuAtPoint" }

        function view(preview) {
            return findChild(preview, "activeImageView").item
        }
        function flick(preview) {
            return view(preview)?.flickArea ?? null
        }

        // A preview in the given mode, its picture shown and centred, at 200 % unless told.
        function makePreview(mode, zoomSteps) {
            verify(root.coffee !== null)
            mainSettings.lastViewMode = mode
            const holder = createTemporaryObject(holderComp, root)
            verify(holder !== null)
            const preview = holder.preview
            preview.navigator.parent = holder.column
            tryVerify(() => flick(preview) && flick(preview).contentWidth > 0, 5000)
            // The image is wider than any view at 100 %: once centred its region leaves the left edge.
            tryVerify(() => findChild(preview, "activeImageView").centered && preview.procRoi.x > 0, 5000)
            const steps = zoomSteps === undefined ? 1 : zoomSteps
            for (let i = 0; i < steps; ++i)
                preview.zoomIn()
            // A zoom moves the view, and the region is asked for once the view stops.
            tryVerify(() => flick(preview).roi.width > 0 && preview.procRoi === flick(preview).roi
                            && !view(preview).moving)
            Settle.quiet(tc, holder)
            for (const spy of [procSpy, menuSpy]) {
                spy.clear()
                spy.target = preview
            }
            return preview
        }

        // Answers every request at once with a stand-in result of its region.
        function answerRequests(preview) {
            preview.requestProc.connect(roi => {
                preview.procResult = {
                    image: PreviewTestSupport.processedRegion(root.coffee, roi, 1),
                    requestRoi: roi,
                    scale: 1
                }
            })
        }

        function caption(preview) {
            return findChild(preview, "caption").text
        }

        // Moves made within one turn, in image pixels.
        function test_requestsMerge_data() {
            return [
                { tag: "two moves", moves: [[10, 20], [100, 50]], roi: Qt.rect(100, 50, 250, 200) },
                { tag: "x then y", axes: [200, 100], roi: Qt.rect(100, 50, 250, 200) },
                { tag: "to the far corner", moves: [[0, 0], [500, 500]], roi: Qt.rect(350, 200, 250, 200) },
            ]
        }

        function test_requestsMerge(data) {
            const preview = makePreview(0)
            const f = flick(preview)
            if (data.moves) {
                for (const m of data.moves)
                    f.moveTo(m[0], m[1], false)
            } else {
                f.contentX = data.axes[0]
                f.contentY = data.axes[1]
            }
            tryCompare(procSpy, "count", 1)
            Settle.nextTurn(tc)
            compare(procSpy.count, 1)
            compare(procSpy.signalArguments[0][0], data.roi)
            compare(preview.procRoi, data.roi)
        }

        function test_noRequestForTheShownRegion() {
            const preview = makePreview(0)
            preview.procResult = { requestRoi: Qt.rect(0, 0, 250, 200), scale: 1 }
            flick(preview).moveTo(0, 0, false)
            tryCompare(preview, "procRoi", Qt.rect(0, 0, 250, 200))
            Settle.nextTurn(tc)
            compare(procSpy.count, 0)
        }

        function test_pressOnTheImageShowsTheOriginal() {
            const preview = makePreview(0)
            preview.procResult = { requestRoi: preview.procRoi, scale: 1 }
            verify(!preview.showOriginal)
            mousePress(preview, 300, 200)
            compare(preview.showOriginal, true)
            compare(caption(preview), "Viewing Original")
            mouseRelease(preview, 300, 200)
            compare(preview.showOriginal, false)
            Settle.nextTurn(tc)
            compare(procSpy.count, 0)       // the region did not change
        }

        function test_spaceShowsTheOriginal() {
            const preview = makePreview(0)
            preview.procResult = { requestRoi: preview.procRoi, scale: 1 }
            preview.viewOriginal = true
            compare(preview.showOriginal, true)
            compare(caption(preview), "Viewing Original")
            preview.viewOriginal = false
            compare(preview.showOriginal, false)
            compare(caption(preview), "Preview Updated")
            Settle.nextTurn(tc)
            compare(procSpy.count, 0)
        }

        // The thumbnail is 300 x 200 (the column's size): a press centres the region there,
        // kept inside the image; nothing is asked for until the release.
        function test_navigatorDrag_data() {
            return [
                { tag: "middle", at: Qt.point(150, 100), roi: Qt.rect(175, 100, 250, 200) },
                { tag: "near the left top", at: Qt.point(10, 5), roi: Qt.rect(0, 0, 250, 200) },
                { tag: "near the right bottom", at: Qt.point(295, 198), roi: Qt.rect(350, 200, 250, 200) },
            ]
        }

        function test_navigatorDrag(data) {
            const preview = makePreview(0)
            const nav = preview.navigator
            tryVerify(() => nav.navItem.fillRect.width === 300 && nav.navItem.fillRect.height === 200, 5000)
            mousePress(nav, 60, 60)
            mouseMove(nav, data.at.x, data.at.y)
            compare(preview.showOriginal, true)
            compare(caption(preview), "Viewing Original")
            tryCompare(preview, "procRoi", data.roi)
            Settle.nextTurn(tc)
            compare(procSpy.count, 0)
            mouseRelease(nav, data.at.x, data.at.y)
            tryCompare(procSpy, "count", 1)
            compare(procSpy.signalArguments[0][0], data.roi)
            verify(globalFocus.activeFocus)
        }

        function test_navigatorDisabledWithoutImage() {
            const preview = makePreview(0)
            verify(preview.navigator.enabled)
            preview.beforeImageData = root.record(imageUtils.blankImage())
            tryCompare(preview.navigator, "enabled", false)
        }

        // Hidden (during an export) or loading: the views and the navigator get no picture and
        // the views no result.
        function test_hiddenOrLoading_data() {
            return [{ tag: "hidden", hide: true }, { tag: "loading", hide: false }]
        }

        function test_hiddenOrLoading(data) {
            const preview = makePreview(0)
            preview.procResult = { requestRoi: preview.procRoi, scale: 1, image: root.coffee }
            if (data.hide)
                preview.visible = false
            else
                preview.isLoadingImage = true
            compare(imageUtils.imageSize(view(preview).imageData.image), Qt.size(-1, -1))
            compare(imageUtils.imageSize(preview.navigator.imageData.image), Qt.size(-1, -1))
            compare(view(preview).procResult.image === undefined, data.hide)
            if (!data.hide)
                compare(caption(preview), "Loading Image")
        }

        function test_eyeToggleUntilTheNextRequest() {
            const preview = makePreview(0)
            mouseClick(findChild(preview, "eyeToggle"))
            compare(preview.showOriginal, true)
            flick(preview).moveTo(50, 50, false)
            tryCompare(procSpy, "count", 1)
            compare(preview.originalRequested, false)
            compare(preview.showOriginal, false)
        }

        // Centred once when the first picture of an image is ready, not on later pictures.
        // The next image has another size: the zoomable image keeps the previous region for
        // an image of the same size.
        function test_centredOncePerImage() {
            const preview = makePreview(0)
            const f = flick(preview)
            tryCompare(f, "contentX", 350)
            compare(f.contentY, 200)
            f.moveTo(0, 0, false)
            view(preview).imageLoaded()
            compare(f.contentX, 0)
            // 640 x 480, at 200 % centred at (640 - 250, 480 - 200) in content coordinates.
            preview.beforeImageData = root.record(PreviewTestSupport.fixtureImage("Nikon_P6000_DSCN0010_gps.jpg"))
            tryCompare(f, "contentX", 390, 5000)
            compare(f.contentY, 280)
        }

        function test_enhanceScaleRescalesAtOnce() {
            const preview = makePreview(0, 0)
            const f = flick(preview)
            compare(f.contentWidth, 600)
            preview.currentControls = { Enhance: { enabled: true, params: { scale: 2 } } }
            compare(f.contentWidth, 1200)
            compare(preview.procResult, {})
        }

        // What the view and the brush selection signal reaches the preview's owner or zoom.
        function test_routing() {
            const preview = makePreview(0)
            const zoom = findChild(preview, "zoomSelection")
            view(preview).zoomIn()
            compare(zoom.currentZoom, 4)
            view(preview).zoomOut()
            view(preview).zoomOut()
            compare(zoom.currentZoom, 1)
            preview.zoomToFit()
            fuzzyCompare(zoom.currentZoom, 500 / 600, 1e-9)
            let toggled = -1
            preview.toggleFace.connect(index => { toggled = index })
            view(preview).toggleFace(2)
            compare(toggled, 2)
            let stroke = null
            preview.addStroke.connect(s => { stroke = s })
            preview.superpixelController.addStroke({ mode: "add", indices: [3] })
            compare(stroke.indices, [3])
            compare(preview.superpixelController.brushSize, 0.25)
        }

        function test_rightClickMenu_data() {
            return [
                { tag: "plain", showMask: false, showFaces: false, menus: 1 },
                { tag: "masking", showMask: true, showFaces: false, menus: 0 },
                { tag: "face boxes", showMask: false, showFaces: true, menus: 0 },
            ]
        }

        function test_rightClickMenu(data) {
            const preview = makePreview(0)
            preview.showMask = data.showMask
            preview.showFaces = data.showFaces
            flick(preview).mouseRightClick(Qt.point(40, 30))
            compare(menuSpy.count, data.menus)
        }

        // A click on the toggle keeps the centre of the view; a change of the stored setting
        // alone starts the new view at its origin.
        function test_viewSwitch_data() {
            return [
                { tag: "by the toggle", click: true, roi: Qt.rect(100, 60, 250, 200) },
                { tag: "by the setting", click: false, roi: Qt.rect(0, 0, 250, 200) },
            ]
        }

        function test_viewSwitch(data) {
            const preview = makePreview(0)
            flick(preview).moveTo(100, 60, false)
            tryCompare(preview, "procRoi", Qt.rect(100, 60, 250, 200))
            if (data.click)
                mouseClick(findChild(preview, "viewModeToggle"), 48, 12)
            else
                mainSettings.lastViewMode = 1
            compare(mainSettings.lastViewMode, 1)
            compare(findChild(preview, "viewModeToggle").value, 1)
            tryVerify(() => view(preview) instanceof TSplitImageView && flick(preview).contentWidth > 0, 5000)
            tryCompare(preview, "procRoi", data.roi, 5000)
        }

        // The result on screen follows a switch of view: the new view shows it at once, without
        // asking again, since the image is the same.
        function test_resultFollowsViewSwitch_data() {
            return [
                { tag: "split to single", from: 1, to: 0 },
                { tag: "side by side to single", from: 2, to: 0 },
                { tag: "single to split", from: 0, to: 1 },
            ]
        }

        function test_resultFollowsViewSwitch(data) {
            const preview = makePreview(data.from)
            flick(preview).moveTo(100, 60, false)
            tryVerify(() => preview.procRoi.x === 100 && preview.procRoi.y === 60)
            const roi = preview.procRoi
            preview.procResult = { image: PreviewTestSupport.processedRegion(root.coffee, roi, 1), requestRoi: roi,
                                   scale: 1 }
            tryVerify(() => findChild(preview, "previewImage").visible, 5000)
            mouseClick(findChild(preview, "viewModeToggle"), 16 + 32 * data.to, 12)
            const types = [TSingleImageView, TSplitImageView, TSideBySideImageView]
            tryVerify(() => view(preview) instanceof types[data.to] && flick(preview).contentWidth > 0, 5000)
            mouseMove(preview, 5, 5)
            const picture = findChild(view(preview), "previewImage")
            tryVerify(() => picture.isUpdated && picture.visible, 5000)
        }

        // The zoom box's text, "Fit" and its percentage among the widest, ends before the caret.
        function test_zoomTextClearOfTheCaret() {
            const preview = makePreview(0)
            preview.zoomToFit()
            const box = findChild(preview, "zoomSelection")
            tryVerify(() => box.currentText.startsWith("Fit "))
            const label = findChild(box, "currentText")
            const textEnd = label.mapToItem(box, label.contentWidth, 0).x
            verify(textEnd + 8 <= box.indicator.x, "text ends at " + textEnd + ", caret at " + box.indicator.x)
            grabImage(preview).save(PreviewTestSupport.screenshotPath("zoom-box-fit.png"))
        }

        // The assembled preview in each view mode, answering its requests with a stand-in
        // result, for review under build/screenshots.
        function test_screenshots_data() {
            return [
                { tag: "single", mode: 0, file: "assembled-preview-single.png" },
                { tag: "split", mode: 1, file: "assembled-preview-split.png" },
                { tag: "side by side", mode: 2, file: "assembled-preview-side-by-side.png" },
                { tag: "updating", mode: 0, file: "assembled-preview-updating.png", props: { procProgress: 40 } },
                { tag: "model error", mode: 1, file: "assembled-preview-error.png",
                  props: { errorStatus: "Error loading model: Denoise" } },
            ]
        }

        function test_screenshots(data) {
            const preview = makePreview(data.mode)
            answerRequests(preview)
            flick(preview).moveTo(120, 90, false)
            tryCompare(procSpy, "count", 1)
            // The result is painted; the states set after it show in the next frame. A busy
            // indicator may turn in that frame, so the picture need not settle.
            tryVerify(() => findChild(preview, "previewImage").updated, 5000)
            const props = data.props || {}
            for (const key in props)
                preview[key] = props[key]
            if (Object.keys(props).length > 0)
                verify(waitForRendering(preview.parent), "a frame shows the state set")
            const image = grabImage(preview.parent)
            image.save(PreviewTestSupport.screenshotPath(data.file))
        }
    }
}
