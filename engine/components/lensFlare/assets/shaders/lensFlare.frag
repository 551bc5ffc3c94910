#version 450 core
// Additive flare shapes: 0 core dot, 1 ghost disc, 2 halo ring, 3 streak.

uniform vec3 uColor;
uniform float uIntensity;
uniform int uKind;

in vec2 vLocal;
out vec4 oColor;

float CoreDot(float r) {
    float glow = max(1.0 - r, 0.0);
    return glow * glow + 0.6 * exp(-r * r * 40.0);
}

float GhostDisc(float r) {
    // A soft-edged disc, slightly brighter at its rim like an aperture reflection.
    float disc = 1.0 - smoothstep(0.75, 1.0, r);
    return disc * (0.55 + 0.45 * smoothstep(0.3, 0.9, r));
}

float HaloRing(float r) {
    float d = (r - 0.82) / 0.08;
    return exp(-d * d) * (1.0 - smoothstep(0.95, 1.0, r));
}

float Streak(vec2 p) {
    float across = max(1.0 - abs(p.y), 0.0);
    float along = max(1.0 - abs(p.x), 0.0);
    return across * across * along * along;
}

void main() {
    float r = length(vLocal);
    float shape;
    if (uKind == 0) shape = CoreDot(r);
    else if (uKind == 1) shape = GhostDisc(r);
    else if (uKind == 2) shape = HaloRing(r);
    else shape = Streak(vLocal);
    // Alpha 0: the flare adds light and leaves the image's coverage as it was.
    oColor = vec4(uColor * (uIntensity * shape), 0.0);
}
