import QtQuick

// A confirmation of the window, asked as a modal alert with the buttons "Cancel" and the
// accepting one, in this order (answers 1000 and 1001). Only the accepting answer acts: any
// other answer, known or not, leaves everything as it was.
QtObject {
    id: _top

    required property string message
    property string info: ""
    property string acceptText: "Close"

    signal accepted()

    function open() {
        const answer = macUtils.showAlert(_top.message, _top.info, ["Cancel", _top.acceptText])
        if (answer === 1001)
            _top.accepted()
        else if (answer !== 1000)
            console.error("Invalid NSAlert return value:", answer)
    }

    // The application menus confirm by their own alert and then call this.
    function applyClicked() {
        _top.accepted()
    }
}
