import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "promptqueue.js" as PromptQueue

// A message of the window drawn over it as a modal dialog: the message, an informative text
// below it and, when there is one, a detailed text (such as a list of paths) in a box of its
// own that scrolls and can be selected and copied. The owner gives the standard buttons and
// acts on accepted() and rejected(). Messages opened with show() wait for one another.
Dialog {
    id: _top

    required property string text
    property string informativeText: ""
    property string detailedText: ""

    // Opens the message once no other message shown this way is open.
    function show() {
        PromptQueue.show(_top)
    }

    anchors.centerIn: parent
    width: 520
    modal: true
    padding: 20

    background: Rectangle {
        color: baseTheme.color.base80
        radius: baseTheme.radius
        border.color: baseTheme.color.base50
    }
    onClosed: PromptQueue.leave(_top)
    Component.onDestruction: PromptQueue.leave(_top)

    // The dialog puts its standard buttons into this box, on the dialog's own background.
    footer: DialogButtonBox {
        leftPadding: 20
        rightPadding: 20
        bottomPadding: 16
        background: null
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        TLabel {
            objectName: "promptText"
            Layout.fillWidth: true
            text: _top.text
            font.bold: true
            wrapMode: Text.Wrap
        }
        TLabel {
            objectName: "promptInformativeText"
            Layout.fillWidth: true
            visible: text !== ""
            text: _top.informativeText
            color: baseTheme.color.base20
            wrapMode: Text.Wrap
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(details.implicitHeight, 120)
            visible: _top.detailedText !== ""
            // The text wraps at the box's width rather than widening the box to fit it.
            contentWidth: availableWidth

            TextArea {
                id: details

                objectName: "promptDetailedText"
                text: _top.detailedText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: baseTheme.color.base10
                font.pointSize: baseTheme.pointSize(11)
                background: Rectangle {
                    color: baseTheme.color.base90
                    radius: baseTheme.radius
                }
            }
        }
    }
}
