import QtQuick
import QtQuick.Controls

// The developer console's place in the window, opened and closed by Ctrl+Shift+C. Only
// developer builds have it: in others the shortcut does nothing.
Loader {
    id: _top

    required property var controlStateRef
    required property var procResult
    property bool allowed: appContext.isDev

    active: false
    sourceComponent: TDebugConsole {
        controlStateRef: _top.controlStateRef
        procResult: _top.procResult
        onClose: _top.active = false
    }

    Action {
        id: showDebugConsole

        shortcut: "Ctrl+Shift+C"
        enabled: _top.allowed
        onTriggered: _top.active = !_top.active
    }
}
