import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TWelcomeScreen"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: screenComp
        Item {
            width: tc.width
            height: tc.height
            property alias screen: screen
            TWelcomeScreen { id: screen }
        }
    }
    Component {
        id: draggerComp
        Rectangle {
            width: 10
            height: 10
            Drag.active: false
            Drag.hotSpot: Qt.point(5, 5)
        }
    }

    SignalSpy { id: browseSpy; signalName: "browseImages" }

    function makeScreen() {
        const holder = createTemporaryObject(screenComp, tc)
        verify(holder !== null)
        browseSpy.clear()
        browseSpy.target = holder.screen
        urlOpener.clear()
        return holder.screen
    }

    function test_clicks_data() {
        return [
            { tag: "margin", target: "", x: 10, y: 300 },
            { tag: "panel", target: "panel", x: 30, y: 30 },
            { tag: "button", target: "browseButton" },
        ]
    }

    function test_clicks(data) {
        const screen = makeScreen()
        const item = data.target ? findChild(screen, data.target) : screen
        verify(item !== null)
        if (data.x === undefined)
            mouseClick(item)
        else
            mouseClick(item, data.x, data.y)
        compare(browseSpy.count, 1)
        compare(urlOpener.urls, [])
    }

    function test_guideLinkOpensOnlyTheGuide() {
        const screen = makeScreen()
        mouseClick(findChild(screen, "guideLink"))
        compare(browseSpy.count, 0)
        compare(urlOpener.urls, ["https://support.velmora-lumicor.com/article/124-velmora-lumicor-quick-start"])
    }

    function test_dragHighlight_data() {
        return [{ tag: "left", drop: false }, { tag: "dropped", drop: true }]
    }

    function test_dragHighlight(data) {
        const screen = makeScreen()
        const panel = findChild(screen, "panel")
        compare(String(panel.color), String(baseTheme.color.base80))
        const dragger = createTemporaryObject(draggerComp, screen, { x: 395, y: 295 })
        dragger.Drag.active = true
        tryCompare(panel, "color", baseTheme.color.primary50)
        if (data.drop)
            dragger.Drag.drop()
        else
            dragger.Drag.active = false
        tryCompare(panel, "color", baseTheme.color.base80)
        compare(browseSpy.count, 0)
    }
}
