#version 450 core
// Lambert sun light with three shadow cascades (3x3 PCF, slope-scaled bias, normal offset),
// ambient light, and up to 16 point lights with a smooth range falloff, the first five with
// cube shadows that hold distance / far.
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
uniform int uHasTexture;
uniform vec4 uBaseColorFactor;
uniform sampler2D uBaseColorTex;
uniform mat4 uLightVP[3];
uniform sampler2D uShadowMaps[3];
uniform float uShadowDepthRange[3];
uniform float uShadowBiasMin[3];
uniform float uShadowBiasMax[3];
uniform float uShadowNormalOffset[3];
uniform vec3 uCameraPos;
uniform vec3 uDirLightDirection;
uniform vec3 uDirLightColor;
uniform float uDirLightIntensity;
uniform vec3 uAmbientLightColor;
uniform float uAmbientLightIntensity;
uniform int uPointLightCount;
uniform vec3 uPointLightPositions[16];
uniform vec3 uPointLightColors[16];
uniform float uPointLightIntensities[16];
uniform float uPointLightRanges[16];
uniform samplerCube uPointShadowMaps[5];
uniform int uPointShadowEnabled;
uniform float uPointShadowFar[16];
uniform float uPointShadowBias[16];
uniform float uPointShadowNormalOffset[16];
uniform int uPointShadowEnabledByLight[16];
out vec4 fragColor;

float SampleCascade(int i, vec3 worldPos, vec3 n, float ndotl) {
    vec4 clip = uLightVP[i] * vec4(worldPos + n * uShadowNormalOffset[i], 1.0);
    vec3 ndc = clip.xyz / clip.w;
    vec3 uvz = ndc * 0.5 + 0.5;
    if (any(lessThan(uvz.xy, vec2(0.0))) || any(greaterThan(uvz.xy, vec2(1.0))) || uvz.z > 1.0) return -1.0;
    // Bias in metres of the cascade's depth slab, converted to depth units.
    float biasMetres = mix(uShadowBiasMax[i], uShadowBiasMin[i], ndotl);
    float bias = biasMetres / max(uShadowDepthRange[i], 0.001);
    vec2 texel = 1.0 / vec2(textureSize(uShadowMaps[i], 0));
    float lit = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            lit += (uvz.z - bias > texture(uShadowMaps[i], uvz.xy + vec2(x, y) * texel).r) ? 0.0 : 1.0;
    return lit / 9.0;
}

float SunShadow(vec3 worldPos, vec3 n, float ndotl) {
    for (int i = 0; i < 3; ++i) {
        float s = SampleCascade(i, worldPos, n, ndotl);
        if (s >= 0.0) return s;
    }
    return 1.0;
}

float PointShadow(int i, vec3 worldPos, vec3 n) {
    if (uPointShadowEnabled == 0 || i >= 5 || uPointShadowEnabledByLight[i] == 0) return 1.0;
    vec3 p = worldPos + n * uPointShadowNormalOffset[i];
    vec3 d = p - uPointLightPositions[i];
    float current = length(d) / max(uPointShadowFar[i], 0.0001);
    float stored;
    if (i == 0) stored = texture(uPointShadowMaps[0], d).r;
    else if (i == 1) stored = texture(uPointShadowMaps[1], d).r;
    else if (i == 2) stored = texture(uPointShadowMaps[2], d).r;
    else if (i == 3) stored = texture(uPointShadowMaps[3], d).r;
    else stored = texture(uPointShadowMaps[4], d).r;
    return current - uPointShadowBias[i] > stored ? 0.0 : 1.0;
}

void main() {
    vec4 base = uBaseColorFactor;
    if (uHasTexture != 0) base *= texture(uBaseColorTex, vUv);
    vec3 n = normalize(vNormal);
    vec3 toSun = -normalize(uDirLightDirection);
    if (dot(n, uCameraPos - vWorldPos) < 0.0) n = -n;  // two-sided
    float ndotl = max(dot(n, toSun), 0.0);
    vec3 light = uAmbientLightColor * uAmbientLightIntensity;
    if (ndotl > 0.0) light += uDirLightColor * uDirLightIntensity * ndotl * SunShadow(vWorldPos, n, ndotl);
    for (int i = 0; i < uPointLightCount && i < 16; ++i) {
        vec3 d = uPointLightPositions[i] - vWorldPos;
        float dist = length(d);
        float range = max(uPointLightRanges[i], 0.0001);
        if (dist >= range || uPointLightIntensities[i] <= 0.0) continue;
        float falloff = 1.0 - dist / range;
        falloff *= falloff;
        float lambert = max(dot(n, d / max(dist, 1e-4)), 0.0);
        light += uPointLightColors[i] * uPointLightIntensities[i] * falloff * lambert * PointShadow(i, vWorldPos, n);
    }
    // The lit pass draws opaque surfaces: a material's alpha (the water's 0.85) must not reach the
    // target, where it would blend with whatever blend state an earlier pass left.
    fragColor = vec4(base.rgb * light, 1.0);
}
