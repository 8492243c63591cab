import QtQuick
import QtQuick.Layouts

// The application's busy spinner: an animated picture played only while it is shown, since
// drawn and rotated spinners keep the graphics card busy at high refresh rates.
AnimatedImage {
    id: _top

    property int size: 10
    property bool running: false

    source: baseTheme.icon.spinner
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    visible: running
    playing: visible
}
