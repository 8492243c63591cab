import QtQuick
import QtTest
import TImageUtils
import TImageSettings
import ExportTestSupport
import imageenhance
import "../exportdriver"

TestCase {
    id: root
    name: "TBatchSaveDialog"
    when: windowShown
    visible: true
    width: 1120
    height: 720

    // Ids of the main window that the dialog, its rows and the driver read.
    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    QtObject {
        id: eventTracker
        function track(name, fields) { return false }
    }
    QtObject {
        id: mainSettings
        property string savePrefix: ""
        property string saveSuffix: "-velmora"
        property bool saveAppendFilters: true
        property bool saveAllowOverwrite: false
        property string saveFolderValue: "preserve"
        property var outputFolderList: [{"text": "Original Folder", "value": "preserve"},
                                        {"text": "Browse...", "value": "browse"}]
        property string saveImageFormat: "preserve"
        property int saveJpegQuality: 95
        property string saveTiffCompression: "zip"
        property string saveTiffBitDepth: "16"
        property bool trackAllowSendingImages: false
        property string uniqueId: "test"
    }

    Component { id: roadComp; ExportRoad {} }
    Component {
        id: dialogComp
        TBatchSaveDialog { width: root.width; height: root.height }
    }
    SignalSpy { id: optionsSpy; signalName: "saveOptionsChanged" }
    // The window's host connection as the dialog sees it: the image last delivered, and the
    // estimates asked of it.
    Component {
        id: connectionComp
        QtObject {
            property var currentImage: ({})
            property var asked: []
            function estimateFileSize(path) { asked = asked.concat([path]) }
        }
    }
    Component {
        id: rowComp
        TSaveFileDelegate {
            width: 700
            fileSize: 1000
            fileSizeError: ""
            extension: "preserve"
            outputFolder: "preserve"
            prefix: ""
            suffix: "-velmora"
            shouldOverwriteFiles: false
        }
    }
    Component {
        id: writerComp
        QtObject { property var filesBeingEstimated: [] }
    }

    property string folder

    function settings(values) {
        const defaults = {savePrefix: "", saveSuffix: "-velmora", saveAppendFilters: true, saveAllowOverwrite: false,
                          saveFolderValue: "preserve", saveImageFormat: "preserve", saveJpegQuality: 95,
                          saveTiffCompression: "zip", saveTiffBitDepth: "16"}
        const all = Object.assign(defaults, values ?? {})
        for (const key in all)
            mainSettings[key] = all[key]
    }

    // A dialog over a road with the given sources loaded; the driver walks the dialog's queue.
    function makeDialog(sourceNames, values) {
        settings(values)
        const road = createTemporaryObject(roadComp, root)
        const paths = sourceNames.map(name => ExportTestSupport.copyFixture(
            name.endsWith(".jpg") ? "images/Nikon_D300_lens_data_progressive.jpg" : "images/sharp_p3_8x8.png",
            folder, name))
        road.controls.loadImages(paths)
        const dialog = createTemporaryObject(dialogComp, road, {controlState: road.controls, imageExporter: road.exporter})
        road.queue = dialog.exportModel
        optionsSpy.target = dialog
        optionsSpy.clear()
        return {road: road, dialog: dialog, paths: paths}
    }

    function child(item, name) {
        return findChild(item, name)
    }

    function init() {
        tIntegrations.isPluginMode = false
        tIntegrations.loading = false
        mainSettings.outputFolderList = [{"text": "Original Folder", "value": "preserve"},
                                         {"text": "Browse...", "value": "browse"}]
        folder = ExportTestSupport.newFolder()
        verify(folder !== "")
    }

    function test_getOiioOptions_data() {
        return [
            {tag: "preserve jpeg", values: {}, extension: "JPG", options: {"Compression": "jpeg:95"}},
            {tag: "jpeg 80", values: {saveImageFormat: "jpeg", saveJpegQuality: 80}, extension: "jpeg",
             options: {"Compression": "jpeg:80"}},
            {tag: "png", values: {}, extension: "png", options: {"png:compressionLevel": 2}},
            {tag: "tiff zip 16", values: {}, extension: "tif",
             options: {"compression": "zip", "oiio:BitsPerSample": 16, "tiff:RowsPerStrip": 1, "tiff:zipquality": 4}},
            {tag: "tiff lzw only 8", values: {saveImageFormat: "tiff", saveTiffCompression: "lzw", saveTiffBitDepth: "16"},
             extension: "tiff",
             options: {"compression": "lzw", "oiio:BitsPerSample": 8, "tiff:RowsPerStrip": 1, "tiff:zipquality": 4}},
            {tag: "dng", values: {}, extension: "dng", options: {}}
        ]
    }

    function test_getOiioOptions(data) {
        const d = makeDialog(["a.png"], data.values)
        compare(d.dialog.getOiioOptions(data.extension), data.options)
    }

    function test_overwriteOffered_data() {
        return [
            {tag: "nothing added", values: {saveSuffix: "", saveAppendFilters: false}, offered: true},
            {tag: "prefix", values: {savePrefix: "p-", saveSuffix: "", saveAppendFilters: false}, offered: false},
            {tag: "suffix", values: {saveAppendFilters: false}, offered: false},
            {tag: "filters", values: {saveSuffix: ""}, offered: false}
        ]
    }

    function test_overwriteOffered(data) {
        const d = makeDialog(["a.png"], Object.assign({saveAllowOverwrite: true}, data.values))
        d.dialog.show()
        compare(child(d.dialog, "overwriteSwitch").visible, data.offered)
        mouseClick(child(d.dialog, "saveButton"))
        compare(mainSettings.saveAllowOverwrite, data.offered)
        compare(d.dialog.exportModel.get(0).shouldOverwriteFiles, data.offered)
    }

    function test_staleEstimateIgnored() {
        const d = makeDialog(["a.jpg"], {saveImageFormat: "jpeg", saveJpegQuality: 81})
        d.road.controls.currentIndex = 0
        d.dialog.updateFileSizeEstimate(d.paths[0], "jpeg", {"Compression": "jpeg:80"}, 5000)
        compare(d.dialog.fileSize, 0)
        d.dialog.updateFileSizeEstimate(d.paths[0], "jpeg", {"Compression": "jpeg:81"}, 5000)
        compare(d.dialog.fileSize, 5000)
        d.dialog.updateFileSizeEstimate(d.paths[0], "png", {"png:compressionLevel": 2}, 7000)
        compare(d.dialog.fileSize, 5000)
    }

    function test_estimateScaledByEnhance() {
        const d = makeDialog(["a.png"], {})
        d.road.controls.currentIndex = 0
        d.road.controls.setParams("Enhance", {enabled: true, params: {scale: 2}})
        d.dialog.updateFileSizeEstimate(d.paths[0], "png", {"png:compressionLevel": 2}, 1000)
        compare(d.dialog.fileSize, 4000)
    }

    function test_escapeWhileProcessing() {
        const d = makeDialog(["a.png"], {})
        d.road.nextAnswer = "preview"
        d.dialog.show()
        d.road.controls.currentIndex = 0
        d.road.controls.setParam("Denoise", "enabled", true)
        mouseClick(child(d.dialog, "saveButton"))
        compare(d.road.exporter.status, TImageExporter.Status.Processing)
        keyClick(Qt.Key_Escape)
        verify(d.dialog.visible)
        d.road.nextAnswer = "image"
        d.road.deliver()
        tryCompare(d.road.exporter, "status", TImageExporter.Status.Finished, 10000)
        keyClick(Qt.Key_Escape)
        verify(!d.dialog.visible)
    }

    // A stored prefix from outside the fields cannot lead the output out of its folder.
    function test_storedPrefixStaysInFolder() {
        const d = makeDialog(["a.png"], {savePrefix: "../", saveSuffix: "/../x", saveAppendFilters: false})
        d.dialog.show()
        d.road.controls.currentIndex = 0
        d.road.controls.setParam("Denoise", "enabled", true)
        mouseClick(child(d.dialog, "saveButton"))
        tryCompare(d.road.exporter, "status", TImageExporter.Status.Finished, 10000)
        compare(ExportTestSupport.filesBelow(folder), ["a..x.png", "a.png"])
        verify(!ExportTestSupport.fileNames(folder + "/..").some(name => name.endsWith(".png")))
    }

    // Sizes are kept for every image, not only for the rows on screen.
    function test_sizesKeptForEveryImage() {
        const names = []
        for (let i = 0; i < 40; ++i)
            names.push("s" + i + ".png")
        const d = makeDialog(names, {})
        d.dialog.show()
        for (let i = 0; i < names.length; ++i)
            d.dialog.updateFileSizeEstimate(d.paths[i], "png", {"png:compressionLevel": 2}, 1000 + i)
        const list = child(d.dialog, "queueList")
        list.positionViewAtEnd()
        waitForRendering(list)
        list.positionViewAtBeginning()
        waitForRendering(list)
        const sizes = list.model
        compare(sizes.count, names.length)
        for (let i = 0; i < names.length; ++i)
            compare(sizes.get(i).fileSize, 1000 + i)
    }

    // Rows show file names as text, never as markup, and no placeholder for filter names that
    // are not known yet.
    function test_markupInNamesShownAsText() {
        const d = makeDialog(["a<b>&c.png"], {})
        d.dialog.show()
        tryVerify(() => child(d.dialog, "exportName") !== null)
        const label = child(d.dialog, "exportName")
        compare(label.text, "a&lt;b&gt;&amp;c-velmora.png")
    }

    // A row shows the controls of where its entry stands, whatever its text says: each text
    // here is another state's word, or a new wording.
    function test_rowFollowsEntryState_data() {
        const E = TImageExporter.EntryStatus
        return [
            {tag: "queued", state: E.Queued, text: "Processing", controls: []},
            {tag: "waiting", state: E.Waiting, text: "Saving", controls: []},
            {tag: "processing", state: E.Processing, text: "Working", controls: ["progressBar"]},
            {tag: "saving", state: E.Saving, text: "Done", controls: ["busyIndicator"]},
            {tag: "done", state: E.Done, text: "Saved", controls: ["revealIcon"], exact: true},
            {tag: "failed", state: E.Failed, text: "Done", controls: []},
            {tag: "skipped", state: E.Skipped, text: "Processing", controls: []},
            {tag: "canceled", state: E.Canceled, text: "Saving", controls: []}
        ]
    }

    function test_rowFollowsEntryState(data) {
        const d = makeDialog(["a.png"], {})
        d.dialog.exportModel.append({inputFile: d.paths[0], filename: d.paths[0], entryStatus: data.state,
                                     status: data.text})
        // Rows show an entry's state while an export is under way, or has ended.
        d.road.exporter.cancel()
        verify(d.road.exporter.isExporting)
        const row = createTemporaryObject(rowComp, root, {index: 0, sourcePath: d.paths[0],
                                                          controlState: d.road.controls,
                                                          imageExporter: d.road.exporter})
        verify(row)
        compare(row.entryStatus, data.state)
        compare(child(row, "statusText").text, data.text)
        compare(child(row, "progressBar").visible, data.controls.includes("progressBar"))
        compare(child(row, "busyIndicator").running, data.controls.includes("busyIndicator"))
        compare(child(row, "revealIcon").visible, data.controls.includes("revealIcon"))
        // Only a written output has its size for certain.
        compare(child(row, "sizeChange").text.includes("~"), !data.exact)
    }

    // The queue scrolls to the entry being processed, however far down the list it is.
    function test_queueFollowsProcessingRow() {
        const names = []
        for (let i = 0; i < 30; ++i)
            names.push("q" + i + ".png")
        const d = makeDialog(names, {})
        // Only the last image has edits: the driver skips the others and stays on it.
        for (let i = 0; i < names.length; ++i) {
            d.road.controls.currentIndex = i
            d.road.controls.setAutoPilotStatus(TImageSettings.Off)
        }
        d.road.controls.setParam("Denoise", "enabled", true)
        d.road.nextAnswer = "preview"
        d.dialog.show()
        const list = child(d.dialog, "queueList")
        list.positionViewAtBeginning()
        waitForRendering(list)
        mouseClick(child(d.dialog, "saveButton"))
        compare(d.dialog.exportModel.get(names.length - 1).entryStatus, TImageExporter.EntryStatus.Processing)
        tryVerify(() => {
            const row = list.itemAtIndex(names.length - 1)
            return row !== null && row.y >= list.contentY && row.y + row.height <= list.contentY + list.height
        }, 5000, "the processing row is shown")
    }

    function test_screenshots() {
        const d = makeDialog(["beach.jpg", "coast.png", "harbour.png"], {})
        d.road.nextAnswer = "preview"
        d.dialog.show()
        for (let i = 0; i < 3; ++i) {
            d.road.controls.currentIndex = i
            d.road.controls.setParam("Denoise", "enabled", true)
        }
        d.road.controls.currentIndex = 0
        d.dialog.updateFileSizeEstimate(d.paths[0], "jpg", {"Compression": "jpeg:95"}, 61000)
        waitForRendering(d.dialog)
        grabImage(d.dialog).save(ExportTestSupport.screenshotPath("export-dialog-before.png"))
        mouseClick(child(d.dialog, "saveButton"))
        waitForRendering(d.dialog)
        grabImage(d.dialog).save(ExportTestSupport.screenshotPath("export-dialog-during.png"))
        d.road.nextAnswer = "image"
        d.road.deliver()
        tryCompare(d.road.exporter, "status", TImageExporter.Status.Finished, 10000)
        waitForRendering(d.dialog)
        grabImage(d.dialog).save(ExportTestSupport.screenshotPath("export-dialog-after.png"))
    }

    // The TIFF choices, the raw note and a name whose filters are not known yet.
    function test_screenshotTiffChoices() {
        const d = makeDialog(["IMG_1.CR2", "coast.png"], {saveImageFormat: "tiff", saveTiffCompression: "lzw"})
        d.dialog.show()
        tryVerify(() => child(d.dialog, "exportName") !== null)
        compare(child(d.dialog, "bitDepthBox").count, 1)
        compare(d.dialog.getOiioOptions("tiff")["oiio:BitsPerSample"], 8)
        verify(!child(d.dialog, "rawNotice").visible)
        waitForRendering(d.dialog)
        grabImage(d.dialog).save(ExportTestSupport.screenshotPath("export-dialog-tiff.png"))
    }

    // Whether the item lies inside the panel that holds it.
    function insidePanel(item, panel) {
        const r = item.mapToItem(panel, 0, 0, item.width, item.height)
        return r.x >= 0 && r.y >= 0 && r.x + r.width <= panel.width && r.y + r.height <= panel.height
    }

    // The raw files' note and the DNG note wrap inside the panel with the format box.
    function test_formatNotesStayInThePanel_data() {
        return [
            { tag: "raw files kept as DNG", sources: ["IMG_1.CR2", "coast.png"], format: "preserve", note: "rawNotice" },
            { tag: "DNG asked of a JPEG", sources: ["a.jpg"], format: "dng", note: "dngNotice" },
        ]
    }

    function test_formatNotesStayInThePanel(data) {
        const d = makeDialog(data.sources, {saveImageFormat: data.format})
        d.dialog.show()
        const note = child(d.dialog, data.note)
        tryVerify(() => note.visible)
        waitForRendering(d.dialog)
        const panel = child(d.dialog, "formatPanel")
        verify(panel)
        for (const item of [note, child(d.dialog, "formatBox")])
            verify(insidePanel(item, panel), item.objectName + " leaves the panel")
        verify(note.implicitWidth <= note.width || note.lineCount > 1)
        grabImage(d.dialog).save(ExportTestSupport.screenshotPath("export-dialog-" + data.note + ".png"))
    }

    function test_dngNotice() {
        const d = makeDialog(["a.jpg"], {saveImageFormat: "dng"})
        d.dialog.show()
        tryVerify(() => child(d.dialog, "dngNotice").visible)
        compare(child(d.dialog, "exportName").text.indexOf(".tiff") > 0, true)
        const format = child(d.dialog, "formatBox")
        format.currentIndex = format.indexOfValue("png")
        format.activated(format.currentIndex)
        verify(!child(d.dialog, "dngNotice").visible)
    }

    // Cancelling the folder chooser returns to the folder chosen before, not to "Browse...".
    function test_folderChooserCancelled() {
        const out = folder + "/out"
        verify(ExportTestSupport.makeFolder(out))
        mainSettings.outputFolderList = [{"text": out, "value": out}].concat(mainSettings.outputFolderList)
        const d = makeDialog(["a.png"], {saveFolderValue: out})
        const location = child(d.dialog, "locationBox")
        compare(location.currentValue, out)
        location.currentIndex = location.indexOfValue("browse")
        location.activated(location.currentIndex)
        child(d.dialog, "folderDialog").rejected()
        compare(location.currentValue, out)
    }

    function test_pluginMode() {
        tIntegrations.isPluginMode = true
        const d = makeDialog(["beach.jpg"], {savePrefix: "p-", saveImageFormat: "png"})
        d.dialog.show()
        tryVerify(() => child(d.dialog, "exportName") !== null)
        verify(!child(d.dialog, "settingsColumn").visible)
        verify(!child(d.dialog, "saveButton").visible)
        compare(d.dialog.currentImageFormat, "preserve")
        compare(child(d.dialog, "exportName").text, "beach.jpg")
    }

    // In plug-in mode every image gets its size once the host has delivered it, the export
    // bringing each in turn; an image with a size, or with one under way, is not asked again.
    function test_pluginModeEstimatesDeliveredImages() {
        tIntegrations.isPluginMode = true
        const d = makeDialog(["beach.jpg", "dune.jpg"])
        const connection = createTemporaryObject(connectionComp, root)
        const writer = createTemporaryObject(writerComp, root)
        d.dialog.integrationsConnection = connection
        d.dialog.imageWriter = writer
        compare(d.road.controls.currentImage, d.paths[0])
        d.dialog.show()
        compare(connection.asked, [d.paths[0]])
        d.dialog.updateFileSizeEstimate(d.paths[0], "jpg", {"Compression": "jpeg:95"}, 5000)

        // The next image is read; its estimate waits for the delivery.
        d.road.controls.currentIndex = 1
        tIntegrations.loading = true
        connection.currentImage = {filepath: d.paths[0], stale: true}
        compare(connection.asked, [d.paths[0]])
        tIntegrations.loading = false
        connection.currentImage = {filepath: d.paths[1]}
        compare(connection.asked, [d.paths[0], d.paths[1]])

        writer.filesBeingEstimated = [d.paths[1]]
        connection.currentImage = {filepath: d.paths[1], again: true}
        compare(connection.asked, [d.paths[0], d.paths[1]])
        d.road.controls.currentIndex = 0
        connection.currentImage = {filepath: d.paths[0]}
        compare(connection.asked, [d.paths[0], d.paths[1]])
    }
}
