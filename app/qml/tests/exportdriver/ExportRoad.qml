import QtQuick
import TControls
import TImageIO
import PreviewTestSupport
import imageenhance

// The export road as the window wires it, with the real writer and a deterministic engine
// double: selecting an image (or asking for full-size processing) answers, on the next turn
// of the event loop, with an export result of a small grey image.
Item {
    id: road

    property alias controls: controls
    property alias exporter: exporter
    property alias writer: writer
    // The queue the driver walks: its own, or the one a dialog builds.
    property ListModel queue: ownQueue
    // When set, stands for the writer's canWrite.
    property var canWriteOverride: undefined
    // What the engine double answers: "image", "error" or "preview" (not for an export).
    property string nextAnswer: "image"
    property var engineResult: ({})
    property var statusLog: []
    property int saveRequests: 0
    // Whether the writer's reports reach the driver.
    property alias reportsEnabled: reports.enabled

    function deliver() {
        if (nextAnswer === "error")
            engineResult = {export: true, error: "engine failed"}
        else
            engineResult = {export: nextAnswer !== "preview", image: PreviewTestSupport.solidImage(8, 6, "gray")}
    }

    TControls {
        id: controls
        modelParamInfo: ({"Denoise": {"Low Light": {}}, "Sharpen": {"Sharpen Standard": {}}})
        onCurrentIndexChanged: Qt.callLater(road.deliver)
    }
    TImageWriter { id: writer }
    ListModel { id: ownQueue }

    TImageExporter {
        id: exporter
        controlStateRef: controls
        exportModel: road.queue
        procResult: road.engineResult
        procProgress: 0
        canWrite: road.canWriteOverride ?? writer.canWrite
        onProcessorProcFull: Qt.callLater(road.deliver)
        onSaveImage: (image, inputPath, outputPath, options) => {
            ++road.saveRequests
            writer.saveImage(image, inputPath, outputPath, {}, options)
        }
        onCancelImage: path => writer.cancelExport(path)
        onQueueRevisionChanged: {
            const statuses = []
            for (let i = 0; i < road.queue.count; ++i)
                statuses.push(road.queue.get(i).status)
            road.statusLog.push(statuses.join(","))
        }
    }

    Connections {
        id: reports
        target: writer
        function onImageSaved(path, size) { exporter.imageSaved(path) }
        function onErrorSaving(path, why) { exporter.imageError(path, why) }
        function onWriteProgress(path, progress) { exporter.updateSaveProgress(path, progress) }
    }

    // One queue entry per source, as the dialog builds them.
    function build(sources, outputs, enabled, overwrite, extra) {
        controls.loadImages(sources)
        queue.clear()
        for (let i = 0; i < sources.length; ++i) {
            const entry = {
                inputFile: sources[i],
                filename: outputs[i],
                filtersPending: false,
                oiioOptions: outputs[i].endsWith(".png") ? {"png:compressionLevel": 2} : {"Compression": "jpeg:90"},
                controls: {"Denoise": {enabled: enabled[i]}, "autoPilot": 3},
                status: "Queued"
            }
            // Host editors' queues carry no overwrite choice.
            if (overwrite !== undefined)
                entry.shouldOverwriteFiles = overwrite
            queue.append(Object.assign(entry, extra ?? {}))
        }
    }

    function statuses() {
        const list = []
        for (let i = 0; i < queue.count; ++i)
            list.push(queue.get(i).status)
        return list
    }

    function entryStatuses() {
        const list = []
        for (let i = 0; i < queue.count; ++i)
            list.push(queue.get(i).entryStatus)
        return list
    }
}
