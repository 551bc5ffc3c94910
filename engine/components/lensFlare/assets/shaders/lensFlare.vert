#version 450 core
// One flare quad from gl_VertexID alone: two triangles over centre +- half size.

uniform vec2 uCenterNdc;
uniform vec2 uHalfSizeNdc;

out vec2 vLocal;  // -1..1 across the quad

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));

void main() {
    vLocal = kCorners[gl_VertexID];
    gl_Position = vec4(uCenterNdc + vLocal * uHalfSizeNdc, 0.0, 1.0);
}
