import QtQuick
import QtQuick.Layouts
import QtTest
import imageenhance

Item {
    id: root
    width: 200
    height: 100

    Component {
        id: rowComp
        RowLayout {
            spacing: 0
            property alias spinner: spinner
            property alias after: after
            TBusyIndicator { id: spinner }
            Rectangle { id: after; Layout.preferredWidth: 5; Layout.preferredHeight: 5 }
        }
    }

    TestCase {
        id: tc
        name: "TBusyIndicator"
        when: windowShown

        function test_runningShowsAndPlays_data() {
            return [
                { tag: "stopped: hidden, still, no room", running: false, size: 10, afterX: 0 },
                { tag: "running", running: true, size: 10, afterX: 10 },
                { tag: "running, larger", running: true, size: 24, afterX: 24 },
            ]
        }

        function test_runningShowsAndPlays(data) {
            const row = createTemporaryObject(rowComp, root)
            row.spinner.size = data.size
            row.spinner.running = data.running
            tryCompare(row.after, "x", data.afterX)
            compare(row.spinner.visible, data.running)
            compare(row.spinner.playing, data.running)
            compare(row.spinner.width, data.size)
            compare(row.spinner.height, data.size)
            compare(String(row.spinner.source), "qrc:/icons/dual-spinner-20.gif")
        }

        function test_stoppingStopsPlaying() {
            const row = createTemporaryObject(rowComp, root)
            row.spinner.running = true
            tryCompare(row.spinner, "playing", true)
            row.spinner.running = false
            compare(row.spinner.playing, false)
            tryCompare(row.after, "x", 0)
        }
    }
}
