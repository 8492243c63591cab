import QtQuick
import QtQuick.Layouts

// The application's busy spinner: an animated picture that plays only while it is shown.
AnimatedImage {
    id: _top

    property int size: 10
    property bool running: false

    source: baseTheme.icon.spinner
    width: size
    height: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    fillMode: Image.PreserveAspectFit
    visible: running
    playing: visible
}
