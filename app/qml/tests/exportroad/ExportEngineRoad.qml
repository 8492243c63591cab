import QtQuick
import TControls
import TImageIO
import TImageProcessor
import imageenhance

// The export road of the window with the real reader, engine and writer: selecting an image
// during an export reads it, and each read image is processed at full size.
Item {
    id: road

    property alias controls: controls
    property alias exporter: exporter
    property alias dialog: dialog

    TControls {
        id: controls
        modelParamInfo: engine.modelParamInfo
        onCurrentIndexChanged: {
            if (exporter.status === TImageExporter.Status.Processing)
                road.readCurrent()
        }
    }
    TImageReader {
        id: reader
        onImagedataChanged: {
            if (exporter.status === TImageExporter.Status.Processing)
                engine.startProc(reader.imagedata, Qt.rect(0, 0, 0, 0), controls.currentControls)
        }
        onErrorChanged: {
            if (reader.error !== "" && exporter.status === TImageExporter.Status.Processing)
                exporter.procError("Could not read image")
        }
    }
    TEngineController {
        id: engine
        exporting: exporter.status === TImageExporter.Status.Processing
        onProcError: message => exporter.procError(message)
    }
    TImageWriter {
        id: writer
        onImageSaved: (path, size) => {
            exporter.imageSaved(path)
            dialog.setActualFileSize(path, size)
        }
        onErrorSaving: (path, why) => exporter.imageError(path, why)
        onWriteProgress: (path, progress) => exporter.updateSaveProgress(path, progress)
    }

    function readCurrent() {
        if (reader.filepath === controls.currentImage)
            reader.reload()
        else
            reader.filepath = controls.currentImage
    }

    TImageExporter {
        id: exporter
        controlStateRef: controls
        exportModel: dialog.exportModel
        procResult: engine.procResult
        procProgress: engine.progress * 100
        canWrite: writer.canWrite
        onProcessorProcFull: road.readCurrent()
        onSaveImage: (image, inputPath, outputPath, options) => writer.saveImage(image, inputPath, outputPath,
                                                                                 reader.imagedata, options)
        onCancelImage: path => writer.cancelExport(path)
    }

    TBatchSaveDialog {
        id: dialog
        anchors.fill: parent
        controlState: controls
        imageExporter: exporter
    }

    // Loads the sources and turns Denoise on for each.
    function load(paths) {
        controls.loadImages(paths)
        for (let i = 0; i < paths.length; ++i) {
            controls.currentIndex = i
            controls.setParam("Denoise", "enabled", true)
        }
    }

    function statuses() {
        const list = []
        for (let i = 0; i < dialog.exportModel.count; ++i)
            list.push(dialog.exportModel.get(i).status)
        return list
    }
}
