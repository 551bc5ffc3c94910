#version 450 core
// Lit-pass vertex shader; water meshes are displaced by two crossed travelling waves, and the
// normal follows the wave's slope.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uMvp;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform int uWaterWaveEnabled;
uniform float uWaterWaveTime;
uniform float uWaterWaveAmplitude;
uniform float uWaterWaveFrequency;
uniform float uWaterWaveSpeed;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vec3 normal = normalize(mat3(transpose(inverse(uModel))) * aNormal);
    if (uWaterWaveEnabled != 0) {
        float f = uWaterWaveFrequency;
        float phase = uWaterWaveTime * uWaterWaveSpeed;
        float sx = sin(world.x * f + phase), cz = cos(world.z * f + phase * 0.8);
        world.y += uWaterWaveAmplitude * sx * cz;
        float dx = uWaterWaveAmplitude * f * cos(world.x * f + phase) * cz;
        float dz = -uWaterWaveAmplitude * f * sx * sin(world.z * f + phase * 0.8);
        normal = normalize(vec3(-dx, 1.0, -dz));
        gl_Position = uViewProj * world;
    } else {
        gl_Position = uMvp * vec4(aPosition, 1.0);
    }
    vWorldPos = world.xyz;
    vNormal = normal;
    vUv = aUv;
}
