import QtQuick
import QtTest
import TImageUtils
import ExportTestSupport
import imageenhance

// From Save to files on disk with the real reader, engine and writer.
TestCase {
    id: root
    name: "ExportRoad"
    visible: true
    when: windowShown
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
        property var outputFolderList: []
        property string saveImageFormat: "preserve"
        property int saveJpegQuality: 95
        property string saveTiffCompression: "zip"
        property string saveTiffBitDepth: "16"
        property bool trackAllowSendingImages: false
        property string uniqueId: "test"
    }

    Component { id: roadComp; ExportEngineRoad { width: root.width; height: root.height } }

    property string folder
    property string output

    function init() {
        folder = ExportTestSupport.newFolder()
        verify(folder !== "")
        output = folder + "/out"
        verify(ExportTestSupport.makeFolder(output))
        mainSettings.saveImageFormat = "preserve"
        mainSettings.outputFolderList = [{"text": output, "value": output},
                                         {"text": "Original Folder", "value": "preserve"},
                                         {"text": "Browse...", "value": "browse"}]
        mainSettings.saveFolderValue = output
    }

    function sources() {
        const a = ExportTestSupport.copyFixture("images/skimage_coffee.png", folder + "/in", "a.png")
        const b = ExportTestSupport.copyFixture("images/Nikon_D300_lens_data_progressive.jpg", folder + "/in", "b.jpg")
        verify(a !== "" && b !== "")
        verify(ExportTestSupport.setTag(a, "XMP-dc:Creator", "Road test"))
        return [a, b]
    }

    function exportAll(road) {
        road.dialog.show()
        mouseClick(findChild(road.dialog, "saveButton"))
        tryCompare(road.exporter, "status", TImageExporter.Status.Finished, 60000)
    }

    function test_twoImagesTwice() {
        const road = createTemporaryObject(roadComp, root)
        road.load(sources())
        exportAll(road)
        compare(road.statuses(), ["Done", "Done"])
        compare(ExportTestSupport.fileNames(output), ["a-velmora-denoise.png", "b-velmora-denoise.jpg"])
        compare(ExportTestSupport.oiioSummary(output + "/a-velmora-denoise.png"), "600 x 400, 3 channel")
        compare(ExportTestSupport.oiioSummary(output + "/b-velmora-denoise.jpg"), "200 x 133, 3 channel")
        compare(ExportTestSupport.exifTag(output + "/a-velmora-denoise.png", "XMP-dc:Creator"), "Road test")
        compare(ExportTestSupport.exifTag(output + "/b-velmora-denoise.jpg", "Model"), "NIKON D300")

        road.dialog.hide()
        exportAll(road)
        compare(road.statuses(), ["Done", "Done"])
        compare(ExportTestSupport.fileNames(output), ["a-velmora-denoise-2.png", "a-velmora-denoise.png",
                                                      "b-velmora-denoise-2.jpg", "b-velmora-denoise.jpg"])
    }

    function test_twoSourcesOneOutputName() {
        mainSettings.saveImageFormat = "jpeg"
        const road = createTemporaryObject(roadComp, root)
        const a = ExportTestSupport.copyFixture("images/Nikon_D300_lens_data_progressive.jpg", folder + "/in", "b.jpeg")
        const b = ExportTestSupport.copyFixture("images/skimage_coffee.png", folder + "/in", "b.png")
        road.load([a, b])
        exportAll(road)
        compare(road.statuses(), ["Done", "Done"])
        compare(ExportTestSupport.fileNames(output), ["b-velmora-denoise-2.jpeg", "b-velmora-denoise.jpeg"])
        compare(ExportTestSupport.oiioSummary(output + "/b-velmora-denoise-2.jpeg"), "600 x 400, 3 channel")
    }
}
