#pragma once
// Pure helpers of the game's window renderer, shared by its passes and its tests: components of
// an object, frustum
// planes and the bounding-sphere test, a rigid body's model matrix, cascade light matrices,
// the cube-face matrices of a point shadow and the goal-box colours. No GL calls.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/Component.h"
#include "engine/RenderTarget.h"

class btRigidBody;

namespace Flitterwing {

// The first component of type T on the object, or null.
template <class T>
const T* FirstComponent(const Glimmerstack::GameObject& object) {
    for (const auto& component : object.components) {
        if (const T* found = dynamic_cast<const T*>(component.get())) return found;
    }
    return nullptr;
}

// The position part of a model or world matrix.
inline glm::vec3 Translation(const glm::mat4& m) { return glm::vec3(m[3]); }

// A renderer that has a mesh to draw.
inline bool Drawable(const Glimmerstack::MeshRendererComponent* renderer) { return renderer && renderer->mesh; }

// q divided by its length; identity for a quaternion of length 0.
glm::quat NormalizedOrIdentity(const glm::quat& q);

// Planes (a, b, c, d) in the order left, right, bottom, top, near, far, each normalised by the
// length of (a, b, c) when that exceeds 1e-5 (a degenerate plane stays as it is).
std::array<glm::vec4, 6> ExtractFrustumPlanes(const glm::mat4& viewProj);
// True when the sphere of `radius` (object space, scaled by the largest column length of
// `world`) around `center` lies strictly outside a plane; a non-positive or NaN radius tests the
// centre alone, and a NaN distance never culls.
bool IsSphereCulled(const std::array<glm::vec4, 6>& planes, const glm::mat4& world, const glm::vec3& center,
                    float radius);

// Model matrix of a rigid body (motion state first, then its own transform); identity for null.
glm::mat4 MatFromBody(const btRigidBody* body);

// Size of a window's scene target: twice the window under supersampling when that fits the
// limit, else the window's own size; never past the limit.
Glimmerstack::PixelSize SceneTargetSize(int windowWidth, int windowHeight, bool supersampled,
                                        Glimmerstack::PixelSize limit);

// One cascade's light view-projection around focus F for light direction L (normalised).
struct CascadeSettings {
    float half = 0.63f;
    float nearPlane = 0.1f;
    float farPlane = 60.0f;
    float center = 0.0f;
    int size = 2048;
};
glm::mat4 ComputeCascadeLightViewProj(const glm::vec3& focus, const glm::vec3& lightDirection,
                                      const CascadeSettings& cascade);

// Right-handed perspective of one point-shadow cube face and its look-at, as GL's cube faces
// +X, -X, +Y, -Y, +Z, -Z (face 0 to 5) expect.
glm::mat4 PointShadowProjection(float fovDegrees, float nearPlane, float farPlane);
glm::mat4 PointShadowFaceView(const glm::vec3& lightPosition, int face);

// Goal box colours by state (0 locked, 1 active, 2 completed) and player colour c.
glm::vec4 GoalBoxFillColor(int state, const glm::vec3& c);
glm::vec4 GoalBoxOutlineColor(int state, const glm::vec3& c);
// T(center) x R(rotation as stored) x S(2 x halfExtents).
glm::mat4 GoalBoxModelMatrix(const glm::vec3& center, const glm::quat& rotation, const glm::vec3& halfExtents);

// The `N` items of smallest score offered so far, smallest first, in fixed storage: the frame's
// nearest marker lights are chosen every frame without touching the heap. An item whose score
// ties a kept one goes after it; a NaN score counts as larger than any other.
template <class T, std::size_t N>
class NearestFirst {
public:
    void Offer(const T& item, float score) {
        const float key = std::isnan(score) ? std::numeric_limits<float>::infinity() : score;
        std::size_t at = count;
        if (count < N) {
            ++count;
        } else if (N == 0 || !(key < keys[N - 1])) {
            return;
        } else {
            at = N - 1;
        }
        for (; at > 0 && key < keys[at - 1]; --at) {
            items[at] = items[at - 1];
            keys[at] = keys[at - 1];
        }
        items[at] = item;
        keys[at] = key;
    }
    std::size_t size() const { return count; }
    const T& operator[](std::size_t index) const { return items[index]; }

private:
    std::array<T, N> items{};
    std::array<float, N> keys{};
    std::size_t count = 0;
};

}  // namespace Flitterwing
