import QtQuick
import QtTest
import imageenhance

// The components that show the engine's model description directly.
TestCase {
    id: tc
    name: "ModelTabs"
    when: windowShown
    visible: true
    width: 500
    height: 400

    readonly property string fixtures: Qt.resolvedUrl("../../../../tests/fixtures/images/").toString().replace("file://", "")
    readonly property var info: ({
        "Denoise": { "Low Light": { gui: { parameters: { param1: { "default": 0.5 } } } },
                     "Severe Noise": { gui: { parameters: { param1: { "default": 0.3 }, param2: { "default": 0.1 } } } } },
        "Sharpen": { "Sharpen Standard": { gui: { parameters: { param1: { "default": 0.5 } } } },
                     "Sharpen Motionblur": { gui: { parameters: {} } } },
        "Enhance": { "Standard": { gui: { parameters: {} } }, "CGI": { gui: { parameters: {} } } }
    })

    Component {
        id: stateComp
        TControlState {
            modelParamInfo: tc.info
        }
    }
    Component {
        id: dynamicComp
        TDynamicModelControls {
            width: 300
        }
    }
    Component {
        id: modelListComp
        TModelListView {
            width: 200
            height: 200
        }
    }
    Component {
        id: multiComp
        TMultiListView {
            width: 400
            height: 200
        }
    }
    Component {
        id: tabComp
        TTabListView {
            width: 300
            height: 200
        }
    }
    SignalSpy {
        id: spy
    }

    function makeState(images) {
        const state = createTemporaryObject(stateComp, tc)
        state.loadImages(images.map(name => tc.fixtures + name))
        return state
    }

    function sliders(column) {
        const found = []
        for (let i = 0; i < column.children.length; ++i)
            if (column.children[i].visible)
                found.push(column.children[i])
        return found
    }

    function test_everyGuiChangeLeavesOneSlider() {
        const state = makeState(["skimage_coffee.png"])
        const controls = createTemporaryObject(dynamicComp, tc, { controlState: state })
        const changes = [["Denoise", "Severe Noise"], ["Sharpen", "Sharpen Motionblur"], ["Sharpen", "Sharpen Standard"],
                         ["Enhance", "CGI"]]
        for (const [category, model] of changes) {
            state.setActiveCategory(category)
            state.setModel(category, model)
            compare(sliders(controls.column).length, 1, category + "/" + model)
            wait(0) // the replaced sliders are gone on the next turn
            compare(controls.column.children.length, 1)
            compare(controls.column.children[0].value, 0)
        }
    }

    function test_modelList_data() {
        return [
            { tag: "stored model", category: "Denoise", model: "Severe Noise", names: ["Low Light", "Severe Noise"], row: 1 },
            { tag: "missing category", category: "Colour", names: [], row: -1 },
            { tag: "stored model not offered", category: "Sharpen", model: "Old Model",
              names: ["Sharpen Standard", "Sharpen Motionblur"], row: -1 },
        ]
    }

    function test_modelList(data) {
        const state = makeState(["skimage_coffee.png"])
        if (data.model !== undefined)
            state.setModel(data.category, data.model)
        const list = createTemporaryObject(modelListComp, tc, { controlState: state, category: data.category })
        compare(list.names, data.names)
        compare(list.currentRow, data.row)
        compare(list.list.currentIndex, data.row)
    }

    function test_modelListClickChoosesTheModel() {
        const state = makeState(["skimage_coffee.png"])
        const list = createTemporaryObject(modelListComp, tc, { controlState: state, category: "Denoise" })
        tryVerify(() => list.list.itemAtIndex(1) !== null)
        mouseClick(list.list.itemAtIndex(1))
        compare(state.currentControls["Denoise"].model, "Severe Noise")
        compare(list.currentRow, 1)
    }

    function test_imageSelected_data() {
        return [
            { tag: "second image", index: 1, loads: ["skimage_astronaut_portrait.png"] },
            { tag: "past the end", index: 2, loads: [] },
            { tag: "negative", index: -5, loads: [] },
        ]
    }

    function test_imageSelected(data) {
        const state = makeState(["skimage_coffee.png", "skimage_astronaut_portrait.png"])
        compare(state.currentIndex, 0)
        spy.target = state
        spy.signalName = "imageLoaded"
        spy.clear()
        state.imageSelected(data.index)
        compare(spy.count, data.loads.length)
        if (data.loads.length > 0)
            verify(String(spy.signalArguments[0][0]).endsWith(data.loads[0]))
    }

    function test_settingsFlag() {
        const state = createTemporaryObject(stateComp, tc)
        compare(state.settings, { useTabs: true })
        spy.target = state
        spy.signalName = "settingsChanged"
        spy.clear()
        state.setFlag("useTabs", true)
        compare(spy.count, 0)
        state.setFlag("useTabs", false)
        compare(spy.count, 1)
        compare(state.settings.useTabs, false)
    }

    function test_copyControls() {
        const state = makeState(["skimage_coffee.png", "skimage_astronaut_portrait.png"])
        state.setModel("Denoise", "Severe Noise")
        state.applyCopyControls(1)
        compare(state.copiedControls.length, 0) // nothing remembered yet
        state.setCopyControls(0)
        state.applyCopyControls(1)
        compare(state.copiedControls[1]["Denoise"].model, "Severe Noise")
        state.copyControlsToAll(0)
        compare(state.copiedControls.length, 2)
        compare(state.copiedControls[0]["Denoise"].model, "Severe Noise")
    }

    function test_categoryChoice_data() {
        return [
            { tag: "multi list, last used", comp: "multi", stored: "Sharpen Motionblur", category: "Sharpen",
              model: "Sharpen Motionblur", log: "Last used model: Sharpen Motionblur" },
            { tag: "tabs, last used", comp: "tabs", stored: "CGI", category: "Enhance", model: "CGI",
              log: "Last used model: CGI" },
        ]
    }

    function test_categoryChoice(data) {
        const state = makeState(["skimage_coffee.png"])
        state.setModel(data.category, data.stored)
        state.setActiveCategory("Denoise")
        const view = createTemporaryObject(data.comp === "multi" ? multiComp : tabComp, tc, { controlState: state })
        if (data.comp === "multi") {
            const row = Object.keys(tc.info).indexOf(data.category)
            tryVerify(() => view.categoryList.itemAtIndex(row) !== null)
            mouseClick(view.categoryList.itemAtIndex(row))
        } else {
            mouseClick(view, 250, 15) // the third tab
        }
        compare(state.currentCategory, data.category)
        compare(state.currentModel, data.model)
        if (data.comp === "multi")
            compare(view.modelList.currentIndex, state.modelNames[data.category].indexOf(data.model))
        else
            compare(view.currentTab, 2)
    }

    function test_highlightBar() {
        const holder = createTemporaryQmlObject("import QtQuick; Item { width: 123 }", tc)
        const bar = createTemporaryQmlObject("import imageenhance; THighlightBar {}", holder)
        compare([bar.width, bar.height, bar.radius], [123, 32, 4])
        verify(Qt.colorEqual(bar.color, baseTheme.color.primary50))
    }
}
