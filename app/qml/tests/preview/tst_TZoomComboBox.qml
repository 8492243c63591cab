import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TZoomComboBox"
    when: windowShown
    visible: true
    width: 300
    height: 300

    Component {
        id: zoomComp
        Item {
            property alias fitScale: zoom.fitScale
            property alias zoom: zoom
            width: 100
            height: 24
            TZoomComboBox {
                id: zoom
                fitScale: 0.2
            }
        }
    }

    function makeZoom(fit) {
        const holder = createTemporaryObject(zoomComp, tc, { fitScale: fit })
        verify(holder !== null)
        return holder
    }

    function selection(holder) {
        return findChild(holder.zoom, "zoomSelection")
    }

    // Entry texts with the grey percentage of the fit entry stripped of its markup.
    function texts(holder) {
        return selection(holder).model.map(e => e.text.replace(/<[^>]*>/g, ""))
    }

    function test_entries_data() {
        return [
            { tag: "fit 0.2", fit: 0.2, texts: ["Fit 20%", "25%", "33%", "50%", "67%", "100%", "200%", "400%", "800%"],
              chosen: "100%" },
            { tag: "fit 1.5", fit: 1.5, texts: ["100%", "Fit 150%", "200%", "400%", "800%"], chosen: "Fit 150%" },
            { tag: "fit 0.333 drops 33%", fit: 0.333, texts: ["Fit 33%", "50%", "67%", "100%", "200%", "400%", "800%"],
              chosen: "100%" },
            { tag: "fit 0.325 drops 33%", fit: 0.325, texts: ["Fit 33%", "50%", "67%", "100%", "200%", "400%", "800%"],
              chosen: "100%" },
            { tag: "fit 0.32 keeps 33%", fit: 0.32,
              texts: ["Fit 32%", "33%", "50%", "67%", "100%", "200%", "400%", "800%"], chosen: "100%" },
            { tag: "fit 8.5 comes last", fit: 8.5, texts: ["100%", "200%", "400%", "800%", "Fit 850%"], chosen: "Fit 850%" },
            { tag: "fit 0.05 lists every step", fit: 0.05,
              texts: ["Fit 5%", "6%", "12%", "25%", "33%", "50%", "67%", "100%", "200%", "400%", "800%"], chosen: "100%" },
            { tag: "no fit yet: 100% step first", fit: 0,
              texts: ["6%", "12%", "25%", "33%", "50%", "67%", "100%", "Fit 0%", "200%", "400%", "800%"], chosen: "100%" },
        ]
    }

    function test_entries(data) {
        const holder = makeZoom(data.fit)
        compare(texts(holder), data.texts)
        const s = selection(holder)
        compare(s.currentText.replace(/<[^>]*>/g, ""), data.chosen)
        compare(holder.zoom.currentZoom, s.model[s.currentIndex].value)
    }

    function test_fitEntryText() {
        const s = selection(makeZoom(0.2))
        compare(s.model[0].text, "Fit " + baseTheme.richTextColor("20%", baseTheme.color.base30))
        compare(s.model[0].value, 0.2)
    }

    function test_convertToPercentage_data() {
        return [
            { tag: "6%", value: 0.06, text: "6%" }, { tag: "67%", value: 0.67, text: "67%" },
            { tag: "rounds", value: 0.5714, text: "57%" }, { tag: "half up", value: 0.125, text: "13%" },
            { tag: "800%", value: 8, text: "800%" }, { tag: "not finite", value: NaN, text: "0%" },
            { tag: "infinite", value: Infinity, text: "0%" },
        ]
    }

    function test_convertToPercentage(data) {
        compare(selection(makeZoom(0.2)).convertToPercentage(data.value), data.text)
    }

    function test_stepping() {
        const holder = makeZoom(0.2)
        holder.zoom.setToFit()
        compare(holder.zoom.currentZoom, 0.2)
        holder.zoom.incrementCurrentIndex()
        compare(holder.zoom.currentZoom, 0.25)
        holder.zoom.decrementCurrentIndex()
        holder.zoom.decrementCurrentIndex()     // at the first entry: nothing
        compare(holder.zoom.currentZoom, 0.2)
        for (let i = 0; i < 12; ++i)
            holder.zoom.incrementCurrentIndex()
        compare(holder.zoom.currentZoom, 8)
    }

    function test_setToFitWithoutFit_data() {
        return [{ tag: "zero", fit: 0 }, { tag: "negative", fit: -0.5 }]
    }

    function test_setToFitWithoutFit(data) {
        const holder = makeZoom(data.fit)
        holder.zoom.setToFit()
        const s = selection(holder)
        compare(s.currentIndex, -1)
        compare(s.previousZoomText, "")
        compare(holder.zoom.currentZoom, undefined)
        // The next rebuild applies the default again.
        holder.fitScale = 0.5
        compare(holder.zoom.currentZoom, 1)
    }

    // Resizing the view changes the fit: a chosen step stays while it is listed, a chosen
    // fit entry follows the new fit.
    function test_rebuild_data() {
        return [
            { tag: "25% stays below 0.25", first: 0.2, pick: 0.25, fit: 0.244, zoom: 0.25 },
            { tag: "25% gone once the fit rounds to it", first: 0.2, pick: 0.25, fit: 0.248, zoom: 0.248 },
            { tag: "fit keeps its text", first: 0.2, pick: "fit", fit: 0.201, zoom: 0.201 },
            { tag: "fit with a new text", first: 0.2, pick: "fit", fit: 0.3, zoom: 0.3 },
            { tag: "200% always listed", first: 0.2, pick: 2, fit: 1.7, zoom: 2 },
        ]
    }

    function test_rebuild(data) {
        const holder = makeZoom(data.first)
        const s = selection(holder)
        const index = data.pick === "fit" ? 0 : s.model.findIndex(e => e.value === data.pick)
        s.currentIndex = index
        s.activated(index)
        holder.fitScale = data.fit
        compare(holder.zoom.currentZoom, data.zoom)
    }

    function test_pickFromTheList() {
        const holder = makeZoom(0.2)
        const s = selection(holder)
        compare(s.focusPolicy, Qt.NoFocus)
        mouseClick(s)
        tryCompare(s.popup, "opened", true)
        const list = s.popup.contentItem
        // The third entry, 33%.
        tryVerify(() => list.itemAtIndex(2) !== null)
        mouseClick(list.itemAtIndex(2))
        tryCompare(s.popup, "visible", false)
        compare(holder.zoom.currentZoom, 0.33)
        verify(!s.activeFocus)
    }
}
