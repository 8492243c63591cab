import QtQuick
import QtTest
import PreviewTestSupport
import TImageSettings

// The window keeps its event loop turning while a 24-megapixel image is read, analysed by
// Autopilot and processed in full: reading, Autopilot and processing run on the workers of the
// reader and the engine, and the preview's pictures are built on the workers of its image
// items and painted no larger than the screen, so a 16 ms timer keeps firing throughout, with
// the preview shown or hidden. A small image goes the same road first, so that the software
// rasteriser's one-off shader compiles (a few hundred ms each, once per installation on a
// user's machine, but every run here starts with an empty cache) are not counted. The worst
// lateness is printed for review; a quiet machine keeps it under 100 ms. It is not asserted,
// since a loaded machine delays any timer.
TestCase {
    id: root

    name: "MainWindowStall"
    when: windowShown

    property var window: null
    property double lastTick: 0
    property double worstLateness: 0
    property int ticks: 0

    function part(id) {
        return PreviewTestSupport.objectById(window, id)
    }

    Timer {
        id: ticker

        interval: 16
        repeat: true
        onTriggered: {
            const now = Date.now()
            if (root.lastTick > 0) {
                const late = now - root.lastTick - interval
                if (late >= 50)
                    console.info("Timer held up for", late, "ms")
                root.worstLateness = Math.max(root.worstLateness, late)
            }
            root.lastTick = now
            ++root.ticks
        }
    }

    function openAndAwaitAutopilot(engine, controls, path) {
        controls.loadImages([path])
        tryVerify(() => (engine.inputImage?.filepath ?? "") === path, 60000)
        tryVerify(() => controls.currentControls.autoPilot === TImageSettings.On, 60000)
    }

    function test_largeImageLeavesTheEventLoopFree_data() {
        return [
            { tag: "preview shown", preview: true },
            { tag: "preview hidden", preview: false },
        ]
    }

    function test_largeImageLeavesTheEventLoopFree(data) {
        worstLateness = 0
        lastTick = 0
        ticks = 0
        const path = PreviewTestSupport.noiseImageFile(6000, 4000, "large.tif")
        verify(path !== "")
        window = createTemporaryObject(Qt.createComponent("qrc:/imageenhance/main.qml"), null)
        tryVerify(() => window.visible)
        waitForRendering(window.contentItem)
        const engine = part("imageProcessor")
        const controls = part("controlState")

        part("previewPanel").visible = data.preview
        const small = PreviewTestSupport.noiseImageFile(600, 400, "small.tif")
        openAndAwaitAutopilot(engine, controls, small)
        waitForRendering(window.contentItem)

        ticker.start()
        openAndAwaitAutopilot(engine, controls, path)
        // The shown preview asks for its own region too, and the engine keeps only the latest
        // request: the full image is asked for again after each result of another region.
        let fullResult = false
        const lookAtResult = () => {
            if (engine.procResult?.requestRoi?.width === 6000)
                fullResult = true
            else
                engine.procFull()
        }
        engine.procResultChanged.connect(lookAtResult)
        engine.procFull()
        tryVerify(() => fullResult, 120000)
        engine.procResultChanged.disconnect(lookAtResult)
        // The window takes the result over in this turn; the ticks that follow time that work.
        const ticksAtResult = ticks
        tryVerify(() => ticks >= ticksAtResult + 2, 10000)
        ticker.stop()
        console.info("Worst lateness of a 16 ms timer, " + data.tag + ":", worstLateness, "ms")
        // Work on the GUI thread would hold the timer for the whole read or run: seconds.
        verify(worstLateness < 2000, "worst lateness " + worstLateness + " ms")
        verify(ticks >= 20, "the timer fired " + ticks + " times")
    }
}
