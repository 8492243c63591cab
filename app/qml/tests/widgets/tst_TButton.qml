import QtQuick
import QtQuick.Layouts
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TButton"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 400
    height: 200

    Component {
        id: buttonComp
        TButton { text: "Save" }
    }

    function background(button) {
        return button.background.color
    }

    // First matching rule wins: disabled, checked, pressed/hovered, idle.
    function test_colourPrecedence_data() {
        const c = baseTheme.color
        const P = TButton.Style.Primary, S = TButton.Style.Secondary
        return [
            { tag: "primary idle", style: P, expected: c.primary50 },
            { tag: "secondary idle", style: S, expected: c.base50 },
            { tag: "primary pressed", style: P, down: true, expected: c.primary70 },
            { tag: "secondary pressed", style: S, down: true, expected: c.base70 },
            { tag: "primary hovered", style: P, hover: true, expected: c.primary70 },
            { tag: "secondary hovered", style: S, hover: true, expected: c.base70 },
            { tag: "checked primary", style: P, checked: true, expected: c.primary70 },
            { tag: "checked secondary beats pressed", style: S, checked: true, down: true, expected: c.primary70 },
            { tag: "disabled", style: P, enabled: false, expected: c.base70 },
            { tag: "disabled beats checked", style: S, enabled: false, checked: true, expected: c.base70 },
        ]
    }

    function test_colourPrecedence(data) {
        const button = createTemporaryObject(buttonComp, tc, {
            buttonStyle: data.style, checkable: true, checked: !!data.checked,
            enabled: data.enabled !== false })
        if (data.down)
            button.down = true
        if (data.hover)
            mouseMove(button, button.width / 2, button.height / 2)
        // Colour changes are animated over 100 ms.
        tryCompare(button.background, "color", data.expected, 1000)
        compare(button.contentItem.color, data.enabled === false ? baseTheme.color.base20 : baseTheme.color.base10)
        compare(button.icon.color, data.checked ? baseTheme.color.base10 : baseTheme.color.base30)
    }

    SignalSpy { id: clicks; signalName: "clicked" }

    function test_clickAndSize() {
        const button = createTemporaryObject(buttonComp, tc, { buttonWidth: 120, buttonHeight: 30 })
        compare(button.width, 120)
        compare(button.height, 30)
        compare(button.background.radius, 4)
        clicks.target = button
        mouseClick(button)
        compare(clicks.count, 1)
    }

    Component {
        id: layoutComp
        RowLayout {
            width: 300
            property alias fixed: fixed
            property alias filling: filling
            TButton { id: fixed; buttonWidth: 80 }
            TButton { id: filling; Layout.fillWidth: true }
        }
    }

    function test_layoutSize() {
        const layout = createTemporaryObject(layoutComp, tc)
        compare(layout.fixed.width, 80)
        compare(layout.fixed.Layout.preferredWidth, 80)
        compare(layout.filling.Layout.preferredWidth, -1)
        compare(layout.filling.width, 300 - 80 - layout.spacing)
        compare(layout.filling.height, 40)
    }
}
