import QtQuick

// The controls of the current model: rebuilt on every change of its description.
Item {
    id: _top

    required property var controlState

    readonly property alias column: column

    implicitHeight: column.implicitHeight
    width: parent ? parent.width : implicitWidth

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
    }

    Connections {
        target: _top.controlState
        function onCurrentGuiChanged() { _top.rebuild() }
    }

    Column {
        id: column
        width: parent.width
    }
}
