import QtQuick
import QtTest
import TControls
import TImageSettings

TestCase {
    id: tc
    name: "TControls"

    Component {
        id: comp
        TControls {
            autopilotUpscalingType: "none"
            defaultSubjectType: "Auto"
            modelParamInfo: ({
                "Face Recovery": { "Standard": { "gui": { "parameters": { "param1": { "default": 0.5 } } } } },
                "Sharpen": { "Standard": { "gui": { "parameters": { "param1": { "default": 0.5 } } } } }
            })
        }
    }

    function test_constants() {
        const controls = createTemporaryObject(comp, tc)
        verify(controls !== null)
        compare(controls.ENHANCE_MAX_PX, 32000)
        compare(controls.ENHANCE_MIN_SCALE, 0.5)
        compare(controls.enhMaxPx(), 32000)
        compare(TImageSettings.Off, 0)
        compare(TImageSettings.Processing, 1)
        compare(TImageSettings.Manual, 2)
        compare(TImageSettings.On, 3)
        compare(controls.currentIndex, -1)
    }

    function test_editsFromScript() {
        const controls = createTemporaryObject(comp, tc)
        verify(controls !== null)
        compare(controls.modelNames["Sharpen"], ["Standard"])
        // No file behind the path: its size cannot be read, which only costs a warning.
        ignoreWarning(/Could not get image size/)
        controls.loadImages(["/nonexistent/a.jpg"])
        compare(controls.loadedImages.length, 1)
        compare(controls.currentIndex, 0)
        compare(controls.getImageData(0).fileSize, 0)

        controls.setAutoPilotStatus(TImageSettings.Off)
        compare(controls.currentControls.autoPilot, TImageSettings.Off)

        // A script array is stored as a list; a text stays a text.
        controls.setParam("Face Recovery", "selectedFaces", [0, 2])
        compare(controls.currentControls["Face Recovery"].params.selectedFaces, [0, 2])
        controls.setParam("Sharpen", "label", "abc")
        compare(controls.currentControls["Sharpen"].params.label, "abc")

        controls.setParam("Sharpen", "enabled", true)
        verify(controls.areFiltersEnabled)
        compare(controls.getFilterNamesForFilename(0), "-sharpen")
        controls.closeImage(0)
        compare(controls.currentIndex, -1)
    }
}
