import QtQuick

// When the window checks for updates and which update dialog an answer opens. A check the
// user asked for shows its progress until any answer, a failure included, arrives.
QtObject {
    id: _top

    required property var checker
    // The current moment (tests put in their own clock).
    property TClock clock: TClock {}

    // A check that the user asked for is under way.
    property bool checkingUpdates: false
    property bool isDownloading: false
    property int currDownloadAmount: 0
    property int fullDownloadAmount: 0

    signal showUpdatesRequested()
    signal showNoUpdatesRequested()
    signal closeAppRequested()

    readonly property TUpdatePolicy _policy: TUpdatePolicy {
        updater: _top.checker
        clock: _top.clock
    }

    readonly property Connections _checkerConnection: Connections {
        target: _top.checker

        function onUpdateAvailable(manual) {
            _top.checkingUpdates = false
            if (_top._policy.opensDialog(manual))
                _top.showUpdatesRequested()
        }
        function onNoUpdateAvailable(manual) {
            _top.checkingUpdates = false
            console.info("No update available")
            if (manual)
                _top.showNoUpdatesRequested()
        }
        function onCheckFailed(manual, error) {
            _top.checkingUpdates = false
            console.warn("Update check failed:", manual, error)
        }
        function onUpdateDownloadProgressChanged(read, total) {
            _top.isDownloading = true
            _top.currDownloadAmount = read
            _top.fullDownloadAmount = total
        }
        function onCloseApp() {
            _top.closeAppRequested()
        }
    }

    function checkAutomatically() {
        _top.checker.checkForUpdates()
    }

    function checkManually() {
        _top.checkingUpdates = true
        _top.checker.checkForUpdates(true)
    }
}
