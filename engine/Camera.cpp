/*
 * Builds the view matrix from the transform's world rotation and position, and a left-handed
 * perspective projection from the camera's field of view and depth range.
 */
#include "engine/Camera.h"

#include "engine/Component.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace Glimmerstack {

glm::mat4 Camera::View() const {
    const glm::quat q = transform->WorldRotation();
    const glm::vec3 p = transform->parent
                            ? glm::vec3(transform->parent->WorldMatrix() * glm::vec4(transform->localPosition, 1.0f))
                            : transform->localPosition;
    const glm::mat3 rt = glm::transpose(glm::mat3_cast(q));
    glm::mat4 view(rt);
    view[3] = glm::vec4(-(rt * p), 1.0f);
    return view;
}

glm::mat4 Camera::Proj(float aspect) const {
    const float t = std::tan(fovY / 2.0f);
    glm::mat4 m(0.0f);
    m[0][0] = 1.0f / t / aspect;
    m[1][1] = 1.0f / t;
    m[2][2] = (farZ + nearZ) / (farZ - nearZ);
    m[2][3] = 1.0f;
    // With view-space z as clip w, a point at z = nearZ lands at depth -1 after the divide, and
    // one at z = farZ at +1.
    m[3][2] = -2.0f * farZ * nearZ / (farZ - nearZ);
    return m;
}

glm::mat4 Camera::ViewProj(float aspect) const { return Proj(aspect) * View(); }

}  // namespace Glimmerstack
