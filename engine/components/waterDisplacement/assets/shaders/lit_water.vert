#version 450 core
// Lit-pass vertex shader with optional water waves along y.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform bool uWaterEnabled;
uniform float uWaterAmplitude;
uniform float uWaterFrequency;
uniform float uWaterSpeed;
uniform float uTime;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    if (uWaterEnabled) {
        world.y += uWaterAmplitude * sin(world.x * uWaterFrequency + uTime * uWaterSpeed) *
                   cos(world.z * uWaterFrequency + uTime * uWaterSpeed);
    }
    vWorldPos = world.xyz;
    vNormal = mat3(transpose(inverse(uModel))) * aNormal;
    vUv = aUv;
    gl_Position = uViewProj * world;
}
