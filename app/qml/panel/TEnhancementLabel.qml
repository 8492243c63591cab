import QtQuick
import TControls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The header row of an enhancement module: caret, icon, title, badges and the on/off switch.
// A click on the row switches an off module on and opens or closes an on one; the switch turns
// the module on and off. A locked module switches nothing.
Item {
    id: _top

    required property TControls controlState
    required property string category
    required property url icon
    property string labelText: ""
    property bool locked: false
    property string lockedText: ""
    property string description: ""
    // The module is on (the item's own enabled says whether it takes input).
    property bool moduleEnabled: false
    property bool autoSuggested: false
    property bool modified: false

    // Written by the row itself and by the frame.
    property bool expanded: false
    readonly property bool subjectHovered: subjectHover.hovered

    signal toggledEnabled()

    implicitHeight: 40

    QtObject {
        id: _state

        readonly property bool hovered: rowHover.hovered
        readonly property bool subjectOnly: {
            const settings = _top.controlState.currentControls[_top.category]
            return !!(settings && settings.params && settings.params.mask === true)
        }
    }

    Item {
        id: _private

        // After the model has taken the new flag (it notifies synchronously), an on module
        // opens or closes and becomes the active category.
        function openIfOn() {
            if (!_top.moduleEnabled)
                return
            _top.expanded = !_top.expanded
            _top.controlState.setActiveCategory(_top.category)
        }

        function rowClicked() {
            if (!_top.locked) {
                _top.controlState.setParam(_top.category, "enabled", true)
                _top.toggledEnabled()
            }
            openIfOn()
        }

        function switchClicked() {
            _top.controlState.setParam(_top.category, "enabled", !_top.moduleEnabled)
            _top.toggledEnabled()
            openIfOn()
        }
    }

    HoverHandler {
        id: rowHover
    }

    MouseArea {
        objectName: "headerArea"
        anchors.fill: parent
        cursorShape: _top.locked && !_top.moduleEnabled ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: _private.rowClicked()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 8

        IconImage {
            objectName: "caret"
            visible: _top.moduleEnabled
            source: _top.expanded ? baseTheme.icon.caretDown : baseTheme.icon.caretRight
            sourceSize.width: 8
            sourceSize.height: 8
            Layout.preferredWidth: 8
            Layout.preferredHeight: 8
            color: _state.hovered ? baseTheme.color.base10 : baseTheme.color.base20
        }

        IconImage {
            objectName: "moduleIcon"
            source: _top.icon
            sourceSize.width: 16
            sourceSize.height: 16
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            color: _top.moduleEnabled ? baseTheme.color.base10 : baseTheme.color.base20

            HoverHandler {
                id: iconHover
            }
        }

        TLabel {
            objectName: "title"
            type: TLabel.Type.EnhancementHeader
            text: _top.labelText !== "" ? _top.labelText : _top.category
            // A long title with every badge shown shrinks a little before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: baseTheme.pointSize(11)
            elide: Text.ElideRight
            Layout.fillWidth: true
        }

        IconImage {
            objectName: "subjectBadge"
            visible: _top.moduleEnabled && _state.subjectOnly
            source: baseTheme.icon.subject
            sourceSize.width: 12
            sourceSize.height: 12
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            color: subjectHover.hovered ? baseTheme.color.base10 : baseTheme.color.base20

            HoverHandler {
                id: subjectHover
            }
        }

        TAutoPilotIndicator {
            objectName: "autoBadge"
            visible: _top.autoSuggested
            modified: _top.modified
        }

        IconImage {
            objectName: "lock"
            visible: _top.locked
            source: baseTheme.icon.lock
            sourceSize.width: 12
            sourceSize.height: 12
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            color: lockHover.hovered ? baseTheme.color.base20 : baseTheme.color.base30

            HoverHandler {
                id: lockHover
            }
        }

        // A disabled switch takes no pointer events; the lock tooltip watches its place instead.
        Item {
            implicitWidth: moduleSwitch.implicitWidth
            implicitHeight: moduleSwitch.implicitHeight
            Layout.leftMargin: -4

            HoverHandler {
                id: switchHover
            }

            TSwitch {
                id: moduleSwitch
                objectName: "moduleSwitch"
                anchors.fill: parent
                // Only the indicator: no room for a text beside it.
                padding: 0
                spacing: 0
                // The switch shows the model's flag; a click asks the model instead of flipping it.
                checkable: false
                checked: _top.moduleEnabled
                enabled: !_top.locked
                selectedColor: baseTheme.color.primary50
                disabledColor: checked ? baseTheme.color.base30 : baseTheme.color.base60
                pressedColor: !checked && !enabled ? baseTheme.color.base30 : baseTheme.color.base10
                onClicked: _private.switchClicked()
            }
        }
    }

    TTooltip {
        objectName: "lockTooltip"
        text: _top.lockedText
        visible: _top.locked && (lockHover.hovered || switchHover.hovered)
        leftOf: _top
        z: 10
    }

    TTooltip {
        objectName: "descriptionTooltip"
        text: _top.description
        visible: iconHover.hovered && _top.description !== ""
        leftOf: _top
        z: 10
    }
}
