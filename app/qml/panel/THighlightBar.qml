import QtQuick

// The bar that marks the current row of the model lists.
Rectangle {
    width: parent ? parent.width : 0
    height: 32
    radius: 4
    color: baseTheme.color.primary50
}
