import QtQuick

// Draws its source texture unchanged, transparency included; its own opacity is not applied.
ShaderEffect {
    id: _top

    property Item source

    anchors.fill: parent
    fragmentShader: "qrc:/shaders/clone.frag.qsb"
}
