#version 450 core
// Plain present: the sampled colour with its alpha (compositing blends with it).
uniform sampler2D uTex;

in vec2 vUv;
out vec4 fragColor;

void main() {
    fragColor = texture(uTex, vUv);
}
