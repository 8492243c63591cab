import QtQuick
import TControls

// A slider over one fractional parameter of a category of the current image, shown as a whole
// number (value x 100, rounded). It follows the stored value and writes value / 100 back only
// when the user changes it, so that showing an image never rewrites its settings and a value
// shown for one image never reaches another while the current image switches.
TSlider {
    id: _top

    required property TControls controlState
    required property string category
    required property string paramName

    from: 1
    to: 100
    autoValue: -1

    readonly property var storedValue: {
        const settings = _top.controlState.currentControls[_top.category]
        return settings && settings.params ? settings.params[_top.paramName] : undefined
    }

    // Sets the shown value from the store; nothing is written meanwhile.
    function follow() {
        _private.following = true
        _top.value = Math.round((Number(_top.storedValue) || 0) * 100)
        _private.following = false
    }

    onStoredValueChanged: follow()
    onParamNameChanged: follow()
    onValueChanged: {
        if (_private.ready && !_private.following)
            _top.controlState.setParam(_top.category, _top.paramName, _top.value / 100)
    }

    QtObject {
        id: _private

        property bool following: false
        property bool ready: false
    }

    Component.onCompleted: {
        follow()
        _private.ready = true
    }
}
