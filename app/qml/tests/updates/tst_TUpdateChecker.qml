import QtQuick
import QtTest
import TNetwork

// The checker as the window uses it: no feed configured means no updates.
TestCase {
    name: "TUpdateChecker"

    TUpdateChecker {
        id: checker
        version: "1.0.0"
    }
    SignalSpy {
        id: none
        target: checker
        signalName: "noUpdateAvailable"
    }

    function test_noFeedMeansNoUpdates_data() {
        return [
            { tag: "automatic", manual: false },
            { tag: "asked for", manual: true },
        ]
    }

    function test_noFeedMeansNoUpdates(data) {
        none.clear()
        compare(checker.feedFile, "")
        if (data.manual)
            checker.checkForUpdates(true)
        else
            checker.checkForUpdates()
        none.wait()
        compare(none.signalArguments[0][0], data.manual)
        compare(checker.isUpdateAvailable, false)
        compare(checker.updateVersions, [])
    }
}
