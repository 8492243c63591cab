import QtQuick

// The colours, icons, corner radius, text sizes and rich-text helpers of the whole user
// interface. The main window holds the one instance (id baseTheme); components read it by
// that id and never receive it as a property. Everything but needScaling is constant.
QtObject {
    id: _top

    // True where text of a given point size renders too large and must be reduced.
    required property bool needScaling

    readonly property int radius: 4
    readonly property Colors color: Colors {}
    readonly property Icons icon: Icons {}

    component Colors: QtObject {
        readonly property color base10: "#F2F4F8"
        readonly property color base20: "#ACB0B6"
        readonly property color base30: "#878D96"
        readonly property color base50: "#4D5158"
        readonly property color base60: "#2D2F34"
        readonly property color base70: "#21242A"
        readonly property color base80: "#1A1C23"
        readonly property color base90: "#121419"
        readonly property color base90o70: "#B3121419"
        readonly property color alert50: "#C03535"
        readonly property color alert70: "#AA2B2B"
        readonly property color primary20: "#A3C8FF"
        readonly property color primary50: "#606BFF"
        readonly property color primary70: "#4653FF"
        readonly property color auto50: "#95E364"
        readonly property color auto70: "#447D1F"
        readonly property color updating50: "#99A0FF"
    }

    component Icons: QtObject {
        readonly property url caretDown: "qrc:/icons/caret-down.png"
        readonly property url caretRight: "qrc:/icons/caret-right.png"
        readonly property url check: "qrc:/icons/check-10.png"
        readonly property url close10: "qrc:/icons/close-10.png"
        readonly property url ellipsesVertical10: "qrc:/icons/ellipses-vertical-10.png"
        readonly property url ellipsesVertical30: "qrc:/icons/ellipses-vertical-30.png"
        readonly property url eyeOpen: "qrc:/icons/eye-open.png"
        readonly property url imageIcon: "qrc:/icons/image-icon.png"
        readonly property url imagePlaceholder: "qrc:/icons/image-placeholder.png"
        readonly property url lock: "qrc:/icons/lock-30.png"
        readonly property url magnifyingGlass: "qrc:/icons/magnifying-glass.png"
        readonly property url saveImagePlaceholder: "qrc:/icons/save-image-placeholder.png"
        readonly property url viewInFolder: "qrc:/icons/view-in-folder.png"
        readonly property url viewSingle: "qrc:/icons/view-single.png"
        readonly property url viewSplit: "qrc:/icons/view-split.png"
        readonly property url viewSideBySide: "qrc:/icons/view-side-by-side.png"
        readonly property url gear: "qrc:/icons/gear-solid-20.png"
        readonly property url denoise: "qrc:/icons/remove-noise-10.png"
        readonly property url enhance: "qrc:/icons/enhance-details-10.png"
        readonly property url sharpen: "qrc:/icons/sharpen-10.png"
        readonly property url faceRecovery: "qrc:/icons/recover-faces-10.png"
        readonly property url subject: "qrc:/icons/subject-20.png"
        readonly property url faceDetect: "qrc:/icons/face-detect-20.png"
        readonly property url raw: "qrc:/icons/raw-10.png"
        readonly property url resize: "qrc:/icons/resize-20.png"
        readonly property url brushAdd: "qrc:/icons/brush-add-10.png"
        readonly property url brushSub: "qrc:/icons/brush-sub-10.png"
        readonly property url group: "qrc:/icons/group-10.png"
        readonly property url spinner: "qrc:/icons/dual-spinner-20.gif"
        readonly property url appIcon: "qrc:/icons/app-icon.png"
    }

    // Every standard text size passes through here; fractional sizes stay unrounded.
    function pointSize(size: real): real {
        return _top.needScaling ? size * 0.7 : size
    }

    // The helpers below insert their text as markup. Text that comes from outside (file
    // names, host names, feed texts) goes through escaped() first, or it could act as markup.
    function escaped(text: string): string {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                   .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
    }

    // The colour may come as a colour or as its name; it is written "#rrggbb", or
    // "#aarrggbb" when it is not opaque.
    function richTextColor(text: string, color): string {
        // Tinting with a fully transparent colour only turns a name into a colour.
        return "<font color=\"" + Qt.tint(color, "transparent") + "\">" + text + "</font>"
    }

    function white(text: string): string {
        return richTextColor(text, _top.color.base10)
    }

    function bold(text: string): string {
        return white("<b>" + text + "</b>")
    }

    function wrapLink(text: string, link: string): string {
        return "<a href=\"" + link + "\" style=\"color: " + _top.color.primary20
                + "; text-decoration: none;\">" + text + "</a>"
    }
}
