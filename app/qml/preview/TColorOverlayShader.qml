import QtQuick

// Paints the shape of its source (its alpha) in one solid colour, premultiplied; black when
// no colour is given.
ShaderEffect {
    id: _top

    property Item source
    property color input
    readonly property real r: input.r
    readonly property real g: input.g
    readonly property real b: input.b

    width: source ? source.width : 0
    height: source ? source.height : 0
    vertexShader: "qrc:/shaders/color-overlay.vert.qsb"
    fragmentShader: "qrc:/shaders/color-overlay.frag.qsb"
}
