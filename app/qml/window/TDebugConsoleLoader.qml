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
    // The console is made in its own scope; the loader, its parent, hands it what it shows.
    sourceComponent: TDebugConsole {
        readonly property TDebugConsoleLoader loader: parent as TDebugConsoleLoader
        controlStateRef: loader.controlStateRef
        procResult: loader.procResult
        onClose: loader.active = false
    }

    Action {
        id: showDebugConsole

        shortcut: "Ctrl+Shift+C"
        enabled: _top.allowed
        onTriggered: _top.active = !_top.active
    }
}
