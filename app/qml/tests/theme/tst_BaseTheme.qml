import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "BaseTheme"

    Component {
        id: themeComp
        BaseTheme {}
    }

    function makeTheme(needScaling) {
        const theme = createTemporaryObject(themeComp, tc, { needScaling: needScaling })
        verify(theme !== null)
        return theme
    }

    function test_pointSize_data() {
        return [
            { tag: "unscaled 12", needScaling: false, size: 12, expected: 12 },
            { tag: "unscaled 9", needScaling: false, size: 9, expected: 9 },
            { tag: "scaled 12 stays fractional", needScaling: true, size: 12, expected: 8.4 },
            { tag: "scaled 15", needScaling: true, size: 15, expected: 10.5 },
        ]
    }

    function test_pointSize(data) {
        fuzzyCompare(makeTheme(data.needScaling).pointSize(data.size), data.expected, 1e-9)
    }

    function test_colors_data() {
        return [
            { tag: "base10", value: "#f2f4f8" }, { tag: "base20", value: "#acb0b6" },
            { tag: "base30", value: "#878d96" }, { tag: "base50", value: "#4d5158" },
            { tag: "base60", value: "#2d2f34" }, { tag: "base70", value: "#21242a" },
            { tag: "base80", value: "#1a1c23" }, { tag: "base90", value: "#121419" },
            { tag: "base90o70", value: "#b3121419" }, { tag: "alert50", value: "#c03535" },
            { tag: "alert70", value: "#aa2b2b" }, { tag: "primary20", value: "#a3c8ff" },
            { tag: "primary50", value: "#606bff" }, { tag: "primary70", value: "#4653ff" },
            { tag: "auto50", value: "#95e364" }, { tag: "auto70", value: "#447d1f" },
            { tag: "updating50", value: "#99a0ff" },
        ]
    }

    function test_colors(data) {
        compare(String(makeTheme(false).color[data.tag]), data.value)
    }

    function test_constants() {
        const theme = makeTheme(false)
        compare(theme.radius, 4)
        // The application palette that start-up sets matches the theme's ends.
        compare(String(theme.color.base90), "#121419")
        compare(String(theme.color.base10), "#f2f4f8")
    }

    function test_richText_data() {
        return [
            { tag: "opaque colour", call: t => t.richTextColor("abc", t.color.alert50),
              expected: "<font color=\"#c03535\">abc</font>" },
            { tag: "colour given as text", call: t => t.richTextColor("abc", "#ABCDEF"),
              expected: "<font color=\"#abcdef\">abc</font>" },
            { tag: "translucent colour, alpha first", call: t => t.richTextColor("x", t.color.base90o70),
              expected: "<font color=\"#b3121419\">x</font>" },
            { tag: "white", call: t => t.white("Hi"), expected: "<font color=\"#f2f4f8\">Hi</font>" },
            { tag: "bold inside the colour", call: t => t.bold("Hi"),
              expected: "<font color=\"#f2f4f8\"><b>Hi</b></font>" },
            { tag: "link", call: t => t.wrapLink("faces found", "faces"),
              expected: "<a href=\"faces\" style=\"color: #a3c8ff; text-decoration: none;\">faces found</a>" },
            { tag: "markup passes unchanged", call: t => t.bold("<i>x</i>"),
              expected: "<font color=\"#f2f4f8\"><b><i>x</i></b></font>" },
            { tag: "escaped outside text", call: t => t.bold(t.escaped("<img src=x>&\"'.jpg")),
              expected: "<font color=\"#f2f4f8\"><b>&lt;img src=x&gt;&amp;&quot;&#39;.jpg</b></font>" },
            { tag: "escaped leaves plain text alone", call: t => t.escaped("IMG 0001 (2).jpg"),
              expected: "IMG 0001 (2).jpg" },
        ]
    }

    function test_richText(data) {
        compare(data.call(makeTheme(false)), data.expected)
    }

    // An escaped name shows as the very text it is in a rich-text label, never as markup.
    Component {
        id: labelComp
        Text { textFormat: Text.RichText }
    }

    function test_escapedNameRendersAsText() {
        const theme = makeTheme(false)
        const label = createTemporaryObject(labelComp, tc)
        const name = "<b>a&b</b>.jpg"
        label.text = theme.white(theme.escaped(name))
        verify(label.contentWidth > 0)
        const plain = createTemporaryObject(labelComp, tc)
        plain.textFormat = Text.PlainText
        plain.text = name
        fuzzyCompare(label.contentWidth, plain.contentWidth, 1)
    }

    Image {
        id: probe
        asynchronous: false
        cache: false
    }

    // Every icon of the theme loads, at its drawing size. A twin has twice the pixels, which
    // Qt shows at the same size in device-independent units.
    function test_icons_data() {
        return [
            { tag: "caretDown", w: 70, h: 41, twin: true }, { tag: "caretRight", w: 42, h: 71, twin: true },
            { tag: "check", w: 13, h: 12, twin: true }, { tag: "close10", w: 54, h: 54, twin: true },
            { tag: "ellipsesVertical10", w: 14, h: 64, twin: true },
            { tag: "ellipsesVertical30", w: 14, h: 64, twin: true },
            { tag: "eyeOpen", w: 100, h: 100, twin: true }, { tag: "imageIcon", w: 96, h: 86, twin: true },
            { tag: "imagePlaceholder", w: 100, h: 100, twin: true }, { tag: "lock", w: 512, h: 512, twin: false },
            { tag: "magnifyingGlass", w: 100, h: 100, twin: true },
            { tag: "saveImagePlaceholder", w: 60, h: 48, twin: true },
            { tag: "viewInFolder", w: 100, h: 100, twin: true }, { tag: "viewSingle", w: 100, h: 100, twin: true },
            { tag: "viewSplit", w: 100, h: 100, twin: true }, { tag: "viewSideBySide", w: 100, h: 100, twin: true },
            { tag: "gear", w: 24, h: 25, twin: true }, { tag: "denoise", w: 32, h: 32, twin: true },
            { tag: "enhance", w: 16, h: 16, twin: true }, { tag: "sharpen", w: 16, h: 16, twin: true },
            { tag: "faceRecovery", w: 16, h: 16, twin: true }, { tag: "subject", w: 16, h: 16, twin: true },
            { tag: "faceDetect", w: 16, h: 16, twin: true }, { tag: "raw", w: 32, h: 32, twin: true },
            { tag: "resize", w: 16, h: 16, twin: true }, { tag: "brushAdd", w: 36, h: 33, twin: false },
            { tag: "brushSub", w: 36, h: 33, twin: false }, { tag: "group", w: 512, h: 512, twin: false },
            { tag: "spinner", w: 200, h: 200, twin: false }, { tag: "appIcon", w: 96, h: 96, twin: true },
        ]
    }

    function loadedSize(url) {
        probe.source = ""
        probe.source = url
        compare(probe.status, Image.Ready, url)
        return Qt.size(probe.implicitWidth, probe.implicitHeight)
    }

    function test_icons(data) {
        const url = String(makeTheme(false).icon[data.tag])
        verify(url.startsWith("qrc:/icons/"), url)
        compare(loadedSize(url), Qt.size(data.w, data.h))
        const twin = url.replace(/\.(png|gif)$/, "@2x.$1")
        if (data.twin) {
            compare(loadedSize(twin), Qt.size(data.w, data.h))
        } else {
            probe.source = ""
            ignoreWarning(new RegExp("Cannot open: " + twin.replace(/[.?*+^$[\]\\(){}|-]/g, "\\$&")))
            probe.source = twin
            compare(probe.status, Image.Error)
        }
    }

    // The spinner is an animation, not a still picture.
    AnimatedImage {
        id: spinnerProbe
        asynchronous: false
    }

    function test_spinnerAnimates() {
        spinnerProbe.source = makeTheme(false).icon.spinner
        compare(spinnerProbe.status, AnimatedImage.Ready)
        verify(spinnerProbe.frameCount > 1)
    }
}
