import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TProgressArea"
    when: windowShown
    visible: true
    width: 800
    height: 40

    // Ids of the main window that the area reaches.
    QtObject {
        id: mainSettings
        property int lastViewMode: 2
    }
    QtObject {
        id: imageUtils
        function getFilename(path) { return path.split("/").pop() }
    }
    QtObject {
        id: controlState
        function isAutopilotCalculated(path) { return true }
        function isModifiedFromAutopilot(path) { return false }
    }

    Component {
        id: areaComp
        TProgressArea {
            width: tc.width
            height: 40
            imageLoaded: true
            fitScale: 0.5
            originalRequested: false
            noFiltersAreEnabled: false
            isLoadingImage: false
            errorStatus: ""
        }
    }

    SignalSpy { id: modeSpy; signalName: "viewModeChanged" }
    SignalSpy { id: menuSpy; signalName: "showRightClickMenuForItem" }

    function makeArea(props) {
        const area = createTemporaryObject(areaComp, tc, props || {})
        verify(area !== null)
        for (const spy of [modeSpy, menuSpy]) {
            spy.clear()
            spy.target = area
        }
        urlOpener.clear()
        return area
    }

    function part(area, name) {
        const item = findChild(area, name)
        verify(item !== null, name)
        return item
    }

    // The first rule that holds gives the state; "busy" is the spinner, "link" the support link.
    function test_state_data() {
        return [
            { tag: "no image", props: { imageLoaded: false, errorStatus: "Model failed" }, state: TImagePreview.ProgressState.Unknown,
              caption: "Unhandled State: 2", fill: "base30" },
            { tag: "error over original and loading", props: { errorStatus: "Model failed", originalRequested: true, isLoadingImage: true },
              state: TImagePreview.ProgressState.ModelError, caption: "Model failed", fill: "base30", link: true },
            { tag: "original", props: { originalRequested: true, isLoadingImage: true, progress: 50 },
              state: TImagePreview.ProgressState.ViewOriginal, caption: "Viewing Original", fill: "base30" },
            { tag: "loading", props: { isLoadingImage: true, noFiltersAreEnabled: true },
              state: TImagePreview.ProgressState.LoadingImage, caption: "Loading Image", fill: "base30" },
            { tag: "no filters", props: { noFiltersAreEnabled: true, progress: 100 },
              state: TImagePreview.ProgressState.NoFiltersEnabled, caption: "No Filters Enabled", fill: "base30" },
            { tag: "99.9 is still updating", props: { progress: 99.9 }, state: TImagePreview.ProgressState.Processing,
              caption: "Updating", fill: "updating50", busy: true },
            { tag: "0.1 is updating", props: { progress: 0.1 }, state: TImagePreview.ProgressState.Processing,
              caption: "Updating", fill: "updating50", busy: true },
            { tag: "100 is done", props: { progress: 100 }, state: TImagePreview.ProgressState.Completed,
              caption: "Preview Updated", fill: "primary50" },
            { tag: "0 is idle", props: { progress: 0 }, state: TImagePreview.ProgressState.Idle, caption: "Idle", fill: "base30" },
            { tag: "status wins the caption and hides the link", props: { errorStatus: "Model failed", status: "Loading model" },
              state: TImagePreview.ProgressState.ModelError, caption: "Loading model", fill: "base30" },
        ]
    }

    function test_state(data) {
        const area = makeArea(data.props)
        compare(area.progressState, data.state)
        const caption = part(area, "caption")
        compare(caption.text, data.caption)
        compare(caption.font.bold, true)
        compare(String(caption.color), String(data.busy ? baseTheme.color.base20 : baseTheme.color.base10))
        compare(part(area, "busyIndicator").running, !!data.busy)
        compare(part(area, "supportLink").visible, !!data.link)
        compare(String(part(area, "progressFill").color), String(baseTheme.color[data.fill]))
    }

    function test_errorLinkOpensTheArticle() {
        const area = makeArea({ errorStatus: "Model failed" })
        mouseClick(part(area, "supportLink"))
        compare(urlOpener.urls,
                ["https://support.velmora-lumicor.com/article/123-fixing-error-loading-model-in-velmora-lumicor"])
        // A status arriving hides the link again.
        area.status = "Loading model"
        compare(part(area, "supportLink").visible, false)
    }

    // The track is 100 wide and 14 high; values outside 0 to 100 are held at the ends.
    function test_fill_data() {
        return [
            { tag: "nothing", progress: 0, width: 0 },
            { tag: "1 px is a circle", progress: 1, width: 14 },
            { tag: "13 px is a circle", progress: 13.9, width: 14 },
            { tag: "half", progress: 50, width: 50 },
            { tag: "truncated", progress: 50.9, width: 50 },
            { tag: "full", progress: 100, width: 100 },
            { tag: "above", progress: 150, width: 100 },
            { tag: "below", progress: -5, width: 0 },
        ]
    }

    function test_fill(data) {
        const area = makeArea({ progress: data.progress })
        const fill = part(area, "progressFill")
        compare(fill.height, 14)
        compare(fill.width, data.width)
    }

    function test_viewMode_data() {
        return [
            { tag: "split", mode: 1, value: 1, emitted: [1], eye: false },
            { tag: "side by side", mode: 2, value: 2, emitted: [2], eye: false },
            { tag: "single again", mode: 0, value: 0, emitted: [], eye: true },
            { tag: "3 ignored", mode: 3, value: 0, emitted: [], eye: true },
            { tag: "-1 ignored", mode: -1, value: 0, emitted: [], eye: true },
        ]
    }

    function test_viewMode(data) {
        mainSettings.lastViewMode = 0
        const area = makeArea()
        area.setViewMode(data.mode)
        compare(part(area, "viewModeToggle").value, data.value)
        compare(modeSpy.count, data.emitted.length)
        if (data.emitted.length)
            compare(modeSpy.signalArguments[0][0], data.emitted[0])
        compare(mainSettings.lastViewMode, data.value)
        compare(part(area, "eyeToggle").visible, data.eye)
    }

    function test_eyeToggle() {
        const area = makeArea()
        const eye = part(area, "eyeToggle")
        mouseClick(eye)
        compare(area.originalActive, true)
        compare(String(eye.color), String(baseTheme.color.primary50))
        // Hidden in the other modes, taking no room; the flag stays.
        area.setViewMode(1)
        compare(eye.visible, false)
        compare(area.originalActive, true)
        area.setViewMode(0)
        mouseClick(eye)
        compare(area.originalActive, false)
    }

    function test_optionsButton_data() {
        return [{ tag: "shown", show: true }, { tag: "hidden", show: false }]
    }

    function test_optionsButton(data) {
        const area = makeArea({ showSingleImageMenu: data.show })
        const button = part(area, "optionsButton")
        compare(button.visible, data.show)
        // The bar starts at the left margin when the button takes no room.
        compare(part(area, "progressBar").mapToItem(area, 0, 0).x, data.show ? 8 + 24 + button.parent.spacing : 8)
        if (data.show) {
            mouseClick(button)
            compare(menuSpy.count, 1)
            compare(menuSpy.signalArguments[0][0], button)
        }
    }

    // The summary over the options button shows the current image and follows it.
    function test_summaryFollowsTheCurrentImage() {
        const area = makeArea({ showSingleImageMenu: true, currentImage: "/photos/a.jpg" })
        mouseMove(part(area, "optionsButton"))
        tryVerify(() => findChild(area, "batchTooltip") !== null)
        const tooltip = findChild(area, "batchTooltip")
        compare(tooltip.currentFile, "/photos/a.jpg")
        compare(tooltip.filePath, "a.jpg")
        const controls = { "Denoise": { enabled: true, model: "Low Light", params: {} } }
        area.currentImage = "/photos/b.jpg"
        area.currentControls = controls
        compare(tooltip.filePath, "b.jpg")
        compare(tooltip.controls, controls)
    }

    function test_zoomFollowsFit() {
        const area = makeArea({ fitScale: 0.2 })
        area.zoomSelection.setToFit()
        compare(area.zoomSelection.currentZoom, 0.2)
        area.fitScale = 0.3
        compare(area.zoomSelection.currentZoom, 0.3)
    }
}
