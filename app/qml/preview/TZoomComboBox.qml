import QtQuick

// The zoom drop-down: a fit entry (the zoom at which the image just fits) among the fixed
// zoom steps that make sense beside it. The chosen entry's value is the preview's zoom
// (1 = 100 %, one output pixel per device pixel).
Item {
    id: _top

    required property real fitScale
    readonly property alias currentZoom: zoomSelection.currentZoom

    function incrementCurrentIndex() {
        zoomSelection.incrementCurrentIndex()
    }
    function decrementCurrentIndex() {
        zoomSelection.decrementCurrentIndex()
    }
    function setToFit() {
        zoomSelection.setToFit()
    }
    function setToDefault() {
        zoomSelection.setToDefault()
    }

    anchors.fill: parent

    Row {
        anchors.fill: parent

        TComboBox {
            id: zoomSelection
            objectName: "zoomSelection"

            readonly property var steps: [0.06, 0.12, 0.25, 0.33, 0.5, 0.67, 1, 2, 4, 8]
            property var zoomBreakpoints: []
            property var previousZoomText: undefined
            property var currentZoom: undefined

            function convertToPercentage(zoomLevel): string {
                const value = Number.isFinite(zoomLevel) ? zoomLevel : 0
                return Math.round(value * 100) + "%"
            }

            // Steps below 100 % are listed only above the fit rounded to two decimals, so
            // that no step repeats the fit entry's own percentage.
            function listedSteps(fit: real): var {
                const roundedFit = Math.round(fit * 100) / 100
                return steps.filter(v => v > roundedFit || v >= 1)
            }

            // Entries sorted by value; where a step and the fit entry have the same value the
            // step comes first, so the default 100 % stays a step while the fit is unknown.
            function entries(fit: real): var {
                const list = zoomBreakpoints.map(v => ({ text: convertToPercentage(v), value: v, fit: false }))
                list.push({
                    text: "Fit " + baseTheme.richTextColor(convertToPercentage(fit), baseTheme.color.base30),
                    value: fit > 0 ? fit : 1, fit: true
                })
                list.sort((a, b) => a.value - b.value || (a.fit ? 1 : 0) - (b.fit ? 1 : 0))
                return list.map(e => ({ text: e.text, value: e.value }))
            }

            function choose(index: int) {
                zoomSelection.currentIndex = index
                activate(index)
            }
            function activate(index: int) {
                const entry = index >= 0 && index < model.length ? model[index] : undefined
                previousZoomText = entry ? entry.text : ""
                currentZoom = entry ? entry.value : undefined
            }
            function indexOfZoom(value: real): int {
                return model.findIndex(e => e.value === value)
            }

            function setToFit() {
                choose(indexOfZoom(_top.fitScale))
            }
            function setToDefault() {
                if (_top.fitScale > 1)
                    setToFit()
                else
                    choose(indexOfZoom(1))
            }
            function incrementCurrentIndex() {
                if (currentIndex < model.length - 1)
                    choose(currentIndex + 1)
            }
            function decrementCurrentIndex() {
                if (currentIndex > 0)
                    choose(currentIndex - 1)
            }

            function rebuild() {
                zoomBreakpoints = listedSteps(_top.fitScale)
                model = entries(_top.fitScale)
                if (previousZoomText) {
                    const index = model.findIndex(e => e.text === previousZoomText)
                    if (index >= 0)
                        choose(index)
                    else
                        setToFit()
                } else {
                    setToDefault()
                }
            }

            width: parent.width
            height: parent.height
            textRole: "text"
            valueRole: "value"
            font.pointSize: baseTheme.pointSize(12)
            popupDirection: TComboBox.Direction.Up
            enableRichText: true
            focusPolicy: Qt.NoFocus
            icon: baseTheme.icon.magnifyingGlass

            onActivated: (index) => activate(index)
            Component.onCompleted: rebuild()
            Connections {
                target: _top
                function onFitScaleChanged() { zoomSelection.rebuild() }
            }
        }
    }
}
