import QtQuick
import QtTest
import TControls
import TImageSettings
import ControlsTestSupport
import imageenhance
import "../support/settle.js" as Settle

// Screenshots for review: every module on, off, locked and modified, in a column as wide as the
// right panel, and the refine-mode panels. Written under the build tree's screenshots folder.
TestCase {
    id: tc
    name: "Screenshots"
    when: windowShown
    visible: true
    width: 640
    height: 1000

    FocusScope { id: globalFocus; width: 1; height: 1 }

    QtObject {
        id: mainSettings
        property color maskOverlayColor: "red"
        property real maskOverlayOpacity: 0.5
    }

    readonly property var sizes: ({ "/photos/a.jpg": { "width": 4000, "height": 3000 },
                                    "/photos/b.cr2": { "width": 6000, "height": 4000 } })

    QtObject {
        id: imageUtils
        function imageSize(path) {
            const size = tc.sizes[path]
            return size ? Qt.size(size.width, size.height) : Qt.size(-1, -1)
        }
    }

    QtObject {
        id: engine
        property var inputImage: ({ "uid": "a" })
        property var faceLandmarks: [[0, 0, 10, 10], [20, 0, 10, 10]]
        property var mask: null
        signal autoProblemsUpdated(string uid, var problems)
    }

    QtObject {
        id: selection
        property string mode: "add"
        property real brushSize: 0.25
        signal superpixelsChanged()
    }

    TControls {
        id: imageControls
        defaultSubjectType: "Subject"
        Component.onCompleted: {
            ControlsTestSupport.useImageSizes(imageControls, tc.sizes)
            loadImages(["/photos/a.jpg", "/photos/b.cr2"])
        }
    }

    readonly property var settings: ({
        "RAW": { "model": "RAW", "params": { "param1": 0.6, "param2": 0.35 } },
        "Denoise": { "model": "Low Light", "params": { "param1": 0.45, "param2": 0.7 } },
        "Sharpen": { "model": "Sharpen Standard",
                     "params": { "motionblur": 0.4, "lensblur": 0.1, "noise": 0.3, "param2": 0.5, "mask": true } },
        "Face Recovery": { "model": "Face Standard", "params": { "param1": 0.8, "selectedFaces": [0, 1] } },
        "Enhance": { "model": "Standard", "params": { "scale": 1, "mode": "scale", "width": 4000, "height": 3000 } }
    })
    readonly property var modules: ({
        "RAW": { "label": "Raw Remove Noise", "icon": "denoise", "image": 1, "slider": "param1" },
        "Denoise": { "label": "Remove Noise", "icon": "denoise", "image": 0, "slider": "param1" },
        "Sharpen": { "label": "", "icon": "sharpen", "image": 0, "slider": "motionblur" },
        "Face Recovery": { "label": "Recover Faces", "icon": "faceRecovery", "image": 0, "slider": "param1" },
        "Enhance": { "label": "Enhance Resolution", "icon": "enhance", "image": 0, "slider": "" }
    })

    Component {
        id: panelComp
        Rectangle {
            id: canvas
            property string category
            property alias frame: frame
            width: 640
            height: Math.max(column.height + 52, 150)
            // The preview's side of the window, where the module tooltips appear.
            color: baseTheme.color.base80

            Rectangle {
                x: 320
                width: 300
                height: parent.height
                color: baseTheme.color.base90
            }

            Column {
                id: column
                x: 332
                y: 40
                width: 276
                spacing: 12

                TEnhancement {
                    id: frame
                    width: parent.width
                    controlState: imageControls
                    category: canvas.category
                    labelText: tc.modules[canvas.category].label
                    icon: baseTheme.icon[tc.modules[canvas.category].icon]
                    description: "<b>" + (labelText || category) + "</b> tooltip text."
                    Loader {
                        sourceComponent: canvas.category === "RAW" ? rawContent
                                         : canvas.category === "Denoise" ? denoiseContent
                                         : canvas.category === "Sharpen" ? sharpenContent
                                         : canvas.category === "Face Recovery" ? faceContent : enhanceContent
                    }
                }

                Rectangle {
                    visible: canvas.category === "Enhance"
                    width: parent.width
                    height: scaling.implicitHeight + 20
                    radius: 4
                    color: scaling.enabled ? baseTheme.color.base60 : baseTheme.color.base80

                    TScalingControls {
                        id: scaling
                        objectName: "scaling"
                        anchors.centerIn: parent
                        width: parent.width - 20
                        controlState: imageControls
                        loading: false
                        fileSize: 5400000
                        onUpdate: params => imageControls.setParams("Enhance", params)
                    }
                }
            }

            Component { id: rawContent; TRAWEnhancement { width: 276; controlState: imageControls } }
            Component { id: denoiseContent; TDenoiseEnhancement { width: 276; controlState: imageControls } }
            Component {
                id: sharpenContent
                TSharpenEnhancement { width: 276; controlState: imageControls; imageProcessor: engine }
            }
            Component {
                id: faceContent
                TFaceEnhancement { width: 276; controlState: imageControls; faceCount: 2 }
            }
            Component {
                id: enhanceContent
                TEnhanceEnhancement { width: 276; controlState: imageControls; scaleControlsRef: scaling }
            }
        }
    }

    Component {
        id: refineComp
        Rectangle {
            width: 300
            height: refineColumn.height + 24
            color: baseTheme.color.base90
            property alias subject: subject
            property alias brush: brush
            property alias faces: faces

            Column {
                id: refineColumn
                x: 12
                y: 12
                width: 276
                spacing: 12

                Rectangle {
                    width: parent.width
                    height: subject.implicitHeight
                    radius: 4
                    color: baseTheme.color.base60
                    TSubjectControls { id: subject; width: parent.width; controlState: imageControls; imageProcessor: engine }
                }
                TBrushControls {
                    id: brush
                    width: parent.width
                    controlState: imageControls
                    superpixelController: selection
                    imageProcessor: engine
                }
                Rectangle {
                    width: parent.width
                    height: faces.implicitHeight
                    radius: 4
                    color: baseTheme.color.base60
                    TFacesControls { id: faces; width: parent.width; controlState: imageControls; imageProcessor: engine }
                }
            }
        }
    }

    function seed(category, state) {
        const module = modules[category]
        imageControls.currentIndex = module.image
        imageControls.setAutoPilotStatus(TImageSettings.On)
        const base = JSON.parse(JSON.stringify(settings[category]))
        base.category = category
        const auto = JSON.parse(JSON.stringify(base))
        auto.enabled = state !== "off"
        if (category === "Face Recovery" && state === "locked")
            delete auto.params.selectedFaces
        // Autopilot's settings are kept for the categories the image has.
        imageControls.setParams(category, base)
        imageControls.setAutopilotSettings({ [category]: auto })
        base.enabled = state !== "off" && !(category === "Face Recovery" && state === "locked")
        if (state === "modified") {
            if (module.slider)
                base.params[module.slider] = 0.2
            else
                base.model = "CGI"
        }
        if (category === "Enhance" && (state === "locked" || state === "modified"))
            Object.assign(base.params, { "scale": 2, "width": 8000, "height": 6000 })
        imageControls.setParams(category, base)
        // Another image and back, so that the upscaling box takes the stored size over.
        imageControls.currentIndex = 1 - module.image
        imageControls.currentIndex = module.image
    }

    function test_modules_data() {
        const rows = []
        for (const category of Object.keys(modules))
            for (const state of ["on", "off", "locked", "modified"])
                rows.push({ tag: category + " " + state, category: category, state: state })
        return rows
    }

    function test_modules(data) {
        seed(data.category, data.state)
        const canvas = createTemporaryObject(panelComp, tc, { category: data.category })
        verify(canvas !== null)
        engine.autoProblemsUpdated("a", { "salientRatio": 0.3 })
        const frame = canvas.frame
        if (data.state === "locked") {
            frame.locked = data.category === "Face Recovery" ? frame.contentItem.item.locked : true
            frame.lockedText = data.category === "Face Recovery" ? frame.contentItem.item.lockedText
                             : data.category === "Enhance"
                               ? "Enhance Resolution must be enabled when upscaling your image. To disable this module, set Upscale to 1x (below)."
                               : "This module cannot be switched now."
        }
        if (data.state !== "off" && !(data.category === "Face Recovery" && data.state === "locked"))
            mouseClick(findChild(frame, "title"))
        compare(frame.expanded, data.state !== "off" && !(data.category === "Face Recovery" && data.state === "locked"))
        if (data.state !== "locked")
            compare(frame.modified, data.state === "modified")
        mouseMove(canvas, 1, canvas.height - 1)
        if (data.state === "locked") {
            mouseMove(findChild(frame, "lock"))
            tryVerify(() => findChild(frame, "lockTooltip").visible)
        }
        const file = "enhancement-" + data.category.toLowerCase().replace(" ", "-") + "-" + data.state + ".png"
        Settle.settledGrab(tc, canvas).save(ControlsTestSupport.screenshotPath(file))
    }

    function test_refinePanels() {
        imageControls.currentIndex = 0
        imageControls.setParams("Face Recovery", { "enabled": true, "params": { "selectedFaces": [1] } })
        imageControls.setSubjectSettings({ "model": "Portrait", "feathering": 0.3 })
        const panel = createTemporaryObject(refineComp, tc)
        verify(panel !== null)
        engine.mask = ({})
        selection.superpixelsChanged()
        Settle.settledGrab(tc, panel).save(ControlsTestSupport.screenshotPath("enhancement-refine-panels.png"))
    }
}
