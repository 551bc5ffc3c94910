#include "engine/SceneInstance.h"

#include "engine/GltfLoader.h"
#include "support/GlTestContext.h"
#include "support/GltfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Glimmerstack;

namespace {

// One mesh with two parts (material 0, then none) on node 1, a child of node 0; node 2 has no mesh.
GltfAsset TwoPartAsset(const testsupport::TempDir& dir) {
    testsupport::GltfBuilder b;
    nlohmann::json first = b.Triangles({0, 0, 0, 2, 0, 0, 0, 4, 0}, {0, 1, 2});
    first["material"] = 0;
    b.AddMesh({first, b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})});
    b.doc["materials"] = {{{"name", "paint"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    b.doc["textures"] = {nlohmann::json::object()};
    b.doc["nodes"] = {{{"children", {1}}}, {{"mesh", 0}, {"translation", {0, 0, 1}}}, {{"name", "empty"}}};
    return GltfLoader::Load(dir.Write("scene.glb", b.Glb()));
}

}  // namespace

TEST(SceneInstanceGl, BuildsRenderersCullingSpheresAndRebuilds) {
    testsupport::GlTestContext gl;
    testsupport::TempDir dir;
    const GltfAsset asset = TwoPartAsset(dir);
    SceneInstance scene;
    for (int build = 0; build < 2; ++build) {  // building twice gives the same result
        SCOPED_TRACE(build);
        scene.BuildFromGltf(asset, {77});
        ASSERT_EQ(scene.meshes.size(), 1u);
        ASSERT_EQ(scene.materials.size(), 1u);
        EXPECT_EQ(scene.materials[0].baseColorTexture, 77u);
        EXPECT_NE(scene.MeshAt(0)->vao, 0u);
        GameObject* node = scene.NodeObject(1);
        ASSERT_EQ(node->components.size(), 2u);
        auto* renderer = dynamic_cast<MeshRendererComponent*>(node->components[0].get());
        auto* culling = dynamic_cast<FrustumCullingComponent*>(node->components[1].get());
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(culling, nullptr);
        EXPECT_EQ(renderer->mesh, scene.MeshAt(0));
        ASSERT_EQ(renderer->materials.size(), 2u);
        EXPECT_EQ(renderer->materials[0], scene.MaterialAt(0));
        EXPECT_EQ(renderer->materials[1], nullptr);
        EXPECT_EQ(renderer->materialOverrides, (std::vector<Material*>{nullptr, nullptr}));
        // Vertices (0,0,0), (2,0,0), (0,4,0) and the second triangle's inside them.
        EXPECT_EQ(culling->center, glm::vec3(1, 2, 0));
        EXPECT_NEAR(culling->radius, std::sqrt(5.0f), 1e-6f);
        EXPECT_TRUE(scene.NodeObject(2)->components.empty());
        EXPECT_EQ(scene.root.transform.children.size(), 2u);
        EXPECT_EQ(node->transform.parent, &scene.NodeObject(0)->transform);
    }
    const GLuint vao = scene.MeshAt(0)->vao;
    scene.Destroy();
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_EQ(scene.MeshAt(0), nullptr);
}
