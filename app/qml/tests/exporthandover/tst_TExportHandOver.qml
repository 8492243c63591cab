import QtQuick
import QtTest
import TImageUtils
import PreviewTestSupport
import imageenhance

// What the window hands on for an export, against doubles of the dialog, the driver and the
// writer, and the host double of the test runner.
TestCase {
    id: tc
    name: "TExportHandOver"

    TImageUtils { id: imageUtils }

    QtObject {
        id: dialogDouble
        property string currentImageFormat: "preserve"
        property int quality: 90
        function getOiioOptions(extension) {
            return extension === "jpg" ? { quality: quality } : { compression: "zip" }
        }
    }

    QtObject {
        id: exporterDouble
        property int convertedRAWCount: 0
        property int dngExports: 0
    }

    QtObject {
        id: writerDouble
        property var calls: []
        function estimateFileSize(imageData, extension, options) {
            calls = calls.concat([["estimateFileSize", imageData.filepath, extension, options]])
        }
        function saveImage(image, inputPath, outputPath, imageData, attributes) {
            calls = calls.concat([["saveImage", inputPath, outputPath, imageData.filepath, attributes]])
        }
    }

    ListModel { id: queue }

    Component {
        id: handOverComp
        TExportHandOver {
            saveDialog: dialogDouble
            exporter: exporterDouble
            writer: writerDouble
            currentImage: "/photos/a.jpg"
            imageData: ({ filepath: "/photos/a.jpg" })
            currentFromRaw: false
        }
    }

    readonly property var image: PreviewTestSupport.solidImage(8, 8, "grey")

    function make(properties) {
        const handOver = createTemporaryObject(handOverComp, tc, properties ?? {})
        verify(handOver !== null)
        return handOver
    }

    function init() {
        tIntegrations.isPluginMode = false
        tIntegrations.clearCalls()
        dialogDouble.currentImageFormat = "preserve"
        dialogDouble.quality = 90
        exporterDouble.convertedRAWCount = 0
        exporterDouble.dngExports = 0
        writerDouble.calls = []
        queue.clear()
    }

    // The format preserved, an image keeps its kind and a raw file becomes a DNG; a host's
    // export always preserves it.
    function test_estimateRequests_data() {
        return [
            { tag: "JPEG preserved", path: "/photos/a.jpg", extension: "jpg", options: { quality: 90 } },
            { tag: "raw preserved", path: "/photos/b.NEF", extension: "dng", options: { compression: "zip" } },
            { tag: "TIFF chosen", path: "/photos/a.jpg", format: "tif", extension: "tif", options: { compression: "zip" } },
            { tag: "host: the dialog's format unused", path: "/photos/a.jpg", format: "tif", plugin: true,
              extension: "jpg", options: { quality: 90 } },
        ]
    }

    function test_estimateRequests(data) {
        tIntegrations.isPluginMode = data.plugin ?? false
        dialogDouble.currentImageFormat = data.format ?? "preserve"
        const handOver = make()
        handOver.requestEstimate({ filepath: data.path, image: image })
        compare(writerDouble.calls, [["estimateFileSize", data.path, data.extension, data.options]])
        compare(handOver.filesBeingEstimated, [data.path])
    }

    function test_estimateNeedsAPicture_data() {
        return [
            { tag: "no map", imageData: undefined },
            { tag: "no path", imageData: { image: image } },
            { tag: "no image", imageData: { filepath: "/photos/a.jpg" } },
            { tag: "empty image", imageData: { filepath: "/photos/a.jpg", image: imageUtils.blankImage() } },
        ]
    }

    function test_estimateNeedsAPicture(data) {
        const handOver = make()
        handOver.requestEstimate(data.imageData)
        compare(writerDouble.calls, [])
        compare(handOver.filesBeingEstimated, [])
    }

    // Each answer finishes one request for its path; an answer without one is a write's.
    function test_finishEstimate() {
        const handOver = make()
        handOver.requestEstimate({ filepath: "/photos/a.jpg", image: image })
        handOver.requestEstimate({ filepath: "/photos/a.jpg", image: image })
        handOver.requestEstimate({ filepath: "/photos/c.png", image: image })
        verify(handOver.finishEstimate("/photos/a.jpg"))
        compare(handOver.filesBeingEstimated, ["/photos/a.jpg", "/photos/c.png"])
        verify(handOver.finishEstimate("/photos/a.jpg"))
        verify(!handOver.finishEstimate("/photos/a.jpg"))
        compare(handOver.filesBeingEstimated, ["/photos/c.png"])
    }

    // An answer asked before the format or the options changed is stale.
    function test_estimateIsCurrent_data() {
        return [
            { tag: "current choice", id: "/photos/a.jpg", extension: "jpg", options: { quality: 90 }, current: true },
            { tag: "another image", id: "/photos/c.jpg", extension: "jpg", options: { quality: 90 }, current: false },
            { tag: "options changed since", id: "/photos/a.jpg", extension: "jpg", options: { quality: 80 },
              current: false },
            { tag: "format changed since", id: "/photos/a.jpg", format: "tif", extension: "jpg",
              options: { quality: 90 }, current: false },
            { tag: "chosen format", id: "/photos/a.jpg", format: "tif", extension: "tif",
              options: { compression: "zip" }, current: true },
        ]
    }

    function test_estimateIsCurrent(data) {
        dialogDouble.currentImageFormat = data.format ?? "preserve"
        compare(make().estimateIsCurrent(data.id, data.extension, data.options), data.current)
    }

    // Results go to the writer, or to the host in its mode, with the current image's map, and
    // are counted for the "Export Finished" event.
    function test_saveImage_data() {
        return [
            { tag: "JPEG", input: "/photos/a.jpg", output: "/out/a.jpg", raw: 0, dng: 0 },
            { tag: "JPEG copy of a raw file", input: "/photos/a.JPG", output: "/out/a.jpg", fromRaw: true, raw: 1, dng: 0 },
            { tag: "PNG from a raw file", input: "/photos/a.png", output: "/out/a.png", fromRaw: true, raw: 0, dng: 0 },
            { tag: "DNG output", input: "/photos/b.nef", output: "/out/b.DNG", raw: 0, dng: 1 },
            { tag: "host", input: "/photos/a.tif", output: "/photos/a.tif", fromRaw: true, plugin: true, raw: 1, dng: 0 },
        ]
    }

    function test_saveImage(data) {
        tIntegrations.isPluginMode = data.plugin ?? false
        const handOver = make({ currentFromRaw: data.fromRaw ?? false })
        handOver.saveImage(image, data.input, data.output, undefined)
        compare(exporterDouble.convertedRAWCount, data.raw)
        compare(exporterDouble.dngExports, data.dng)
        if (data.plugin) {
            compare(writerDouble.calls, [])
            compare(tIntegrations.calls.length, 1)
            const call = tIntegrations.calls[0]
            compare(call.name, "saveImage")
            compare(call.args.slice(1), [data.input, data.output, { filepath: "/photos/a.jpg" }, {}])
        } else {
            compare(writerDouble.calls, [["saveImage", data.input, data.output, "/photos/a.jpg", {}]])
            compare(tIntegrations.calls, [])
        }
    }

    // The host has its answer once every entry is written or skipped; skipped ones go back
    // as they came.
    function test_hostBatchEnd_data() {
        const E = TImageExporter.EntryStatus
        return [
            { tag: "all done", statuses: [E.Done, E.Done], done: true, handedBack: [] },
            { tag: "done and skipped", statuses: [E.Done, E.Skipped], done: true, handedBack: ["/in/1.tif"] },
            { tag: "one failed", statuses: [E.Done, E.Failed], done: false, handedBack: [] },
            { tag: "one still saving", statuses: [E.Skipped, E.Saving], done: false, handedBack: ["/in/0.tif"] },
            { tag: "one not reached", statuses: [E.Done, undefined], done: false, handedBack: [] },
            { tag: "empty list", statuses: [], done: false, handedBack: [] },
        ]
    }

    function test_hostBatchEnd(data) {
        tIntegrations.isPluginMode = true
        data.statuses.forEach((status, i) => {
            queue.append({ inputFile: "/in/" + i + ".tif", status: "Queued" })
            if (status !== undefined)
                queue.setProperty(i, "entryStatus", status)
        })
        const handOver = make()
        compare(handOver.allExportsDone(queue), data.done)
        handOver.handBackSkipped(queue)
        compare(tIntegrations.calls.map(call => call.args[0]), data.handedBack)
    }
}
