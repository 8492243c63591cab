import QtQuick

// Any number of choices out of a short list of entries {text, value}; currentItems holds the
// selected values in the model's order. Values compare strictly.
TChoiceList {
    id: _top

    property var currentItems: []

    // Takes the items as they are, neither sorted nor checked against the model.
    function setSelectedItems(items) {
        _top.currentItems = items
    }

    selectedIndices: {
        const indices = []
        for (let i = 0; i < _top.count; ++i) {
            if (_top.currentItems.indexOf(_top.entryValue(i)) >= 0)
                indices.push(i)
        }
        return indices
    }

    onRowClicked: index => {
        const value = _top.entryValue(index)
        let items = _top.currentItems.slice()
        if (items.indexOf(value) >= 0) {
            items = items.filter(item => item !== value)
        } else {
            items.push(value)
            const position = item => {
                for (let i = 0; i < _top.count; ++i) {
                    if (_top.entryValue(i) === item)
                        return i
                }
                return -1
            }
            items.sort((a, b) => position(a) - position(b))
        }
        _top.currentItems = items
    }
}
