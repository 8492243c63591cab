import QtQuick
import QtTest
import imageenhance

// Both application menus against one table of what is enabled, shown and checked.
TestCase {
    id: tc
    name: "AppMenus"
    when: windowShown
    visible: true
    width: 400
    height: 300

    // What the main window offers the menus by id.
    QtObject {
        id: mainSettings
        property bool lensCorrectionEnabled: true
        property bool promptRawLRC: false
    }
    QtObject {
        id: controlState
        property var loadedImages: []
        property string currentImage: ""
        property var currentControls: null
        property bool areFiltersEnabled: false
        property var modifiedImages: []
        property var differingImages: []
        property var applied: []
        function isModifiedFromAutopilot(path) { return modifiedImages.includes(path) }
        function doCurrentControlsMatchImage(path) { return !differingImages.includes(path) }
        function applyAutopilotToImage(path) { applied = applied.concat([path]) }
    }
    QtObject {
        id: osUtils
        property var shown: []
        function showFileInGraphicalShell(path) { shown = shown.concat([path]) }
    }
    component Prompt: QtObject {
        property string message
        property string info
        property int opened: 0
        signal applyClicked()
        function open() { opened++ }
    }
    Prompt {
        id: applyAutopilotToAllPrompt
        message: "Are you sure you want to apply Autopilot settings to all images?"
        info: "This will overwrite existing settings and cannot be undone."
    }
    Prompt {
        id: applyCurrentSettingsToAllPrompt
        message: "Are you sure you want to apply the currently-displayed image settings to all open images?"
        info: "This will overwrite existing settings and cannot be undone."
    }

    readonly property var defaults: ({
        deviceList: ["Auto", "CPU", "GPU A", "GPU A"], deviceId: -2, disabled: false, imageOpen: true,
        imageCount: 1, controlsAreLocked: false, editingSubject: false, strokes: 0, strokesHistory: 0,
        brushSize: 0.25
    })

    Component {
        id: nativeComp
        TAppMenu {}
    }
    Component {
        id: drawnComp
        WinAppMenu {}
    }
    SignalSpy {
        id: spy
    }

    function watch(target, signalName) {
        spy.target = null
        spy.signalName = signalName
        spy.target = target
        spy.clear()
    }

    function makeMenu(kind, inputs) {
        const props = Object.assign({}, tc.defaults, inputs)
        return createTemporaryObject(kind === "native" ? nativeComp : drawnComp, tc, props)
    }

    // The menus of either kind as [{title, enabled, items: [{text, enabled, visible, checked, item}]}].
    function tree(menu) {
        const menus = []
        if (menu.menuBar !== undefined && menu.menuBar.menus !== undefined) {
            for (let i = 0; i < menu.menuBar.menus.length; ++i) {
                const m = menu.menuBar.menus[i]
                const items = []
                for (let j = 0; j < m.items.length; ++j) {
                    const item = m.items[j]
                    if (item.text !== undefined && item.text !== "" && !item.separator)
                        items.push({ text: item.text, enabled: item.enabled && m.enabled, visible: item.visible,
                                     checked: item.checked, item: item })
                }
                menus.push({ title: m.title, enabled: m.enabled, items: items })
            }
            return menus
        }
        for (let i = 0; i < menu.count; ++i) {
            const m = menu.menuAt(i)
            // Items show their own visibility only while their menu is open.
            m.open()
            const items = []
            for (let j = 0; j < m.count; ++j) {
                const item = m.itemAt(j)
                if (item.text === undefined || item.text === "")
                    continue
                items.push({ text: item.text, enabled: item.enabled && m.enabled, visible: item.visible,
                             checked: item.checked, item: item })
            }
            menus.push({ title: m.title, enabled: m.enabled, items: items })
        }
        return menus
    }

    function find(menu, path) {
        const [title, text] = path.split("/")
        const m = tree(menu).find(m => m.title.replace("&", "") === title)
        verify(m, "no menu " + title)
        const entry = m.items.find(i => i.text === text || (text === "Show in Finder" && i.text === "Show in Folder"))
        verify(entry, "no item " + path)
        return entry
    }

    function choose(entry) {
        if (entry.item.action)
            entry.item.action.trigger()
        else
            entry.item.triggered()
    }

    function test_conditions_data() {
        const cases = [
            { tag: "one image, modified", images: ["/a.jpg"], modified: ["/a.jpg"],
              expect: { "File/Open Images...": "E", "File/Close All Images": "E", "File/Show in Finder": "E",
                        "File/Close": "E", "File/Exit": "E", "Edit/Apply Autopilot": "E",
                        "Edit/Apply Autopilot to All": "D", "Edit/Undo Mask Stroke": "D",
                        "Edit/Toggle Mask Mode": "D", "View/Zoom in": "E",
                        "Preferences/Autopilot Configuration": "E", "Help/Check for Updates": "E" } },
            { tag: "plug-in mode, one image", plugin: true, images: ["/a.jpg"],
              expect: { "File/Open Images...": "D", "File/Close All Images": "H", "File/Show in Finder": "H",
                        "File/Close": "H", "File/Exit": "E" } },
            { tag: "plug-in mode, two images", plugin: true, images: ["/a.jpg", "/b.jpg"], inputs: { imageCount: 2 },
              expect: { "File/Close": "E", "File/Close All Images": "H" } },
            { tag: "export dialog shown", images: ["/a.jpg", "/b.jpg"], modified: ["/b.jpg"],
              inputs: { disabled: true, imageCount: 2, editingSubject: true, strokes: 2 },
              expect: { "File/Open Images...": "D", "File/Close All Images": "D", "File/Show in Finder": "D",
                        "File/Close": "D", "File/Exit": "E", "Edit/Apply Autopilot": "D",
                        "Edit/Undo Mask Stroke": "D", "View/Zoom to Fit": "D", "Processor/Auto": "D",
                        "Preferences/Show Help Prompts": "D", "Help/Give Feedback": "E",
                        "Help/Check for Updates": "E" } },
            { tag: "subject, tiny brush", images: ["/a.jpg"],
              inputs: { editingSubject: true, controlsAreLocked: true, strokes: 0, strokesHistory: 2, brushSize: 1 },
              expect: { "Edit/Undo Mask Stroke": "D", "Edit/Redo Mask Stroke": "E", "Edit/Toggle Mask Mode": "E",
                        "Edit/Decrease Brush Size": "D", "Edit/Increase Brush Size": "E",
                        "Preferences/Autopilot Configuration": "D" } },
            { tag: "subject, large brush", images: ["/a.jpg"],
              inputs: { editingSubject: true, strokes: 3, brushSize: 0.125 },
              expect: { "Edit/Undo Mask Stroke": "E", "Edit/Redo Mask Stroke": "D",
                        "Edit/Decrease Brush Size": "E", "Edit/Increase Brush Size": "D" } },
            { tag: "two images, one differs from current", images: ["/a.jpg", "/b.jpg"], filters: true,
              differing: ["/b.jpg"], inputs: { imageCount: 2 },
              expect: { "Edit/Apply Autopilot": "D", "Edit/Apply Autopilot to All": "D",
                        "Edit/Apply Current Settings to All": "E" } },
            { tag: "two images, second modified", images: ["/a.jpg", "/b.jpg"], modified: ["/b.jpg"],
              inputs: { imageCount: 2 },
              expect: { "Edit/Apply Autopilot to All": "E", "Edit/Apply Current Settings to All": "D" } },
            { tag: "no image", images: [], inputs: { imageOpen: false, imageCount: 0 },
              expect: { "File/Open Images...": "E", "File/Close": "D", "File/Close All Images": "D",
                        "Edit/Apply Autopilot": "D", "View/Zoom out": "E" } },
        ]
        const rows = []
        for (const kind of ["native", "drawn"])
            for (const c of cases)
                rows.push(Object.assign({}, c, { tag: kind + ": " + c.tag, kind: kind }))
        return rows
    }

    function test_conditions(data) {
        tIntegrations.isPluginMode = data.plugin === true
        controlState.loadedImages = data.images
        controlState.currentImage = data.images.length > 0 ? data.images[0] : ""
        controlState.currentControls = data.images.length > 0 ? { "Denoise": { enabled: true } } : null
        controlState.areFiltersEnabled = data.filters === true
        controlState.modifiedImages = data.modified ?? []
        controlState.differingImages = data.differing ?? []
        const menu = makeMenu(data.kind, Object.assign({ imageOpen: data.images.length > 0,
                                                         imageCount: data.images.length }, data.inputs ?? {}))
        for (const path in data.expect) {
            const entry = find(menu, path)
            const seen = !entry.visible ? "H" : entry.enabled ? "E" : "D"
            compare(seen, data.expect[path], path)
        }
        tIntegrations.isPluginMode = false
    }

    function test_titles() {
        const menu = makeMenu("drawn", {})
        compare(tree(menu).map(m => m.title), ["&File", "&Edit", "&View", "&Processor", "&Preferences", "&Help"])
        const labels = []
        for (let i = 0; i < menu.contentChildren.length; ++i)
            labels.push(menu.contentChildren[i].contentItem.text)
        compare(labels, ["File", "Edit", "View", "Processor", "Preferences", "Help"])
    }

    function test_processors_data() {
        return [
            { tag: "native auto", kind: "native", deviceId: -2, checked: [true, false, false, false] },
            { tag: "native cpu", kind: "native", deviceId: -1, checked: [false, true, false, false] },
            { tag: "native first gpu", kind: "native", deviceId: 0, checked: [false, false, true, false] },
            { tag: "native second gpu", kind: "native", deviceId: 1, checked: [false, false, false, true] },
            { tag: "native all gpus", kind: "native", deviceId: 2, checked: [false, false, false, false] },
            { tag: "drawn auto", kind: "drawn", deviceId: -2, checked: [true, false, false, false] },
            { tag: "drawn second gpu", kind: "drawn", deviceId: 1, checked: [false, false, false, true] },
            { tag: "drawn all gpus", kind: "drawn", deviceId: 2, checked: [false, false, false, false] },
        ]
    }

    function test_processors(data) {
        const menu = makeMenu(data.kind, { deviceId: data.deviceId })
        const processors = () => tree(menu).find(m => m.title === "&Processor").items
        compare(processors().map(i => i.text), ["Auto", "CPU", "GPU A", "GPU A"])
        compare(processors().map(i => i.checked), data.checked)

        // Choosing each twin GPU emits its own id; the handler's answer moves the mark.
        watch(menu, "changeProcessor")
        for (const [position, id] of [[1, -1], [3, 1], [2, 0]]) {
            choose(processors()[position])
            compare(spy.signalArguments[spy.count - 1][0], id)
            menu.deviceId = id
            compare(processors().map(i => i.checked), [0, 1, 2, 3].map(p => p === position))
        }
    }

    function test_applyToAll_data() {
        return [
            { tag: "native, Apply", kind: "native", answer: 1000, applied: 1, opened: 0 },
            { tag: "native, Cancel", kind: "native", answer: 1001, applied: 0, opened: 0 },
            { tag: "drawn opens the prompt", kind: "drawn", answer: 1000, applied: 0, opened: 1 },
        ]
    }

    function test_applyToAll(data) {
        controlState.loadedImages = ["/a.jpg", "/b.jpg"]
        controlState.currentImage = "/a.jpg"
        controlState.currentControls = {}
        controlState.modifiedImages = ["/b.jpg"]
        macUtils.answer = data.answer
        macUtils.clearCalls()
        applyAutopilotToAllPrompt.opened = 0
        const menu = makeMenu(data.kind, { imageCount: 2 })
        watch(applyAutopilotToAllPrompt, "applyClicked")
        choose(find(menu, "Edit/Apply Autopilot to All"))
        compare(spy.count, data.applied)
        compare(applyAutopilotToAllPrompt.opened, data.opened)
        if (data.kind === "native") {
            compare(macUtils.calls.length, 1)
            compare(macUtils.calls[0].name, "askApplyConfirm")
            compare(macUtils.calls[0].args, [applyAutopilotToAllPrompt.message, applyAutopilotToAllPrompt.info])
        }
        macUtils.answer = 1000
    }

    function test_directItems() {
        controlState.loadedImages = ["/a.jpg"]
        controlState.currentImage = "/a.jpg"
        controlState.currentControls = {}
        controlState.modifiedImages = ["/a.jpg"]
        controlState.applied = []
        osUtils.shown = []
        for (const kind of ["native", "drawn"]) {
            const menu = makeMenu(kind, {})
            choose(find(menu, "Edit/Apply Autopilot"))
            choose(find(menu, "File/Show in Finder"))
        }
        compare(controlState.applied, ["/a.jpg", "/a.jpg"])
        compare(osUtils.shown, ["/a.jpg", "/a.jpg"])
    }

    function test_checks() {
        for (const kind of ["native", "drawn"]) {
            const menu = makeMenu(kind, {})
            compare(find(menu, "Preferences/Enable Lens Correction").checked, true)
            compare(find(menu, "Preferences/Show Help Prompts").checked, false)
            watch(menu, "toggleLensCorrection")
            choose(find(menu, "Preferences/Enable Lens Correction"))
            compare(spy.count, 1)
            // The mark follows the setting, not the click.
            compare(find(menu, "Preferences/Enable Lens Correction").checked, true)
            mainSettings.lensCorrectionEnabled = false
            compare(find(menu, "Preferences/Enable Lens Correction").checked, false)
            mainSettings.lensCorrectionEnabled = true
        }
    }

    function test_nativeCloseKeyOnlyWhileEnabled() {
        const menu = makeMenu("native", { imageOpen: false, imageCount: 0 })
        const close = find(menu, "File/Close").item
        compare(close.shortcut, "")
        menu.imageOpen = true
        compare(close.shortcut, TStandardKeys.close)
    }

    // The drawn items show the platform's text of their keys, standard ones included, and a
    // standard key with several bindings on this platform makes no noise.
    function test_drawnKeyTexts() {
        failOnWarning(/key bindings/)
        const menu = makeMenu("drawn", {})
        const keyText = path => findChild(find(menu, path).item, "itemKey").text
        compare(keyText("Edit/Undo Mask Stroke"), "Ctrl+Z")
        compare(keyText("File/Close"), "Ctrl+W")
        compare(keyText("Edit/Toggle Mask Mode"), "X")
        compare(keyText("View/Zoom to Fit"), "Ctrl+0")
        verify(keyText("File/Open Images...") !== "")
        verify(keyText("Edit/Redo Mask Stroke") !== "")
        compare(keyText("Edit/Apply Autopilot"), "")
    }

    function test_hiddenDrawnItemTakesNoHeight() {
        tIntegrations.isPluginMode = true
        const menu = makeMenu("drawn", {})
        const item = find(menu, "File/Close All Images").item
        compare(item.visible, false)
        compare(item.implicitHeight, 0)
        tIntegrations.isPluginMode = false
        compare(item.implicitHeight, 30)
    }

    function test_ctrlEqualZooms_data() {
        return [
            { tag: "enabled", disabled: false, zooms: 1 },
            { tag: "export dialog shown", disabled: true, zooms: 0 },
        ]
    }

    function test_ctrlEqualZooms(data) {
        const menu = makeMenu("drawn", { disabled: data.disabled })
        watch(menu, "zoomIn")
        tc.forceActiveFocus()
        keyClick(Qt.Key_Equal, Qt.ControlModifier)
        compare(spy.count, data.zooms)
    }
}
