import QtCore
import QtQuick
import QtTest
import ExportTestSupport
import PreviewTestSupport
import TImageSettings
import imageenhance

// Exporting from the main window with the real reader, engine and writer: the right panel's
// save button opens the dialog, which writes the processed image with the source's metadata,
// and the right panel shows only estimates for the export choice in force; a DNG is read and
// processed without camera profile, and the export's usage event counts DNG outputs and
// raw conversions.
TestCase {
    id: root

    name: "WindowExport"
    when: windowShown

    property var window: null

    function part(id) {
        return PreviewTestSupport.objectById(window, id)
    }

    function child(item, name) {
        return findChild(item, name)
    }

    function choose(box, value) {
        box.currentIndex = box.indexOfValue(value)
        box.activated(box.currentIndex)
    }

    function openWithImage(path) {
        const component = Qt.createComponent("qrc:/imageenhance/main.qml")
        verify(component.status === Component.Ready, component.errorString())
        window = createTemporaryObject(component, null)
        tryVerify(() => window.visible)
        verify(part("saveDialogLoader").item !== null, "the export dialog is loaded")
        verify(part("saveDialogLoader").item.imageExporter === part("imageExporter"), "the dialog drives the window's export driver")
        part("controlState").loadImages([path])
        tryVerify(() => part("controlState").currentControls.autoPilot === TImageSettings.On, 20000)
        tryVerify(() => part("rightPanelLoader").item !== null)
    }

    function waitForEstimates() {
        tryVerify(() => part("imageWriter").filesBeingEstimated.length === 0, 20000)
    }

    readonly property string eventFile: StandardPaths.writableLocation(StandardPaths.GenericDataLocation)
                                        .toString().replace("file://", "") + "/" + Qt.application.organization
                                        + "/" + Qt.application.name + "/Logs/usage-events.jsonl"

    // The usage events of that name that the tracker recorded so far, oldest first.
    function recordedEvents(name) {
        const request = new XMLHttpRequest()
        request.open("GET", "file://" + eventFile, false)
        request.send()
        return request.responseText.split("\n").filter(line => line !== "").map(line => JSON.parse(line))
            .filter(event => event.event === name)
    }

    // Opens the export dialog on the image and starts the export to folder in the format.
    function exportTo(folder, format) {
        child(part("rightPanelLoader").item, "saveButton").clicked()
        const dialog = part("saveDialogLoader").item
        verify(dialog.visible)
        const settings = part("mainSettings")
        settings.outputFolderList = [{ text: folder, value: folder }].concat(settings.outputFolderList)
        choose(child(dialog, "locationBox"), folder)
        choose(child(dialog, "formatBox"), format)
        waitForEstimates()
        child(dialog, "saveButton").clicked()
    }

    function test_exportCounts_data() {
        return [
            { tag: "raw file to JPEG", fixture: "raw/Kodak_DC50_DC0008L.KDC", name: "shot.kdc",
              format: "jpeg", written: /\.jpeg$/, dng: false, convertedRaw: 0, dngOutputs: 0 },
            { tag: "raw file to DNG, without camera profile", fixture: "raw/Kodak_DC50_DC0008L.KDC",
              name: "shot.kdc", format: "dng", written: /\.dng$/, dng: true, convertedRaw: 0, dngOutputs: 1 },
            { tag: "JPEG copy of a raw file with DNG chosen is written as TIFF",
              fixture: "images/Nikon_P6000_DSCN0010_gps.jpg", name: "copy.jpg", rawFileName: "DSC_0001.NEF",
              format: "dng", written: /\.tiff$/, dng: false, convertedRaw: 1, dngOutputs: 0 },
        ]
    }

    function test_exportCounts(data) {
        const folder = ExportTestSupport.newFolder()
        const output = folder + "/out"
        verify(ExportTestSupport.makeFolder(output))
        const source = ExportTestSupport.copyFixture(data.fixture, folder + "/in", data.name)
        verify(source !== "")
        if (data.rawFileName) {
            verify(ExportTestSupport.setTag(source, "XMP-crs:RawFileName", data.rawFileName))
            compare(ExportTestSupport.exifTag(source, "XMP:RawFileName"), data.rawFileName)
        }
        openWithImage(source)
        part("mainSettings").allowEventTracking = true
        const before = recordedEvents("Export Finished").length

        // What reading and processing were told while the output was handed to the writer.
        const exporter = part("imageExporter")
        const reader = part("imageReader")
        const engine = part("imageProcessor")
        const atSave = []
        const record = () => atSave.push({
                                            dng: exporter.isExportingDng,
                                            readerProfile: reader.applyCameraProfile,
                                            engineProfile: engine.shouldApplyCameraProfile,
                                            readWithProfile: reader.imagedata.applyCameraProfile,
                                            convertedRaw: exporter.convertedRAWCount,
                                            dngOutputs: exporter.dngExports
                                        })
        exporter.saveImage.connect(record)
        exportTo(output, data.format)
        tryCompare(exporter, "status", TImageExporter.Status.Finished, 60000)
        exporter.saveImage.disconnect(record)
        compare(exporter.exportModel.get(0).status, "Done")
        const written = ExportTestSupport.fileNames(output)
        compare(written.length, 1)
        verify(data.written.test(written[0]), written[0])

        compare(atSave.length, 1)
        compare(atSave[0].dng, data.dng)
        compare(atSave[0].readerProfile, !data.dng)
        compare(atSave[0].engineProfile, !data.dng)
        compare(atSave[0].readWithProfile, !data.dng)
        // Counted as the output is handed over, and given back to zero when the batch ends.
        compare(atSave[0].convertedRaw, data.convertedRaw)
        compare(atSave[0].dngOutputs, data.dngOutputs)
        compare(exporter.convertedRAWCount, 0)
        compare(exporter.dngExports, 0)
        compare(exporter.isExportingDng, false)

        const events = recordedEvents("Export Finished")
        compare(events.length, before + 1)
        const fields = events[events.length - 1].parameters
        compare(fields.converted_raw_count, data.convertedRaw)
        compare(fields.is_raw_export, data.dngOutputs)
        compare(fields.images_total, 1)
        compare(fields.images_auto + fields.images_manual, 1)

        // Once the batch has ended, the image is read again as the preview shows it.
        tryVerify(() => reader.imagedata.applyCameraProfile === true && !reader.loading, 20000)
        part("saveDialogLoader").item.hide()
    }

    // An image that can no longer be read when the export comes to it fails its own entry; the
    // export goes on with the next image, and the failed one stays open without a message.
    function test_unreadableImageFailsItsEntry() {
        const folder = ExportTestSupport.newFolder()
        const output = folder + "/out"
        verify(ExportTestSupport.makeFolder(output))
        const fixture = "images/Nikon_D300_lens_data_progressive.jpg"
        const spoilt = ExportTestSupport.copyFixture(fixture, folder + "/in", "spoilt.jpg")
        const kept = ExportTestSupport.copyFixture(fixture, folder + "/in", "kept.jpg")
        verify(spoilt !== "" && kept !== "")
        openWithImage(spoilt)
        const controls = part("controlState")
        const reader = part("imageReader")
        controls.loadImages([kept])
        tryVerify(() => (reader.imagedata?.filepath ?? "") === kept && !reader.loading, 20000)
        tryVerify(() => controls.currentControls.autoPilot === TImageSettings.On, 20000)
        // Overwritten since it was opened.
        verify(ExportTestSupport.touch(spoilt))

        exportTo(output, "jpeg")
        const exporter = part("imageExporter")
        tryCompare(exporter, "status", TImageExporter.Status.Finished, 60000)
        compare(exporter.exportModel.get(0).inputFile, spoilt)
        compare(exporter.exportModel.get(0).status, "Error: Could not read image")
        compare(exporter.exportModel.get(1).status, "Done")
        compare(ExportTestSupport.fileNames(output).length, 1)
        compare(controls.loadedImages, [spoilt, kept])
        verify(!part("imageReadErrorDlg").opened)
        part("saveDialogLoader").item.hide()
    }

    function test_exportFromTheWindow() {
        const folder = ExportTestSupport.newFolder()
        const output = folder + "/out"
        verify(ExportTestSupport.makeFolder(output))
        const source = ExportTestSupport.copyFixture("images/Nikon_D300_lens_data_progressive.jpg", folder + "/in",
                                                     "shot.jpg")
        verify(source !== "")
        openWithImage(source)
        part("mainSettings").allowEventTracking = true

        const panel = part("rightPanelLoader").item
        const dialog = part("saveDialogLoader").item
        const exporter = part("imageExporter")
        const writer = part("imageWriter")
        child(panel, "saveButton").clicked()
        verify(dialog.visible)

        // A folder used before, as the location list keeps it.
        const settings = part("mainSettings")
        settings.outputFolderList = [{ text: output, value: output }].concat(settings.outputFolderList)
        const location = child(dialog, "locationBox")
        choose(location, output)
        compare(location.currentValue, output)

        // An estimate for the format chosen before is dropped; one for the current format is shown.
        const format = child(dialog, "formatBox")
        const sizes = child(panel, "scalingControls")
        choose(format, "png")
        compare(sizes.fileSize, 0)
        tryVerify(() => sizes.fileSize > 0, 20000, "the estimate for PNG is shown")
        waitForEstimates()
        const shown = sizes.fileSize
        writer.fileSizeEstimated(source, "jpg", dialog.getOiioOptions("jpg"), shown + 1000)
        compare(sizes.fileSize, shown)
        writer.fileSizeEstimated(source, "png", dialog.getOiioOptions("png"), 123456)
        verify(sizes.fileSize !== shown, "a matching estimate replaces the one shown")

        choose(format, "jpeg")
        waitForEstimates()
        PreviewTestSupport.startLogCapture()
        child(dialog, "saveButton").clicked()
        tryCompare(exporter, "status", TImageExporter.Status.Finished, 60000)
        compare(exporter.exportModel.get(0).status, "Done")
        const written = ExportTestSupport.fileNames(output)
        compare(written.length, 1)
        verify(/^shot.*\.jpe?g$/.test(written[0]), written[0])
        const path = output + "/" + written[0]
        verify(PreviewTestSupport.logMessages().some(line => line.startsWith("Successfully saved image " + path)),
               PreviewTestSupport.logMessages().join("\n"))
        // At the size Autopilot chose for the image.
        const enhance = part("controlState").currentControls.Enhance
        const scale = enhance.enabled ? enhance.params.scale : 1
        compare(ExportTestSupport.oiioSummary(path), (200 * scale) + " x " + (133 * scale) + ", 3 channel")
        compare(ExportTestSupport.exifTag(path, "Model"), "NIKON D300")
        // An ordinary JPEG is neither a raw conversion nor a DNG output.
        const events = recordedEvents("Export Finished")
        compare(events[events.length - 1].parameters.converted_raw_count, 0)
        compare(events[events.length - 1].parameters.is_raw_export, 0)
        dialog.hide()
        verify(!dialog.visible)
    }
}
