#version 450 core
// Grades the source through the 3D LUT: colours map onto texel centres, so 0 and 1 hit the
// first and last table entries exactly, and the strength mixes source and graded colour.
uniform sampler2D uSourceTex;
uniform sampler3D uLutTex;
uniform float uStrength;

in vec2 vUv;
out vec4 fragColor;

void main() {
    vec4 source = texture(uSourceTex, vUv);
    float n = float(textureSize(uLutTex, 0).x);
    vec3 coord = clamp(source.rgb, 0.0, 1.0) * ((n - 1.0) / n) + 0.5 / n;
    vec3 graded = texture(uLutTex, coord).rgb;
    fragColor = vec4(mix(source.rgb, graded, uStrength), source.a);
}
