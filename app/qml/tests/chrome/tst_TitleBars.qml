import QtQuick
import QtQuick.Controls
import QtTest
import imageenhance

// The drawn and the macOS title bar: double clicks, drags and the window buttons.
TestCase {
    id: tc
    name: "TitleBars"
    when: windowShown
    visible: true
    width: 800
    height: 100

    property double now: 1e12

    Component {
        id: windowComp
        ApplicationWindow {
            id: window
            width: 800
            height: 400
            visible: true
            flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.Window | Qt.WindowMinimizeButtonHint
            readonly property alias bar: bar
            property int closed: 0
            onClosing: close => { close.accepted = false; closed++ }
            WinTitleBar {
                id: bar
                width: parent.width
                window: window
                windowTitle: "A rather long title"
                menuBar: Item {}
                updateIndicator: Item {}
                clock: TClock { function now(): date { return new Date(tc.now) } }
            }
        }
    }
    Component {
        id: macComp
        MacTitleBar {
            width: 800
            height: 30
            windowTitle: "photo.jpg - App 1.0"
            updateIndicator: Item {}
            clock: TClock { function now(): date { return new Date(tc.now) } }
        }
    }
    SignalSpy {
        id: spy
    }

    function clicksAt(bar, gaps) {
        mouseClick(bar, 200, 15)
        for (const gap of gaps) {
            tc.now += gap
            mouseClick(bar, 200, 15)
        }
    }

    function test_doubleClicks_data() {
        return [
            { tag: "single click", gaps: [], toggles: 0 },
            { tag: "499 ms apart", gaps: [499], toggles: 1 },
            { tag: "500 ms apart", gaps: [500], toggles: 0 },
            { tag: "three clicks 200 ms apart", gaps: [200, 200], toggles: 2 },
            { tag: "slow then quick", gaps: [900, 100], toggles: 1 },
        ]
    }

    function test_doubleClicks(data) {
        const bar = createTemporaryObject(macComp, tc)
        spy.target = bar
        spy.signalName = "showMaximized"
        spy.clear()
        waitForRendering(bar)
        compare(bar.lastClickedTime, 0)
        clicksAt(bar, data.gaps)
        compare(spy.count, data.toggles)
        compare(bar.lastClickedTime, tc.now)
    }

    function test_drawnBarTogglesItsWindow_data() {
        return [
            { tag: "499 ms", gaps: [499], maximized: true },
            { tag: "500 ms", gaps: [500], maximized: false },
            { tag: "three clicks", gaps: [200, 200], maximized: false },
        ]
    }

    function test_drawnBarTogglesItsWindow(data) {
        const window = createTemporaryObject(windowComp, tc)
        verify(waitForRendering(window.contentItem))
        compare(window.visibility, Window.Windowed)
        clicksAt(window.bar, data.gaps)
        tryCompare(window, "visibility", data.maximized ? Window.Maximized : Window.Windowed)
    }

    function test_windowButtons() {
        const window = createTemporaryObject(windowComp, tc)
        verify(waitForRendering(window.contentItem))
        const maximize = findChild(window.bar, "maximizeButton")
        compare(maximize.glyph, "maximize")
        mouseClick(maximize)
        tryCompare(window, "visibility", Window.Maximized)
        tryCompare(maximize, "glyph", "restore")
        mouseClick(maximize)
        tryCompare(window, "visibility", Window.Windowed)
        tryCompare(maximize, "glyph", "maximize")
        // Closing goes through the window's closing handler.
        mouseClick(findChild(window.bar, "closeButton"))
        compare(window.closed, 1)
    }

    function test_maximizeGlyph_data() {
        return [
            { tag: "windowed", state: 2, glyph: "maximize" },
            { tag: "maximised", state: 4, glyph: "restore" },
            { tag: "full screen", state: 5, glyph: "restore" },
        ]
    }

    function test_maximizeGlyph(data) {
        const controls = createTemporaryQmlObject("import imageenhance; WinWindowControls { height: 30; windowState: "
                                                  + data.state + " }", tc)
        compare(findChild(controls, "maximizeButton").glyph, data.glyph)
        compare(controls.width, 150)
    }

    function test_longTitleIsElidedInTheMiddle() {
        const window = createTemporaryObject(windowComp, tc)
        window.bar.windowTitle = "x".repeat(300) + ".jpg - App 1.0"
        const label = findChild(window.bar, "titleLabel")
        verify(label.width > 0 && label.width <= 600, label.width)
        verify(label.truncated)
    }

    function test_dragMovesTheMacWindow() {
        const bar = createTemporaryObject(macComp, tc)
        spy.target = bar
        spy.signalName = "startSystemMove"
        spy.clear()
        waitForRendering(bar)
        mousePress(bar, 300, 15)
        for (let i = 1; i <= 10; ++i)
            mouseMove(bar, 300 + i * 5, 15)
        mouseRelease(bar, 350, 15)
        compare(spy.count, 1)
    }
}
