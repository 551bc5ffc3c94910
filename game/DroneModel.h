#pragma once
// The drone's look: the drone and rotor models (CPU data, GPU mesh, materials, textures), the
// bounds of each model's first mesh, and the drone body object with its mesh renderer. The game
// object owns one (`FlitterwingGame::droneModel`); the slots' rotor objects stay with the slots
// and are bound to the rotor model through BindRotorRenderer.
//
// Invariants: the bounds are those of the first meshes of the models last loaded or set (size
// (1, 1, 1) and the rest 0 before; Release keeps them); the body renderer exists only once
// created (OnInit) and then never changes. Load and Release need the hidden shared context
// current (the models own GL names: OnShutdown releases them); SetModelData makes no GL call and
// is meant for models that hold no GPU data yet. Main thread only.

#include <glm/vec3.hpp>

#include "engine/Component.h"
#include "engine/GltfLoader.h"
#include "game/RenderAsset.h"

namespace Flitterwing {

class DroneModel {
public:
    DroneModel();
    DroneModel(const DroneModel&) = delete;
    DroneModel& operator=(const DroneModel&) = delete;

    // The body object's mesh renderer; a second call gives the same one.
    Glimmerstack::MeshRendererComponent& CreateBodyRenderer();
    // Loads "assets/models/Drone.glb" and "assets/models/Rotor.glb" with their GPU data, then the
    // bounds. The loader's errors and "Model has no meshes: <path>" pass to the caller.
    void Load();
    // The two models' CPU data only (no GPU mesh, no texture), with their bounds.
    void SetModelData(Glimmerstack::GltfAsset drone, Glimmerstack::GltfAsset rotor);
    // Frees the models' GL names; the hidden context must be current.
    void Release();

    // Points the body renderer (when created) at the drone mesh and its materials.
    void BindBodyRenderer();
    // Points `renderer` at the rotor mesh and its materials.
    void BindRotorRenderer(Glimmerstack::MeshRendererComponent& renderer);
    bool HasRotorMesh() const { return !rotorAsset_.asset.meshes.empty(); }

    const RenderAsset& droneAsset() const { return droneAsset_; }
    const RenderAsset& rotorAsset() const { return rotorAsset_; }
    Glimmerstack::GameObject& droneBodyObject() { return droneBodyObject_; }
    const Glimmerstack::GameObject& droneBodyObject() const { return droneBodyObject_; }
    Glimmerstack::MeshRendererComponent* droneBodyRenderer() { return droneBodyRenderer_; }
    const Glimmerstack::MeshRendererComponent* droneBodyRenderer() const { return droneBodyRenderer_; }
    const glm::vec3& droneBoundsMin() const { return droneBoundsMin_; }
    const glm::vec3& droneBoundsMax() const { return droneBoundsMax_; }
    const glm::vec3& droneBoundsSize() const { return droneBoundsSize_; }
    const glm::vec3& droneBoundsCenter() const { return droneBoundsCenter_; }
    const glm::vec3& rotorBoundsMin() const { return rotorBoundsMin_; }
    const glm::vec3& rotorBoundsMax() const { return rotorBoundsMax_; }
    const glm::vec3& rotorBoundsSize() const { return rotorBoundsSize_; }
    const glm::vec3& rotorBoundsCenter() const { return rotorBoundsCenter_; }

private:
    void UpdateBounds();

    RenderAsset droneAsset_;
    RenderAsset rotorAsset_;
    Glimmerstack::GameObject droneBodyObject_;
    Glimmerstack::MeshRendererComponent* droneBodyRenderer_ = nullptr;
    glm::vec3 droneBoundsMin_{0.0f}, droneBoundsMax_{0.0f}, droneBoundsSize_{1.0f}, droneBoundsCenter_{0.0f};
    glm::vec3 rotorBoundsMin_{0.0f}, rotorBoundsMax_{0.0f}, rotorBoundsSize_{1.0f}, rotorBoundsCenter_{0.0f};
};

}  // namespace Flitterwing
