/*
 * Loads or takes in the drone and rotor models, keeps the bounds of each model's first mesh up to
 * date, and points mesh renderers at a model's mesh and materials. Load and SetModelData both end
 * in UpdateBounds, so the bounds follow whichever model data came last.
 */
#include "game/DroneModel.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace Flitterwing {

namespace {
// Each mesh part gets the GPU material its index names; overrides are cleared for every part, and
// a part whose index is negative or past the end of the GPU materials keeps a null material.
void BindRenderer(Glimmerstack::MeshRendererComponent& renderer, RenderAsset& asset) {
    renderer.mesh = &asset.staticMesh;
    const std::size_t parts = asset.staticMesh.parts.size();
    renderer.materials.assign(parts, nullptr);
    renderer.materialOverrides.assign(parts, nullptr);
    for (std::size_t i = 0; i < parts; ++i) {
        const int k = asset.staticMesh.parts[i].material;
        if (k >= 0 && static_cast<std::size_t>(k) < asset.gpuMaterials.size()) {
            renderer.materials[i] = &asset.gpuMaterials[static_cast<std::size_t>(k)];
        }
    }
}

void BoundsOfFirstMesh(const RenderAsset& asset, glm::vec3& mn, glm::vec3& mx, glm::vec3& size, glm::vec3& center) {
    // With no meshes the bounds come from this empty list, so a model without meshes never reads
    // past `meshes`.
    static const std::vector<Glimmerstack::Vertex> kNone;
    ComputeBounds(asset.asset.meshes.empty() ? kNone : asset.asset.meshes.front().vertices, mn, mx);
    size = mx - mn;
    center = (mn + mx) * 0.5f;
}
}  // namespace

DroneModel::DroneModel() { droneBodyObject_.name = "DroneBody"; }

Glimmerstack::MeshRendererComponent& DroneModel::CreateBodyRenderer() {
    // Created once and kept, so repeated calls return the same component.
    if (!droneBodyRenderer_) droneBodyRenderer_ = droneBodyObject_.AddComponent<Glimmerstack::MeshRendererComponent>();
    return *droneBodyRenderer_;
}

void DroneModel::Load() {
    LoadRenderAssetFromFile("assets/models/Drone.glb", droneAsset_);
    LoadRenderAssetFromFile("assets/models/Rotor.glb", rotorAsset_);
    UpdateBounds();
}

void DroneModel::SetModelData(Glimmerstack::GltfAsset drone, Glimmerstack::GltfAsset rotor) {
    droneAsset_.asset = std::move(drone);
    rotorAsset_.asset = std::move(rotor);
    UpdateBounds();
}

void DroneModel::Release() {
    droneAsset_.Destroy();
    rotorAsset_.Destroy();
}

void DroneModel::BindBodyRenderer() {
    if (droneBodyRenderer_) BindRenderer(*droneBodyRenderer_, droneAsset_);
}

void DroneModel::BindRotorRenderer(Glimmerstack::MeshRendererComponent& renderer) {
    BindRenderer(renderer, rotorAsset_);
}

void DroneModel::UpdateBounds() {
    BoundsOfFirstMesh(droneAsset_, droneBoundsMin_, droneBoundsMax_, droneBoundsSize_, droneBoundsCenter_);
    BoundsOfFirstMesh(rotorAsset_, rotorBoundsMin_, rotorBoundsMax_, rotorBoundsSize_, rotorBoundsCenter_);
}

}  // namespace Flitterwing
