// Scene instances without meshes need no GL context; mesh upload is covered by the GL test.
#include "engine/SceneInstance.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Glimmerstack;

namespace {

// Only the name and parent index are set; every other field keeps its NodeData default, so tests
// set rotation, scale or mesh on the returned node afterwards.
NodeData Node(const std::string& name, std::int32_t parent) {
    NodeData n;
    n.name = name;
    n.parent = parent;
    return n;
}

}  // namespace

TEST(SceneInstance, RuntimeMaterialTakesFactorsAndTexturesInRange) {
    MaterialData data;
    data.name = "Paint";
    data.baseColorFactor = {0.1f, 0.2f, 0.3f, 0.4f};
    data.metallicFactor = 0.25f;
    data.roughnessFactor = 0.75f;
    data.baseColorTexture = 2;  // one past the list
    data.normalTexture = 1;
    data.metallicRoughnessTexture = -1;
    // Texture indices are looked up in the given list {11, 12}. The test expects index 1 to give
    // the second entry (12), while index 2 (equal to the list size) and -1 both give 0, the value
    // for no texture.
    const Material m = SceneInstance::BuildRuntimeMaterial(data, {11, 12});
    EXPECT_EQ(m.name, "Paint");
    EXPECT_EQ(m.baseColor, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m.metallic, 0.25f);
    EXPECT_EQ(m.roughness, 0.75f);
    EXPECT_EQ(m.baseColorTexture, 0u);
    EXPECT_EQ(m.normalTexture, 12u);
    EXPECT_EQ(m.metallicRoughnessTexture, 0u);
}

TEST(SceneInstance, NodesAreLinkedInNodeOrderWithNormalisedRotations) {
    GltfAsset asset;
    asset.nodes = {Node("zero", 3), Node("one", -1), Node("two", 1), Node("three", -1),
                   Node("four", 3), Node("five", 3)};
    // glm::quat takes (w, x, y, z), so this is a w of 2 with no axis part: a non-unit identity
    // that the build is expected to normalise to (1, 0, 0, 0).
    asset.nodes[0].rotation = glm::quat(2, 0, 0, 0);  // (0, 0, 0, 2)
    asset.nodes[1].rotation = glm::quat(0, 0, 0, 0);
    asset.nodes[2].translation = {1, 2, -3};
    asset.nodes[2].scale = {2, 3, 4};
    asset.nodes[5].mesh = 0;  // equal to the mesh count: no components
    // The file listed node 3's children 5, 4, 0; links follow node order.
    asset.nodes[3].children = {5, 4, 0};

    SceneInstance scene;
    scene.root.name = "map";
    // Parentless nodes 1 and 3 are linked under root, and node 3's children come out as 0, 4, 5 in
    // node order, not in its listed order 5, 4, 0. Node 0 is linked to node 3 even though it comes
    // first, so every node object must exist before any parent link is made.
    scene.BuildFromGltf(asset, {});
    ASSERT_EQ(scene.nodeObjects.size(), 6u);
    const auto children = [](const GameObject* o) {
        std::string names;
        for (const Transform* t : o->transform.children) names += t->gameObject->name + " ";
        return names;
    };
    EXPECT_EQ(children(&scene.root), "one three ");
    EXPECT_EQ(children(scene.NodeObject(3)), "zero four five ");
    EXPECT_EQ(children(scene.NodeObject(1)), "two ");
    EXPECT_EQ(scene.NodeObject(0)->transform.parent, &scene.NodeObject(3)->transform);  // parent after child
    EXPECT_EQ(scene.NodeObject(0)->transform.localRotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(scene.NodeObject(1)->transform.localRotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(scene.NodeObject(2)->transform.localPosition, glm::vec3(1, 2, -3));
    EXPECT_EQ(scene.NodeObject(2)->transform.localScale, glm::vec3(2, 3, 4));
    EXPECT_EQ(scene.NodeObject(2)->transform.gameObject, scene.NodeObject(2));
    EXPECT_TRUE(scene.NodeObject(5)->components.empty());
    // Indices past the last node, and negative ones, give nullptr rather than failing.
    EXPECT_EQ(scene.NodeObject(6), nullptr);
    EXPECT_EQ(scene.NodeObject(-1), nullptr);
    EXPECT_EQ(scene.MaterialAt(-1), nullptr);
}

TEST(SceneInstance, BadParentThrowsAndDestroyResets) {
    GltfAsset asset;
    asset.nodes = {Node("a", -1), Node("b", 2)};  // parent index equal to the node count
    asset.materials.resize(1);
    SceneInstance scene;
    auto* kept = scene.root.AddComponent<PointLightComponent>();
    scene.root.transform.localPosition = {1, 2, 3};
    // The inner try checks the message and rethrows, so EXPECT_THROW still sees the exception.
    EXPECT_THROW(
        try { scene.BuildFromGltf(asset, {}); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "SceneInstance::BuildFromGltf: node parent index out of range");
            throw;
        },
        std::runtime_error);
    // What was built stays: node a is linked, b is not.
    ASSERT_NE(scene.NodeObject(1), nullptr);
    EXPECT_EQ(scene.root.transform.children.size(), 1u);
    EXPECT_EQ(scene.NodeObject(1)->transform.parent, nullptr);
    EXPECT_NE(scene.MaterialAt(0), nullptr);

    // Destroy drops node objects, meshes and materials, unlinks root's children and resets its
    // local position, but the test expects the light component added to root to survive.
    scene.Destroy();
    EXPECT_EQ(scene.NodeObject(0), nullptr);
    EXPECT_EQ(scene.MeshAt(0), nullptr);
    EXPECT_EQ(scene.MaterialAt(0), nullptr);
    EXPECT_TRUE(scene.root.transform.children.empty());
    EXPECT_EQ(scene.root.transform.localPosition, glm::vec3(0));
    ASSERT_EQ(scene.root.components.size(), 1u);
    EXPECT_EQ(scene.root.components[0].get(), kept);
    scene.Destroy();  // harmless twice
}
