import QtQuick
import QtTest
import PreviewTestSupport
import TImageSettings

// The window keeps its event loop turning while a 24-megapixel image is read, analysed by
// Autopilot and processed in full: a 16 ms timer is never held up for 100 ms or more. Reading,
// Autopilot and processing run on the workers of the reader and the engine.
TestCase {
    id: root

    name: "MainWindowStall"
    when: windowShown

    property var window: null
    property double lastTick: 0
    property double worstLateness: 0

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
        }
    }

    function test_largeImageLeavesTheEventLoopFree() {
        const path = PreviewTestSupport.noiseImageFile(6000, 4000, "large.tif")
        verify(path !== "")
        window = createTemporaryObject(Qt.createComponent("qrc:/imageenhance/main.qml"), null)
        tryVerify(() => window.visible)
        waitForRendering(window.contentItem)
        const engine = part("imageProcessor")
        const controls = part("controlState")

        // The window's own work only: the preview's pictures of the image are left out.
        part("previewPanel").visible = false
        ticker.start()
        controls.loadImages([path])
        tryVerify(() => (engine.inputImage?.filepath ?? "") === path, 60000)
        tryVerify(() => controls.currentControls.autoPilot === TImageSettings.On, 60000)
        engine.procFull()
        tryVerify(() => engine.procResult?.requestRoi?.width === 6000, 120000)
        wait(200)
        ticker.stop()
        console.info("Worst lateness of a 16 ms timer:", worstLateness, "ms")
        verify(worstLateness < 100, "worst lateness " + worstLateness + " ms")
    }
}
