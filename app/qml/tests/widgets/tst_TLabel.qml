import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TLabel"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 300
    height: 100

    Component {
        id: labelComp
        TLabel { text: "Strength" }
    }

    function test_style_data() {
        const c = baseTheme.color
        return [
            { tag: "Base", type: TLabel.Type.Base, on: c.base10, off: c.base30, size: 12, weight: 400,
              spacing: 0, caps: Font.MixedCase, wrap: Text.NoWrap, align: Text.AlignLeft },
            { tag: "Control", type: TLabel.Type.Control, on: c.base20, off: c.base20, size: 9, weight: 700,
              spacing: 0.54, caps: Font.AllUppercase, wrap: Text.NoWrap, align: Text.AlignLeft },
            { tag: "EnhancementHeader", type: TLabel.Type.EnhancementHeader, on: c.base10, off: c.base20,
              size: 13, weight: 400, spacing: 0, caps: Font.MixedCase, wrap: Text.NoWrap, align: Text.AlignLeft },
            { tag: "RightPanelHeader", type: TLabel.Type.RightPanelHeader, on: c.base20, off: c.base20,
              size: 11, weight: 700, spacing: 0.66, caps: Font.AllUppercase, wrap: Text.NoWrap,
              align: Text.AlignLeft },
            { tag: "LoginText", type: TLabel.Type.LoginText, on: c.base20, off: c.base20, size: 12, weight: 400,
              spacing: 0, caps: Font.MixedCase, wrap: Text.WrapAtWordBoundaryOrAnywhere,
              align: Text.AlignHCenter },
        ]
    }

    function test_style(data) {
        const label = createTemporaryObject(labelComp, tc, { type: data.type })
        compare(label.color, data.on)
        fuzzyCompare(label.font.pointSize, data.size, 0.01)
        compare(label.font.weight, data.weight)
        // Fonts keep letter spacing in steps of 1/64 pixel.
        fuzzyCompare(label.font.letterSpacing, data.spacing, 1 / 64)
        compare(label.font.capitalization, data.caps)
        compare(label.wrapMode, data.wrap)
        compare(label.horizontalAlignment, data.align)
        compare(label.font.family, Qt.application.font.family)
        label.enabled = false
        compare(label.color, data.off)
    }

    function test_overridesWin() {
        const label = createTemporaryObject(labelComp, tc, { type: TLabel.Type.Control, color: "red",
                                                             horizontalAlignment: Text.AlignRight })
        verify(Qt.colorEqual(label.color, "red"))
        compare(label.horizontalAlignment, Text.AlignRight)
        compare(label.linkColor, baseTheme.color.primary20)
    }
}
