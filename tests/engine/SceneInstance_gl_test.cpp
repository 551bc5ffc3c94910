#include "engine/SceneInstance.h"

#include "engine/GltfLoader.h"
#include "support/GlTestContext.h"
#include "support/GltfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// The drawing test needs the render target and shader program classes; it switches itself
// on once they are in the tree.
#if __has_include("engine/RenderTarget.h") && __has_include("engine/GpuProgram.h")
#define GLIMMERSTACK_SCENE_DRAW_TEST 1
#include "engine/GpuProgram.h"
#include "engine/RenderTarget.h"
#include "engine/SceneTraversal.h"
#endif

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
        EXPECT_NE(scene.MeshAt(0)->Vao(), 0u);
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
    const GLuint vao = scene.MeshAt(0)->Vao();
    scene.Destroy();
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_EQ(scene.MeshAt(0), nullptr);
}

#ifdef GLIMMERSTACK_SCENE_DRAW_TEST
namespace {

const char* kVertex = R"(#version 450 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * vec4(aPosition, 1.0); })";
const char* kFragment = R"(#version 450 core
out vec4 color;
void main() { color = vec4(1.0, 0.0, 0.0, 1.0); })";

// Draws every mesh renderer below the root with the file's +Z shown towards the right of
// the target, and reads the target back (bottom row first).
std::vector<unsigned char> DrawScene(SceneInstance& scene, const GpuProgram& program, const RenderTarget& target) {
    target.BindForRender();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    program.Use();
    glm::mat4 zToX(0.0f);  // clip x = z, clip y = y
    zToX[2][0] = 1;
    zToX[1][1] = 1;
    zToX[3][3] = 1;
    TraverseGameObject(scene.root, [&](GameObject& object) {
        for (const auto& c : object.components) {
            const auto* renderer = dynamic_cast<const MeshRendererComponent*>(c.get());
            if (!renderer || !renderer->mesh) continue;
            const glm::mat4 mvp = zToX * object.transform.WorldMatrix();
            program.SetUniformMat4(program.GetUniformLocation("uMvp"), &mvp[0][0]);
            renderer->mesh->Bind();
            for (std::size_t i = 0; i < renderer->mesh->parts.size(); ++i) renderer->mesh->DrawPart(static_cast<int>(i));
        }
    });
    glBindVertexArray(0);
    return testsupport::GlTestContext::ReadPixelsRgba(0, 0, target.Width(), target.Height());
}

}  // namespace

TEST(SceneInstanceGl, DrawnSceneIsMirroredAlongZ) {
    testsupport::GlTestContext gl;
    testsupport::TempDir dir;
    // A triangle on the file's +Z side (z from 0.2 to 0.9), under a node moved by +0.05 in z.
    testsupport::GltfBuilder b;
    b.AddMesh({b.Triangles({0, -0.6f, 0.2f, 0, 0.6f, 0.2f, 0, 0, 0.9f}, {0, 1, 2})});
    b.doc["nodes"] = {{{"mesh", 0}, {"translation", {0, 0, 0.05}}}};
    const GltfAsset asset = GltfLoader::Load(dir.Write("tri.glb", b.Glb()));

    GpuProgram program;
    program.LoadFromSource(kVertex, kFragment);
    RenderTarget target;
    target.Create(32, 32);
    SceneInstance scene;
    for (int build = 0; build < 2; ++build) {  // destroy and build again: same picture
        SCOPED_TRACE(build);
        scene.Destroy();
        scene.BuildFromGltf(asset, {});
        const std::vector<unsigned char> px = DrawScene(scene, program, target);
        auto red = [&](int x, int y) { return px[(static_cast<std::size_t>(y) * 32 + x) * 4] > 200; };
        EXPECT_TRUE(red(8, 16));    // mirrored: the triangle lies left of the centre
        EXPECT_FALSE(red(24, 16));  // and nothing where the file's +Z would have put it
        EXPECT_FALSE(red(0, 16));   // beyond the apex at z = -0.95
    }
    scene.Destroy();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
#endif  // GLIMMERSTACK_SCENE_DRAW_TEST
