import QtQuick
import QtQuick.Controls

// A question of the window drawn over it: "Cancel" and the action asked about. An action that
// loses work is drawn as destructive; the owner acts on accepted().
TMessagePrompt {
    id: _top

    required property string acceptText
    property bool destructive: true

    footer: DialogButtonBox {
        leftPadding: 20
        rightPadding: 20
        bottomPadding: 16
        spacing: 12
        background: null
        // "Cancel" first, the action asked about last. The layouts and roles are the platform
        // dialog's, declared on Dialog.
        buttonLayout: Dialog.GnomeLayout

        TButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            buttonStyle: TButton.Style.Secondary
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
        TButton {
            objectName: "acceptButton"
            text: _top.acceptText
            buttonStyle: _top.destructive ? TButton.Style.Destructive : TButton.Style.Primary
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
}
