import QtQuick
import QtQuick.Controls
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TScrollBar"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 300
    height: 300

    Component {
        id: viewComp
        Flickable {
            id: view
            property real contentSize: 100
            width: 200
            height: 200
            contentHeight: contentSize
            contentWidth: contentSize
            ScrollBar.vertical: TScrollBar { parent: view }
            ScrollBar.horizontal: TScrollBar { parent: view; orientation: Qt.Horizontal }
        }
    }

    function test_geometry() {
        const view = createTemporaryObject(viewComp, tc)
        const bar = view.ScrollBar.vertical
        compare(bar.width, 12)
        compare(bar.height, 200)
        compare(bar.x, 200 - 12)
        compare(bar.contentItem.width, 6)
        compare(bar.minimumSize, 0.1)
        const across = view.ScrollBar.horizontal
        compare(across.height, 12)
        compare(across.width, 200)
        compare(across.y, 200 - 12)
        compare(across.contentItem.height, 6)
    }

    // The handle shows when the bar is always on, or the view holds more than it shows.
    function test_handleOpacity_data() {
        return [
            { tag: "always on, all shown", policy: ScrollBar.AlwaysOn, content: 100, opacity: 0.75 },
            { tag: "as needed, all shown", policy: ScrollBar.AsNeeded, content: 100, opacity: 0 },
            { tag: "as needed, more content", policy: ScrollBar.AsNeeded, content: 800, opacity: 0.75 },
        ]
    }

    function test_handleOpacity(data) {
        const view = createTemporaryObject(viewComp, tc, { contentSize: data.content })
        const bar = view.ScrollBar.vertical
        bar.policy = data.policy
        tryCompare(bar.contentItem, "opacity", data.opacity, 1000)
        compare(bar.contentItem.color, baseTheme.color.base50)
    }
}
