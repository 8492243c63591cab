import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TToggleButton"
    when: windowShown
    visible: true
    width: 300
    height: 100

    Component {
        id: toggleComp
        TToggleButton { width: 200; leftText: "Add"; rightText: "Subtract" }
    }

    SignalSpy { id: clicks; signalName: "clicked" }

    function test_selection_data() {
        return [
            { tag: "click the selected half", click: 0, value: 0, clicks: 0 },
            { tag: "click the other half", click: 1, value: 1, clicks: 1 },
            { tag: "setValue(1) emits nothing", set: 1, value: 1, clicks: 0 },
            { tag: "setValue(2) is ignored", set: 2, value: 0, clicks: 0 },
        ]
    }

    function test_selection(data) {
        const toggle = createTemporaryObject(toggleComp, tc)
        clicks.clear()
        clicks.target = toggle
        if (data.click !== undefined)
            mouseClick(findChild(toggle, "half" + data.click))
        else
            toggle.setValue(data.set)
        compare(toggle.value, data.value)
        compare(clicks.count, data.clicks)
    }
}
