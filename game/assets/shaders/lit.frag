#version 450 core
// Lambert lighting from the sun and an ambient term over the base colour.
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uBaseColor;
uniform sampler2D uBaseColorTex;
uniform bool uHasBaseColorTex;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
    vec4 base = uBaseColor;
    if (uHasBaseColorTex) base *= texture(uBaseColorTex, vUv);
    float lambert = max(dot(normalize(vNormal), -normalize(uSunDirection)), 0.0);
    fragColor = vec4(base.rgb * (uAmbient + uSunColor * lambert), base.a);
}
