import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts

// A summary of one image's settings: whether they are Autopilot's, the upscaling and one
// line per enabled enhancement, with Autopilot's values in its colour.
Rectangle {
    id: _top

    property var controls: ({})
    property string currentFile
    property string filePath

    readonly property var autoPilotSettings: (_top.controls || {}).autoPilotSettings || ({})
    readonly property bool noFilters: !Object.keys(_top.controls || {})
        .some(key => (_top.controls[key] || {}).enabled === true)
    readonly property bool calculated: (_top.controls, controlState.isAutopilotCalculated(_top.currentFile))
    readonly property bool modified: (_top.controls, controlState.isModifiedFromAutopilot(_top.currentFile))
    readonly property bool initialAutopilot: !_top.calculated && _top.noFilters
    readonly property bool processedAutopilot: _top.calculated && !_top.noFilters
    readonly property bool pendingSettings: !_top.calculated && !_top.noFilters
    readonly property bool autopilotOn: _top.initialAutopilot || (_top.processedAutopilot && !_top.modified)

    readonly property var enhanceParams: ((_top.controls || {})["Enhance"] || {}).params || ({})
    readonly property real scale: Math.round((_top.enhanceParams.scale || 0) * 100) / 100
    readonly property bool scaled: _top.scale !== 1
    readonly property string upscaleText: {
        const params = _top.enhanceParams
        const mode = params.mode
        if (_top.pendingSettings)
            return qsTr("by ") + baseTheme.white(mode === "scale" ? "scale" : mode === "width" ? "width" : "height")
        if (mode === "scale")
            return qsTr("by ") + baseTheme.white(Number(_top.scale.toFixed(2)) + "x")
        if (mode === "width")
            return qsTr("to ") + baseTheme.white(params.width + qsTr("px width"))
        return qsTr("to ") + baseTheme.white(params.height + qsTr("px height"))
    }
    readonly property string noteText: _top.pendingSettings
        ? qsTr("Optional: click to preview copied settings.<br/>(You can Save without previewing.)")
        : _top.initialAutopilot
          ? qsTr("Optional: click to preview Autopilot settings.<br/>(You can Save without previewing.)")
          : (_top.calculated && _top.noFilters) ? qsTr("All filters disabled.") : ""

    function category(name: string): var {
        return (_top.controls || {})[name] || {}
    }
    function autoCategory(name: string): var {
        return _top.autoPilotSettings[name] || {}
    }
    function autoEnables(name: string): bool {
        return _top.autoCategory(name).enabled === true
    }
    function paramMatches(name: string, key: string): bool {
        const auto = (_top.autoCategory(name).params || {})[key]
        const current = (_top.category(name).params || {})[key]
        return _top.autoEnables(name) && auto !== undefined && current !== undefined
               && Math.abs(auto - current) <= 0.005
    }
    function modelMatches(name: string): bool {
        return _top.autoEnables(name) && _top.autoCategory(name).model === _top.category(name).model
    }
    function percent(value): string {
        return Math.round((value || 0) * 100) + "%"
    }

    // One line per enabled category in display order: {title, icon, titleColor, values: [{text,
    // auto, color}]}, coloured here so that the rows only show them.
    readonly property var settingLines: {
        const lines = []
        const params = name => _top.category(name).params || {}
        const add = (name, title, icon, values) => {
            if (_top.category(name).enabled === true)
                lines.push({ name: name, title: title, icon: icon, titleColor: _top.titleColor(name),
                             values: values.map(value => Object.assign({ color: _top.valueColor(value) }, value)) })
        }
        const bullet = { text: "•", bullet: true }
        add("Face Recovery", qsTr("Face Recovery"), baseTheme.icon.group,
            [{ text: _top.percent(params("Face Recovery").param1), auto: _top.paramMatches("Face Recovery", "param1") }])
        {
            const model = _top.category("Denoise").model
            const both = key => _top.modelMatches("Denoise") && _top.paramMatches("Denoise", key)
            add("Denoise", qsTr("Denoise"), baseTheme.icon.denoise, [
                { text: model === "Low Light" ? qsTr("Normal") : qsTr("Strong"), auto: _top.modelMatches("Denoise") },
                bullet, { text: _top.percent(params("Denoise").param1), auto: both("param1") },
                bullet, { text: _top.percent(params("Denoise").param2), auto: both("param2") }])
        }
        {
            const model = _top.category("RAW").model
            const name = model === "Linear RAW" ? qsTr("Linear") : model === "RAW" ? qsTr("Normal") : qsTr("Strong")
            const strong = !(model === "Linear RAW" || model === "RAW")
            const first = strong ? "param1_strong" : "param1"
            const second = strong ? "param2_strong" : "param2"
            const both = key => _top.modelMatches("RAW") && _top.paramMatches("RAW", key)
            add("RAW", qsTr("RAW"), baseTheme.icon.denoise, [
                { text: name, auto: _top.modelMatches("RAW") },
                bullet, { text: _top.percent(params("RAW")[first]), auto: both(first) },
                bullet, { text: _top.percent(params("RAW")[second]), auto: both(second) }])
        }
        {
            const p = params("Sharpen")
            const standard = _top.category("Sharpen").model === "Sharpen Motionblur"
            const lens = !standard && (p.lensblur || 0) > (p.motionblur || 0)
            const first = standard ? "param2" : lens ? "lensblur" : "motionblur"
            const second = standard ? "param1" : "noise"
            const both = key => _top.modelMatches("Sharpen") && _top.paramMatches("Sharpen", key)
            add("Sharpen", qsTr("Sharpen"), baseTheme.icon.sharpen, [
                { text: standard ? qsTr("Standard") : lens ? qsTr("Lens Blur") : qsTr("Motion Blur"),
                  auto: _top.modelMatches("Sharpen") },
                bullet, { text: _top.percent(p[first]), auto: both(first) },
                bullet, { text: _top.percent(p[second]), auto: both(second) }])
        }
        {
            const model = _top.category("Enhance").model
            add("Enhance", qsTr("Enhance"), baseTheme.icon.enhance, [
                { text: model === "CGI" ? qsTr("Graphics") : model === "Standard" ? qsTr("Natural")
                                                                                   : qsTr("Low Resolution"),
                  auto: _top.modelMatches("Enhance") }])
        }
        return lines
    }

    function titleColor(name: string): color {
        if (_top.pendingSettings)
            return baseTheme.color.base20
        return _top.autoEnables(name) ? baseTheme.color.auto50 : baseTheme.color.base10
    }

    function valueColor(value): color {
        if (_top.pendingSettings)
            return baseTheme.color.base20
        if (value.bullet)
            return baseTheme.color.base30
        return value.auto ? baseTheme.color.auto50 : baseTheme.color.base10
    }

    width: 300
    height: content.implicitHeight + 40
    color: baseTheme.color.base80
    radius: 4

    ColumnLayout {
        id: content
        anchors.centerIn: parent
        width: 260
        spacing: 8

        TLabel {
            objectName: "titleText"
            Layout.fillWidth: true
            text: _top.filePath
            textFormat: Text.PlainText
            font.pointSize: baseTheme.pointSize(13)
            font.weight: 700
            elide: Text.ElideLeft
        }

        Row {
            objectName: "indicatorLine"
            visible: _top.autopilotOn || _top.scaled
            spacing: 6

            TAutoPilotIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: _top.autopilotOn && !_top.modified
            }
            TLabel {
                visible: _top.autopilotOn
                text: qsTr("Autopilot")
                color: baseTheme.color.auto50
                font.pointSize: baseTheme.pointSize(13)
            }
            TLabel {
                visible: _top.autopilotOn && _top.scaled
                text: "•"
                color: baseTheme.color.base30
                font.pointSize: baseTheme.pointSize(12)
            }
            TLabel {
                objectName: "upscaleText"
                visible: _top.scaled
                text: qsTr("Upscale ") + _top.upscaleText
                textFormat: Text.StyledText
                color: baseTheme.color.base20
                font.pointSize: baseTheme.pointSize(13)
            }
        }

        TLabel {
            objectName: "noteText"
            Layout.fillWidth: true
            visible: text !== ""
            text: _top.noteText
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: baseTheme.color.base20
            font.pointSize: baseTheme.pointSize(12)
        }

        Repeater {
            model: _top.settingLines

            delegate: RowLayout {
                id: line
                required property var modelData
                readonly property color titleColor: modelData.titleColor
                objectName: "line" + modelData.name
                spacing: 6

                IconImage {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    sourceSize.width: 12
                    sourceSize.height: 12
                    source: line.modelData.icon
                    color: line.titleColor
                }
                TLabel {
                    Layout.preferredWidth: 90
                    text: line.modelData.title
                    color: line.titleColor
                    font.pointSize: baseTheme.pointSize(12)
                }
                Repeater {
                    model: line.modelData.values
                    delegate: TLabel {
                        required property var modelData
                        text: modelData.text
                        color: modelData.color
                        font.pointSize: baseTheme.pointSize(12)
                    }
                }
            }
        }
    }
}
