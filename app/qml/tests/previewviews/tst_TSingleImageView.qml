import QtQuick
import QtTest
import TImageUtils
import TImageProcessor
import PreviewTestSupport
import imageenhance
import "previewtest.js" as T

Item {
    id: root
    width: 400
    height: 300

    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    FocusScope { id: globalFocus }
    QtObject { id: appWindow; property Item contentItem: root }
    QtObject { id: mainSettings; property real maskOverlayOpacity: 0.5; property color maskOverlayColor: "green" }
    TSuperpixelSelection { id: selection }

    Component {
        id: viewComp
        TSingleImageView { anchors.fill: parent }
    }

    TestCase {
        id: tc
        name: "TSingleImageView"
        when: windowShown

        // The result of the visible region at output scale lies exactly over the original's
        // visible part: its edges are the original's edges.
        function test_resultCoversTheVisibleOriginal_data() {
            return [
                { tag: "scale 1, zoom 1", image: [1000, 700], scale: 1, zoom: 1, roi: Qt.rect(0, 0, 400, 300),
                  result: ["result", "result", "result", "result"] },
                { tag: "scale 2, zoom 1", image: [1000, 700], scale: 2, zoom: 1, roi: Qt.rect(0, 0, 200, 150),
                  result: ["result", "result", "result", "result"] },
                { tag: "scale 2, zoom 0.5", image: [1000, 700], scale: 2, zoom: 0.5, roi: Qt.rect(0, 0, 400, 300),
                  result: ["result", "result", "result", "result"] },
                { tag: "picture smaller than the view", image: [200, 100], scale: 1, zoom: 1, roi: Qt.rect(0, 0, 200, 100),
                  probes: [[100, 100], [299, 199], [99, 150], [300, 150]], result: ["result", "result", "none", "none"] },
            ]
        }

        function test_resultCoversTheVisibleOriginal(data) {
            const view = createTemporaryObject(viewComp, root, T.viewInputs(selection, imageUtils, {
                imageData: T.record(PreviewTestSupport.solidImage(data.image[0], data.image[1], "red")),
                currentScale: data.scale, currentZoom: data.zoom }))
            view.roi = Qt.binding(() => view.flickArea.roi)
            tryCompare(view.flickArea, "roi", data.roi)
            view.procResult = T.result(PreviewTestSupport.solidImage(data.roi.width * data.scale, data.roi.height * data.scale, "blue"),
                                       data.roi, data.scale)
            const probes = data.probes || [[0, 0], [399, 0], [0, 299], [399, 299]]
            tryVerify(() => JSON.stringify(probes.map(p => T.side(grabImage(view), p[0], p[1]))) === JSON.stringify(data.result),
                      5000, JSON.stringify(probes.map(p => T.side(grabImage(view), p[0], p[1]))))
        }

        // After a pan the previous result stays hidden until one for the new region paints.
        function test_panHidesTheResultUntilANewOne() {
            const view = createTemporaryObject(viewComp, root, T.viewInputs(selection, imageUtils, {
                imageData: T.record(PreviewTestSupport.solidImage(1000, 700, "red")) }))
            view.roi = Qt.binding(() => view.flickArea.roi)
            tryCompare(view.flickArea, "roi", Qt.rect(0, 0, 400, 300))
            view.procResult = T.result(PreviewTestSupport.solidImage(400, 300, "blue"), view.roi)
            tryVerify(() => T.side(grabImage(view), 200, 150) === "result")
            view.flickArea.moveTo(100, 0, false)
            tryCompare(view.flickArea, "roi", Qt.rect(100, 0, 400, 300))
            tryVerify(() => T.side(grabImage(view), 200, 150) === "original")
            view.procResult = T.result(PreviewTestSupport.solidImage(400, 300, "blue"), view.roi)
            tryVerify(() => T.side(grabImage(view), 200, 150) === "result")
        }
    }
}
