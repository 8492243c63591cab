import QtQuick
import QtQuick.Controls

// A text field in the theme's colours. Its border shows whether the input is acceptable
// while the field has the focus.
TextField {
    id: _top

    selectByMouse: true
    leftPadding: 8
    rightPadding: 8
    font.pointSize: baseTheme.pointSize(12)
    color: _top.enabled ? baseTheme.color.base10 : baseTheme.color.base50
    placeholderTextColor: _top.enabled ? baseTheme.color.base50 : baseTheme.color.base70
    selectionColor: baseTheme.color.primary50
    selectedTextColor: baseTheme.color.base10

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 28
        radius: 4
        color: baseTheme.color.base80
        border.width: 1
        border.color: !_top.activeFocus ? baseTheme.color.base70
                      : _top.acceptableInput ? baseTheme.color.primary50 : baseTheme.color.alert50
    }
}
