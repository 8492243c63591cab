import QtQuick
import QtTest
import TImageIO
import TImageUtils
import imageenhance

// The batch strip, its tiles and the settings summary.
TestCase {
    id: tc
    name: "BatchFileList"
    when: windowShown
    visible: true
    width: 600
    height: 400

    // What the view is handed; qualified, as the inputs bear the same names.
    readonly property var controls: controlState
    readonly property var menu: contextMenu
    readonly property string fixtures: Qt.resolvedUrl("../../../../tests/fixtures/").toString().replace("file://", "")

    TImageUtils {
        id: imageUtils
    }
    QtObject {
        id: controlState
        property var loadedImages: []
        property int currentIndex: -1
        property var currentControls: ({})
        property var controlsList: []
        property var modified: []
        property var calculated: []
        function getControls(index) { return controlsList[index] || {} }
        function isModifiedFromAutopilot(path) { return modified.includes(path) }
        function isAutopilotCalculated(path) { return calculated.includes(path) }
    }
    QtObject {
        id: contextMenu
        property bool visible: false
    }

    Component {
        id: viewComp
        TBatchFileView {
            y: 300
            width: 420
            height: 80
            controlState: tc.controls
            contextMenu: tc.menu
        }
    }
    Component {
        id: tooltipComp
        TBatchTooltip {
            currentFile: "/photos/a.jpg"
            filePath: "a.jpg"
        }
    }
    SignalSpy {
        id: spy
    }

    function load(paths, current = 0) {
        controlState.controlsList = paths.map(() => ({}))
        controlState.loadedImages = paths
        controlState.currentIndex = current
    }
    function names(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push("/photos/image-" + i + ".jpg")
        return list
    }
    function makeView(count) {
        load(names(count))
        const view = createTemporaryObject(viewComp, tc)
        tryCompare(view.list, "count", count)
        return view
    }
    function plain(text) {
        return text.replace(/<[^>]+>/g, "")
    }

    function test_selectingScrollsTheTileIntoView_data() {
        return [
            { tag: "far right", index: 15 },
            { tag: "back to the start", index: 1, first: 15 },
            { tag: "last", index: 19 },
        ]
    }

    function test_selectingScrollsTheTileIntoView(data) {
        const view = makeView(20)
        if (data.first !== undefined)
            controlState.currentIndex = data.first
        controlState.currentIndex = data.index
        compare(view.list.currentIndex, data.index)
        const tile = view.list.itemAtIndex(data.index)
        verify(tile)
        verify(tile.x >= view.list.contentX, "tile starts inside")
        verify(tile.x + tile.width <= view.list.contentX + view.list.width, "tile ends inside")
        // A rebuild after a settings change keeps the current tile current.
        controlState.currentControlsChanged()
        compare(view.list.currentIndex, data.index)
        compare(view.list.itemAtIndex(data.index).isCurrentItem, true)
    }

    function test_clicks() {
        const view = makeView(3)
        watch(view, "closeRefineMode")
        mouseClick(view.list.itemAtIndex(0), 30, 50)
        compare(spy.count, 1)
        compare(controlState.currentIndex, 0)
        mouseClick(view.list.itemAtIndex(2), 30, 50)
        compare(spy.count, 2)
        compare(controlState.currentIndex, 2)
        compare(view.list.currentIndex, 2)

        const menus = []
        view.menuRequestedForItem.connect((item, path) => menus.push(path))
        mouseClick(view.list.itemAtIndex(1), 30, 50, Qt.RightButton)
        mouseClick(findChild(view.list.itemAtIndex(0), "cornerButton"))
        compare(menus, ["/photos/image-1.jpg", "/photos/image-0.jpg"])
        compare(spy.count, 2)
    }

    function watch(target, signalName) {
        spy.target = null
        spy.signalName = signalName
        spy.target = target
        spy.clear()
    }

    function test_lateLeaveOfThePreviousTile() {
        const view = makeView(6)
        view.width = 600
        tryVerify(() => view.list.itemAtIndex(4) !== null)
        const [three, four] = [view.list.itemAtIndex(3), view.list.itemAtIndex(4)]
        view.tileHovered(three, true)
        view.tileHovered(four, true)
        view.tileHovered(three, false)
        compare(view.tooltip.visible, true)
        compare(view.tooltip.filePath, "image-4.jpg")
        view.tileHovered(four, false)
        compare(view.tooltip.visible, false)
    }

    function test_tooltipAndContextMenu() {
        const view = makeView(3)
        mouseMove(view.list.itemAtIndex(1), 50, 40)
        tryCompare(view.tooltip, "visible", true)
        compare(view.tooltip.filePath, "image-1.jpg")
        contextMenu.visible = true
        compare(view.tooltip.visible, false)
        mouseMove(view.list.itemAtIndex(2), 50, 40)
        compare(view.tooltip.visible, false)
        contextMenu.visible = false
        mouseMove(tc, 5, 5)
    }

    function test_tooltipStaysInside_data() {
        return [
            { tag: "first tile", index: 0, x: 8 },
            { tag: "last tile at the right edge", index: 3, x: 420 - 300 - 8 },
        ]
    }

    function test_tooltipStaysInside(data) {
        const view = makeView(4)
        view.tileHovered(view.list.itemAtIndex(data.index), true)
        compare(view.tooltip.x, data.x)
        compare(view.tooltip.y + view.tooltip.height, -50)
    }

    function test_scrollBar() {
        const few = makeView(3)
        compare(few.scrollBarVisible, false)
        const many = makeView(30)
        compare(many.scrollBarVisible, true)
    }

    function test_badges_data() {
        return [
            { tag: "Autopilot's settings", modified: false, controls: { "Denoise": { enabled: true } },
              dot: true, badges: true },
            { tag: "changed, one enhancement", modified: true, controls: { "Sharpen": { enabled: true } },
              dot: false, badges: true },
            { tag: "changed, nothing enabled", modified: true, controls: { "Sharpen": { enabled: false } },
              dot: false, badges: false },
        ]
    }

    function test_badges(data) {
        load(["/photos/a.jpg", "/photos/b.jpg"])
        controlState.controlsList = [data.controls, {}]
        controlState.modified = data.modified ? ["/photos/a.jpg"] : []
        const view = createTemporaryObject(viewComp, tc)
        tryCompare(view.list, "count", 2)
        const tile = view.list.itemAtIndex(0)
        compare(findChild(tile, "badges").visible, data.badges)
        compare(findChild(tile, "autopilotDot").visible, data.dot && data.badges)
        controlState.modified = []
    }

    function test_summary_data() {
        const auto = { "Sharpen": { enabled: true, model: "Sharpen Standard", params: { lensblur: 0.5, motionblur: 0.5, noise: 0.2 } },
                       "Denoise": { enabled: true, model: "Low Light", params: { param1: 0.4, param2: 0.3 } } }
        return [
            { tag: "upscale by scale", controls: { "Enhance": { enabled: true, model: "Standard",
                                                   params: { scale: 2.5, mode: "scale" } } },
              calculated: true, upscale: "Upscale by 2.5x" },
            { tag: "upscale to width", controls: { "Enhance": { enabled: true, model: "CGI",
                                                   params: { scale: 3, mode: "width", width: 3840 } } },
              calculated: true, upscale: "Upscale to 3840px width" },
            { tag: "upscale to height", controls: { "Enhance": { enabled: true, params: { scale: 2, mode: "height", height: 2000 } } },
              calculated: true, upscale: "Upscale to 2000px height" },
            { tag: "pending settings name the mode", controls: { "Enhance": { enabled: true, params: { scale: 2, mode: "width", width: 10 } } },
              calculated: false, upscale: "Upscale by width",
              note: "Optional: click to preview copied settings.(You can Save without previewing.)" },
            { tag: "initial Autopilot", controls: {}, calculated: false,
              note: "Optional: click to preview Autopilot settings.(You can Save without previewing.)" },
            { tag: "all disabled", controls: { "Sharpen": { enabled: false } }, calculated: true,
              note: "All filters disabled." },
            { tag: "equal blurs read Motion Blur, 0.004 off is Autopilot's",
              controls: { autoPilotSettings: auto, "Sharpen": { enabled: true, model: "Sharpen Standard",
                          params: { lensblur: 0.5, motionblur: 0.504, noise: 0.206 } } },
              calculated: true, line: "Sharpen", values: ["Motion Blur", "•", "50%", "•", "21%"],
              autos: [true, false, true, false, false] },
            { tag: "denoise strong", controls: { autoPilotSettings: auto, "Denoise": { enabled: true, model: "Severe Noise",
                                                  params: { param1: 0.4, param2: 0.3 } } },
              calculated: true, line: "Denoise", values: ["Strong", "•", "40%", "•", "30%"],
              autos: [false, false, false, false, false] },
        ]
    }

    function test_summary(data) {
        controlState.calculated = data.calculated ? ["/photos/a.jpg"] : []
        const tip = createTemporaryObject(tooltipComp, tc, { controls: data.controls })
        if (data.upscale !== undefined) {
            compare(findChild(tip, "upscaleText").visible, true)
            compare(plain(findChild(tip, "upscaleText").text), data.upscale)
        }
        if (data.note !== undefined)
            compare(plain(findChild(tip, "noteText").text), data.note)
        if (data.line !== undefined) {
            const line = tip.settingLines.find(l => l.name === data.line)
            compare(line.values.map(v => v.text), data.values)
            compare(line.values.map(v => v.auto === true), data.autos)
        }
        controlState.calculated = []
    }

    function test_thumbnailsOfRawAndTiff_data() {
        return [
            { tag: "raw", file: "raw/RAW_NIKON_D1.NEF" },
            { tag: "tiff", file: "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff" },
        ]
    }

    function test_thumbnailsOfRawAndTiff(data) {
        load([tc.fixtures + data.file, tc.fixtures + "images/Nikon_D300_lens_data_progressive.jpg"])
        const view = createTemporaryObject(viewComp, tc)
        tryCompare(view.list, "count", 2)
        const tile = view.list.itemAtIndex(0)
        tryCompare(tile.thumbnail, "status", TThumbnail.Ready, 10000)
        compare(findChild(tile, "placeholder").visible, false)
    }

    // Thumbnails are only made for the tiles that the strip creates.
    function test_longBatchLoadsLazily() {
        const file = tc.fixtures + "images/Nikon_D300_lens_data_progressive.jpg"
        const paths = []
        for (let i = 0; i < 500; ++i)
            paths.push(file)
        load(paths)
        const view = createTemporaryObject(viewComp, tc)
        tryCompare(view.list, "count", 500)
        const started = () => {
            let n = 0
            const children = view.list.contentItem.children
            for (let i = 0; i < children.length; ++i)
                if (children[i].thumbnail !== undefined && children[i].thumbnail.status !== TThumbnail.Null)
                    n++
            return n
        }
        verify(started() > 0)
        verify(started() < 20, "thumbnails started: " + started())
        controlState.currentIndex = 499
        tryCompare(view.list.itemAtIndex(499).thumbnail, "status", TThumbnail.Ready, 10000)
        verify(started() < 20, "thumbnails started after scrolling: " + started())
    }
}
