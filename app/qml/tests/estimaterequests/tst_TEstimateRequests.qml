import QtQuick
import QtTest
import TImageProcessor
import TImageUtils
import PreviewTestSupport
import imageenhance

// Which image the window asks a size estimate for, with the real hand-over and engine, a writer
// double that records the requests it gets, and the host double of the test runner.
TestCase {
    id: tc
    name: "TEstimateRequests"

    TImageUtils { id: imageUtils }

    QtObject {
        id: dialogDouble
        property string currentImageFormat: "preserve"
        function getOiioOptions(extension) {
            return { quality: 90 }
        }
    }

    QtObject {
        id: writerDouble
        property var estimated: []
        function estimateFileSize(imageData, extension, options) {
            estimated = estimated.concat([imageData.filepath])
        }
    }

    Component {
        id: fixtureComp

        Item {
            property alias requests: requests
            property alias engine: engine
            property alias handOver: handOver

            TEngineController { id: engine }
            TExportHandOver {
                id: handOver
                saveDialog: dialogDouble
                exporter: null
                writer: writerDouble
                currentImage: "/photos/current.jpg"
                imageData: ({})
                currentFromRaw: false
            }
            TEstimateRequests {
                id: requests
                handOver: handOver
                engine: engine
                currentImage: "/photos/current.jpg"
            }
        }
    }

    readonly property var picture: PreviewTestSupport.solidImage(8, 8, "grey")

    function make() {
        const made = createTemporaryObject(fixtureComp, tc)
        verify(made !== null)
        return made
    }

    function hostLoads() {
        return tIntegrations.calls.filter(call => call.name === "loadImage").map(call => call.args)
    }

    function init() {
        tIntegrations.isPluginMode = false
        tIntegrations.loading = false
        tIntegrations.clearCalls()
        writerDouble.estimated = []
    }

    function cleanup() {
        tIntegrations.isPluginMode = false
    }

    // The current image is estimated once the engine has it as its input, and only with a
    // picture: until then the engine's input is the image shown before, or none.
    function test_currentImage_data() {
        return [
            { tag: "the engine has it", input: { uid: "1", filepath: "/photos/current.jpg", image: picture },
              estimated: ["/photos/current.jpg"] },
            { tag: "the engine still has the one before", input: { uid: "0", filepath: "/photos/before.jpg", image: picture },
              estimated: [] },
            { tag: "no input yet", input: {}, estimated: [] },
            { tag: "no picture", input: { uid: "1", filepath: "/photos/current.jpg" }, estimated: [] },
            { tag: "an empty picture", input: { uid: "1", filepath: "/photos/current.jpg", image: imageUtils.blankImage() },
              estimated: [] },
        ]
    }

    function test_currentImage(data) {
        const made = make()
        made.engine.inputImage = data.input
        made.requests.estimateCurrentImage()
        compare(writerDouble.estimated, data.estimated)
        compare(made.handOver.filesBeingEstimated, data.estimated)
    }

    // Several changes of the export options in a row ask for one estimate, once they settled.
    function test_optionsChangedAskOnce() {
        const made = make()
        made.engine.inputImage = { uid: "1", filepath: "/photos/current.jpg", image: picture }
        made.requests.optionsChanged()
        made.requests.optionsChanged()
        compare(writerDouble.estimated, [])
        tryVerify(() => writerDouble.estimated.length > 0)
        compare(writerDouble.estimated, ["/photos/current.jpg"])
    }

    // In plug-in mode the export dialog's image is estimated at once when it is the current one
    // and the host has delivered it; any other is first asked of the host and estimated when it
    // arrives; a delivery of an image not asked for is no request.
    function test_hostImages() {
        tIntegrations.isPluginMode = true
        const made = make()
        const current = { uid: "1", filepath: "/photos/current.jpg", image: picture }
        made.requests.estimateHostImage("/photos/current.jpg", current)
        compare(writerDouble.estimated, ["/photos/current.jpg"])
        compare(hostLoads(), [])

        made.requests.estimateHostImage("/photos/other.tif", current)
        compare(hostLoads(), [["/photos/other.tif", true]])
        compare(made.requests.pathForEstimating, "/photos/other.tif")
        compare(made.requests.imageForEstimating, {})
        made.requests.hostImageDelivered("/photos/third.tif", { filepath: "/photos/third.tif", image: picture })
        compare(writerDouble.estimated, ["/photos/current.jpg"])
        made.requests.hostImageDelivered("/photos/other.tif", { filepath: "/photos/other.tif", image: picture })
        compare(made.requests.imageForEstimating.filepath, "/photos/other.tif")
        compare(writerDouble.estimated, ["/photos/current.jpg", "/photos/other.tif"])
    }

    // While the host is still reading, or before it delivered the current image, nothing is
    // estimated: the current image is asked of the host like any other.
    function test_hostImageWithoutPicture_data() {
        return [
            { tag: "host still reading", loading: true, delivery: { filepath: "/photos/current.jpg", image: picture },
              loads: [["/photos/current.jpg", true]] },
            { tag: "nothing delivered yet", loading: false, delivery: {}, loads: [] },
        ]
    }

    function test_hostImageWithoutPicture(data) {
        tIntegrations.isPluginMode = true
        tIntegrations.loading = data.loading
        const made = make()
        made.requests.estimateHostImage("/photos/current.jpg", data.delivery)
        compare(writerDouble.estimated, [])
        compare(hostLoads(), data.loads)
    }
}
