import QtQuick

// When the window shows the raw-workflow card: for the copy of a raw file that Lightroom
// Classic hands over, once per run, unless the user turned the notice off.
QtObject {
    id: _top

    // The card was shown in this run.
    property bool shown: false

    // Whether the image of this metadata map (ExifTool keys) was made from a raw file.
    function isFromRaw(metadata): bool {
        const raws = imageUtils.rawFileFormats()
        for (const key of ["XMP:RawFileName", "XMP:PreservedFileName"]) {
            const name = String(metadata?.[key] ?? "")
            if (name !== "" && raws.indexOf(imageUtils.getExtension(name).toLowerCase()) >= 0)
                return true
        }
        return false
    }

    // True once, for the first image that calls for the card; busy is an export under way
    // or the export dialog shown.
    function shouldShow(imageData, busy: bool): bool {
        if (busy || _top.shown)
            return false
        if (tIntegrations.pluginDisplayName !== "Adobe Lightroom Classic" || mainSettings.promptRawLRC !== true)
            return false
        const metadata = imageData?.metadata ?? {}
        if (metadata["EXIF:Model"] === "NIKON Z 9" || !_top.isFromRaw(metadata))
            return false
        _top.shown = true
        return true
    }
}
