import QtQuick
import QtQuick.Controls

// Shown when images reach the window by paths it cannot use (detailedText lists them), with
// what makes a path unusable here.
TMessagePrompt {
    text: "Could not open one or more images due to unsupported file path."
    informativeText: "Each path below is not a full path from the root folder, names no file, names a file that "
                     + "cannot be read, or names a file of a kind that cannot be opened."
    standardButtons: Dialog.Close
}
