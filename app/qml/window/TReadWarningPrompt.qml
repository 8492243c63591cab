import QtQuick
import QtQuick.Controls

// Tells what the reader noticed about an image it could still open (a file that ends early,
// a camera white balance it could not read), once for each image opened.
TMessagePrompt {
    id: _top

    // The image the message was last shown for; reading it again tells nothing new.
    property string toldPath: ""

    // Shows the reader's warning and note of imageData, if it has any and they are new.
    function tell(imageData) {
        const path = imageData?.filepath ?? ""
        const lines = [imageData?.readWarning ?? "", imageData?.readNote ?? ""].filter(line => line !== "")
        if (path === "" || path === toldPath)
            return
        toldPath = lines.length > 0 ? path : ""
        if (lines.length === 0)
            return
        text = lines.join("\n")
        informativeText = path
        show()
    }

    text: ""
    standardButtons: Dialog.Close
    closePolicy: Popup.CloseOnEscape
}
