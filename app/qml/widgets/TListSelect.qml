import QtQuick

// One choice out of a short list of entries {text, value}, with Autopilot's choice marked and a
// busy mark while work started by the current choice runs. Values compare strictly.
TChoiceList {
    id: _top

    property var autoValue: null
    property int currentIndex: -1
    readonly property var currentValue: _top.entryValue(_top.currentIndex)
    readonly property var value: _top.currentValue
    readonly property string currentText: _top.entryText(_top.currentIndex)

    function hasValue(value) {
        return indexOfKey(_top.valueRole, value) >= 0
    }

    // Makes the first entry with exactly this value current; none when no entry has it.
    function setValue(value) {
        if (_top.model)
            _top.currentIndex = indexOfKey(_top.valueRole, value)
    }

    function setText(text) {
        if (_top.model)
            _top.currentIndex = indexOfKey(_top.textRole, text)
    }

    function indexOfKey(key, wanted) {
        for (let i = 0; i < _top.count; ++i) {
            const entry = _top.model[i]
            if (entry && entry[key] === wanted)
                return i
        }
        return -1
    }

    selectedIndices: [_top.currentIndex]
    showsSuggestion: true
    suggestedValue: _top.autoValue
    disabledTextColor: baseTheme.color.base50

    onRowClicked: index => _top.currentIndex = index

    Item {
        id: _private

        property bool completed: false

        function selectFirst() {
            _top.currentIndex = _top.count > 0 ? 0 : -1
        }

        Component.onCompleted: {
            completed = true
            if (_top.currentIndex < 0 && _top.count > 0)
                selectFirst()
        }
    }

    // A new model makes its first entry current.
    onModelChanged: {
        if (_private.completed)
            _private.selectFirst()
    }
}
