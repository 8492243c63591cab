import QtQuick
import QtTest
import imageenhance

Item {
    id: root
    width: 300
    height: 200

    // Whatever reaches the items below the overlay.
    MouseArea {
        id: below
        property int presses: 0
        property int wheels: 0
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onPressed: presses++
        onWheel: wheels++
    }

    Component {
        id: overlayComp
        TBlockingOverlay {}
    }

    Component {
        id: spyComp
        SignalSpy {}
    }

    TestCase {
        id: tc
        name: "TBlockingOverlay"
        when: windowShown

        function init() {
            below.presses = 0
            below.wheels = 0
        }

        function test_coversItsParentDimmed() {
            const overlay = createTemporaryObject(overlayComp, root)
            compare(overlay.width, 300)
            compare(overlay.height, 200)
            compare(overlay.opacity, 0.75)
            verify(Qt.colorEqual(overlay.color, "black"))
        }

        function test_nothingReachesBelow_data() {
            return [
                { tag: "left press", act: () => mouseClick(root, 100, 100, Qt.LeftButton), clicks: 1 },
                { tag: "right press", act: () => mouseClick(root, 100, 100, Qt.RightButton), clicks: 1 },
                { tag: "wheel", act: () => mouseWheel(root, 100, 100, 0, 120), clicks: 0 },
                { tag: "wheel back", act: () => mouseWheel(root, 100, 100, 0, -360), clicks: 0 },
                { tag: "hover", act: () => { mouseMove(root, 10, 10); mouseMove(root, 150, 100) }, clicks: 0, hover: true },
            ]
        }

        function test_nothingReachesBelow(data) {
            mouseMove(root, 299, 199)
            const overlay = createTemporaryObject(overlayComp, root)
            const clicked = createTemporaryObject(spyComp, tc, { target: overlay, signalName: "clicked" })
            data.act()
            compare(below.presses, 0)
            compare(below.wheels, 0)
            if (data.hover)
                compare(below.containsMouse, false)
            compare(clicked.count, data.clicks)
        }

        function test_belowWorksWithoutOverlay() {
            mouseClick(root, 100, 100)
            mouseWheel(root, 100, 100, 0, 120)
            compare(below.presses, 1)
            compare(below.wheels, 1)
        }
    }
}
