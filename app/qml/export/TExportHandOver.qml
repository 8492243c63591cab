import QtQuick

// What the window hands on for an export: the extension and writer options an image is
// exported with, the size estimates under way and which of their answers still hold, each
// result's way to the writer or to the host, and whether a host's batch has its answer.
QtObject {
    id: _top

    // The export dialog (null until loaded) and the export driver, whose counters of the
    // running batch are kept here.
    required property var saveDialog
    required property var exporter
    required property var writer
    // The current image: its path, its image-data map (whose metadata each output gets) and
    // whether it is another program's TIFF or JPEG copy of a raw file.
    required property string currentImage
    required property var imageData
    required property bool currentFromRaw

    // The paths with a size estimate under way.
    property var filesBeingEstimated: []

    function exportFormat(): string {
        return tIntegrations.isPluginMode ? "preserve" : (saveDialog?.currentImageFormat ?? "preserve")
    }
    // The extension an export of path gets: its own kind when the format is preserved.
    function exportExtension(path: string, format: string, preservedAs = "preserve"): string {
        return format === "preserve" ? imageUtils.getExportExtension(imageUtils.getExtension(path), preservedAs)
                                     : format
    }
    function exportOptions(extension: string) {
        return saveDialog?.getOiioOptions(extension) ?? {}
    }

    function requestEstimate(imageData) {
        if (!imageData?.filepath || !imageData.image || imageUtils.isEmpty(imageData.image))
            return
        const path = imageData.filepath
        const extension = exportExtension(path, exportFormat())
        const options = exportOptions(extension)
        filesBeingEstimated = filesBeingEstimated.concat([path])
        writer.estimateFileSize(imageData, extension, options)
    }

    // Removes the path from the estimates under way; tells whether it was there.
    function finishEstimate(path: string): bool {
        const index = filesBeingEstimated.indexOf(path)
        if (index < 0)
            return false
        const remaining = filesBeingEstimated.slice()
        remaining.splice(index, 1)
        filesBeingEstimated = remaining
        return true
    }

    // Whether an estimate answers for the current image with the export choice made now: one
    // asked before the format or the options changed is stale.
    function estimateIsCurrent(id: string, extension: string, saveOptions): bool {
        if (id !== currentImage)
            return false
        return exportExtension(id, exportFormat(), extension) === extension
                && JSON.stringify(exportOptions(extension)) === JSON.stringify(saveOptions)
    }

    // Counts, for the "Export Finished" event, the raw conversions handed over as TIFF or
    // JPEG copies and the DNG outputs.
    function countExport(inputPath: string, outputPath: string) {
        const input = inputPath.toLowerCase()
        if (["tif", "tiff", "jpg", "jpeg"].some(extension => input.endsWith(extension)) && currentFromRaw)
            ++exporter.convertedRAWCount
        if (outputPath.toLowerCase().endsWith("dng"))
            ++exporter.dngExports
    }

    function saveImage(image, inputPath: string, outputPath: string, oiioAttributes) {
        countExport(inputPath, outputPath)
        const attributes = oiioAttributes ?? {}
        if (tIntegrations.isPluginMode)
            tIntegrations.saveImage(image, inputPath, outputPath, imageData, attributes)
        else
            writer.saveImage(image, inputPath, outputPath, imageData, attributes)
    }

    // Done, or skipped for want of edits: either way the host has its answer.
    function allExportsDone(list: ListModel): bool {
        for (let i = 0; i < list.count; ++i) {
            const status = list.get(i).entryStatus
            if (status !== TImageExporter.EntryStatus.Done && status !== TImageExporter.EntryStatus.Skipped)
                return false
        }
        return list.count > 0
    }

    // Images that needed no edit go back to the host as they came.
    function handBackSkipped(list: ListModel) {
        for (let i = 0; i < list.count; ++i) {
            const entry = list.get(i)
            if (entry.entryStatus === TImageExporter.EntryStatus.Skipped)
                tIntegrations.handBackUnchanged(entry.inputFile)
        }
    }
}
