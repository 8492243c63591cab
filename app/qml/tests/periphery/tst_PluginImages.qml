import QtQuick
import QtTest
import TControls
import TImageSettings
import TImageUtils
import ControlsTestSupport
import imageenhance

// Images a host editor adds: which batch switches the current image, which stored settings
// are restored, and the export list of plug-in mode.
TestCase {
    id: tc
    name: "PluginImages"

    TImageUtils { id: imageUtils }
    readonly property var info: ({
        "Sharpen": { "Standard": { gui: { parameters: { strength: { "default": 0.5 } } } } },
        "Denoise": { "Low Light": { gui: { parameters: { strength: { "default": 0.5 } } } } },
        "Enhance": { "Standard": { gui: { parameters: { scale: { "default": 2 }, width: { "default": 0 },
                                                        height: { "default": 0 }, mode: { "default": "scale" } } } } }
    })
    TControls {
        id: controls
        modelParamInfo: tc.info
        Component.onCompleted: ControlsTestSupport.useImageSizes(controls, {})
    }
    TPluginImages {
        id: plugin
        controlStateRef: controls
    }

    function init() {
        controls.reset()
        tIntegrations.storedSettings = { version: 0 }
        tIntegrations.resizingSupported = true
        tIntegrations.hostImageSize = Qt.size(-1, -1)
    }

    // A merged batch keeps the current image unless it comes a second after the previous one.
    function test_merging_data() {
        return [
            { tag: "500 ms apart", apart: 500, current: "/host/a.tif" },
            { tag: "2 s apart", apart: 2000, current: "/host/b.tif" },
        ]
    }

    function test_merging(data) {
        plugin.imagesAdded(["/host/a.tif"], false)
        compare(controls.currentImage, "/host/a.tif")
        // The first batch is dated back instead of waited for, so a busy machine cannot
        // stretch the interval between the two.
        plugin.lastBatchTime = Date.now() - data.apart
        plugin.imagesAdded(["/host/b.tif"], true)
        compare(controls.loadedImages, ["/host/a.tif", "/host/b.tif"])
        compare(controls.currentImage, data.current)
    }

    function storedSharpen(strength) {
        const sharpen = controls.getControls(0).Sharpen
        return JSON.stringify({ enabled: true, params: Object.assign({}, sharpen.params, { strength: strength }) })
    }

    function test_records_data() {
        return [
            { tag: "nothing stored", record: { version: 0 }, restored: false, status: TImageSettings.On },
            { tag: "manual", record: { version: 1, manual: true, Sharpen: 0.42 }, restored: true,
              status: TImageSettings.Manual },
            { tag: "without manual", record: { version: 1, Sharpen: 0.42 }, restored: false,
              status: TImageSettings.On },
            { tag: "unknown version", record: { version: 2, manual: true, Sharpen: 0.42 }, restored: false,
              status: TImageSettings.On, log: /Unable to load settings from plugin with unknown format version.*/ },
            { tag: "unparsable entry dropped", record: { version: 1, manual: true, Sharpen: 0.42, Denoise: "{oops" },
              restored: true, status: TImageSettings.Manual, log: /Failed to parse settings "Denoise".*/ },
            { tag: "unknown key ignored", record: { version: 1, manual: true, Sharpen: 0.42, Bogus: "{}" },
              restored: true, status: TImageSettings.Manual, log: /Ignoring stored settings entry "Bogus".*/ },
            { tag: "category of the wrong type ignored", record: { version: 1, manual: true, Sharpen: "[1, 2]" },
              restored: false, status: TImageSettings.Manual, log: /Ignoring stored settings entry "Sharpen".*/ },
            { tag: "wrongly typed field ignored", record: { version: 1, manual: true,
                                                             Sharpen: "{\"enabled\": \"yes\"}" },
              restored: false, status: TImageSettings.Manual, log: /Ignoring stored settings entry "Sharpen".*/ },
        ]
    }

    function test_records(data) {
        controls.loadImages(["/host/a.tif"])
        controls.setAutoPilotStatus(TImageSettings.On)
        const record = Object.assign({}, data.record)
        if (typeof record.Sharpen === "number")
            record.Sharpen = storedSharpen(record.Sharpen)
        tIntegrations.storedSettings = record
        if (data.log)
            ignoreWarning(data.log)
        plugin.restoreSettings("/host/a.tif")
        const sharpen = controls.getControls(0).Sharpen
        compare(sharpen.params.strength === 0.42 && sharpen.enabled === true, data.restored)
        compare(controls.currentControls.autoPilot, data.status)
        verify(!("Bogus" in controls.getControls(0)))
    }

    // A host that takes no resized results gets Enhance at scale 1 and its own size.
    function test_hostSizeWithoutResizing() {
        controls.loadImages(["/host/a.tif"])
        tIntegrations.resizingSupported = false
        tIntegrations.hostImageSize = Qt.size(3000, 2000)
        tIntegrations.storedSettings = { version: 1, manual: true,
            Enhance: JSON.stringify({ enabled: true, params: { scale: 4, width: 12000, height: 8000, mode: "scale" } }) }
        plugin.restoreSettings("/host/a.tif")
        const enhance = controls.getControls(0).Enhance.params
        compare([enhance.scale, enhance.width, enhance.height, enhance.mode], [1, 3000, 2000, "scale"])
    }

    function test_maskStrokes() {
        controls.loadImages(["/host/a.tif"])
        const strokes = [{ points: [[1, 2], [3, 4]], mode: "add" }]
        tIntegrations.storedSettings = { version: 1, manual: true, subjectSettings: JSON.stringify({ type: "Subject" }),
                                         maskStrokes: JSON.stringify(strokes) }
        plugin.restoreSettings("/host/a.tif")
        compare(controls.getControls(0).subjectSettings.strokes, strokes)
    }

    function test_exportModel() {
        controls.loadImages(["/host/a.tif", "/host/b.CR2", "/host/noext"])
        plugin.generateExportModel(extension => ({ ext: extension }))
        const rows = []
        for (let i = 0; i < plugin.exportModel.count; ++i) {
            const row = plugin.exportModel.get(i)
            rows.push([row.inputFile, row.filename, row.oiioOptions.ext, row.status])
        }
        compare(rows, [["/host/a.tif", "/host/a.tif", "tif", "Queued"],
                       ["/host/b.CR2", "/host/b.dng", "dng", "Queued"],
                       ["/host/noext", "/host/noext", imageUtils.getExportExtension("", "preserve"), "Queued"]])
        compare(plugin.exportModel.get(0).shouldOverwriteFiles, undefined)
    }
}
