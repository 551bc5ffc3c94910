#pragma once
// A perspective camera placed by a transform it does not own. Left-handed: the camera looks
// along its transform's world +Z, depth maps to -1 (near) .. +1 (far), clip w is view-space z.

#include <glm/mat4x4.hpp>

namespace Glimmerstack {

struct Transform;

struct Camera {
    Transform* transform = nullptr;  // must be set before View is used
    float fovY = 1.0471976f;         // vertical field of view, radians
    float nearZ = 0.1f;
    float farZ = 200.0f;

    // Inverse of the transform's world rotation and position; its own scale plays no part.
    glm::mat4 View() const;
    // aspect = width / height of the target.
    glm::mat4 Proj(float aspect) const;
    glm::mat4 ViewProj(float aspect) const;
};

}  // namespace Glimmerstack
