import QtQuick
import QtTest
import TControls
import TImageIO
import TImageProcessor
import TImageUtils
import PreviewTestSupport
import imageenhance

// Reading the current image with the real controls model, reader and engine, wired as the
// window wires them, and the host double of the test runner.
TestCase {
    id: tc
    name: "TImageLoading"
    when: windowShown

    readonly property string fixture: "images/Nikon_D300_lens_data_progressive.jpg"

    TImageUtils { id: imageUtils }

    Component {
        id: fixtureComp

        Item {
            id: fixture

            property alias controls: controls
            property alias reader: reader
            property alias prompt: prompt
            property alias loading: loading
            property bool exporting: false
            property bool exportingDng: false

            width: 600
            height: 400

            TControls {
                id: controls
                modelParamInfo: ({ "Denoise": { "Low Light": {} }, "Sharpen": { "Sharpen Standard": {} } })
                onCurrentIndexChanged: loading.readCurrentImage()
            }
            TImageReader {
                id: reader
                onErrorChanged: loading.loadingError(error)
            }
            TEngineController { id: engine }
            TMessagePrompt {
                id: prompt
                text: ""
                onClosed: loading.errorDismissed()
            }
            TImageLoading {
                id: loading
                controlStateRef: controls
                reader: reader
                engine: engine
                exporting: fixture.exporting
                exportingDng: fixture.exportingDng
                errorPrompt: prompt
            }
        }
    }

    SignalSpy { id: fullSpy; signalName: "fullProcessingRequested" }
    SignalSpy { id: failedSpy; signalName: "exportEntryFailed" }
    SignalSpy { id: refineSpy; signalName: "refineModeCloseRequested" }

    function make(properties) {
        const made = createTemporaryObject(fixtureComp, tc, properties ?? {})
        verify(made !== null)
        for (const spy of [fullSpy, failedSpy, refineSpy]) {
            spy.target = made.loading
            spy.clear()
        }
        return made
    }

    function hostLoads() {
        return tIntegrations.calls.filter(call => call.name === "loadImage").map(call => call.args)
    }

    function init() {
        tIntegrations.isPluginMode = false
        tIntegrations.loading = false
        tIntegrations.clearCalls()
    }

    function cleanup() {
        tIntegrations.isPluginMode = false
    }

    // Outside plug-in mode the reader reads the new current image; in plug-in mode the host
    // object does, told whether a DNG is being exported, and the reader stays untouched.
    function test_readsTheCurrentImage_data() {
        return [
            { tag: "reader", plugin: false, reads: [] },
            { tag: "host", plugin: true, reads: [[false]] },
            { tag: "host, exporting a DNG", plugin: true, exporting: true, dng: true, reads: [[true]] },
            { tag: "host, exporting a JPEG", plugin: true, exporting: true, dng: false, reads: [[false]] },
        ]
    }

    function test_readsTheCurrentImage(data) {
        tIntegrations.isPluginMode = data.plugin
        const made = make({ exporting: data.exporting ?? false, exportingDng: data.dng ?? false })
        const path = PreviewTestSupport.fixtureCopy(fixture, "current.jpg")
        made.controls.loadImages([path])
        compare(made.controls.currentImage, path)
        compare(hostLoads(), data.reads.map(flags => [path].concat(flags)))
        compare(made.reader.filepath, data.plugin ? "" : path)
        compare(fullSpy.count, 0)
    }

    // An export whose next image is the one already read asks for its full processing at once,
    // since no read will (outside an export nothing is asked); an export that needs the other
    // camera-profile choice reads it anew.
    function test_exportOfTheImageAlreadyRead_data() {
        return [
            { tag: "reader", plugin: false },
            { tag: "host", plugin: true },
        ]
    }

    function test_exportOfTheImageAlreadyRead(data) {
        tIntegrations.isPluginMode = data.plugin
        const made = make()
        const path = PreviewTestSupport.fixtureCopy(fixture, "exported.jpg")
        made.controls.loadImages([path])
        // Outside an export the image already read is left to the processing it has.
        made.loading.readCurrentImage()
        compare(fullSpy.count, 0)
        tIntegrations.clearCalls()
        made.exporting = true
        made.exportingDng = true

        made.loading.readCurrentImage()
        // The host reads whenever asked, so its delivery starts the processing.
        compare(fullSpy.count, data.plugin ? 0 : 1)
        compare(hostLoads(), data.plugin ? [[path, true]] : [])

        tIntegrations.clearCalls()
        made.loading.rereadForExport()
        if (data.plugin) {
            compare(hostLoads(), [[path, true]])
            compare(made.reader.filepath, "")
        } else {
            compare(made.reader.filepath, path)
            verify(made.reader.loading, "the same path is read again")
        }
    }

    // A failed read is told with the path and the reason, the reader forgets the path (so that
    // choosing the image again reads it) and the image is closed: at once, or for a host's image
    // once the message is dismissed.
    function test_failedReadIsToldAndCloses_data() {
        return [
            { tag: "reader", plugin: false },
            { tag: "host", plugin: true },
        ]
    }

    function test_failedReadIsToldAndCloses(data) {
        tIntegrations.isPluginMode = data.plugin
        const made = make()
        const path = PreviewTestSupport.fixtureCopy(fixture, "corrupt.jpg", 600)
        made.controls.loadImages([path])
        if (data.plugin)
            made.loading.loadingError("Cannot read the host's image")
        tryVerify(() => made.prompt.opened, 20000)
        compare(made.prompt.text, "Cannot open file: " + path)
        verify(made.prompt.detailedText !== "")
        compare(made.reader.filepath, "")
        compare(refineSpy.count, 1)
        compare(failedSpy.count, 0)
        compare(made.controls.loadedImages, data.plugin ? [path] : [])
        made.prompt.close()
        tryVerify(() => !made.prompt.visible)
        compare(made.controls.loadedImages, [])
    }

    // During an export only the entry being exported fails; nothing is told or closed, and the
    // export goes on.
    function test_failedReadInAnExportFailsTheEntry_data() {
        return [
            { tag: "reader", plugin: false },
            { tag: "host", plugin: true },
        ]
    }

    function test_failedReadInAnExportFailsTheEntry(data) {
        tIntegrations.isPluginMode = data.plugin
        const made = make({ exporting: true })
        const path = PreviewTestSupport.fixtureCopy(fixture, "corrupt.jpg", 600)
        made.controls.loadImages([path])
        if (data.plugin)
            made.loading.loadingError("Cannot read the host's image")
        tryVerify(() => failedSpy.count > 0, 20000)
        compare(failedSpy.count, 1)
        compare(failedSpy.signalArguments[0][0], "Could not read image")
        verify(!made.prompt.opened)
        compare(refineSpy.count, 0)
        compare(made.controls.loadedImages, [path])
    }

    function test_emptyErrorDoesNothing() {
        const made = make()
        made.loading.loadingError("")
        verify(!made.prompt.opened)
        compare(refineSpy.count + failedSpy.count, 0)
    }
}
