#version 450 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uLightMvp;
uniform mat4 uModel;
out vec3 vWorldPos;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorldPos = world.xyz;
    gl_Position = uLightMvp * world;
}
