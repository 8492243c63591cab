import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The strip under the preview: what the preview is doing (a caption and a small bar) and
// its tools: the single-image options, the eye toggle that shows the original, the view
// mode and the zoom.
Rectangle {
    id: _top

    required property bool imageLoaded
    required property real fitScale
    required property bool originalRequested
    required property bool noFiltersAreEnabled
    required property bool isLoadingImage
    required property string errorStatus

    property string status: ""
    property real progress: 0
    property bool originalActive: false
    readonly property int progressState: _state.progressState
    readonly property alias zoomSelection: zoomSelection
    property bool showSingleImageMenu: false
    // The window's context menu; while it is open the summary stays hidden.
    property Menu contextMenu: null
    // The current image and its settings, summarised over the options button.
    property var currentControls: ({})
    property string currentImage: ""

    signal viewModeChanged(int value)
    signal showRightClickMenuForItem(Item item)

    function setViewMode(mode: int) {
        if (mode >= 0 && mode <= 2)
            viewModeToggle.setValue(mode)
    }

    color: baseTheme.color.base90

    QtObject {
        id: _state

        readonly property int progressState: getProgressState()
        readonly property bool processing: progressState === TImagePreview.ProgressState.Processing
        readonly property string caption: _top.status !== "" ? _top.status : getProgressStateString(progressState)
        readonly property color fillColor: progressState === TImagePreview.ProgressState.Processing
                                           ? baseTheme.color.updating50
                                           : progressState === TImagePreview.ProgressState.Completed
                                             ? baseTheme.color.primary50 : baseTheme.color.base30

        function getProgressState(): int {
            if (!_top.imageLoaded)
                return TImagePreview.ProgressState.Unknown
            if (_top.errorStatus !== "")
                return TImagePreview.ProgressState.ModelError
            if (_top.originalRequested)
                return TImagePreview.ProgressState.ViewOriginal
            if (_top.isLoadingImage)
                return TImagePreview.ProgressState.LoadingImage
            if (_top.noFiltersAreEnabled)
                return TImagePreview.ProgressState.NoFiltersEnabled
            if (_top.progress === 100)
                return TImagePreview.ProgressState.Completed
            if (_top.progress === 0)
                return TImagePreview.ProgressState.Idle
            return TImagePreview.ProgressState.Processing
        }

        function getProgressStateString(state: int): string {
            const texts = [
                [TImagePreview.ProgressState.ViewOriginal, "Viewing Original"],
                [TImagePreview.ProgressState.NoFiltersEnabled, "No Filters Enabled"],
                [TImagePreview.ProgressState.Processing, "Updating"],
                [TImagePreview.ProgressState.Completed, "Preview Updated"],
                [TImagePreview.ProgressState.LoadingImage, "Loading Image"],
                [TImagePreview.ProgressState.Idle, "Idle"],
                [TImagePreview.ProgressState.ModelError, _top.errorStatus],
            ]
            for (const entry of texts) {
                if (entry[0] === state)
                    return entry[1]
            }
            return "Unhandled State: " + state
        }
    }

    component IconButton: Rectangle {
        id: iconButton

        property alias source: iconImage.source
        readonly property alias hovered: iconHover.containsMouse
        signal clicked

        Layout.alignment: Qt.AlignVCenter
        radius: 4

        Image {
            id: iconImage
            anchors.centerIn: parent
            width: 14
            height: 14
            fillMode: Image.PreserveAspectFit
        }
        MouseArea {
            id: iconHover
            anchors.fill: parent
            hoverEnabled: true
            onClicked: iconButton.clicked()
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8

        IconButton {
            id: optionsButton
            objectName: "optionsButton"
            Layout.preferredWidth: _top.showSingleImageMenu ? 24 : 0
            Layout.preferredHeight: _top.showSingleImageMenu ? 24 : 0
            visible: _top.showSingleImageMenu
            color: hovered ? baseTheme.color.base50 : baseTheme.color.base70
            source: baseTheme.icon.ellipsesVertical10
            onClicked: _top.showRightClickMenuForItem(optionsButton)

            // The summary of the current image, 10 px above the button, while the menu is closed.
            Loader {
                y: -height - 10
                active: optionsButton.hovered && !(_top.contextMenu?.visible ?? false)
                sourceComponent: TBatchTooltip {
                    objectName: "batchTooltip"
                    visible: true
                }
                // The summary is made in its own scope; it follows the current image from here.
                onLoaded: {
                    const tooltip = item as TBatchTooltip
                    tooltip.controls = Qt.binding(() => _top.currentControls)
                    tooltip.currentFile = Qt.binding(() => _top.currentImage)
                    tooltip.filePath = Qt.binding(() => imageUtils.getFilename(_top.currentImage))
                }
            }
        }

        ProgressBar {
            id: progressBar
            objectName: "progressBar"
            Layout.preferredWidth: 100
            Layout.alignment: Qt.AlignVCenter
            from: 0
            to: 100
            value: _top.progress

            background: Rectangle {
                implicitWidth: 100
                implicitHeight: 14
                radius: 90
                color: baseTheme.color.base50
            }
            // Any progress above nothing shows at least a circle.
            contentItem: Item {
                implicitWidth: 100
                implicitHeight: 14

                Rectangle {
                    objectName: "progressFill"
                    readonly property int visualWidth: Math.trunc(progressBar.visualPosition * progressBar.availableWidth)
                    width: visualWidth === 0 ? 0 : Math.max(visualWidth, parent.height)
                    height: parent.height
                    radius: 90
                    color: _state.fillColor
                }
            }
        }

        TBusyIndicator {
            objectName: "busyIndicator"
            Layout.alignment: Qt.AlignVCenter
            running: _state.processing
        }

        TLabel {
            objectName: "caption"
            Layout.alignment: Qt.AlignVCenter
            text: _state.caption
            font.weight: Font.Bold
            font.pointSize: baseTheme.pointSize(12)
            color: _state.processing ? baseTheme.color.base20 : baseTheme.color.base10
        }

        TLabel {
            objectName: "supportLink"
            Layout.alignment: Qt.AlignVCenter
            visible: _top.status === "" && _state.progressState === TImagePreview.ProgressState.ModelError
            text: "Open support article"
            font.pointSize: baseTheme.pointSize(12)
            color: baseTheme.color.primary20

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: TSupportSite.openArticle("/article/123-fixing-error-loading-model-in-velmora-lumicor")
            }
        }

        Item {
            Layout.fillWidth: true
        }

        IconButton {
            objectName: "eyeToggle"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            visible: viewModeToggle.value === 0
            color: _top.originalActive ? baseTheme.color.primary50 : baseTheme.color.base70
            source: baseTheme.icon.eyeOpen
            onClicked: _top.originalActive = !_top.originalActive
        }

        TToggleIcon {
            id: viewModeToggle
            objectName: "viewModeToggle"
            Layout.preferredWidth: 96
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
            icons: [baseTheme.icon.viewSingle, baseTheme.icon.viewSplit, baseTheme.icon.viewSideBySide]
            iconSizes: [Qt.size(28, 16), Qt.size(28, 16), Qt.size(28, 16)]
            onValueChanged: {
                _top.viewModeChanged(value)
                mainSettings.lastViewMode = value
            }
        }

        Item {
            // Room for the widest entry, "Fit" with a percentage of three digits, beside the
            // magnifier and clear of the caret: rich text is never cut.
            Layout.preferredWidth: 140
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter

            TZoomComboBox {
                id: zoomSelection
                fitScale: _top.fitScale
            }
        }
    }
}
