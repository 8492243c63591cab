import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TImagePreviewState"

    QtObject { id: osUtils; property real devicePixelRatio: 1 }

    Component {
        id: stateComp
        TImagePreviewState {
            procResult: ({})
            currentControls: ({})
            currentImage: "/a.jpg"
            imageSize: Qt.size(1200, 800)
            realSize: Qt.size(600, 400)
            flickArea: null
            zoom: 1
            centerOffsetX: 300.7
            centerOffsetY: 200.2
        }
    }

    SignalSpy { id: centerSpy; signalName: "setPreviewCenter" }

    function makeState(props) {
        const state = createTemporaryObject(stateComp, tc, props || {})
        verify(state !== null)
        centerSpy.clear()
        centerSpy.target = state
        return state
    }

    function cleanup() {
        osUtils.devicePixelRatio = 1
    }

    function enhance(scale) {
        return { Enhance: { enabled: true, params: { scale: scale } } }
    }

    function test_initialScale_data() {
        return [
            { tag: "from the result", result: { scale: 2 }, scale: 2 },
            { tag: "1 without one", result: {}, scale: 1 },
        ]
    }

    function test_initialScale(data) {
        compare(makeState({ procResult: data.result }).scale, data.scale)
    }

    function test_firstControlsKeepTheResultScale() {
        const state = makeState({ procResult: { scale: 2 }, currentControls: enhance(4) })
        compare(state.scale, 2)
    }

    function test_scaleFollowsImageAndResult() {
        const state = makeState({ procResult: { scale: 2 } })
        state.currentImage = "/b.jpg"
        compare(state.scale, 1)             // until a result with the real scale arrives
        state.procResult = { scale: 3 }
        compare(state.scale, 3)
        state.procResult = { image: null }
        compare(state.scale, 1)
        compare(centerSpy.count, 0)
    }

    // A new Enhance scale rescales at once and keeps the point at the view's centre offset.
    function test_controlsScale_data() {
        return [
            { tag: "new scale", controls: enhance(2), scale: 2, centred: 1 },
            { tag: "same scale", controls: enhance(1), scale: 1, centred: 0 },
            { tag: "no Enhance", controls: { Denoise: { enabled: true } }, scale: 1, centred: 0 },
            { tag: "Enhance off", controls: { Enhance: { enabled: false, params: { scale: 2 } } }, scale: 1, centred: 0 },
        ]
    }

    function test_controlsScale(data) {
        const state = makeState()
        state.currentControls = data.controls
        compare(state.scale, data.scale)
        compare(centerSpy.count, data.centred)
        if (data.centred) {
            compare(centerSpy.signalArguments[0][0], 300)
            compare(centerSpy.signalArguments[0][1], 200)
        }
    }

    // realSize 600 x 400 and image 1200 x 800 at ratio 1 and scale 1 fit at 0.5.
    function test_fitZoom_data() {
        return [
            { tag: "half", props: {}, fit: 0.5 },
            { tag: "ratio 2", ratio: 2, props: {}, fit: 1 },
            { tag: "scale 2", props: { procResult: { scale: 2 } }, fit: 0.25 },
            { tag: "the narrower side", props: { realSize: Qt.size(600, 200) }, fit: 0.25 },
            { tag: "no image size", props: { imageSize: Qt.size(0, 0) }, fit: 0 },
            { tag: "no view size", props: { realSize: Qt.size(0, 0), imageSize: Qt.size(0, 0) }, fit: 0 },
            { tag: "zero view", props: { realSize: Qt.size(0, 0) }, fit: 0 },
        ]
    }

    function test_fitZoom(data) {
        osUtils.devicePixelRatio = data.ratio || 1
        compare(makeState(data.props).fitZoom, data.fit)
    }

    function test_noFlickArea() {
        const state = makeState()
        compare(state.roi, Qt.rect(0, 0, 0, 0))
        compare(state.moving, false)
    }
}
