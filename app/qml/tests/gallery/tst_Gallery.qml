import QtQuick
import QtQuick.Controls
import QtTest
import imageenhance
import "../support/settle.js" as Settle

// Draws every widget in its states on the window background and saves one picture each under
// screenshotDirectory, named widget-state.png. A review aid: nothing here judges the pixels.
TestCase {
    id: tc
    name: "Gallery"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets must show to be drawn
    width: 420
    height: 320

    FocusScope {
        id: globalFocus
    }

    Rectangle {
        id: stage
        color: baseTheme.color.base90
    }

    readonly property var noise: [{ text: "Normal", value: "Low Light" }, { text: "Strong", value: "Severe Noise" }]
    readonly property var five: ["Subject", "Portrait", "Landscape", "Sky", "None"].map(t => ({ text: t, value: t }))
    readonly property var formats: [{ text: "JPEG", value: "jpg" }, { text: "TIFF", value: "tif" },
                                    { text: "PNG", value: "png" }]

    Component { id: labelComp; TLabel { text: "Strength of the effect" } }
    Component { id: buttonComp; TButton { text: "Save" } }
    Component { id: closeComp; Item { width: 60; height: 40; TCloseButton {} } }
    Component { id: comboComp; TComboBox { width: 200; model: tc.formats } }
    Component { id: fieldComp; TTextField { width: 200; validator: IntValidator { bottom: 10; top: 99 } } }
    Component { id: tooltipComp; TTooltip { visible: true; text: "Autopilot found two faces and a subject in this image." } }
    Component {
        id: roundedComp
        TRoundedRectangle { width: 120; height: 40; radius: 8; color: baseTheme.color.primary50
                            topRightRounded: false; bottomRightRounded: false }
    }
    Component {
        id: scrollComp
        Flickable {
            id: view
            width: 200; height: 120; contentHeight: 600; clip: true
            Column { Repeater { model: 12; TLabel { text: "Row " + index } } }
            ScrollBar.vertical: TScrollBar { parent: view }
        }
    }
    Component { id: indicatorComp; Row { spacing: 8; TAutoPilotIndicator {} TAutoPilotIndicator { modified: true; innerColor: baseTheme.color.base90 } } }
    Component { id: busyComp; TBusyIndicator { size: 20; running: true } }
    Component { id: sliderComp; TSlider { width: 300; labelText: "Strength"; defaultValue: 40 } }
    Component { id: switchComp; TSwitch { text: "Lens correction" } }
    Component { id: alertComp; TAlertSwitch { width: 200; text: "Overwrite files" } }
    Component { id: listComp; TListSelect { width: 260; model: tc.noise } }
    Component { id: multiComp; TMultiListSelect { width: 260; model: tc.formats } }

    function test_pictures_data() {
        return [
            { tag: "label-base", comp: labelComp },
            { tag: "label-base-disabled", comp: labelComp, props: { enabled: false } },
            { tag: "label-control", comp: labelComp, props: { type: TLabel.Type.Control } },
            { tag: "label-enhancement-header", comp: labelComp, props: { type: TLabel.Type.EnhancementHeader } },
            { tag: "label-right-panel-header", comp: labelComp, props: { type: TLabel.Type.RightPanelHeader } },
            { tag: "label-login-text", comp: labelComp, props: { type: TLabel.Type.LoginText, width: 160 } },
            { tag: "button-primary", comp: buttonComp },
            { tag: "button-primary-hovered", comp: buttonComp, act: o => mouseMove(o, 10, 10) },
            { tag: "button-secondary", comp: buttonComp, props: { buttonStyle: TButton.Style.Secondary } },
            { tag: "button-checked", comp: buttonComp, props: { checkable: true, checked: true },
              act: o => o.icon.source = baseTheme.icon.gear },
            { tag: "button-with-icon", comp: buttonComp, props: { buttonWidth: 140 },
              act: o => o.icon.source = baseTheme.icon.gear },
            { tag: "button-disabled", comp: buttonComp, props: { enabled: false } },
            { tag: "closebutton", comp: closeComp },
            { tag: "closebutton-hovered", comp: closeComp, act: o => mouseMove(o, o.width - 5, 5) },
            { tag: "combobox", comp: comboComp },
            { tag: "combobox-open", comp: comboComp, act: o => mouseClick(o), extra: 110 },
            { tag: "combobox-icon", comp: comboComp, props: { icon: baseTheme.icon.viewSplit } },
            { tag: "combobox-up", comp: comboComp, props: { popupDirection: TComboBox.Direction.Up } },
            { tag: "combobox-rich", comp: comboComp, props: { enableRichText: true,
              model: [{ text: baseTheme.bold("Bold") + " " + baseTheme.richTextColor("and green", baseTheme.color.auto50), value: 1 }] } },
            { tag: "combobox-disabled", comp: comboComp, props: { enabled: false } },
            { tag: "textfield-placeholder", comp: fieldComp, props: { placeholderText: "File name" } },
            { tag: "textfield-focus-valid", comp: fieldComp, props: { text: "42" }, act: o => o.forceActiveFocus() },
            { tag: "textfield-focus-invalid", comp: fieldComp, props: { text: "4" }, act: o => o.forceActiveFocus() },
            { tag: "textfield-disabled", comp: fieldComp, props: { text: "42", enabled: false } },
            { tag: "tooltip", comp: tooltipComp },
            { tag: "roundedrectangle-left-rounded", comp: roundedComp },
            { tag: "scrollbar", comp: scrollComp },
            { tag: "autopilotindicator-solid-and-ring", comp: indicatorComp },
            { tag: "busyindicator", comp: busyComp },
            { tag: "slider", comp: sliderComp },
            { tag: "slider-autopilot-tick", comp: sliderComp, props: { autoValue: 75 } },
            { tag: "slider-autopilot-met", comp: sliderComp, props: { autoValue: 40 } },
            { tag: "slider-disabled", comp: sliderComp, props: { enabled: false } },
            { tag: "slider-no-box-no-handle", comp: sliderComp, props: { showTextBox: false, showHandle: false } },
            { tag: "slider-typing", comp: sliderComp, act: o => { findChild(o, "textBox").forceActiveFocus(); keyClick("7") } },
            { tag: "switch-off", comp: switchComp },
            { tag: "switch-on", comp: switchComp, props: { checked: true } },
            { tag: "switch-disabled", comp: switchComp, props: { enabled: false, checked: true } },
            { tag: "switch-autopilot-differs", comp: switchComp, props: { autoValue: true } },
            { tag: "alertswitch-on", comp: alertComp, props: { checked: true } },
            { tag: "listselect", comp: listComp },
            { tag: "listselect-autopilot", comp: listComp, props: { autoValue: "Severe Noise" } },
            { tag: "listselect-processing", comp: listComp, props: { processing: true } },
            { tag: "listselect-five-of-four", comp: listComp, props: { model: tc.five } },
            { tag: "listselect-hovered", comp: listComp, act: o => mouseMove(o, 40, 63) },
            { tag: "listselect-disabled", comp: listComp, props: { enabled: false } },
            { tag: "multilistselect", comp: multiComp, props: { currentItems: ["jpg", "png"] } },
        ]
    }

    function test_pictures(data) {
        mouseMove(tc, tc.width - 1, tc.height - 1) // no hover left over from the case before
        const widget = createTemporaryObject(data.comp, stage, data.props || {})
        verify(widget !== null)
        widget.x = 24
        widget.y = 24
        if (data.act)
            data.act(widget)
        // The picture frames the widget with a margin (and its open list, where it has one).
        stage.width = Math.min(tc.width, Math.ceil(widget.width + 48))
        stage.height = Math.min(tc.height, Math.ceil(widget.height + 48 + (data.extra || 0)))
        Settle.settledGrab(tc, stage).save(screenshotDirectory + "/" + data.tag + ".png")
        globalFocus.forceActiveFocus()
    }
}
