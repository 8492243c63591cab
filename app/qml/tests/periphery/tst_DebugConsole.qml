import QtQuick
import QtTest
import TControls
import ControlsTestSupport
import imageenhance

// The developer console: closed for good in this build, and its commands where it is let in.
TestCase {
    id: tc
    name: "DebugConsole"
    when: windowShown
    visible: true
    width: 800
    height: 600

    QtObject {
        id: imageProcessor
        property var inputImage: ({ metadata: { "EXIF:Model": "Test Camera", "File:FileType": "TIFF" } })
    }
    readonly property var info: ({
        "Sharpen": { "Standard": { gui: { parameters: { strength: { "default": 0.5 } } } } },
        "Denoise": { "Low Light": { gui: { parameters: { strength: { "default": 0.5 } } } } },
        "Enhance": { "Standard": { gui: { parameters: { scale: { "default": 2 }, width: { "default": 0 },
                                                        height: { "default": 0 }, mode: { "default": "scale" } } } } }
    })
    TControls {
        id: controls
        modelParamInfo: tc.info
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(controls, {})
            loadImages(["/photos/a.jpg"])
        }
    }
    Component {
        id: loaderComp
        TDebugConsoleLoader {
            anchors.fill: parent
            controlStateRef: controls
            procResult: ({ uid: "u1" })
        }
    }

    function test_shortcutOnlyForDevelopers_data() {
        return [
            { tag: "this build", forced: false, opens: false },
            { tag: "developer build", forced: true, opens: true },
        ]
    }

    function test_shortcutOnlyForDevelopers(data) {
        compare(appContext.isDev, false)
        const loader = createTemporaryObject(loaderComp, tc)
        if (data.forced)
            loader.allowed = true
        keyClick(Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier)
        compare(loader.active, data.opens)
    }

    function openConsole() {
        const loader = createTemporaryObject(loaderComp, tc, { allowed: true, active: true })
        tryVerify(() => loader.item !== null)
        return loader.item
    }

    function test_commands_data() {
        return [
            { tag: "param with two words", command: "param Sharpen foo",
              reply: "Usage: param <category> <param> <float value>" },
            { tag: "param of an unknown category", command: "param Blur radius 2",
              replyStart: "Invalid category: 'Blur'. Valid categories are: " },
            { tag: "exif word found by line", command: "exif model", replyStart: "    \"EXIF:Model\": \"Test Camera\"" },
            { tag: "expression", command: "1 + 2", reply: "3" },
            { tag: "set", command: "set verbose true", reply: "Setting 'verbose' = 'true'" },
        ]
    }

    function test_commands(data) {
        const console = openConsole()
        console.runCommand(data.command)
        const lines = console.results.split("\n")
        compare(lines[0], data.command)
        if (data.reply !== undefined)
            compare(lines.slice(1).join("\n"), "> " + data.reply)
        else
            verify(lines[1].startsWith("> " + data.replyStart), lines[1])
        compare(console.commandHistory, [data.command])
    }

    function test_paramSetsTheControl() {
        const console = openConsole()
        console.runCommand("param Sharpen strength 0.25")
        compare(controls.currentControls.Sharpen.params.strength, 0.25)
    }

    function test_clearLeavesNoTrace() {
        const console = openConsole()
        console.runCommand("1 + 1")
        console.runCommand("clear")
        compare(console.results, "")
        compare(console.commandHistory, ["1 + 1"])
    }

    // The state and the last result share the upper half equally, however long their text.
    function test_upperHalvesShareTheWidth() {
        const console = openConsole()
        console.runCommand("1 + 1")
        const state = findChild(console, "stateArea")
        const proc = findChild(console, "procArea")
        waitForRendering(console)
        compare(state.width, proc.width)
        verify(Math.abs(state.width + proc.width - console.width) <= 30, state.width + " + " + proc.width)
        grabImage(console).save(screenshotDirectory + "/debug-console.png")
    }

    function test_exitCloses() {
        const loader = createTemporaryObject(loaderComp, tc, { allowed: true, active: true })
        tryVerify(() => loader.item !== null)
        loader.item.runCommand("exit")
        verify(!loader.active)
    }
}
