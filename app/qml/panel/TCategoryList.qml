import QtQuick

// A choice list that follows a stored value and reports only the user's own picks, so that
// showing an image never writes into its settings.
TListSelect {
    id: _top

    // The stored value to show; a value no entry has selects no row.
    property var storedValue: undefined

    signal picked(var value)

    function follow() {
        _private.following = true
        _top.setValue(_top.storedValue)
        _private.following = false
    }

    onStoredValueChanged: follow()
    onValueChanged: {
        if (_private.ready && !_private.following)
            _top.picked(_top.value)
    }

    QtObject {
        id: _private

        property bool following: false
        property bool ready: false
    }

    // The list picks its first entry while it is being completed; the stored value is shown,
    // and picks are reported, from the next turn of the event loop on.
    Component.onCompleted: {
        follow()
        readyLater.start()
    }
    Timer {
        id: readyLater
        interval: 0
        onTriggered: {
            _top.follow()
            _private.ready = true
        }
    }
}
