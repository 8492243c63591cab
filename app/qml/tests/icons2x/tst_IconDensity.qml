import QtQuick
import QtTest
import imageenhance

// Runs with a device pixel ratio of 2: icons keep their size in device-independent units,
// drawn from the twin where there is one and from the 1x artwork where there is none.
TestCase {
    id: tc
    name: "IconDensity"
    when: windowShown
    visible: true // a TestCase hides itself; the icons must show to be drawn
    width: 600
    height: 600

    Image {
        id: probe
        asynchronous: false
        cache: false
    }

    function test_density_data() {
        return [
            { tag: "twin: check", icon: "check", w: 13, h: 12, twin: true },
            { tag: "twin: gear", icon: "gear", w: 24, h: 25, twin: true },
            { tag: "no twin: lock", icon: "lock", w: 512, h: 512, twin: false },
            { tag: "no twin: brushAdd", icon: "brushAdd", w: 36, h: 33, twin: false },
        ]
    }

    function test_density(data) {
        compare(tc.Screen.devicePixelRatio, 2)
        probe.source = baseTheme.icon[data.icon]
        compare(probe.status, Image.Ready)
        compare(Qt.size(probe.implicitWidth, probe.implicitHeight), Qt.size(data.w, data.h))
        // The pixels come from the twin (twice as many) or from the artwork itself.
        const scale = data.twin ? 2 : 1
        compare(probe.sourceSize, Qt.size(scale * data.w, scale * data.h))
    }
}
