import QtQuick
import QtQuick.Controls
import TControls
import TImageUtils

// The application window: it owns the back-end objects of the graphical mode and the
// theme; other components reach them through the ids declared here.
ApplicationWindow {
    id: appWindow

    minimumWidth: 1280
    minimumHeight: 720
    maximumWidth: osUtils.maxWidth
    maximumHeight: osUtils.maxHeight
    width: 1280
    height: 800
    flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.Window | Qt.WindowMinimizeButtonHint
    title: _state.windowTitle
    visible: false
    color: baseTheme.color.base90

    BaseTheme {
        id: baseTheme
        needScaling: appContext.isWindows
    }

    TControls {
        id: controlState
    }

    TImageUtils {
        id: imageUtils
    }

    OSUtils {
        id: osUtils
    }

    QtObject {
        id: _state

        readonly property int maxImageNameLength: 100
        readonly property bool imageOpen: controlState.loadedImages.length > 0
        readonly property string windowTitleImage: imageOpen
                                                    ? imageUtils.getFilename(controlState.currentImage) + " - "
                                                    : ""
        readonly property string windowTitleImageShort: windowTitleImage.length <= maxImageNameLength
                                                         ? windowTitleImage
                                                         : "..." + windowTitleImage.slice(-(maxImageNameLength - 3))
        readonly property string windowTitle: windowTitleImageShort + appContext.appName + " " + appContext.appVersion
    }

    Connections {
        id: integrationsConnection
        target: tIntegrations

        function onPluginImagesAdded(ids, mergingInstance) {
            controlState.loadImages(ids, false)
        }
    }

    FocusScope {
        id: globalFocus
        anchors.fill: parent
        focus: true
    }

    Component.onCompleted: {
        appWindow.show()
        tIntegrations.start()
    }
}
