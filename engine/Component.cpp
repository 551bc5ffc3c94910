/*
 * Computes world matrices and rotations by folding local values from the top ancestor down to the
 * transform, converts rotation matrices to quaternions, and changes a transform's parent or
 * facing. SetParent and LookAt read world values through that same fold and then write only local
 * fields.
 */
#include "engine/Component.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace Glimmerstack {

namespace {

const glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

glm::quat NormalizedOrIdentity(const glm::quat& q) {
    const float len = std::sqrt(glm::dot(q, q));
    return len > 0.0f ? q / len : kIdentity;
}

glm::mat4 LocalMatrix(const Transform& t) {
    return glm::translate(glm::mat4(1.0f), t.localPosition) * glm::mat4_cast(t.localRotation) *
           glm::scale(glm::mat4(1.0f), t.localScale);
}

// Folds `step` over the chain from the top-level ancestor down to t, starting from `first` of the
// top: step(step(first(top), next), ...). Renderers ask for world values of every object in every
// pass, so the walk allocates nothing: up to kChainChunk links are held on the stack, and the part
// of a deeper chain above them is folded first by the same walk.
constexpr int kChainChunk = 32;

template <typename Value, typename First, typename Step>
Value FoldChainFromTop(const Transform& t, const First& first, const Step& step) {
    const Transform* links[kChainChunk];
    int count = 0;
    const Transform* above = &t;
    for (; above != nullptr && count < kChainChunk; above = above->parent) links[count++] = above;
    // With a chain of 40, the array holds t and its 31 nearest ancestors, the recursion folds the
    // top 8, and the loop then steps down the 32 held links to t. A chain of 32 or fewer ends with
    // above null, so first starts from the last held link.
    Value value = above != nullptr ? FoldChainFromTop<Value>(*above, first, step) : first(*links[--count]);
    while (count > 0) value = step(value, *links[--count]);
    return value;
}

}  // namespace

glm::quat MatrixToQuaternion(const glm::mat3& m) {
    const float fw = m[0][0] + m[1][1] + m[2][2];
    const float fx = m[0][0] - m[1][1] - m[2][2];
    const float fy = m[1][1] - m[0][0] - m[2][2];
    const float fz = m[2][2] - m[0][0] - m[1][1];
    // For a unit rotation fw, fx, fy and fz equal 4w²-1, 4x²-1, 4y²-1 and 4z²-1, so the biggest
    // picks the largest component, and k never divides by a small one. For the identity, fw = 3, b
    // = 1, k = 0.25, giving (0, 0, 0, 1).
    int which = 0;
    float biggest = fw;
    if (fx > biggest) { biggest = fx; which = 1; }
    if (fy > biggest) { biggest = fy; which = 2; }
    if (fz > biggest) { biggest = fz; which = 3; }
    const float b = std::sqrt(biggest + 1.0f) * 0.5f;
    const float k = 0.25f / b;
    glm::quat q;  // members assigned by name: x, y, z, w
    switch (which) {
        case 0: q.x = (m[1][2] - m[2][1]) * k; q.y = (m[2][0] - m[0][2]) * k; q.z = (m[0][1] - m[1][0]) * k; q.w = b; break;
        case 1: q.x = b; q.y = (m[0][1] + m[1][0]) * k; q.z = (m[2][0] + m[0][2]) * k; q.w = (m[1][2] - m[2][1]) * k; break;
        case 2: q.x = (m[0][1] + m[1][0]) * k; q.y = b; q.z = (m[1][2] + m[2][1]) * k; q.w = (m[2][0] - m[0][2]) * k; break;
        default: q.x = (m[2][0] + m[0][2]) * k; q.y = (m[1][2] + m[2][1]) * k; q.z = b; q.w = (m[0][1] - m[1][0]) * k; break;
    }
    return NormalizedOrIdentity(q);
}

glm::mat4 Transform::WorldMatrix() const {
    return FoldChainFromTop<glm::mat4>(
        *this, [](const Transform& top) { return LocalMatrix(top); },
        [](const glm::mat4& world, const Transform& link) { return world * LocalMatrix(link); });
}

// Each step renormalises the product, so rounding does not build up down the chain. The top-level
// rotation is used as stored.
glm::quat Transform::WorldRotation() const {
    return FoldChainFromTop<glm::quat>(
        *this, [](const Transform& top) { return top.localRotation; },
        [](const glm::quat& q, const Transform& link) { return NormalizedOrIdentity(q * link.localRotation); });
}

void Transform::SetParent(Transform* newParent, bool keepWorld) {
    if (newParent == parent || newParent == this) return;
    // The walk starts at newParent's parent because newParent itself was compared with this above.
    // Finding this among its ancestors would close a cycle.
    if (newParent)
        for (const Transform* p = newParent->parent; p; p = p->parent)
            if (p == this) return;

    // Taken before the parent pointer changes, so this is the old world transform that keepWorld
    // preserves.
    const glm::mat4 world = WorldMatrix();
    if (parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent = newParent;
    if (newParent) newParent->children.push_back(this);
    if (!keepWorld) return;

    const glm::mat4 local = newParent ? glm::inverse(newParent->WorldMatrix()) * world : world;
    localPosition = glm::vec3(local[3]);
    glm::mat3 rotation(local);
    // Each column's length becomes that axis's scale, and the column is divided down to unit
    // length: a column (0, 2, 0) gives scale 2 and (0, 1, 0). A zero column keeps scale 0.
    for (int c = 0; c < 3; ++c) {
        const float len = glm::length(rotation[c]);
        localScale[c] = len;
        if (len > 0.0f) rotation[c] /= len;
    }
    localRotation = MatrixToQuaternion(rotation);
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& up) {
    const glm::vec3 d = target - glm::vec3(WorldMatrix()[3]);
    if (glm::dot(d, d) < 1e-8f) return;
    const glm::vec3 f = d / glm::length(d);
    glm::vec3 r = glm::cross(up, f);
    if (glm::dot(r, r) < 1e-8f) {
        // An up parallel to the facing gives no right vector. A nearly vertical up falls back to
        // +Z, any other up to +Y, and if that is parallel too, nothing changes.
        const glm::vec3 fallback = std::abs(up.y) > 0.999f ? Forward : Up;
        r = glm::cross(fallback, f);
        if (glm::dot(r, r) < 1e-8f) return;
    }
    r /= glm::length(r);
    const glm::vec3 u = glm::normalize(glm::cross(f, r));
    const glm::quat q = MatrixToQuaternion(glm::mat3(r, u, f));
    if (!parent) {
        localRotation = q;
        return;
    }
    const glm::quat p = parent->WorldRotation();
    const float sq = glm::dot(p, p);
    // conjugate(p) / |p|² is p's inverse even when p is not unit length, which can happen with a
    // top-level parent's stored rotation. This turns the world rotation q into one relative to the
    // parent.
    localRotation = sq > 0.0f ? NormalizedOrIdentity((glm::conjugate(p) / sq) * q) : kIdentity;
}

Transform& Component::TransformRef() { return gameObject->transform; }
const Transform& Component::TransformRef() const { return gameObject->transform; }

glm::vec3 DirectionalLightComponent::Direction() const {
    return TransformRef().WorldRotation() * Forward;
}

}  // namespace Glimmerstack
