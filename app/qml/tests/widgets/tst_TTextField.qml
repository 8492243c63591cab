import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TTextField"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 300
    height: 100

    Component {
        id: fieldComp
        TTextField {
            validator: IntValidator { bottom: 10; top: 99 }
        }
    }

    Item { id: elsewhere; focus: false; width: 1; height: 1 }

    function test_border_data() {
        const c = baseTheme.color
        return [
            { tag: "focus, acceptable", text: "42", focus: true, border: c.primary50 },
            { tag: "focus, not acceptable", text: "4", focus: true, border: c.alert50 },
            { tag: "no focus, not acceptable", text: "4", focus: false, border: c.base70 },
            { tag: "no focus, acceptable", text: "42", focus: false, border: c.base70 },
        ]
    }

    function test_border(data) {
        const field = createTemporaryObject(fieldComp, tc, { text: data.text })
        if (data.focus) {
            field.forceActiveFocus()
            verify(field.activeFocus)
        }
        compare(field.background.border.color, data.border)
        if (data.focus) {
            // Leaving the field drops the alert at once.
            elsewhere.forceActiveFocus()
            compare(field.background.border.color, baseTheme.color.base70)
        }
    }

    function test_colours_data() {
        const c = baseTheme.color
        return [
            { tag: "enabled", enabled: true, text: c.base10, placeholder: c.base50 },
            { tag: "disabled", enabled: false, text: c.base50, placeholder: c.base70 },
        ]
    }

    function test_colours(data) {
        const field = createTemporaryObject(fieldComp, tc, { enabled: data.enabled, placeholderText: "Name" })
        compare(field.color, data.text)
        compare(field.placeholderTextColor, data.placeholder)
        compare(field.background.color, baseTheme.color.base80)
        verify(field.selectByMouse)
    }
}
