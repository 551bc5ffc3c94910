#version 450 core
// Glyph coverage lives in the red channel of the R8 atlas page.

in vec2 vTexCoord;
in vec4 vColor;

uniform sampler2D uAtlas;

out vec4 oColor;

void main() {
    float coverage = texture(uAtlas, vTexCoord).r;
    oColor = vec4(vColor.rgb, vColor.a * coverage);
}
