import QtQuick
import QtTest
import Qt.labs.settings
import imageenhance
import "../support/finditem.js" as Items

// Half of a check run by store-then-batch.sh: the dialog changes the stored Autopilot
// defaults here, and the command-line batch that follows must apply them.
TestCase {
    id: tc
    name: "StoreForCommandLine"
    when: windowShown
    visible: true
    width: 900
    height: 860

    FocusScope { id: globalFocus }

    // The window's settings store: the application's settings, no category.
    Settings {
        id: mainSettings
        property string autopilotSubjectType: "Subject"
        property bool autopilotFaceDetection: true
        property var autopilotSharpenBlurs: ["medium", "high"]
        property string autopilotUpscalingType: "auto"
        property int autopilotUpscalingFactor: 2
    }

    Component {
        id: dialogComp
        TAutoPilotSettingsDialog {}
    }

    function find(item, name) {
        return Items.find(item, name)
    }

    function test_store() {
        const dialog = createTemporaryObject(dialogComp, tc)
        find(dialog, "upscalingList").rowClicked(0) // "Set Output Size": 2x
        const unit = find(dialog, "unitList")
        unit.currentIndex = 1
        unit.activated(1) // "Width": 3840
        const field = find(dialog, "sizeField")
        field.forceActiveFocus()
        for (const key of "1024")
            keyClick(key)
        keyClick(Qt.Key_Return)
        mouseClick(find(dialog, "faceSwitch"))
        const blurs = find(dialog, "blurList")
        blurs.rowClicked(1) // "Medium (Blurry)" off
        blurs.rowClicked(0) // "Low (Soft)" on
        compare(mainSettings.autopilotUpscalingType, "width")
        compare(mainSettings.autopilotUpscalingFactor, 1024)
        compare(mainSettings.autopilotFaceDetection, false)
        compare(JSON.stringify(mainSettings.autopilotSharpenBlurs), '["low","high"]')
        mainSettings.sync()
    }
}
