import QtQuick
import QtQuick.Controls
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TResizeHandles"
    when: windowShown

    Component {
        id: windowComp
        ApplicationWindow {
            id: window
            x: 100
            y: 100
            width: 600
            height: 400
            visible: true
            flags: Qt.FramelessWindowHint | Qt.Window
            readonly property alias handles: handles
            TResizeHandles {
                id: handles
                window: window
            }
        }
    }
    SignalSpy {
        id: spy
        signalName: "resizeStarted"
    }

    function test_areas_data() {
        return [
            { tag: "left edge", area: "leftEdge", rect: [0, 0, 5, 400], cursor: Qt.SizeHorCursor, edges: Qt.LeftEdge },
            { tag: "right edge", area: "rightEdge", rect: [595, 0, 5, 400], cursor: Qt.SizeHorCursor, edges: Qt.RightEdge },
            { tag: "bottom edge", area: "bottomEdge", rect: [0, 395, 600, 5], cursor: Qt.SizeVerCursor, edges: Qt.BottomEdge },
            { tag: "top edge", area: "topEdge", rect: [0, 0, 600, 5], cursor: Qt.SizeVerCursor, edges: Qt.TopEdge },
            { tag: "top-left", area: "topLeftCorner", rect: [0, 0, 5, 5], cursor: Qt.SizeFDiagCursor,
              edges: Qt.TopEdge | Qt.LeftEdge },
            { tag: "top-right", area: "topRightCorner", rect: [595, 0, 5, 5], cursor: Qt.SizeBDiagCursor,
              edges: Qt.TopEdge | Qt.RightEdge },
            { tag: "bottom-left", area: "bottomLeftCorner", rect: [0, 395, 5, 5], cursor: Qt.SizeBDiagCursor,
              edges: Qt.BottomEdge | Qt.LeftEdge },
            { tag: "bottom-right", area: "bottomRightCorner", rect: [595, 395, 5, 5], cursor: Qt.SizeFDiagCursor,
              edges: Qt.BottomEdge | Qt.RightEdge },
        ]
    }

    function test_areas(data) {
        const window = createTemporaryObject(windowComp, tc)
        verify(waitForRendering(window.contentItem))
        const area = findChild(window.handles, data.area)
        compare([area.x, area.y, area.width, area.height], data.rect)
        compare(area.cursorShape, data.cursor)
        compare(area.edges, data.edges)
        compare(area.acceptedButtons, Qt.LeftButton)
        compare(area.pressAndHoldInterval, 100)
        // The area that takes a press in its middle is the area itself (corners over edges).
        const centre = window.handles.mapFromItem(area, area.width / 2, area.height / 2)
        compare(window.handles.childAt(centre.x, centre.y), area)
    }

    function test_shortPressResizesNothing() {
        const window = createTemporaryObject(windowComp, tc)
        verify(waitForRendering(window.contentItem))
        spy.target = window.handles
        spy.clear()
        const area = findChild(window.handles, "rightEdge")
        mousePress(area, 2, 200)
        mouseRelease(area, 2, 200, Qt.LeftButton, Qt.NoModifier, 20)
        // The hold interval is itself the rule under test: a hold would have fired by now.
        wait(area.pressAndHoldInterval + 50)
        mousePress(area, 2, 200, Qt.RightButton)
        wait(area.pressAndHoldInterval + 50)
        mouseRelease(area, 2, 200, Qt.RightButton)
        compare(spy.count, 0)
        compare(window.width, 600)
    }

    function test_dragResizes_data() {
        return [
            { tag: "right edge", area: "rightEdge", move: [40, 0], geometry: [100, 100, 640, 400] },
            { tag: "bottom-right corner", area: "bottomRightCorner", move: [30, 20], geometry: [100, 100, 630, 420] },
            { tag: "left edge", area: "leftEdge", move: [-50, 0], geometry: [50, 100, 650, 400] },
            { tag: "top edge", area: "topEdge", move: [0, 30], geometry: [100, 130, 600, 370] },
        ]
    }

    function test_dragResizes(data) {
        const window = createTemporaryObject(windowComp, tc)
        verify(waitForRendering(window.contentItem))
        tryCompare(window, "x", 100)
        spy.target = window.handles
        spy.clear()
        const area = findChild(window.handles, data.area)
        const [cx, cy] = [Math.floor(area.width / 2), Math.floor(area.height / 2)]
        mousePress(area, cx, cy)
        tryCompare(spy, "count", 1) // once the press is held past its interval
        compare(spy.signalArguments[0][0], area.edges)
        mouseMove(area, cx + data.move[0], cy + data.move[1])
        mouseRelease(area, cx + data.move[0], cy + data.move[1])
        tryCompare(window, "width", data.geometry[2])
        compare([window.x, window.y, window.width, window.height], data.geometry)
    }
}
