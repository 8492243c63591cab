import QtQuick
import QtQuick.Controls

// Asked when images reach the window by paths it cannot use (detailedText lists them): Yes
// opens the support article on how to make such paths usable.
TMessagePrompt {
    text: "Could not open one or more images due to unsupported file path."
    informativeText: "This can happen when characters like ü, æ, ø, å, etc are used. To fix this, you need to turn on worldwide language support in Windows region settings."
                     + "\n\nDo you want to open a support article for how to enable worldwide language support?"
    standardButtons: Dialog.Yes | Dialog.No
    onAccepted: TSupportSite.openArticle("/article/121-image-not-loading-from-lightroom-plugin-to-velmora-lumicor")
}
