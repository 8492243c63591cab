import QtQuick

// A switch whose on state is a dangerous choice: it sits on the right and turns red when on.
TSwitch {
    alignment: TSwitch.Align.Right
    selectedColor: baseTheme.color.alert50
}
