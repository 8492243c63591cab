import QtQuick
import QtTest
import TControls
import TImageSettings
import TImageProcessor
import ControlsTestSupport
import PreviewTestSupport
import imageenhance
import "../support/finditem.js" as Items
import "../support/picture.js" as Picture

// The right panel with the real engine on real photographs: what it says of each, and
// pictures of its states for review (build/screenshots).
TestCase {
    id: tc
    name: "PanelWithEngine"
    when: windowShown
    visible: true
    width: 300
    height: 860

    FocusScope { id: globalFocus; width: 1; height: 1 }

    QtObject {
        id: mainSettings
        property color maskOverlayColor: "red"
        property real maskOverlayOpacity: 0.5
    }

    QtObject {
        id: imageReader
        property bool loading: false
    }

    readonly property var photos: [
        { path: "/photos/skimage_astronaut_portrait.png", width: 512, height: 512 },
        { path: "/photos/Nikon_P6000_DSCN0010_gps.jpg", width: 640, height: 480 },
        { path: "/photos/skimage_coffee.png", width: 600, height: 400 },
    ]

    QtObject {
        id: imageUtils
        function imageSize(path) {
            const photo = tc.photos.find(p => p.path === path)
            return photo ? Qt.size(photo.width, photo.height) : Qt.size(-1, -1)
        }
    }

    // The engine with what the main window adds to it.
    TEngineController {
        id: engine
        property var faceLandmarks: []
        property var mask: null
        onAutoProblemsUpdated: (uid, problems) => {
            if (uid === inputImage.uid)
                faceLandmarks = problems.faceLandmarks ?? []
        }
    }

    QtObject {
        id: writer
        property var filesBeingEstimated: []
    }

    QtObject {
        id: superpixels
        property string mode: "add"
        property real brushSize: 0.25
        signal superpixelsChanged()
    }

    TControls {
        id: controls
        modelParamInfo: engine.modelParamInfo
        defaultSubjectType: "Subject"
        Component.onCompleted: {
            const sizes = {}
            for (const photo of tc.photos)
                sizes[photo.path] = { width: photo.width, height: photo.height }
            ControlsTestSupport.useImageSizes(controls, sizes)
            loadImages(tc.photos.map(photo => photo.path))
        }
    }

    Rectangle {
        anchors.fill: panel
        color: baseTheme.color.base90
    }

    TRightPanel {
        id: panel
        width: 300
        height: 860
        controlState: controls
        imageWriter: writer
        imageProcessor: engine
        superpixelController: superpixels
    }

    SignalSpy { id: finishedSpy; target: engine; signalName: "autoPilotFinished" }

    // What the main window does to run Autopilot on a photograph and take its result.
    function runAutopilot(index) {
        controls.currentIndex = index
        const name = tc.photos[index].path.replace("/photos/", "")
        const image = PreviewTestSupport.fixtureImage(name)
        verify(image !== null, name)
        const input = { uid: tc.photos[index].path, filepath: tc.photos[index].path, image: image }
        engine.inputImage = input
        controls.setAutoPilotStatus(TImageSettings.Processing)
        finishedSpy.clear()
        engine.autoPilot(input)
        finishedSpy.wait(30000)
        controls.setAutopilotSettings(finishedSpy.signalArguments[0][1])
        controls.applyAutopilotToImage()
        controls.setAutoPilotStatus(TImageSettings.On)
    }

    function lineTexts() {
        return findSection().problemModel.filter(line => !line.divider).map(line => line.text)
    }

    function findSection() {
        return Items.find(panel, "autoPilotControls")
    }

    function save(name) {
        // The refine box follows the height of the controls it shows with a short animation.
        const box = findSection().parent
        tryVerify(() => Array.from(box.children).some(
                      shown => shown.visible && shown.objectName !== ""
                               && Math.abs(box.height - shown.implicitHeight) < 0.5))
        const image = grabImage(panel)
        image.save(screenshotDirectory + "/right-panel-" + name + ".png")
        return image
    }

    function test_1_photographs_data() {
        const facesLink = baseTheme.wrapLink("faces", "faces")
        return [
            { tag: "portrait: a face to recover", index: 0,
              has: ["Recovering 1 of 1 " + facesLink + "."], lacks: ["noise."] },
            { tag: "noisy photograph: noise removal", index: 1,
              has: ["Removing low luminance noise."], lacks: ["Recovering"] },
            { tag: "clean sharp photograph: neither", index: 2, has: [], lacks: ["noise.", "Sharpening", "Recovering"] },
        ]
    }

    function test_1_photographs(data) {
        runAutopilot(data.index)
        const texts = lineTexts()
        for (const text of data.has)
            verify(texts.indexOf(text) >= 0, text + " in " + JSON.stringify(texts))
        for (const part of data.lacks)
            verify(!texts.some(text => text.indexOf(part) >= 0), part + " in " + JSON.stringify(texts))
        verify(texts.some(text => text.indexOf("detected.") >= 0)) // the subject line
        if (data.index === 0) {
            // Recovery is offered: the module is on and its faces can be chosen.
            verify(controls.currentControls["Face Recovery"].enabled)
            save("browsing")
        }
    }

    function test_2_refineModes() {
        runAutopilot(0)
        const section = findSection()
        section.openRefineMode("subject")
        verify(panel.editingSubject)
        save("subject-refine")
        panel.closeRefineMode()
        section.openRefineMode("faces")
        save("face-refine")
        panel.closeRefineMode()
        verify(!panel.controlsAreLocked)
    }

    function test_3_processing() {
        runAutopilot(1)
        controls.setAutoPilotStatus(TImageSettings.Processing)
        // The busy row takes its place when the panel is next laid out, in the frame the change
        // asks for; the refine box, which clips it, then holds it.
        verify(waitForRendering(panel))
        const row = Items.find(panel, "progressRow")
        const box = findSection().parent
        tryVerify(() => row.visible && row.mapToItem(box, 0, row.height).y <= box.height + 0.5)
        const image = save("processing")
        // The picture shows the busy row under Autopilot's lines: its indicator and text drawn.
        compare(Items.find(row, "progressText").text, "Calculating parameters...")
        verify(Picture.coloursIn(image, panel, row) > 2)
        controls.setAutoPilotStatus(TImageSettings.On)
    }
}
