#version 440
// Left of the divider: the captured original, unchanged (its alpha included). From the
// divider rightwards: nothing, so that what lies below shows through.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float dividerValueX;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    fragColor = qt_TexCoord0.x < dividerValueX ? texture(source, qt_TexCoord0) : vec4(0.0);
}
