import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The developer console over the preview: the state of the controls model and the last
// processing result, and a command line for a few developer commands.
Item {
    id: _top

    required property var controlStateRef
    required property var procResult

    property var commandHistory: []
    readonly property alias results: resultsArea.text

    signal close()

    QtObject {
        id: _state

        readonly property int currentIndex: _top.controlStateRef.currentIndex
        readonly property string currentCategory: _top.controlStateRef.currentCategory
        readonly property string currentModel: _top.controlStateRef.currentModel
        readonly property var currentControls: _top.controlStateRef.currentControls
    }

    QtObject {
        id: _private

        readonly property string usage: "Usage: param <category> <param> <float value>"
        readonly property int maxLineLength: 100

        function json(value): string {
            return JSON.stringify(value, null, 4)
        }

        function shortened(text: string): string {
            return text.split("\n").map(line => line.length > maxLineLength ? line.slice(0, 97) + "..." : line)
                       .join("\n")
        }

        function param(words) {
            if (words.length !== 4)
                return usage
            const category = words[1]
            const controls = _state.currentControls ?? {}
            if (!(category in controls))
                return "Invalid category: '" + category + "'. Valid categories are: " + Object.keys(controls).join(", ")
            console.info("Setting param directly:", category, words[2], words[3])
            _top.controlStateRef.setParam(category, words[2], parseFloat(words[3]))
            return ""
        }

        function exif(words) {
            const metadata = imageProcessor.inputImage?.metadata ?? {}
            const source = json(metadata)
            if (words.length < 2)
                return shortened(source)
            const key = words[1].toLowerCase()
            if (key in metadata)
                return metadata[key]
            return shortened(source.split("\n").filter(line => line.toLowerCase().includes(key)).join("\n"))
        }

        // The controls model keeps no developer flags, so "set" only reports what it was given.
        function setFlag(words) {
            const value = words[2] === "true" ? true : words[2] === "false" ? false : words[2]
            return "Setting '" + words[1] + "' = '" + value + "'"
        }

        function evaluate(command: string) {
            try {
                return Function("appWindow", "return (" + command + ")")(typeof appWindow === "undefined" ? null : appWindow)
            } catch (error) {
                return String(error)
            }
        }

        function reply(command: string) {
            const words = command.split(" ").filter(word => word !== "")
            if (command.startsWith("param"))
                return param(words)
            if (command.startsWith("exif"))
                return exif(words)
            if (command.startsWith("set"))
                return setFlag(words)
            return evaluate(command)
        }

        function run(command: string) {
            if (command === "exit") {
                _top.close()
                return
            }
            if (command === "clear") {
                resultsArea.text = ""
                return
            }
            let answer = reply(command)
            console.info("Type of result:", typeof answer)
            if (typeof answer !== "string")
                answer = JSON.stringify(answer)
            resultsArea.append(command)
            resultsArea.append("> " + answer)
            resultsArea.cursorPosition = resultsArea.length
            _top.commandHistory = _top.commandHistory.concat([command])
        }
    }

    // Runs one line as if typed into the command line.
    function runCommand(command: string) {
        _private.run(command)
        inputLine.commandHistoryIndex = _top.commandHistory.length
    }

    component ConsoleText: TextArea {
        readOnly: true
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        color: baseTheme.color.base10
        background: Rectangle {
            color: baseTheme.color.base90
            opacity: 0.75
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: _top.height / 2
            spacing: 0

            // The two halves share the row equally and wrap their text in it: sized by their
            // text, the wrapping areas would size the row that sizes them.
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                contentWidth: availableWidth
                ConsoleText {
                    objectName: "stateArea"
                    text: ["Current Index: " + _state.currentIndex,
                           "Category: " + _state.currentCategory,
                           "Model: " + _state.currentModel,
                           "Controls: " + _private.json(_state.currentControls),
                           "Image Path: " + _top.controlStateRef.currentImage,
                           "Image Data: " + _private.json(_top.controlStateRef.currentImageData)].join("\n")
                }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                contentWidth: availableWidth
                ConsoleText {
                    objectName: "procArea"
                    text: "Last Proc: " + _private.json(_top.procResult)
                }
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: _top.height / 2 - inputLine.height
            ConsoleText {
                id: resultsArea
                objectName: "resultsArea"
            }
        }
        TextField {
            id: inputLine

            property int commandHistoryIndex: -1

            objectName: "consoleInput"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            focus: true
            color: baseTheme.color.base10
            background: Rectangle {
                color: baseTheme.color.base90
            }

            Keys.onReturnPressed: {
                const command = text
                text = ""
                _top.runCommand(command)
            }
            Keys.onUpPressed: {
                if (commandHistoryIndex > 0) {
                    --commandHistoryIndex
                    text = _top.commandHistory[commandHistoryIndex]
                }
            }
            Keys.onDownPressed: {
                if (commandHistoryIndex < _top.commandHistory.length) {
                    ++commandHistoryIndex
                    if (commandHistoryIndex < _top.commandHistory.length)
                        text = _top.commandHistory[commandHistoryIndex]
                }
            }
        }
    }

    Component.onCompleted: inputLine.forceActiveFocus()
}
