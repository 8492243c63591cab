import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TCloseButton"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 300
    height: 200

    Component {
        id: panelComp
        Rectangle {
            width: 200
            height: 100
            property alias button: button
            TCloseButton { id: button }
        }
    }

    SignalSpy { id: closes; signalName: "close" }

    function test_placeHoverAndClick() {
        const panel = createTemporaryObject(panelComp, tc)
        const button = panel.button
        compare(button.width, 34)
        compare(button.height, 34)
        compare(button.x, 200 - 34)
        compare(button.y, 0)
        const icon = button.children[0]
        compare(icon.color, baseTheme.color.base50)
        mouseMove(button, 2, 2)
        tryCompare(icon, "color", baseTheme.color.base30)
        closes.target = button
        // The whole area reacts, not only the cross.
        mouseClick(button, 2, 2)
        compare(closes.count, 1)
        compare(button.children[1].cursorShape, Qt.PointingHandCursor)
    }
}
