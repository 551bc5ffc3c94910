#version 450 core
// Linear distance to the light, scaled by its far plane, as the cube map's depth.
in vec3 vWorldPos;
uniform vec3 uLightPos;
uniform float uFarPlane;
void main() { gl_FragDepth = length(vWorldPos - uLightPos) / uFarPlane; }
