// The drone model through its own interface, without GL: the bounds follow the models it holds,
// the body renderer is made once, and renderers are pointed at the right mesh.

#include "game/DroneModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

using Flitterwing::DroneModel;

// A model whose first mesh holds `points` (a second mesh far away must not count).
Glimmerstack::GltfAsset ModelOf(std::initializer_list<glm::vec3> points) {
    Glimmerstack::GltfAsset asset;
    Glimmerstack::MeshData& first = asset.meshes.emplace_back();
    for (const glm::vec3& p : points) first.vertices.emplace_back().position = p;
    asset.meshes.emplace_back().vertices.emplace_back().position = glm::vec3(100.0f);
    return asset;
}

TEST(DroneModel, BoundsFollowTheFirstMeshOfEachModel) {
    DroneModel model;
    EXPECT_EQ(model.droneBoundsSize(), glm::vec3(1.0f));  // nothing loaded yet
    EXPECT_EQ(model.droneBoundsCenter(), glm::vec3(0.0f));
    EXPECT_EQ(model.rotorBoundsSize(), glm::vec3(1.0f));
    EXPECT_FALSE(model.HasRotorMesh());

    model.SetModelData(ModelOf({{-1.0f, 0.0f, 2.0f}, {3.0f, 0.5f, -2.0f}, {0.0f, -0.5f, 0.0f}}),
                       ModelOf({{0.0f, 0.0f, 0.0f}, {0.2f, 0.1f, 0.4f}}));
    EXPECT_EQ(model.droneBoundsMin(), glm::vec3(-1.0f, -0.5f, -2.0f));
    EXPECT_EQ(model.droneBoundsMax(), glm::vec3(3.0f, 0.5f, 2.0f));
    EXPECT_EQ(model.droneBoundsSize(), glm::vec3(4.0f, 1.0f, 4.0f));
    EXPECT_EQ(model.droneBoundsCenter(), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(model.rotorBoundsMin(), glm::vec3(0.0f));
    EXPECT_EQ(model.rotorBoundsMax(), glm::vec3(0.2f, 0.1f, 0.4f));
    EXPECT_EQ(model.rotorBoundsSize(), glm::vec3(0.2f, 0.1f, 0.4f));
    EXPECT_EQ(model.rotorBoundsCenter(), glm::vec3(0.1f, 0.05f, 0.2f));
    EXPECT_TRUE(model.HasRotorMesh());
    EXPECT_EQ(model.droneAsset().asset.meshes.size(), 2u);

    // A rotor without meshes: the bounds of no vertex at all, and no rotor mesh to bind.
    model.SetModelData(ModelOf({{0.0f, 0.0f, 0.0f}}), Glimmerstack::GltfAsset{});
    EXPECT_EQ(model.droneBoundsSize(), glm::vec3(0.0f));
    EXPECT_EQ(model.rotorBoundsMin(), glm::vec3(-1.0f));
    EXPECT_EQ(model.rotorBoundsMax(), glm::vec3(1.0f));
    EXPECT_EQ(model.rotorBoundsSize(), glm::vec3(2.0f));
    EXPECT_FALSE(model.HasRotorMesh());
}

TEST(DroneModel, TheBodyRendererIsMadeOnceAndBoundToTheDroneMesh) {
    DroneModel model;
    EXPECT_EQ(model.droneBodyObject().name, "DroneBody");
    EXPECT_EQ(model.droneBodyRenderer(), nullptr);
    model.BindBodyRenderer();  // nothing to bind yet
    EXPECT_EQ(model.droneBodyRenderer(), nullptr);

    Glimmerstack::MeshRendererComponent& body = model.CreateBodyRenderer();
    EXPECT_EQ(&model.CreateBodyRenderer(), &body);
    EXPECT_EQ(model.droneBodyRenderer(), &body);
    EXPECT_EQ(body.gameObject, &model.droneBodyObject());
    model.BindBodyRenderer();
    EXPECT_EQ(body.mesh, &model.droneAsset().staticMesh);

    Glimmerstack::GameObject rotorObject;
    auto* rotor = rotorObject.AddComponent<Glimmerstack::MeshRendererComponent>();
    model.BindRotorRenderer(*rotor);
    EXPECT_EQ(rotor->mesh, &model.rotorAsset().staticMesh);
    EXPECT_EQ(rotor->materials.size(), model.rotorAsset().staticMesh.parts.size());
}

}  // namespace
