import QtQuick
import QtQuick.Layouts
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TBusyIndicator"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 200
    height: 100

    Component {
        id: rowComp
        RowLayout {
            property alias spinner: spinner
            spacing: 0
            TBusyIndicator { id: spinner; size: 20 }
            Rectangle { implicitWidth: 30; implicitHeight: 10 }
        }
    }

    function test_runningShowsAndPlays_data() {
        return [
            { tag: "running", running: true, width: 50 },
            { tag: "stopped: hidden, still, no room", running: false, width: 30 },
        ]
    }

    function test_runningShowsAndPlays(data) {
        const row = createTemporaryObject(rowComp, tc)
        row.spinner.running = data.running
        compare(row.spinner.visible, data.running)
        compare(row.spinner.playing, data.running)
        tryCompare(row, "implicitWidth", data.width)
        compare(row.spinner.width, 20)
        compare(String(row.spinner.source), String(baseTheme.icon.spinner))
    }
}
