import QtQuick

// Copies the source texture left of the divider (a fraction of the width) and is transparent
// from the divider rightwards.
ShaderEffect {
    id: _top

    property Item source
    property double dividerValueX: 0.5

    anchors.fill: parent
    fragmentShader: "qrc:/shaders/split-view.frag.qsb"
}
