#version 450 core
// Two triangles over uDstRectNdc (x0, y0, x1, y1) from the vertex index alone; the rectangle's
// corner (x0, y0) samples (uMin, vMin) of uUvRect and (x1, y1) samples (uMax, vMax).
uniform vec4 uDstRectNdc;
uniform vec4 uUvRect;
out vec2 vUv;
const vec2 kCorners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
void main() {
    vec2 c = kCorners[gl_VertexID];
    gl_Position = vec4(mix(uDstRectNdc.xy, uDstRectNdc.zw, c), 0.0, 1.0);
    vUv = mix(uUvRect.xy, uUvRect.zw, c);
}
