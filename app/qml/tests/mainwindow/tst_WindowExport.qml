import QtQuick
import QtTest
import ExportTestSupport
import PreviewTestSupport
import TImageSettings
import imageenhance

// Exporting from the main window with the real reader, engine and writer: the right panel's
// save button opens the dialog, which writes the processed image with the source's metadata,
// and the right panel shows only estimates for the export choice in force.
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
        verify(part("imageExporterLoader").item !== null, "the export driver is loaded")
        part("controlState").loadImages([path])
        tryVerify(() => part("controlState").currentControls.autoPilot === TImageSettings.On, 20000)
        tryVerify(() => part("rightPanelLoader").item !== null)
    }

    function waitForEstimates() {
        tryVerify(() => part("imageWriter").filesBeingEstimated.length === 0, 20000)
    }

    function test_exportFromTheWindow() {
        const folder = ExportTestSupport.newFolder()
        const output = folder + "/out"
        verify(ExportTestSupport.makeFolder(output))
        const source = ExportTestSupport.copyFixture("images/Nikon_D300_lens_data_progressive.jpg", folder + "/in",
                                                     "shot.jpg")
        verify(source !== "")
        openWithImage(source)

        const panel = part("rightPanelLoader").item
        const dialog = part("saveDialogLoader").item
        const exporter = part("imageExporterLoader").item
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
        dialog.hide()
        verify(!dialog.visible)
    }
}
