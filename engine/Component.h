#pragma once
// The scene: game objects in a tree of transforms, each owning a list of components.
//
// Left-handed space (+X right, +Y up, +Z forward); column-major matrices on column vectors;
// quaternions stored x, y, z, w (glm's constructor takes w first). A local transform is
// T * R * S; a world transform is the parent's world transform times the local one, walked
// up the chain on every call (nothing cached; trees are shallow).
//
// Ownership: a game object owns its components, not the game objects of its child
// transforms; whoever owns those (a scene instance, the game) destroys whole trees or
// detaches them first. Transforms point at parent and children without owning them.
// Main thread only.

#include "engine/Camera.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Glimmerstack {

class GameObject;
class StaticMesh;
struct Material;

inline const glm::vec3 Forward{0.0f, 0.0f, 1.0f};
inline const glm::vec3 Up{0.0f, 1.0f, 0.0f};

// Biggest-of-four conversion of a 3x3 rotation (columns m[0..2]), normalised; a degenerate
// result gives the identity.
glm::quat MatrixToQuaternion(const glm::mat3& m);

struct Transform {
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};  // (x, y, z, w) = (0, 0, 0, 1)
    glm::vec3 localScale{1.0f};
    GameObject* gameObject = nullptr;
    Transform* parent = nullptr;
    std::vector<Transform*> children;

    glm::mat4 WorldMatrix() const;
    // Unit length when the transform has a parent; the stored rotation otherwise.
    glm::quat WorldRotation() const;
    // Moves under newParent (null: top level). keepWorld keeps the world transform (shear
    // and negative scale are lost), otherwise the local values stay. Moving under itself,
    // its current parent or one of its descendants does nothing.
    void SetParent(Transform* newParent, bool keepWorld);
    // Turns forward (+Z) towards target; only localRotation changes. Does nothing when the
    // target is closer than 1e-4 or no usable up direction exists.
    void LookAt(const glm::vec3& target, const glm::vec3& up);
};

class Component {
public:
    virtual ~Component() = default;
    // The owner must be set.
    Transform& TransformRef();
    const Transform& TransformRef() const;

    GameObject* gameObject = nullptr;
};

class GameObject {
public:
    GameObject() { transform.gameObject = this; }
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // A component of kind T with its defaults, owned by this object.
    template <class T>
    T* AddComponent() {
        auto component = std::make_unique<T>();
        component->gameObject = this;
        T* raw = component.get();
        components.push_back(std::move(component));
        return raw;
    }

    Transform transform;
    std::string name;
    std::vector<std::unique_ptr<Component>> components;
};

class CameraComponent : public Component {
public:
    Camera camera;
};

// Base of the two light kinds; not created by itself.
class LightComponent : public Component {
public:
    glm::vec3 color{1.0f};
    float intensity = 1.0f;
};

class DirectionalLightComponent : public LightComponent {
public:
    // The object's world forward.
    glm::vec3 Direction() const;
};

class PointLightComponent : public LightComponent {
public:
    float range = 5.0f;
};

// Marks the object's mesh for the water-wave vertex shader.
class WaterDisplacementComponent : public Component {
public:
    bool enabled = true;
    float amplitude = 0.5f;
    float frequency = 0.45f;
    float speed = 0.65f;
};

// Nothing here is owned; the pointers must stay valid while the object is drawn. A part is
// drawn with its non-null override, else its non-null material, else the renderer's default.
class MeshRendererComponent : public Component {
public:
    StaticMesh* mesh = nullptr;
    std::vector<Material*> materials;          // one per mesh part
    std::vector<Material*> materialOverrides;  // one per mesh part
};

// Bounding sphere of the object's mesh in the object's own space.
class FrustumCullingComponent : public Component {
public:
    bool enabled = true;
    glm::vec3 center{0.0f};
    float radius = 0.0f;
};

}  // namespace Glimmerstack
