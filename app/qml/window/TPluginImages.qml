import QtQuick
import TImageSettings

// The host editor's side of the loaded images: batches of images it adds, the settings it
// stored for them, and the export list of plug-in mode. A stored record is taken only where
// it holds known entries of the expected types; the rest is logged and ignored.
QtObject {
    id: _top

    required property var controlStateRef

    // Batches merged from other instances within this many milliseconds of the previous batch
    // (or of the start) keep the current image. Measured by the clock, so a busy event loop
    // cannot stretch it.
    readonly property int instanceMergingInterval: 1000
    property double lastBatchTime: Date.now()
    readonly property ListModel exportModel: ListModel {}
    readonly property var categoryNames: ["Denoise", "RAW", "Sharpen", "Enhance", "Face Recovery"]

    function imagesAdded(ids, mergingInstance: bool) {
        const now = Date.now()
        const dontSwitch = mergingInstance && now - _top.lastBatchTime < _top.instanceMergingInterval
        _top.controlStateRef.loadImages(ids, dontSwitch)
        _top.lastBatchTime = now
        for (const id of ids)
            _top.restoreSettings(id)
    }

    function isObject(value): bool {
        return value !== null && typeof value === "object" && !Array.isArray(value)
    }

    // A stored category entry: a map whose known fields have their types.
    function isCategoryEntry(value): bool {
        if (!_top.isObject(value))
            return false
        const types = { category: "string", model: "string", enabled: "boolean" }
        for (const field in types) {
            if (field in value && typeof value[field] !== types[field])
                return false
        }
        return !("params" in value) || _top.isObject(value.params)
    }

    function parsed(key: string, text) {
        try {
            return JSON.parse(text)
        } catch (error) {
            console.warn("Failed to parse settings", key, text)
            return undefined
        }
    }

    // The entries of a version 1 record that may be merged, parsed: known categories and the
    // subject settings, each a map.
    function validEntries(record) {
        const entries = {}
        for (const key in record) {
            if (key === "version" || key === "maskStrokes" || key === "manual")
                continue
            const known = _top.categoryNames.indexOf(key) >= 0 || key === "subjectSettings"
            if (!known || typeof record[key] !== "string") {
                console.warn("Ignoring stored settings entry", key, JSON.stringify(record[key]))
                continue
            }
            const value = _top.parsed(key, record[key])
            if (value === undefined)
                continue
            const valid = key === "subjectSettings" ? _top.isObject(value) : _top.isCategoryEntry(value)
            if (valid)
                entries[key] = value
            else
                console.warn("Ignoring stored settings entry", key, record[key])
        }
        return entries
    }

    function restoreSettings(id: string) {
        const index = _top.controlStateRef.loadedImages.indexOf(id)
        const record = tIntegrations.loadSettings(id)
        if (record.version === 0 || index < 0)
            return
        if (record.version !== 1) {
            console.warn("Unable to load settings from plugin with unknown format version", JSON.stringify(record))
            return
        }
        const settings = _top.controlStateRef.getControls(index)
        const entries = _top.validEntries(record)
        if (!tIntegrations.resizingSupported) {
            const size = tIntegrations.imageSize(id)
            const enhance = entries.Enhance ?? {}
            enhance.params = Object.assign({}, settings.Enhance?.params, enhance.params, {
                                               scale: 1,
                                               width: Math.max(1, size.width),
                                               height: Math.max(1, size.height),
                                               mode: "scale"
                                           })
            entries.Enhance = enhance
        }
        for (const key in entries)
            settings[key] = Object.assign({}, settings[key], entries[key])
        if ("maskStrokes" in record) {
            const strokes = _top.parsedStrokes(record.maskStrokes)
            if (strokes !== undefined && _top.isObject(settings.subjectSettings) && "subjectSettings" in entries)
                settings.subjectSettings.strokes = strokes
            else
                console.warn("Failed to parse strokes", record.maskStrokes)
        }
        if (record.manual === true) {
            _top.controlStateRef.setControls(index, settings, true)
            _top.controlStateRef.setAutoPilotStatus(TImageSettings.Manual)
        }
    }

    function parsedStrokes(text) {
        try {
            const strokes = JSON.parse(text)
            return Array.isArray(strokes) ? strokes : undefined
        } catch (error) {
            return undefined
        }
    }

    // One entry per loaded image, written in place of its input in the preserved format.
    function generateExportModel(optionsFor) {
        _top.exportModel.clear()
        const images = _top.controlStateRef.loadedImages
        for (let index = 0; index < images.length; ++index) {
            const path = images[index]
            const extension = imageUtils.getExportExtension(imageUtils.getExtension(path), "preserve")
            const dot = path.lastIndexOf(".")
            const slash = path.lastIndexOf("/")
            const filename = dot > slash ? path.slice(0, dot) + "." + extension : path
            _top.exportModel.append({
                                        inputFile: path,
                                        filename: filename,
                                        oiioOptions: optionsFor(extension),
                                        controls: _top.controlStateRef.getControls(index),
                                        status: "Queued"
                                    })
        }
    }
}
