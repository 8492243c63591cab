import QtQuick
import QtTest
import imageenhance

// The clone and colour-overlay effects render through the real shader packs; pixels are
// grabbed over a white background.
Item {
    id: root
    width: 200
    height: 100

    Rectangle { anchors.fill: parent; color: "white" }

    // Left half: half-transparent red; right half: transparent except an opaque blue square.
    Item {
        id: shape
        width: 100
        height: 100
        Rectangle { x: 0; y: 0; width: 50; height: 100; color: Qt.rgba(1, 0, 0, 0.5) }
        Rectangle { x: 60; y: 20; width: 30; height: 30; color: "blue" }
    }

    ShaderEffectSource {
        id: capture
        width: shape.width
        height: shape.height
        visible: false
        sourceItem: shape
        hideSource: true
        live: true
    }

    Component {
        id: cloneComp
        Item {
            x: 100
            width: 100
            height: 100
            TCloneShader { source: capture }
        }
    }

    Component {
        id: overlayComp
        TColorOverlayShader { x: 100; source: capture }
    }

    TestCase {
        id: tc
        name: "ShaderEffects"
        when: windowShown

        function rgba(image, x, y) {
            return [image.red(x, y), image.green(x, y), image.blue(x, y)]
        }

        function near(actual, expected) {
            return actual.every((v, i) => Math.abs(v - expected[i]) <= 2)
        }

        function test_cloneKeepsTheSourceTransparency_data() {
            return [ { tag: "opacity 1", opacity: 1 }, { tag: "opacity 0.3", opacity: 0.3 } ]
        }

        function test_cloneKeepsTheSourceTransparency(data) {
            const clone = createTemporaryObject(cloneComp, root)
            clone.children[0].opacity = data.opacity
            tryVerify(() => near(rgba(grabImage(root), 125, 50), [255, 127, 127]), 5000, String(rgba(grabImage(root), 125, 50)))
            const image = grabImage(root)
            verify(near(rgba(image, 175, 35), [0, 0, 255]), String(rgba(image, 175, 35)))
            verify(near(rgba(image, 155, 80), [255, 255, 255]), String(rgba(image, 155, 80)))
        }

        function test_overlayPaintsTheShapePremultiplied_data() {
            return [
                { tag: "green", colour: "#00ff00", half: [127, 255, 127], opaque: [0, 255, 0] },
                { tag: "no colour: black", colour: undefined, half: [127, 127, 127], opaque: [0, 0, 0] },
            ]
        }

        function test_overlayPaintsTheShapePremultiplied(data) {
            const overlay = createTemporaryObject(overlayComp, root, data.colour ? { input: data.colour } : {})
            compare(overlay.width, 100)
            compare(overlay.height, 100)
            tryVerify(() => near(rgba(grabImage(root), 175, 35), data.opaque), 5000, String(rgba(grabImage(root), 175, 35)))
            const image = grabImage(root)
            verify(near(rgba(image, 125, 50), data.half), String(rgba(image, 125, 50)))
            verify(near(rgba(image, 155, 80), [255, 255, 255]), String(rgba(image, 155, 80)))
        }
    }
}
