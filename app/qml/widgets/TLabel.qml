import QtQuick
import QtQuick.Controls

// A label in one of the module's text styles; each style value is only a default that the
// user may override.
Label {
    id: _top

    enum Type {
        Base,
        Control,
        EnhancementHeader,
        RightPanelHeader,
        LoginText
    }

    property int type: TLabel.Type.Base

    color: _top.enabled ? _state.style.color : _state.style.disabledColor
    linkColor: baseTheme.color.primary20
    font.pointSize: baseTheme.pointSize(_state.style.size)
    font.weight: _state.style.weight
    font.letterSpacing: _state.style.spacing
    font.capitalization: _state.style.capitals ? Font.AllUppercase : Font.MixedCase
    wrapMode: _state.style.wrap
    horizontalAlignment: _state.style.alignment

    QtObject {
        id: _state

        readonly property var styles: [
            { color: baseTheme.color.base10, disabledColor: baseTheme.color.base30, size: 12, weight: 400,
              spacing: 0, capitals: false, wrap: Text.NoWrap, alignment: Text.AlignLeft },
            { color: baseTheme.color.base20, disabledColor: baseTheme.color.base20, size: 9, weight: 700,
              spacing: 0.54, capitals: true, wrap: Text.NoWrap, alignment: Text.AlignLeft },
            { color: baseTheme.color.base10, disabledColor: baseTheme.color.base20, size: 13, weight: 400,
              spacing: 0, capitals: false, wrap: Text.NoWrap, alignment: Text.AlignLeft },
            { color: baseTheme.color.base20, disabledColor: baseTheme.color.base20, size: 11, weight: 700,
              spacing: 0.66, capitals: true, wrap: Text.NoWrap, alignment: Text.AlignLeft },
            { color: baseTheme.color.base20, disabledColor: baseTheme.color.base20, size: 12, weight: 400,
              spacing: 0, capitals: false, wrap: Text.WrapAtWordBoundaryOrAnywhere, alignment: Text.AlignHCenter }
        ]
        readonly property var style: styles[_top.type] ?? styles[TLabel.Type.Base]
    }
}
