.pragma library

// Output file names of the export, shared by the queue rows (what they show), the dialog
// (the queue it builds) and the export driver (numbered alternatives). Pure functions: the
// file-name vocabulary comes in as `utils` (a TImageUtils).

// Characters that cannot stand in a file name: on macOS the Finder's, elsewhere the set of
// the strictest common file system, so that names stay portable.
function forbiddenCharacters(isMac) {
    return isMac ? "\\/:<>?" : "\\/:*\"<>|?"
}

function escapedForClass(characters) {
    return characters.replace(/[\\\]\[^-]/g, "\\$&")
}

// The pattern of the prefix and suffix fields: any text without a forbidden character.
function validatorPattern(isMac) {
    return new RegExp("^[^" + escapedForClass(forbiddenCharacters(isMac)) + "]*$")
}

// A prefix or suffix as it may enter a file name. The fields refuse these characters, but the
// stored settings are shared with the command line and can be edited by hand, so a name part
// is cleaned again whenever a name is composed: no folder separator, no forbidden or control
// character, and never a name part that is only dots.
function cleanNamePart(text, isMac) {
    const forbidden = new RegExp("[" + escapedForClass(forbiddenCharacters(isMac) + "/\\") + "\\u0000-\\u001f]", "g")
    const cleaned = String(text ?? "").replace(forbidden, "")
    return /^\.+$/.test(cleaned) ? "" : cleaned
}

// The file name up to the "." before its extension; the whole name when there is none.
function baseName(fileName, sourceExtension) {
    return sourceExtension === "" ? fileName : fileName.slice(0, fileName.length - sourceExtension.length - 1)
}

// The extension an output gets. A source without an extension takes the chosen format's
// (TIFF when the format is preserved or DNG is asked of a non-raw file), so that no name ends
// in a bare ".".
function exportExtension(utils, sourceExtension, formatChoice) {
    if (sourceExtension !== "")
        return utils.getExportExtension(sourceExtension, formatChoice)
    return formatChoice === "preserve" || formatChoice === "dng" ? "tiff" : formatChoice
}

// Everything a queue row shows and the queue is built from, for one source image.
// choices: {formatChoice, outputFolder, prefix, suffix, filterNames, appendFilters,
//           pluginMode, isMac}
// Returns {folder, baseName, sourceExtension, exportExtension, nameStem, exportName,
//          exportPath, filtersPending}. While the filter names are not known yet (none is
// enabled) filtersPending is true: the names go between nameStem and "." + exportExtension
// when the output is handed to the writer.
function outputFor(utils, sourcePath, choices) {
    const fileName = utils.getFilename(sourcePath)
    const sourceExtension = utils.getExtension(fileName)
    const base = baseName(fileName, sourceExtension)
    const extension = exportExtension(utils, sourceExtension, choices.formatChoice)
    let stem
    let filtersPending = false
    if (choices.pluginMode) {
        stem = base
    } else {
        const filters = choices.appendFilters ? String(choices.filterNames ?? "") : ""
        filtersPending = choices.appendFilters && filters === ""
        stem = cleanNamePart(choices.prefix, choices.isMac) + base + cleanNamePart(choices.suffix, choices.isMac)
               + filters
    }
    const name = stem + "." + extension
    const folder = choices.outputFolder === "preserve" ? utils.getPath(sourcePath) : choices.outputFolder
    return {
        folder: folder,
        baseName: base,
        sourceExtension: sourceExtension,
        exportExtension: extension,
        nameStem: stem,
        exportName: name,
        exportPath: folder + "/" + name,
        filtersPending: filtersPending
    }
}

// The path with text put before its extension (after the last "." of its file name).
function insertBeforeExtension(path, text) {
    const dot = path.lastIndexOf(".")
    return dot > path.lastIndexOf("/") ? path.slice(0, dot) + text + path.slice(dot) : path + text
}

// The first of path, stem-2.ext, stem-3.ext ... for which taken(path) is false.
function numberedAlternative(path, taken) {
    let candidate = path
    const dot = path.lastIndexOf(".") > path.lastIndexOf("/") ? path.lastIndexOf(".") : path.length
    const stem = path.slice(0, dot)
    const extension = path.slice(dot)
    for (let number = 2; taken(candidate); ++number)
        candidate = stem + "-" + number + extension
    return candidate
}

// The output folder list with folder put in front: listed once, and at most three browsed
// folders besides the two fixed entries (the oldest goes).
function withFolderInFront(list, folder) {
    const folders = list.filter(entry => entry.value !== folder)
    folders.unshift({text: folder, value: folder})
    if (folders.length > 5)
        folders.splice(3, 1)
    return folders
}
