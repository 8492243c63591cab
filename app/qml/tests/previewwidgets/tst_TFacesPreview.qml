import QtQuick
import QtTest
import TImageUtils
import imageenhance

Item {
    id: root
    width: 400
    height: 300

    OSUtils { id: osUtils }

    Component {
        id: facesComp
        TFacesPreview { anchors.fill: parent }
    }

    Component {
        id: spyComp
        SignalSpy {}
    }

    TestCase {
        id: tc
        name: "TFacesPreview"
        when: windowShown

        function boxes(faces) {
            const found = []
            for (let i = 0; i < faces.children.length; ++i)
                if (faces.children[i].border !== undefined)
                    found.push(faces.children[i])
            return found
        }

        function makeFaces(properties) {
            return createTemporaryObject(facesComp, root, Object.assign({
                currentZoom: 1, roi: Qt.rect(0, 0, 1000, 1000), selectedFaces: [] }, properties))
        }

        // Device pixel ratio 1 here: full boxes and compact boxes share their geometry.
        function test_geometry_data() {
            return [
                { tag: "full, zoom 1", zoom: 1, small: false, face: [10, 20, 30, 40],
                  rect: [10, 20, 31, 41], frame: 4, radius: 4, fill: "transparent" },
                { tag: "full, zoom 4", zoom: 4, small: false, face: [10, 20, 30, 40],
                  rect: [40, 80, 124, 164], frame: 8, radius: 8, fill: "transparent" },
                { tag: "full, zoom 0.01: minimum frame and size", zoom: 0.01, small: false, face: [100, 200, 30, 40],
                  rect: [1, 2, 1, 1], frame: 1, radius: 1, fill: "transparent" },
                { tag: "full, zero-sized face", zoom: 0.5, small: false, face: [10, 10, 0, 0],
                  rect: [5, 5, 1, 1], frame: 4 * Math.sqrt(0.5), radius: 4 * Math.sqrt(0.5), fill: "transparent" },
                { tag: "compact box", zoom: 0.5, small: true, face: [100, 200, 300, 400],
                  rect: [50, 100, 150.5, 200.5], frame: 2, radius: 4, fill: "transparent" },
                { tag: "compact, narrow face: 8 x 8 marker", zoom: 0.5, small: true, face: [100, 200, 49, 400],
                  rect: [(100 + 24.5) * 0.5 - 4, (200 + 200) * 0.5 - 4, 8, 8], frame: 0, radius: 4, fill: "grey" },
                { tag: "compact, low face: marker", zoom: 0.5, small: true, face: [100, 200, 300, 20],
                  rect: [(100 + 150) * 0.5 - 4, (200 + 10) * 0.5 - 4, 8, 8], frame: 0, radius: 4, fill: "grey" },
                { tag: "compact, exactly 5 %: box", zoom: 0.5, small: true, face: [100, 200, 50, 50],
                  rect: [50, 100, 25.5, 25.5], frame: 2, radius: 4, fill: "transparent" },
            ]
        }

        function test_geometry(data) {
            const faces = makeFaces({ currentZoom: data.zoom, small: data.small, faceLandmarks: [data.face] })
            const box = boxes(faces)[0]
            fuzzyCompare(box.x, data.rect[0], 1e-6)
            fuzzyCompare(box.y, data.rect[1], 1e-6)
            fuzzyCompare(box.width, data.rect[2], 1e-6)
            fuzzyCompare(box.height, data.rect[3], 1e-6)
            fuzzyCompare(box.border.width, data.frame, 1e-6)
            fuzzyCompare(box.radius, data.radius, 1e-6)
            verify(Qt.colorEqual(box.color, data.fill), String(box.color))
            const inner = box.children[0]
            compare(String(inner.border.color), "#000000")
            fuzzyCompare(inner.border.width, data.small ? 2 : data.frame, 1e-6)
            fuzzyCompare(inner.x, data.small ? 2 : data.frame, 1e-6)
            compare(inner.radius, data.small ? 4 : 0)
        }

        function test_colourBySelection_data() {
            return [
                { tag: "selected 1", selected: [1], colours: ["grey", "yellow", "grey"] },
                { tag: "selected 0 and 2", selected: [0, 2], colours: ["yellow", "grey", "yellow"] },
                { tag: "none selected", selected: [], colours: ["grey", "grey", "grey"] },
                { tag: "selection missing", selected: undefined, colours: ["grey", "grey", "grey"] },
            ]
        }

        function test_colourBySelection(data) {
            const faces = makeFaces({ faceLandmarks: [[0, 0, 10, 10], [50, 0, 10, 10], [100, 0, 10, 10]], selectedFaces: data.selected })
            compare(boxes(faces).map(b => Qt.colorEqual(b.border.color, "yellow") ? "yellow" : (Qt.colorEqual(b.border.color, "grey") ? "grey" : String(b.border.color))),
                    data.colours)
        }

        function test_noFacesDrawNothing_data() {
            return [ { tag: "empty", faces: [] }, { tag: "missing", faces: undefined } ]
        }

        function test_noFacesDrawNothing(data) {
            compare(boxes(makeFaces({ faceLandmarks: data.faces })).length, 0)
        }

        function test_clickTogglesThatFace() {
            const faces = makeFaces({ currentZoom: 2, faceLandmarks: [[0, 0, 20, 20], [50, 40, 20, 20]] })
            const toggles = createTemporaryObject(spyComp, tc, { target: faces, signalName: "toggleFace" })
            mouseClick(faces, 120, 100)
            compare(toggles.count, 1)
            compare(toggles.signalArguments[0][0], 1)
            mouseClick(faces, 300, 250)
            compare(toggles.count, 1)
        }
    }
}
