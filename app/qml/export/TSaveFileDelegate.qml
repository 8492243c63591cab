import QtQuick
import QtQuick.Layouts
import TControls
import TImageIO
import "outputnaming.js" as Naming

// One row of the export queue: the source image with the name its output gets under the
// dialog's choices, the format, size and file-size changes, and during an export the entry's
// status. The output path is computed by the same rule the queue is built with.
Rectangle {
    id: _top

    required property int index
    required property string sourcePath
    // Estimated or actual output size in bytes (0: none yet), kept by the dialog's model.
    required property real fileSize
    required property string fileSizeError
    required property TControls controlState
    required property TImageExporter imageExporter
    required property string extension
    required property string outputFolder
    required property string prefix
    required property string suffix
    required property bool shouldOverwriteFiles

    readonly property string exportPath: _state.output.exportPath
    readonly property string exportExtension: _state.output.exportExtension
    // The entry's status text, as the user reads it, and where the entry stands; every
    // decision the row makes follows the latter.
    readonly property string status: _private.entryRole("status") ?? ""
    readonly property int entryStatus: _private.entryRole("entryStatus") ?? TImageExporter.EntryStatus.Queued

    signal forcedNonRawToTiff()

    implicitHeight: 68
    radius: 4
    color: baseTheme.color.base70

    QtObject {
        id: _state

        readonly property var output: Naming.outputFor(imageUtils, _top.sourcePath, {
            formatChoice: _top.extension,
            outputFolder: _top.outputFolder,
            prefix: _top.prefix,
            suffix: _top.suffix,
            filterNames: _private.filterNames,
            appendFilters: mainSettings.saveAppendFilters,
            pluginMode: tIntegrations.isPluginMode,
            isMac: appContext.isMac
        })
        // File names are text, never markup. Filter names not yet known are left out: the
        // name shows them once the image has been analysed.
        readonly property string richName: baseTheme.escaped(output.nameStem + "." + output.exportExtension)
        readonly property var imageData: {
            _private.dataRevision
            const image = _private.imageIndex()
            return image >= 0 ? _top.controlState.getImageData(image) : ({})
        }
        readonly property string sourceSize: _top.index < 0 ? "0x0" : _private.sizeText(imageData.imageSize)
        readonly property string newSize: {
            const params = _private.enhanceParams
            const width = params.width ?? 0
            const height = params.height ?? 0
            return width > 0 && height > 0 ? width + "x" + height : ""
        }
        readonly property bool showsDimensions: !tIntegrations.isPluginMode || tIntegrations.resizingSupported
        // The window may take the driver and the model down before its rows: a row without
        // them shows nothing of an export.
        readonly property bool notStarted: (_top.imageExporter?.status ?? TImageExporter.Status.NotStarted)
                                           === TImageExporter.Status.NotStarted
        readonly property bool exporting: _top.imageExporter?.isExporting ?? false
        readonly property bool done: _top.entryStatus === TImageExporter.EntryStatus.Done
        readonly property bool overwritesSource: _top.shouldOverwriteFiles && _top.sourcePath === _top.exportPath
    }

    QtObject {
        id: _private

        property string filterNames: ""
        property var enhanceParams: ({})
        property int dataRevision: 0

        // A role of the row's entry in the export queue, read again whenever an entry changes.
        function entryRole(role) {
            _top.imageExporter?.queueRevision
            const model = _top.imageExporter?.exportModel
            return model && _top.index >= 0 && _top.index < model.count ? model.get(_top.index)[role] : undefined
        }

        // The row's own image in the model, as the model holds it now: a row that outlives its
        // image (the list follows the model's changes after them) reads nothing.
        function imageIndex(): int {
            return _top.index < 0 || !_top.controlState ? -1
                                                        : Array.from(_top.controlState.loadedImages).indexOf(_top.sourcePath)
        }

        function sizeText(size) {
            return size ? size.width + "x" + size.height : "0x0"
        }

        // Filter names and the new size follow the image's controls.
        function refresh() {
            const image = imageIndex()
            filterNames = image >= 0 ? _top.controlState.getFilterNamesForFilename(image) : ""
            const controls = image >= 0 ? _top.controlState.getControls(image) : {}
            enhanceParams = controls["Enhance"]?.params ?? {}
            ++dataRevision
        }
    }

    Component.onCompleted: _private.refresh()
    onIndexChanged: _private.refresh()
    onSourcePathChanged: _private.refresh()
    // The size shown is reset by the dialog, which owns it, whenever the format choice changes.
    onExportExtensionChanged: {
        if (_top.extension === "dng" && _top.exportExtension.toLowerCase() === "tiff")
            _top.forcedNonRawToTiff()
    }

    Connections {
        target: _top.controlState
        function onCurrentControlsChanged() { _private.refresh() }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Item {
            Layout.preferredWidth: 60
            Layout.preferredHeight: 48

            // The program's own reader makes it, so raw files get a thumbnail too.
            TThumbnail {
                id: thumbnail
                anchors.fill: parent
                source: _top.sourcePath
            }
            Image {
                anchors.centerIn: parent
                visible: thumbnail.status !== TThumbnail.Ready
                source: baseTheme.icon.saveImagePlaceholder
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            TLabel {
                objectName: "exportName"
                Layout.fillWidth: true
                text: _state.richName
                textFormat: Text.StyledText
                elide: Text.ElideLeft
            }
            Row {
                visible: _top.exportExtension !== ""
                height: 20
                spacing: 16

                component Attribute: TLabel {
                    font.italic: true
                    font.pointSize: baseTheme.pointSize(11)
                    color: baseTheme.color.base30
                    anchors.verticalCenter: parent.verticalCenter
                }

                Attribute {
                    objectName: "formatChange"
                    readonly property string from: _state.output.sourceExtension.toUpperCase()
                    readonly property string to: _top.exportExtension.toUpperCase()
                    text: from !== to ? from + " \u2192 " + to : to
                }
                Attribute {
                    objectName: "dimensions"
                    visible: _state.showsDimensions
                    text: _state.newSize !== "" && _state.newSize !== _state.sourceSize
                          ? _state.sourceSize + " \u2192 " + _state.newSize : _state.sourceSize
                }
                Attribute {
                    objectName: "sizeChange"
                    visible: _top.fileSize > 0
                    text: TFormat.formatMemoryString(_top.index < 0 ? 0 : (_state.imageData.fileSize ?? 0))
                          + " \u2192 " + (_state.done ? "" : "~") + TFormat.formatMemoryString(_top.fileSize)
                }
                Attribute {
                    objectName: "overwriteWarning"
                    visible: _state.notStarted && _state.overwritesSource
                    text: qsTr("Will overwrite original file")
                    color: baseTheme.color.alert70
                }
            }
        }

        Rectangle {
            objectName: "progressBar"
            visible: _top.entryStatus === TImageExporter.EntryStatus.Processing
            Layout.preferredWidth: 100
            Layout.preferredHeight: 10
            radius: 4
            color: baseTheme.color.base90

            Rectangle {
                readonly property real fraction: Math.max(0, Math.min(100, _top.imageExporter?.procProgress ?? 0)) / 100
                width: fraction > 0 ? Math.max(parent.height, parent.width * fraction) : 0
                height: parent.height
                radius: 4
                color: baseTheme.color.primary50
            }
        }

        TBusyIndicator {
            objectName: "busyIndicator"
            running: _top.entryStatus === TImageExporter.EntryStatus.Saving
            size: 16
        }

        TLabel {
            objectName: "statusText"
            visible: _state.exporting
            text: _top.status
            font.italic: true
            color: baseTheme.color.base30
        }

        Image {
            objectName: "revealIcon"
            visible: _state.exporting && _state.done
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            source: baseTheme.icon.viewInFolder
            sourceSize.width: 16
            sourceSize.height: 16
            opacity: revealArea.containsMouse ? 1 : 0.7

            MouseArea {
                id: revealArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: osUtils.showFileInGraphicalShell(_top.imageExporter.exportModel.get(_top.index).filename)
            }
        }
    }
}
