import QtQuick
import QtTest
import TImageUtils
import imageenhance
import "qrc:/imageenhance/outputnaming.js" as Naming

TestCase {
    id: root
    name: "OutputNaming"

    TImageUtils { id: imageUtils }

    function choices(overrides) {
        return Object.assign({formatChoice: "preserve", outputFolder: "preserve", prefix: "", suffix: "-velmora",
                              filterNames: "", appendFilters: true, pluginMode: false, isMac: false}, overrides)
    }

    function test_outputFor_data() {
        return [
            {tag: "filters named", source: "/p/beach.jpg", choices: {filterNames: "-denoise-sharpen"},
             path: "/p/beach-velmora-denoise-sharpen.jpg", extension: "jpg", pending: false},
            {tag: "filters not known yet", source: "/p/beach.jpg", choices: {},
             path: "/p/beach-velmora.jpg", extension: "jpg", pending: true},
            {tag: "filters off", source: "/p/beach.jpg", choices: {appendFilters: false},
             path: "/p/beach-velmora.jpg", extension: "jpg", pending: false},
            {tag: "raw preserved", source: "/p/IMG_1.CR2", choices: {appendFilters: false},
             path: "/p/IMG_1-velmora.dng", extension: "dng", pending: false},
            {tag: "raw to jpeg", source: "/p/IMG_1.CR2", choices: {formatChoice: "jpeg", appendFilters: false},
             path: "/p/IMG_1-velmora.jpeg", extension: "jpeg", pending: false},
            {tag: "jpeg asked as dng", source: "/p/a.JPG", choices: {formatChoice: "dng", appendFilters: false},
             path: "/p/a-velmora.tiff", extension: "tiff", pending: false},
            {tag: "case kept when preserved", source: "/p/a.JPG", choices: {appendFilters: false},
             path: "/p/a-velmora.JPG", extension: "JPG", pending: false},
            {tag: "plug-in ignores prefix, suffix, filters", source: "/p/beach.jpg",
             choices: {pluginMode: true, prefix: "x-", filterNames: "-denoise"},
             path: "/p/beach.jpg", extension: "jpg", pending: false},
            {tag: "no extension, preserve", source: "/p/scan", choices: {appendFilters: false},
             path: "/p/scan-velmora.tiff", extension: "tiff", pending: false},
            {tag: "no extension, png", source: "/p/scan", choices: {formatChoice: "png", appendFilters: false},
             path: "/p/scan-velmora.png", extension: "png", pending: false},
            {tag: "no extension, plug-in", source: "/p/scan", choices: {pluginMode: true},
             path: "/p/scan.tiff", extension: "tiff", pending: false},
            {tag: "dots in the name", source: "/p/my.trip.png", choices: {appendFilters: false},
             path: "/p/my.trip-velmora.png", extension: "png", pending: false},
            {tag: "custom folder", source: "/p/a.png", choices: {outputFolder: "/out", appendFilters: false},
             path: "/out/a-velmora.png", extension: "png", pending: false},
            {tag: "stored prefix ../ stays in the folder", source: "/p/a.png",
             choices: {prefix: "../", suffix: "", appendFilters: false}, path: "/p/a.png", extension: "png", pending: false},
            {tag: "separators and forbidden characters stripped", source: "/p/a.png",
             choices: {prefix: "x/../y\\", suffix: "-<b>:*?\"|", appendFilters: false},
             path: "/p/x..ya-b.png", extension: "png", pending: false},
            {tag: "control characters stripped", source: "/p/a.png",
             choices: {prefix: "a\nb\u0000", suffix: "", appendFilters: false}, path: "/p/aba.png", extension: "png", pending: false}
        ]
    }

    function test_outputFor(data) {
        const output = Naming.outputFor(imageUtils, data.source, choices(data.choices))
        compare(output.exportPath, data.path)
        compare(output.exportExtension, data.extension)
        compare(output.filtersPending, data.pending)
        verify(output.exportPath.indexOf("<") < 0)
    }

    // Every name part that could have come from the store: nothing that changes the folder.
    function test_cleanNamePart_data() {
        return [
            {tag: "dot dot", text: "..", clean: ""},
            {tag: "dot dot slash", text: "../", clean: ""},
            {tag: "absolute", text: "/etc/x", clean: "etcx"},
            {tag: "ordinary", text: "-edited", clean: "-edited"},
            {tag: "undefined", text: undefined, clean: ""}
        ]
    }

    function test_cleanNamePart(data) {
        compare(Naming.cleanNamePart(data.text, false), data.clean)
    }

    Component {
        id: fieldComp
        TextInput {
            required property bool mac
            validator: FileNameValidator { isMac: mac }
        }
    }

    function test_validator_data() {
        const rows = []
        const all = ["\\", "/", ":", "*", "\"", "<", ">", "|", "?"]
        for (const c of all) {
            rows.push({tag: "linux " + c, mac: false, character: c, accepted: false})
            rows.push({tag: "mac " + c, mac: true, character: c, accepted: c === "*" || c === "\"" || c === "|"})
        }
        rows.push({tag: "linux dash", mac: false, character: "-", accepted: true})
        rows.push({tag: "linux space", mac: false, character: " ", accepted: true})
        return rows
    }

    function test_validator(data) {
        const field = createTemporaryObject(fieldComp, root, {mac: data.mac})
        field.text = "ab" + data.character
        compare(field.acceptableInput, data.accepted)
        compare(Naming.validatorPattern(data.mac).test("ab" + data.character), data.accepted)
    }

    function test_numberedAlternative_data() {
        return [
            {tag: "free", taken: [], result: "/p/a.jpg"},
            {tag: "a taken", taken: ["/p/a.jpg"], result: "/p/a-2.jpg"},
            {tag: "a and a-2 taken", taken: ["/p/a.jpg", "/p/a-2.jpg"], result: "/p/a-3.jpg"},
            {tag: "case differs: distinct file", taken: ["/p/A.JPG"], result: "/p/a.jpg"}
        ]
    }

    function test_numberedAlternative(data) {
        compare(Naming.numberedAlternative("/p/a.jpg", path => data.taken.includes(path)), data.result)
    }

    function test_numberedAlternativeOfDashedName() {
        const taken = ["/p/my-shot.png", "/p/my-shot-2.png"]
        compare(Naming.numberedAlternative("/p/my-shot.png", path => taken.includes(path)), "/p/my-shot-3.png")
    }

    function test_withFolderInFront_data() {
        const fixed = ["preserve", "browse"]
        return [
            {tag: "first browsed", list: fixed, folder: "/a", result: ["/a", "preserve", "browse"]},
            {tag: "fourth drops the oldest", list: ["/c", "/b", "/a"].concat(fixed), folder: "/d",
             result: ["/d", "/c", "/b", "preserve", "browse"]},
            {tag: "listed one moves to the front", list: ["/c", "/b", "/a"].concat(fixed), folder: "/a",
             result: ["/a", "/c", "/b", "preserve", "browse"]}
        ]
    }

    function test_withFolderInFront(data) {
        const list = data.list.map(value => ({text: value, value: value}))
        compare(Naming.withFolderInFront(list, data.folder).map(entry => entry.value), data.result)
    }
}
