#version 450 core
// Stores the distance to the light divided by the light's far plane; the lit shader compares
// the same quantity, so the cube's depth is independent of the face projection.
in vec3 vWorldPos;
uniform vec3 uLightPosition;
uniform float uLightFar;
void main() { gl_FragDepth = clamp(length(vWorldPos - uLightPosition) / uLightFar, 0.0, 1.0); }
