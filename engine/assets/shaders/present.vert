#version 450 core
// Two triangles over uDstRectNdc from six attribute-less vertices; the corner (xMin, yMin)
// samples (uMin, vMin) and (xMax, yMax) samples (uMax, vMax). No vertical flip.
uniform vec4 uDstRectNdc;  // xMin, yMin, xMax, yMax in normalised device coordinates
uniform vec4 uUvRect;      // uMin, vMin, uMax, vMax in texture coordinates

out vec2 vUv;

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

void main() {
    vec2 c = kCorners[gl_VertexID % 6];
    vUv = mix(uUvRect.xy, uUvRect.zw, c);
    gl_Position = vec4(mix(uDstRectNdc.xy, uDstRectNdc.zw, c), 0.0, 1.0);
}
