import QtQml

// Emits triggered() once on the next turn of the event loop, however often schedule() was
// called in this one: a burst of changes is answered once, after all of them have arrived.
QtObject {
    id: _top

    signal triggered()

    function schedule() {
        _top.requested += 1
    }

    // Requests so far, and those answered; the delayed binding answers all pending ones at once.
    property int requested: 0
    property int answered: 0

    onAnsweredChanged: _top.triggered()

    readonly property Binding answering: Binding {
        target: _top
        property: "answered"
        value: _top.requested
        delayed: true
    }
}
