import QtQuick

// The controls of the current model: rebuilt on every change of its description.
Item {
    id: _top

    // A TControls, or the TControlState that owns one: both offer what is read here.
    required property var controlState

    readonly property alias column: column

    implicitHeight: column.implicitHeight
    width: parent ? parent.width : implicitWidth

    // The description is compared by content: the controls model may announce a change of
    // category or model without announcing the description.
    function guiChanged() {
        const gui = JSON.stringify(_top.controlState.currentGui || {})
        if (gui === _private.builtFor)
            return
        _private.builtFor = gui
        _top.rebuild()
    }

    function rebuild() {
        for (const control of _private.controls) {
            control.visible = false
            control.destroy()
        }
        _private.controls = []
        const component = Qt.createComponent("qrc:/imageenhance/TSlider.qml")
        const slider = component.createObject(column, { value: 0, width: column.width })
        console.log("Created object:", slider)
        if (slider)
            _private.controls = [slider]
    }

    QtObject {
        id: _private
        property var controls: []
        property string builtFor: ""
    }

    Connections {
        target: _top.controlState
        function onCurrentGuiChanged() { _top.guiChanged() }
        function onCurrentModelChanged() { _top.guiChanged() }
        function onCurrentCategoryChanged() { _top.guiChanged() }
    }

    Column {
        id: column
        width: parent.width
    }
}
