import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TDeferredCall"

    Component {
        id: callComp
        TDeferredCall {}
    }
    SignalSpy {
        id: spy
        signalName: "triggered"
    }

    // A burst of requests is answered once, after the turn of the event loop it came in; the
    // next burst gets an answer of its own.
    function test_burstIsAnsweredOnceLater() {
        const call = createTemporaryObject(callComp, tc)
        spy.target = call
        spy.clear()
        call.schedule()
        call.schedule()
        call.schedule()
        compare(spy.count, 0)
        tryCompare(spy, "count", 1)
        wait(0)
        compare(spy.count, 1)
        call.schedule()
        compare(spy.count, 1)
        tryCompare(spy, "count", 2)
    }

    function test_nothingScheduledNothingAnswered() {
        const call = createTemporaryObject(callComp, tc)
        spy.target = call
        spy.clear()
        wait(0)
        compare(spy.count, 0)
    }
}
