#pragma once
// Text forms of the game's tuning page read-outs (the page itself is in FlitterwingGame).

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace Flitterwing {

// "x, y, z", each in fixed notation with three decimals, no brackets: "-16.000, 0.100, -63.000".
std::string FormatInspectorVec3(const glm::vec3& value);

// printf's "%f": "0.500000", "-1.250000".
std::string FormatInspectorFixed6(float value);

// Pitch, yaw, roll of the rotation in degrees, as glm::degrees(glm::eulerAngles(q)) gives them
// (with the float-epsilon fallbacks for the pitch and roll singularities).
glm::vec3 QuaternionToEulerDegrees(const glm::quat& q);

}  // namespace Flitterwing
