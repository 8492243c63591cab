#version 440
// The source's shape in one solid colour, premultiplied by the source's alpha.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float r;
    float g;
    float b;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    float a = texture(source, qt_TexCoord0).a;
    fragColor = vec4(r * a, g * a, b * a, a);
}
