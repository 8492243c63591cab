import QtQuick
import QtTest
import TImageUtils
import TImageProcessor
import PreviewTestSupport
import imageenhance
import "previewtest.js" as T
import "../support/settle.js" as Settle

// One picture per view mode of a real photograph with a processed stand-in result, and the
// face boxes over the portrait, written to build/screenshots for review.
Rectangle {
    id: root
    width: 1000
    height: 600
    color: "#1A1C23"

    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    FocusScope { id: globalFocus }
    QtObject { id: appWindow; property Item contentItem: root }
    QtObject { id: mainSettings; property real maskOverlayOpacity: 0.5; property color maskOverlayColor: "red" }
    TSuperpixelSelection { id: selection }

    Component { id: singleComp; TSingleImageView { anchors.fill: parent } }
    Component { id: splitComp; TSplitImageView { anchors.fill: parent } }
    Component { id: sideComp; TSideBySideImageView { anchors.fill: parent } }

    TestCase {
        id: tc
        name: "Screenshots"
        when: windowShown

        readonly property var portrait: PreviewTestSupport.fixtureImage("skimage_astronaut_portrait.png")
        readonly property var face: [168, 74, 112, 124]

        function test_viewModes_data() {
            return [
                { tag: "single", comp: singleComp, file: "preview-single.png" },
                { tag: "split", comp: splitComp, file: "preview-split.png" },
                { tag: "side by side", comp: sideComp, file: "preview-side-by-side.png" },
                { tag: "side by side, zoom 2", comp: sideComp, file: "preview-side-by-side-zoom2.png", zoom: 2 },
                { tag: "face boxes", comp: singleComp, file: "preview-faces.png", faces: true },
                { tag: "face boxes, split", comp: splitComp, file: "preview-faces-split.png", faces: true, zoom: 2 },
            ]
        }

        function test_viewModes(data) {
            verify(portrait !== null)
            const zoom = data.zoom || 1
            const view = createTemporaryObject(data.comp, root, T.viewInputs(selection, imageUtils, {
                imageData: T.record(portrait), currentZoom: zoom, showFaces: !!data.faces,
                faceLandmarks: [face], selectedFaces: [0] }))
            view.roi = Qt.binding(() => view.flickArea.roi)
            tryVerify(() => view.roi.width > 0)
            view.flickArea.moveToCenter()
            tryVerify(() => !view.moving)
            Settle.nextTurn(tc)
            view.procResult = T.result(PreviewTestSupport.processedRegion(portrait, view.roi, 1), view.roi)
            const preview = findChild(view, "previewImage")
            if (data.faces)
                tryCompare(preview, "updated", true)
            else
                tryCompare(preview, "visible", true)
            const path = PreviewTestSupport.screenshotPath(data.file)
            Settle.settledGrab(tc, root).save(path)
            verify(osUtils.fileExists(path), path)
        }
    }
}
