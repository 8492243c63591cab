import QtQuick
import QtTest
import imageenhance

TestCase {
    id: tc
    name: "TRoundedRectangle"
    when: windowShown
    visible: true // a TestCase hides itself; the widgets under test must show
    width: 200
    height: 200

    Rectangle {
        id: backdrop
        width: 100
        height: 100
        color: "black"
        TRoundedRectangle {
            id: shape
            x: 10
            y: 10
            width: 80
            height: 60
            radius: 20
            color: "white"
        }
    }

    // Whether the very corner pixel is covered tells a square corner from a rounded one.
    function cornerIsSquare(image, corner) {
        const px = { tl: [11, 11], tr: [88, 11], bl: [11, 68], br: [88, 68] }[corner]
        return image.red(px[0], px[1]) > 200
    }

    function test_corners_data() {
        return [
            { tag: "all rounded", flags: [true, true, true, true], radius: 20 },
            { tag: "left side only", flags: [true, false, true, false], radius: 20 },
            { tag: "bottom left only", flags: [false, false, true, false], radius: 20 },
            { tag: "all square", flags: [false, false, false, false], radius: 20 },
            { tag: "radius 0: flags change nothing", flags: [true, true, false, false], radius: 0 },
        ]
    }

    function test_corners(data) {
        shape.topLeftRounded = data.flags[0]
        shape.topRightRounded = data.flags[1]
        shape.bottomLeftRounded = data.flags[2]
        shape.bottomRightRounded = data.flags[3]
        shape.radius = data.radius
        waitForRendering(backdrop)
        const image = grabImage(backdrop)
        const corners = ["tl", "tr", "bl", "br"]
        for (let i = 0; i < 4; ++i) {
            const square = data.radius === 0 || !data.flags[i]
            compare(cornerIsSquare(image, corners[i]), square, corners[i])
        }
    }
}
