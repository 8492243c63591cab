import QtQuick
import QtTest
import TImageUtils
import PreviewTestSupport
import imageenhance

Item {
    id: root
    width: 400
    height: 400

    QtObject { id: osUtils; property real devicePixelRatio: 1 }
    TImageUtils { id: imageUtils }

    // The coffee photograph is 600 x 400: in a 300 x 300 navigator it is drawn 300 x 200,
    // with 50 px bands above and below.
    readonly property var coffee: PreviewTestSupport.fixtureImage("skimage_coffee.png")

    Component {
        id: navComp
        Item {
            property alias nav: nav
            width: 300
            height: 300
            TNavigator {
                id: nav
                imageData: ({ image: imageUtils.blankImage(), metadata: {} })
                roi: Qt.rect(0, 0, 600, 400)
                size: Qt.size(600, 400)
                mask: imageUtils.blankImage()
                faceLandmarks: [[100, 100, 50, 60]]
                selectedFaces: [0]
                showMask: false
                showFaces: false
            }
        }
    }

    TestCase {
        id: tc
        name: "TNavigator"
        when: windowShown

        SignalSpy { id: pressedSpy; signalName: "pressed" }
        SignalSpy { id: movedSpy; signalName: "positionChanged" }
        SignalSpy { id: releasedSpy; signalName: "released" }

        function makeNavigator(props) {
            verify(root.coffee !== null)
            const holder = createTemporaryObject(navComp, root)
            verify(holder !== null)
            for (const key in props || {})
                holder.nav[key] = props[key]
            // The picture is scaled at the navigator's size of the moment it is set.
            holder.nav.imageData = { image: root.coffee, metadata: {} }
            for (const spy of [pressedSpy, movedSpy, releasedSpy]) {
                spy.clear()
                spy.target = holder.nav
            }
            tryCompare(holder.nav.navItem, "fillRect", Qt.rect(0, 50, 300, 200), 5000)
            return holder.nav
        }

        function outline(nav) {
            return findChild(nav, "outline")
        }

        function test_regionOnThePicture() {
            const nav = makeNavigator({ roi: Qt.rect(150, 100, 300, 200) })
            compare(nav.navItem.roi, Qt.rect(75, 100, 150, 100))
            const box = outline(nav)
            compare(Qt.rect(box.x, box.y, box.width, box.height), Qt.rect(75, 100, 150, 100))
        }

        // The outline is at least 8 x 8 and pushed back inside at the navigator's right and
        // bottom edges only.
        function test_outline_data() {
            return [
                { tag: "whole image covers the picture", roi: Qt.rect(0, 0, 600, 400), box: Qt.rect(0, 50, 300, 200) },
                { tag: "tiny region grows to 8 x 8", roi: Qt.rect(100, 100, 4, 2), box: Qt.rect(50, 100, 8, 8) },
                { tag: "tiny at the right edge", roi: Qt.rect(598, 100, 2, 2), box: Qt.rect(292, 100, 8, 8) },
                { tag: "tiny at the bottom right", roi: Qt.rect(598, 398, 2, 2), box: Qt.rect(292, 249, 8, 8) },
            ]
        }

        function test_outline(data) {
            const nav = makeNavigator({ roi: data.roi })
            const box = outline(nav)
            compare(Qt.rect(box.x, box.y, box.width, box.height), data.box)
            compare(box.border.color, Qt.color("white"))
            compare(box.children[0].border.color, Qt.color("black"))
        }

        function test_dragReportsPositionsOnThePicture() {
            const nav = makeNavigator()
            let panningAtRelease = true
            nav.released.connect(() => { panningAtRelease = nav.panning })
            mouseMove(nav, 100, 100)
            compare(movedSpy.count, 0)      // hovering is no drag
            mousePress(nav, 100, 100)
            compare(nav.panning, true)
            compare(pressedSpy.count, 1)
            compare(pressedSpy.signalArguments[0][0].x, 100)
            compare(pressedSpy.signalArguments[0][0].y, 50)
            mouseMove(nav, 120, 140)
            compare(movedSpy.count, 1)
            compare(movedSpy.signalArguments[0][0].y, 90)
            mouseRelease(nav, 120, 140)
            compare(releasedSpy.count, 1)
            compare(nav.panning, false)
            compare(panningAtRelease, false)
        }

        function test_pressesInTheBands_data() {
            return [{ tag: "top", y: 20 }, { tag: "bottom", y: 280 }]
        }

        function test_pressesInTheBands(data) {
            const nav = makeNavigator()
            mouseClick(nav, 150, data.y)
            compare(pressedSpy.count, 0)
            compare(releasedSpy.count, 0)
            compare(nav.panning, false)
        }

        function test_disabledTakesNoInput() {
            const nav = makeNavigator()
            nav.enabled = false
            mouseClick(nav, 150, 150)
            compare(pressedSpy.count, 0)
        }

        function test_overlays_data() {
            return [
                { tag: "none", showMask: false, showFaces: false },
                { tag: "mask", showMask: true, showFaces: false },
                { tag: "faces", showMask: false, showFaces: true },
            ]
        }

        // The face boxes lie on the picture at its scale and never take a press.
        function test_overlays(data) {
            const nav = makeNavigator({ showMask: data.showMask, showFaces: data.showFaces })
            const items = nav.navItem.children
            compare(items[1].visible, data.showMask)
            compare(items[2].visible, data.showFaces)
            compare(Qt.rect(items[2].x, items[2].y, items[2].width, items[2].height), nav.navItem.fillRect)
            compare(items[2].currentZoom, 0.5)
            mouseClick(nav, 100, 105)
            compare(pressedSpy.count, 1)
        }

        function test_noImageHidesTheOutline() {
            const nav = makeNavigator()
            nav.size = Qt.size(-1, -1)
            compare(outline(nav).visible, false)
        }
    }
}
