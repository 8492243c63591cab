import QtQuick
import TControls

// The frame of one enhancement module: its header row and, below it while the module is on and
// expanded, the module's own controls. Bound to one category of the current image's settings;
// it keeps no settings of its own.
Rectangle {
    id: _top

    required property TControls controlState
    required property string category
    property alias labelText: header.labelText
    property alias icon: header.icon
    property alias locked: header.locked
    property alias lockedText: header.lockedText
    property alias description: header.description
    property alias expanded: header.expanded
    readonly property alias subjectHovered: header.subjectHovered
    readonly property bool modified: _state.modified
    // The module's controls: made once with the frame and kept, hidden while off or closed.
    required default property Component content
    readonly property Item contentItem: _private.contentItem

    signal toggledEnabled()

    // Whether a category map matches Autopilot's: numbers within 0.01, two maps that are both
    // off, and every key of Autopilot's map (lists index by index) present and matching.
    function matchesAuto(current, auto) {
        if (current === auto)
            return true
        if (typeof current === "number" && typeof auto === "number")
            return Math.abs(current - auto) <= 0.01 + 1e-9
        if (typeof current !== "object" || typeof auto !== "object" || current === null || auto === null)
            return false
        if (current.enabled === false && auto.enabled === false)
            return true
        for (const key of Object.keys(auto)) {
            if (!(key in current) || !matchesAuto(current[key], auto[key]))
                return false
        }
        return true
    }

    radius: 4
    color: _state.on ? baseTheme.color.base60 : baseTheme.color.base80
    implicitHeight: header.height + (_state.shown ? contentArea.height : 0)
    height: implicitHeight

    QtObject {
        id: _state

        readonly property var settings: _top.controlState.currentControls[_top.category]
        readonly property var autoSettings: {
            const auto = _top.controlState.currentControls.autoPilotSettings
            return auto ? auto[_top.category] : undefined
        }
        readonly property bool on: _top.enabled && !!(settings && settings.enabled === true)
        readonly property bool modified: !_top.matchesAuto(settings, autoSettings)
        readonly property bool autoSuggested: !!(autoSettings && autoSettings.enabled === true)
        readonly property bool shown: on && header.expanded

        // Any change of on closes the module first; the header's toggling follows it.
        onOnChanged: header.expanded = false
    }

    TEnhancementLabel {
        id: header
        objectName: "header"
        width: parent.width
        height: implicitHeight
        controlState: _top.controlState
        category: _top.category
        icon: ""
        moduleEnabled: _state.on
        autoSuggested: _state.autoSuggested
        modified: _state.modified
        onToggledEnabled: _top.toggledEnabled()
    }

    QtObject {
        id: _private

        property Item contentItem: null
    }

    // Made in the context the content was declared in, which a document of bound components
    // requires (a loader would make it in a context of its own).
    Item {
        id: contentArea
        objectName: "contentArea"
        y: header.height
        width: parent.width
        height: _private.contentItem?.implicitHeight ?? 0
        visible: _state.shown

        Component.onCompleted: _private.contentItem = _top.content.createObject(contentArea, {
            width: Qt.binding(() => contentArea.width)
        })
    }
}
