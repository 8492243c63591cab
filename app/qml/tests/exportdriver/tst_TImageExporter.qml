import QtQuick
import QtTest
import TImageUtils
import ExportTestSupport
import imageenhance
import "../support/settle.js" as Settle

TestCase {
    id: root
    name: "TImageExporter"

    // Ids of the main window that the driver reads.
    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    QtObject {
        id: eventTracker
        property var events: []
        function track(name, fields) {
            events.push({name: name, fields: fields})
            return true
        }
    }

    QtObject {
        id: mainSettings
        property bool trackAllowSendingImages: false
    }

    Component { id: roadComp; ExportRoad {} }
    SignalSpy { id: finishedSpy; signalName: "exportFinished" }

    property string folder

    function sources(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(ExportTestSupport.copyFixture("images/sharp_p3_8x8.png", folder + "/in", "s" + i + ".png"))
        return list
    }

    function outputs(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(folder + "/s" + i + "-velmora.png")
        return list
    }

    function makeRoad() {
        const road = createTemporaryObject(roadComp, root)
        finishedSpy.target = road.exporter
        finishedSpy.clear()
        return road
    }

    function init() {
        eventTracker.events = []
        tIntegrations.isPluginMode = false
        folder = ExportTestSupport.newFolder()
        verify(folder !== "")
    }

    function test_allSkipped() {
        const road = makeRoad()
        road.build(sources(2), outputs(2), [false, false], false)
        road.exporter.startExport()
        compare(road.statuses(), ["Skipped: no edits applied", "Skipped: no edits applied"])
        compare(road.entryStatuses(), [TImageExporter.EntryStatus.Skipped, TImageExporter.EntryStatus.Skipped])
        compare(finishedSpy.count, 1)
        compare(Array.from(finishedSpy.signalArguments[0]), [0, 0])
        compare(road.exporter.status, TImageExporter.Status.Finished)
        Settle.nextTurn(root)
        compare(finishedSpy.count, 1)
        compare(ExportTestSupport.fileNames(folder), [])
    }

    // The quit warning may stop only once the output is on disk.
    function test_oneImage() {
        const road = makeRoad()
        road.build(sources(1), outputs(1), [true], false)
        road.exporter.startExport()
        compare(road.statuses(), ["Processing"])
        tryCompare(road, "saveRequests", 1)
        compare(finishedSpy.count, 0)
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 10000)
        compare(road.statuses(), ["Done"])
        compare(finishedSpy.count, 1)
        compare(Array.from(finishedSpy.signalArguments[0]), [1, 0])
        verify(road.statusLog.includes("Saving"))
        compare(ExportTestSupport.fileNames(folder), ["s0-velmora.png"])
    }

    function test_numberedAlternative() {
        const road = makeRoad()
        verify(ExportTestSupport.touch(folder + "/s0-velmora.png"))
        verify(ExportTestSupport.touch(folder + "/s0-velmora-2.png"))
        road.build(sources(1), outputs(1), [true], false)
        road.exporter.startExport()
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 10000)
        compare(road.queue.get(0).filename, folder + "/s0-velmora-3.png")
        compare(road.statuses(), ["Done"])
        verify(ExportTestSupport.oiioSummary(folder + "/s0-velmora-3.png") !== "")
    }

    // Two sources naming one output, with and without overwriting: two files, two "Done".
    function test_oneOutputNamedTwice_data() {
        return [{tag: "overwrite off", overwrite: false}, {tag: "overwrite on", overwrite: true}]
    }

    function test_oneOutputNamedTwice(data) {
        const road = makeRoad()
        const same = folder + "/same.png"
        road.build(sources(2), [same, same], [true, true], data.overwrite)
        road.exporter.startExport()
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 10000)
        compare(road.statuses(), ["Done", "Done"])
        compare(ExportTestSupport.fileNames(folder), ["same-2.png", "same.png"])
        compare(road.queue.get(1).filename, folder + "/same-2.png")
    }

    function test_waitsWhileWriterFull() {
        const road = makeRoad()
        road.build(sources(5), outputs(5), [true, true, true, true, true], false)
        road.exporter.saveImage.connect(() => {
            if (road.saveRequests === 3)
                road.canWriteOverride = false
        })
        road.exporter.startExport()
        tryCompare(road, "saveRequests", 3)
        compare(road.queue.get(3).status, "Waiting")
        Settle.nextTurn(root)
        compare(road.saveRequests, 3)
        road.canWriteOverride = true
        compare(road.queue.get(3).status, "Processing")
        // A full-then-ready writer while the fourth is processing does not move the driver.
        road.nextAnswer = "preview"
        road.canWriteOverride = false
        road.canWriteOverride = true
        Settle.nextTurn(root)
        compare(road.queue.get(3).status, "Processing")
        compare(road.queue.get(4).status, "Queued")
        road.nextAnswer = "image"
        road.deliver()
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 10000)
        compare(ExportTestSupport.fileNames(folder).length, 5)
    }

    // Cancel while the third of five is processing: only the third is canceled; the two
    // outputs handed on before it are still being written and end "Done".
    function test_cancelOnThird() {
        const road = makeRoad()
        road.build(sources(5), outputs(5), [true, true, true, true, true], false)
        const canceledOutputs = []
        road.exporter.cancelImage.connect(path => canceledOutputs.push(path))
        let savingAtCancel = []
        road.controls.currentIndexChanged.connect(() => {
            if (road.controls.currentIndex === 2 && road.exporter.status === TImageExporter.Status.Processing) {
                savingAtCancel = road.statuses().slice(0, 2)
                road.exporter.cancel()
            }
        })
        road.exporter.startExport()
        tryCompare(road.exporter, "status", TImageExporter.Status.Canceled, 10000)
        compare(savingAtCancel, ["Saving", "Saving"])
        compare(canceledOutputs, [outputs(5)[2]])
        tryVerify(() => road.statuses().slice(0, 2).every(s => s === "Done"), 10000)
        compare(road.statuses().slice(2), ["Canceled", "Queued", "Queued"])
        compare(road.exporter.status, TImageExporter.Status.Canceled)
        compare(road.saveRequests, 2)
        compare(finishedSpy.count, 0)
        const files = ExportTestSupport.fileNames(folder)
        verify(files.includes("s0-velmora.png") && files.includes("s1-velmora.png"), files)
    }

    function test_previewResultNotSaved() {
        const road = makeRoad()
        road.nextAnswer = "preview"
        road.build(sources(1), outputs(1), [true], false)
        road.exporter.startExport()
        Settle.nextTurn(root)
        compare(road.saveRequests, 0)
        compare(road.statuses(), ["Processing"])
        road.nextAnswer = "image"
        road.deliver()
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 10000)
    }

    function test_rejectedResults_data() {
        return [
            {tag: "engine error", answer: "error", output: "x", status: "Error: Processing Failed"},
            {tag: "empty path", answer: "image", output: "", status: "Error: Invalid output path"}
        ]
    }

    function test_rejectedResults(data) {
        const road = makeRoad()
        road.nextAnswer = data.answer
        const src = sources(1)
        road.build(src, [data.output === "" ? "" : folder + "/x.png"], [true], false)
        road.exporter.startExport()
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 5000)
        compare(road.statuses(), [data.status])
        compare(road.entryStatuses(), [TImageExporter.EntryStatus.Failed])
        compare(finishedSpy.count, 1)
    }

    // The writer's report settles its entry by kind, whatever the reason's wording; an entry
    // still being written keeps the batch open.
    function test_writerReportsSettleEntries_data() {
        return [
            {tag: "saved", report: "saved", entryStatus: TImageExporter.EntryStatus.Done, status: "Done"},
            {tag: "write error", report: "error", why: "No space left on device",
             entryStatus: TImageExporter.EntryStatus.Failed, status: "Error: No space left on device"},
            {tag: "no report yet", report: "", entryStatus: TImageExporter.EntryStatus.Saving, status: "Saving"}
        ]
    }

    function test_writerReportsSettleEntries(data) {
        const road = makeRoad()
        road.build(sources(1), outputs(1), [true], false)
        road.reportsEnabled = false
        road.exporter.startExport()
        tryCompare(road, "saveRequests", 1)
        if (data.report === "saved")
            road.exporter.imageSaved(outputs(1)[0])
        else if (data.report === "error")
            road.exporter.imageError(outputs(1)[0], data.why)
        compare(road.statuses(), [data.status])
        compare(road.entryStatuses(), [data.entryStatus])
        compare(finishedSpy.count, data.report === "" ? 0 : 1)
    }

    // Reports name paths exactly: on a case-sensitive file system A.PNG is another file.
    function test_reportsMatchPathsExactly() {
        const road = makeRoad()
        road.build(sources(1), outputs(1), [true], false)
        road.reportsEnabled = false
        road.exporter.startExport()
        tryCompare(road, "saveRequests", 1)
        road.exporter.imageSaved(folder + "/S0-VELMORA.PNG")
        compare(road.statuses(), ["Saving"])
        road.exporter.imageSaved(folder + "/s0-velmora.png")
        compare(road.statuses(), ["Done"])
    }

    function test_filterNamesFillThePendingPlace() {
        const road = makeRoad()
        const src = sources(1)
        road.build(src, [folder + "/s0-velmora.png"], [true], false, {filtersPending: true})
        road.controls.currentIndex = 0
        road.controls.setParam("Denoise", "enabled", true)
        road.exporter.startExport()
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 10000)
        compare(road.queue.get(0).filename, folder + "/s0-velmora-denoise.png")
        compare(ExportTestSupport.fileNames(folder), ["s0-velmora-denoise.png"])
    }

    // Without an overwrite choice only the source itself is written over; on a case-sensitive
    // file system a name that differs in case is another file.
    function test_hostQueueOverwritesOnlyTheSource_data() {
        return [
            {tag: "output is the source", output: "s0.png", existing: [], written: "s0.png"},
            {tag: "another existing file", output: "x.png", existing: ["x.png"], written: "x-2.png"},
            {tag: "differs from the source in case", output: "S0.PNG", existing: ["S0.PNG"], written: "S0-2.PNG"}
        ]
    }

    function test_hostQueueOverwritesOnlyTheSource(data) {
        const road = makeRoad()
        const source = ExportTestSupport.copyFixture("images/sharp_p3_8x8.png", folder, "s0.png")
        for (const name of data.existing)
            verify(ExportTestSupport.touch(folder + "/" + name))
        road.build([source], [folder + "/" + data.output], [true], undefined)
        road.exporter.startExport()
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 10000)
        compare(road.statuses(), ["Done"])
        compare(road.queue.get(0).filename, folder + "/" + data.written)
        compare(ExportTestSupport.oiioSummary(folder + "/" + data.written), "8 x 6, 3 channel")
    }

    // A raw image saved with settings other than Autopilot's is reported, outside plug-in
    // mode only, and its source is never offered for upload, even with image sending on.
    function test_usageEventOfModifiedRaw_data() {
        return [{tag: "application", plugin: false, events: 1}, {tag: "plug-in mode", plugin: true, events: 0}]
    }

    function test_usageEventOfModifiedRaw(data) {
        tIntegrations.isPluginMode = data.plugin
        mainSettings.trackAllowSendingImages = true
        const road = makeRoad()
        const raw = ExportTestSupport.copyFixture("images/sharp_p3_8x8.png", folder + "/in", "x.CR2")
        road.build([raw], [folder + "/x-velmora.png"], [true], false)
        road.controls.currentIndex = 0
        road.controls.setAutopilotSettings({"Denoise": {"category": "Denoise", "model": "Low Light", "enabled": false}})
        road.controls.setParam("Denoise", "enabled", true)
        road.exporter.startExport()
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 10000)
        compare(eventTracker.events.length, data.events)
        if (data.events === 0)
            return
        const event = eventTracker.events[0]
        compare(event.name, "Image Saved - Auto Disabled")
        compare(event.fields.originalFilename, "x.CR2")
        verify(event.fields.os.startsWith("Linux"))
        verify(!event.fields.hasOwnProperty("s3ImageKey"))
        compare(finishedSpy.signalArguments[0][1], 1)
    }
}
