pragma ComponentBehavior: Bound

import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import TControls
import "outputnaming.js" as Naming

// The export dialog: the queue of every loaded image with its output name, the export
// choices (kept in the settings store), the writer options per output extension, and the
// size estimates. Save builds the export queue and starts the driver.
//
// Sizes live in the list's own model, one entry per loaded image, so every image keeps its
// size however few rows are instantiated.
Item {
    id: _top

    required property TControls controlState
    required property TImageExporter imageExporter
    property real fileSize: 0
    property string fileSizeError: ""
    // The window's writer and host connection; the dialog itself only hands them on.
    property var imageWriter: null
    property var integrationsConnection: null

    readonly property ListModel exportModel: ListModel {}
    readonly property string currentImageFormat: tIntegrations.isPluginMode ? "preserve" : _state.formatValue

    signal saveOptionsChanged()
    signal estimateFileSize(var imageData)

    visible: false
    focus: visible

    Keys.onEscapePressed: {
        if (_top.imageExporter.status !== TImageExporter.Status.Processing)
            _top.hide()
    }

    function show() {
        _top.visible = true
        _top.imageExporter.reset()
        _top.forceActiveFocus()
        for (let i = 0; i < sizes.count; ++i) {
            const current = sizes.get(i).sourcePath === _top.controlState.currentImage
            sizes.setProperty(i, "fileSize", current ? _top.fileSize : 0)
            sizes.setProperty(i, "fileSizeError", current ? _top.fileSizeError : "")
        }
        _private.estimateDeliveredImage()
    }

    function hide() {
        _top.visible = false
        _top.imageExporter.reset()
    }

    function getOiioOptions(extension) {
        switch (String(extension).toLowerCase()) {
        case "jpeg":
        case "jpg":
            return {"Compression": "jpeg:" + (_top.currentImageFormat === "preserve" ? 95 : _state.quality)}
        case "png":
            return {"png:compressionLevel": 2}
        case "tiff":
        case "tif":
            return {
                "compression": _state.tiffCompression,
                "oiio:BitsPerSample": parseInt(_state.tiffBitDepth),
                "tiff:RowsPerStrip": 1,
                "tiff:zipquality": 4
            }
        default:
            return {}
        }
    }

    function updateFileSizeEstimate(path, extension, saveOptions, fileSize) {
        const row = _private.rowOf(path)
        if (row < 0)
            return
        const output = _private.outputFor(path, row)
        if (!tIntegrations.isPluginMode && !_private.sameOptions(saveOptions, _top.getOiioOptions(output.exportExtension)))
            return
        const current = tIntegrations.isPluginMode || _top.currentImageFormat === "preserve"
                        ? imageUtils.getExportExtension(imageUtils.getExtension(path), _top.currentImageFormat)
                        : _top.currentImageFormat
        if (extension !== current)
            return
        const enhance = _top.controlState.getControls(row)["Enhance"]
        const scale = enhance?.enabled === true ? (enhance.params?.scale ?? 1) : 1
        const size = fileSize * scale * scale
        sizes.setProperty(row, "fileSize", size)
        sizes.setProperty(row, "fileSizeError", "")
        if (path === _top.controlState.currentImage) {
            _top.fileSize = size
            _top.fileSizeError = ""
        }
    }

    function fileSizeEstimateError(path, error) {
        const row = _private.rowOf(path)
        if (row >= 0)
            sizes.setProperty(row, "fileSizeError", error)
    }

    function setActualFileSize(path, size) {
        for (let i = 0; i < _top.exportModel.count; ++i) {
            if (_top.exportModel.get(i).filename === path && i < sizes.count)
                sizes.setProperty(i, "fileSize", size)
        }
    }

    onSaveOptionsChanged: {
        for (let i = 0; i < sizes.count; ++i) {
            sizes.setProperty(i, "fileSize", 0)
            sizes.setProperty(i, "fileSizeError", "")
        }
        _top.fileSize = 0
        _top.fileSizeError = ""
    }

    QtObject {
        id: _state

        readonly property string formatValue: formatBox.currentValue ?? "preserve"
        readonly property string outputFolder: locationBox.currentValue === "browse" ? _private.lastLocation
                                                                                   : (locationBox.currentValue ?? "preserve")
        readonly property int quality: Math.round(qualitySlider.value)
        readonly property string tiffCompression: compressBox.currentValue ?? "zip"
        readonly property string tiffBitDepth: bitDepthBox.currentValue ?? "16"
        readonly property bool overwriteOffered: prefixField.text === "" && suffixField.text === ""
                                                 && !mainSettings.saveAppendFilters
        readonly property bool overwrite: overwriteOffered && overwriteSwitch.checked
        readonly property bool settingsEnabled: _top.imageExporter.status === TImageExporter.Status.NotStarted
        readonly property bool processing: _top.imageExporter.status === TImageExporter.Status.Processing
        readonly property bool ended: _top.imageExporter.status === TImageExporter.Status.Finished
                                      || _top.imageExporter.status === TImageExporter.Status.Canceled
        // The model's list as a script array, which has the array functions.
        readonly property var images: Array.from(_top.controlState.loadedImages)
        readonly property bool rawImagesPresent: images.some(
            path => imageUtils.rawFileFormats().includes(imageUtils.getExtension(path).toLowerCase()))
        readonly property string optionsKey: formatValue + "|" + quality + "|" + tiffCompression + "|" + tiffBitDepth
    }

    QtObject {
        id: _private

        property string lastLocation: "preserve"
        property bool forcedToTiff: false
        // The row last centred because its entry was being processed.
        property int centredRow: -1

        function rowOf(path) {
            return _state.images.indexOf(path)
        }

        // Centres the row of the entry being processed, once when its processing starts. The
        // dialog follows the driver itself: rows far down the list are not made until shown.
        function centreProcessedRow() {
            const entry = _top.imageExporter.currentItem
            const row = entry?.entryStatus === TImageExporter.EntryStatus.Processing ? rowOf(entry.inputFile) : -1
            if (row === centredRow)
                return
            centredRow = row
            if (row >= 0)
                queueList.positionViewAtIndex(row, ListView.Center)
        }

        // In plug-in mode the host's images reach the window one by one, the export reading
        // each in turn: the current one is estimated once it has arrived, unless its row has a
        // size or one is under way. No other image is read for its size, since that read would
        // take the place of the export's own.
        function estimateDeliveredImage() {
            const path = _top.controlState.currentImage
            const row = rowOf(path)
            if (!tIntegrations.isPluginMode || !_top.visible || !_top.integrationsConnection || row < 0
                    || tIntegrations.loading)
                return
            if (sizes.get(row).fileSize > 0 || sizes.get(row).fileSizeError !== ""
                    || (_top.imageWriter?.filesBeingEstimated ?? []).indexOf(path) >= 0)
                return
            _top.integrationsConnection.estimateFileSize(path)
        }

        function outputFor(path, index) {
            const filters = mainSettings.saveAppendFilters ? _top.controlState.getFilterNamesForFilename(index) : ""
            return Naming.outputFor(imageUtils, path, {
                formatChoice: _top.currentImageFormat,
                outputFolder: _state.outputFolder,
                prefix: prefixField.text,
                suffix: suffixField.text,
                filterNames: filters,
                appendFilters: mainSettings.saveAppendFilters,
                pluginMode: tIntegrations.isPluginMode,
                isMac: appContext.isMac
            })
        }

        function sameOptions(a, b) {
            const keys = Object.keys(a ?? {}).sort()
            const other = Object.keys(b ?? {}).sort()
            return JSON.stringify(keys) === JSON.stringify(other) && keys.every(key => String(a[key]) === String(b[key]))
        }

        // One entry per loaded image; an image already listed keeps its size.
        function syncSizes() {
            const kept = {}
            for (let i = 0; i < sizes.count; ++i)
                kept[sizes.get(i).sourcePath] = {fileSize: sizes.get(i).fileSize, fileSizeError: sizes.get(i).fileSizeError}
            // Read from the model itself: this runs on its change, maybe before the bindings.
            const rows = Array.from(_top.controlState.loadedImages).map(path => Object.assign(
                {sourcePath: path}, kept[path] ?? {fileSize: 0, fileSizeError: ""}))
            sizes.clear()
            sizes.append(rows)
        }

        function generate() {
            _top.exportModel.clear()
            const images = _state.images
            const entries = []
            for (let i = 0; i < images.length; ++i) {
                const output = outputFor(images[i], i)
                entries.push({
                    inputFile: images[i],
                    filename: output.exportPath,
                    filtersPending: output.filtersPending,
                    oiioOptions: _top.getOiioOptions(output.exportExtension),
                    controls: _top.controlState.getControls(i),
                    shouldOverwriteFiles: _state.overwrite,
                    entryStatus: TImageExporter.EntryStatus.Queued,
                    status: "Queued"
                })
            }
            _top.exportModel.append(entries)
        }

        function save() {
            mainSettings.savePrefix = prefixField.text
            mainSettings.saveSuffix = suffixField.text
            mainSettings.saveAllowOverwrite = _state.overwrite
            mainSettings.saveFolderValue = _state.outputFolder
            mainSettings.saveImageFormat = _state.formatValue
            mainSettings.saveJpegQuality = _state.quality
            mainSettings.saveTiffCompression = _state.tiffCompression
            mainSettings.saveTiffBitDepth = _state.tiffBitDepth
            generate()
            _top.imageExporter.startExport()
        }

        function folderRejected() {
            locationBox.currentIndex = Math.max(0, locationBox.indexOfValue(lastLocation))
        }

        function folderChosen(folder) {
            if (folder === "") {
                folderRejected()
                return
            }
            const list = Naming.withFolderInFront(mainSettings.outputFolderList, folder)
            if (folder === mainSettings.saveFolderValue)
                mainSettings.saveFolderValue = ""
            mainSettings.outputFolderList = list
            mainSettings.saveFolderValue = folder
            locationBox.currentIndex = Math.max(0, locationBox.indexOfValue(folder))
            lastLocation = folder
        }
    }

    ListModel {
        id: sizes
    }

    Connections {
        target: _top.controlState
        function onLoadedImagesChanged() { _private.syncSizes() }
    }
    Component.onCompleted: _private.syncSizes()

    Connections {
        target: _state
        function onOptionsKeyChanged() { _top.saveOptionsChanged() }
    }

    Connections {
        target: _top.imageExporter
        function onQueueRevisionChanged() { _private.centreProcessedRow() }
    }

    Connections {
        target: _top.integrationsConnection
        enabled: tIntegrations.isPluginMode
        ignoreUnknownSignals: true
        function onCurrentImageChanged() { _private.estimateDeliveredImage() }
    }

    TBlockingOverlay {
        anchors.fill: parent
        anchors.topMargin: 30
    }

    Rectangle {
        objectName: "panel"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 15
        width: 1080
        height: 660
        radius: 4
        color: baseTheme.color.base90

        RowLayout {
            anchors.fill: parent
            anchors.margins: 30
            spacing: 20

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 16

                TLabel {
                    text: qsTr("Queue")
                    font.pointSize: baseTheme.pointSize(16)
                    font.bold: true
                }
                ListView {
                    id: queueList
                    objectName: "queueList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 680
                    clip: true
                    spacing: 8
                    model: sizes
                    ScrollBar.vertical: TScrollBar {
                        policy: queueList.contentHeight > queueList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    delegate: TSaveFileDelegate {
                        width: queueList.width
                        controlState: _top.controlState
                        imageExporter: _top.imageExporter
                        extension: _top.currentImageFormat
                        outputFolder: _state.outputFolder
                        prefix: prefixField.text
                        suffix: suffixField.text
                        shouldOverwriteFiles: _state.overwrite
                        onForcedNonRawToTiff: _private.forcedToTiff = true
                    }
                }
                TSwitch {
                    objectName: "sendImagesSwitch"
                    visible: _top.controlState.hasS3UploadableImages && _state.settingsEnabled
                             && !tIntegrations.isPluginMode
                    text: qsTr("Help improve Autopilot by sending inaccurate images to Velmora.")
                    checked: mainSettings.trackAllowSendingImages
                    onToggled: mainSettings.trackAllowSendingImages = checked
                }
                RowLayout {
                    visible: tIntegrations.isPluginMode
                    Layout.fillWidth: true

                    TButton {
                        Layout.fillWidth: true
                        visible: !_state.processing
                        buttonStyle: TButton.Style.Secondary
                        text: _state.ended ? qsTr("Close Window") : qsTr("Cancel")
                        onClicked: _top.hide()
                    }
                    TButton {
                        Layout.fillWidth: true
                        visible: _state.processing
                        buttonStyle: TButton.Style.Secondary
                        text: qsTr("Cancel Processing")
                        onClicked: _top.imageExporter.cancel()
                    }
                }
            }

            ColumnLayout {
                objectName: "settingsColumn"
                visible: !tIntegrations.isPluginMode
                Layout.preferredWidth: 390
                Layout.maximumWidth: 390
                Layout.fillHeight: true
                spacing: 16

                TLabel {
                    enabled: _state.settingsEnabled
                    text: qsTr("Export Settings")
                    font.pointSize: baseTheme.pointSize(16)
                    font.bold: true
                }

                component Box: Rectangle {
                    id: box
                    default property alias content: boxColumn.data
                    property string caption
                    Layout.fillWidth: true
                    enabled: _state.settingsEnabled
                    implicitHeight: boxColumn.implicitHeight + 32
                    radius: 4
                    color: baseTheme.color.base80
                    ColumnLayout {
                        id: boxColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 8
                        TLabel {
                            text: box.caption
                            font.bold: true
                            color: baseTheme.color.base30
                        }
                    }
                }
                // Wide enough for the longest caption, "Compress:", so that the fields line up.
                component Caption: TLabel {
                    Layout.preferredWidth: 76
                    horizontalAlignment: Text.AlignRight
                }

                Box {
                    caption: qsTr("FILENAME")
                    RowLayout {
                        Caption { text: qsTr("Prefix:") }
                        TTextField {
                            id: prefixField
                            objectName: "prefixField"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            placeholderText: "Prefix-"
                            text: Naming.cleanNamePart(mainSettings.savePrefix, appContext.isMac)
                            validator: FileNameValidator { isMac: appContext.isMac }
                        }
                    }
                    RowLayout {
                        Caption { text: qsTr("Suffix:") }
                        TTextField {
                            id: suffixField
                            objectName: "suffixField"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            placeholderText: "-suffix"
                            text: Naming.cleanNamePart(mainSettings.saveSuffix, appContext.isMac)
                            validator: FileNameValidator { isMac: appContext.isMac }
                        }
                    }
                    TSwitch {
                        objectName: "filtersSwitch"
                        text: qsTr("Add applied filters to filename")
                        checked: mainSettings.saveAppendFilters
                        onToggled: mainSettings.saveAppendFilters = checked
                    }
                    TAlertSwitch {
                        id: overwriteSwitch
                        objectName: "overwriteSwitch"
                        visible: _state.overwriteOffered
                        text: qsTr("Allow overwriting?")
                        checked: mainSettings.saveAllowOverwrite
                    }
                    TLabel {
                        objectName: "overwriteExplanation"
                        visible: _state.overwriteOffered
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: _state.overwrite
                              ? qsTr("YES. When file location and extension are the same, your original files will be overwritten. This cannot be reversed.")
                              : qsTr("NO. When file location and extension are the same, new filenames will add a number instead of overwriting your original.")
                        color: _state.overwrite && enabled ? baseTheme.color.alert70 : baseTheme.color.base30
                    }
                }

                Box {
                    caption: qsTr("SAVE TO")
                    RowLayout {
                        Caption { text: qsTr("Location:") }
                        TComboBox {
                            id: locationBox
                            objectName: "locationBox"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            icon: baseTheme.icon.viewInFolder
                            model: mainSettings.outputFolderList
                            Component.onCompleted: {
                                currentIndex = Math.max(0, indexOfValue(mainSettings.saveFolderValue))
                                _private.lastLocation = currentValue === "browse" ? "preserve" : currentValue
                            }
                            onActivated: {
                                if (currentValue === "browse")
                                    folderDialog.open()
                                else
                                    _private.lastLocation = currentValue
                            }
                        }
                    }
                }

                Box {
                    objectName: "formatPanel"
                    caption: qsTr("FORMAT")
                    RowLayout {
                        Caption { text: qsTr("Format:") }
                        TComboBox {
                            id: formatBox
                            objectName: "formatBox"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            model: [
                                {text: "Preserve Input Format", value: "preserve"},
                                {text: "JPEG", value: "jpeg"},
                                {text: "PNG", value: "png"},
                                {text: "TIFF", value: "tiff"},
                                {text: "DNG", value: "dng"}
                            ]
                            Component.onCompleted: currentIndex = Math.max(0, indexOfValue(mainSettings.saveImageFormat))
                            onActivated: _private.forcedToTiff = false
                        }
                    }
                    // The notes wrap within the panel.
                    TLabel {
                        objectName: "dngNotice"
                        visible: _private.forcedToTiff
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: qsTr("DNG output is only supported from RAW files.\nAny non-RAW files will be saved as TIFF instead.")
                        color: baseTheme.color.alert50
                    }
                    TLabel {
                        objectName: "rawNotice"
                        visible: formatBox.currentIndex === 0 && _state.rawImagesPresent
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: qsTr("Your raw files will be converted to 16-bit DNG.")
                        color: baseTheme.color.base30
                    }
                    TSlider {
                        id: qualitySlider
                        objectName: "qualitySlider"
                        visible: formatBox.currentValue === "jpeg"
                        Layout.fillWidth: true
                        labelText: qsTr("Quality:")
                        from: 1
                        to: 100
                        defaultValue: mainSettings.saveJpegQuality
                    }
                    RowLayout {
                        visible: formatBox.currentValue === "tiff"
                        Caption { text: qsTr("Compress:") }
                        TComboBox {
                            id: compressBox
                            objectName: "compressBox"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            model: [{text: "ZIP", value: "zip"}, {text: "LZW", value: "lzw"}, {text: "None", value: "none"}]
                            Component.onCompleted: currentIndex = Math.max(0, indexOfValue(mainSettings.saveTiffCompression))
                        }
                    }
                    RowLayout {
                        visible: formatBox.currentValue === "tiff"
                        Caption { text: qsTr("Bit depth:") }
                        TComboBox {
                            id: bitDepthBox
                            objectName: "bitDepthBox"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            model: compressBox.currentValue === "lzw" ? [{text: "8-bit", value: "8"}]
                                                                     : [{text: "16-bit", value: "16"}, {text: "8-bit", value: "8"}]
                            Component.onCompleted: currentIndex = Math.max(0, indexOfValue(mainSettings.saveTiffBitDepth))
                        }
                    }
                }

                Item { Layout.fillHeight: true }

                RowLayout {
                    spacing: 8
                    Layout.alignment: Qt.AlignRight

                    TButton {
                        objectName: "closeButton"
                        visible: !_state.processing
                        buttonStyle: TButton.Style.Secondary
                        buttonWidth: 130
                        text: _state.ended ? qsTr("Close Window") : qsTr("Cancel")
                        onClicked: _top.hide()
                    }
                    TButton {
                        objectName: "saveButton"
                        visible: _state.settingsEnabled
                        text: qsTr("Save")
                        onClicked: _private.save()
                    }
                    TButton {
                        objectName: "cancelProcessingButton"
                        visible: _state.processing
                        buttonStyle: TButton.Style.Secondary
                        buttonWidth: 150
                        text: qsTr("Cancel Processing")
                        onClicked: _top.imageExporter.cancel()
                    }
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        acceptLabel: qsTr("Select Location")
        currentFolder: StandardPaths.writableLocation(StandardPaths.DesktopLocation)
        onAccepted: _private.folderChosen(imageUtils.urlToString(selectedFolder))
        onRejected: _private.folderRejected()
    }
}
