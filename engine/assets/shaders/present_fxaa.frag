#version 450 core
// Present with fast approximate anti-aliasing: finds the local luma edge around the pixel,
// estimates its direction from the four diagonal neighbours and blends along it. Works on a
// 1:1 draw of a linearly sampled texture; uInvTextureSize is the size of one texel.
uniform sampler2D uTex;
uniform vec2 uInvTextureSize;

in vec2 vUv;
out vec4 fragColor;

const float kReduceMin = 1.0 / 128.0;
const float kReduceMul = 1.0 / 8.0;
const float kSpanMax = 8.0;

float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
    vec2 t = uInvTextureSize;
    vec4 centre = texture(uTex, vUv);
    float lumaNW = Luma(texture(uTex, vUv + vec2(-1.0, -1.0) * t).rgb);
    float lumaNE = Luma(texture(uTex, vUv + vec2(1.0, -1.0) * t).rgb);
    float lumaSW = Luma(texture(uTex, vUv + vec2(-1.0, 1.0) * t).rgb);
    float lumaSE = Luma(texture(uTex, vUv + vec2(1.0, 1.0) * t).rgb);
    float lumaM = Luma(centre.rgb);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

    vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.25 * kReduceMul, kReduceMin);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-kSpanMax), vec2(kSpanMax)) * t;

    vec3 rgbA = 0.5 * (texture(uTex, vUv + dir * (1.0 / 3.0 - 0.5)).rgb +
                       texture(uTex, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(uTex, vUv + dir * -0.5).rgb + texture(uTex, vUv + dir * 0.5).rgb);
    float lumaB = Luma(rgbB);
    vec3 rgb = (lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB;
    fragColor = vec4(rgb, centre.a);
}
