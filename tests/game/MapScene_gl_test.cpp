// The map scene with GL: the map file becomes a drawable scene with its animated objects and its
// water, and whatever replaces or releases a map deletes the textures the previous one held.

#include "game/MapScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/GlTestContext.h"
#include "support/TestSupport.h"
#include "tests/game/MapFixtures.h"

using Flitterwing::MapScene;

namespace {

// Names made real by a first bind, so that glIsTexture tells whether they still exist.
std::vector<Glimmerstack::GlTexture> BoundTextures(int count) {
    std::vector<Glimmerstack::GlTexture> textures;
    for (int i = 0; i < count; ++i) {
        textures.push_back(Glimmerstack::GlTexture::Generate());
        // Generate alone gives only a name; this bind makes it a texture object, so glIsTexture
        // stays true until something deletes it.
        glBindTexture(GL_TEXTURE_2D, textures.back().Get());
    }
    // Unbinding leaves no test texture bound when the vector is handed to Build.
    glBindTexture(GL_TEXTURE_2D, 0);
    return textures;
}

// Copies the raw names, so they can still be queried after the map has deleted them.
std::vector<GLuint> Names(const MapScene& map) {
    std::vector<GLuint> names;
    for (const Glimmerstack::GlTexture& texture : map.mapTextures()) names.push_back(texture.Get());
    return names;
}

// Counts the names GL still knows as textures; 0 is skipped because it never names a created
// texture.
int LiveTextures(const std::vector<GLuint>& names) {
    int live = 0;
    for (GLuint name : names) live += name != 0 && glIsTexture(name) == GL_TRUE ? 1 : 0;
    return live;
}

}  // namespace

TEST(MapSceneGl, TheMapFileBecomesASceneWithItsTurningObjectsAndItsWater) {
    testsupport::GlTestContext ctx;
    MapScene map;
    testsupport::CaptureStdout([&] {
        // The scale (1, 2, 1) ends up on the scene root, and each node, mesh and image of the
        // asset gets its own scene object, mesh and texture.
        map.Load(GLIMMERSTACK_SOURCE_DIR "/game/assets/models/MapDynamic.glb", glm::vec3(1.0f, 2.0f, 1.0f), 4.0f, {});
    });
    const auto& asset = map.mapAsset();
    ASSERT_FALSE(asset.nodes.empty());
    EXPECT_EQ(map.scene().nodeObjects.size(), asset.nodes.size());
    EXPECT_EQ(map.scene().meshes.size(), asset.meshes.size());
    EXPECT_EQ(map.mapTextures().size(), asset.images.size());
    EXPECT_EQ(map.scene().root.transform.localScale, glm::vec3(1.0f, 2.0f, 1.0f));
    ASSERT_FALSE(map.dynamicMapObjects().empty());  // the windmill's blades
    // Each indexed object's node name must parse as dynamic with the same 4 s default.
    for (const auto& object : map.dynamicMapObjects()) {
        EXPECT_TRUE(MapScene::ParseDynamicMapCommand(asset.nodes[static_cast<std::size_t>(object.nodeIndex)].name, 4.0f)
                        .isDynamic);
    }
    ASSERT_GE(map.mapWaterNodeIndex(), 0);
    EXPECT_TRUE(MapScene::IsMapWaterNodeName(asset.nodes[static_cast<std::size_t>(map.mapWaterNodeIndex())].name));
    EXPECT_NE(map.mapWaterComponent(), nullptr);

    const std::vector<GLuint> loaded = Names(map);
    // Each nonzero texture name is live after Load; Release then deletes them all and empties the
    // meshes.
    EXPECT_EQ(LiveTextures(loaded),
              static_cast<int>(std::count_if(loaded.begin(), loaded.end(), [](GLuint n) { return n != 0; })));
    map.Release();
    EXPECT_EQ(LiveTextures(loaded), 0);
    EXPECT_TRUE(map.scene().meshes.empty());
}

TEST(MapSceneGl, ReplacingOrReleasingAMapDeletesItsTextures) {
    testsupport::GlTestContext ctx;
    MapScene map;
    testsupport::CaptureStdout([&] {
        map.Build(gametest::NamedNodesMap({"Ground", "Water"}), BoundTextures(2), glm::vec3(1.0f), 4.0f, {});
    });
    const std::vector<GLuint> first = Names(map);
    ASSERT_EQ(LiveTextures(first), 2);

    // Building a second map deletes the first map's two textures and keeps its own three;
    // AdoptAsset then deletes those as well and leaves the map with no textures.
    testsupport::CaptureStdout(
        [&] { map.Build(gametest::NamedNodesMap({"Hill"}), BoundTextures(3), glm::vec3(1.0f), 4.0f, {}); });
    EXPECT_EQ(LiveTextures(first), 0);
    const std::vector<GLuint> second = Names(map);
    EXPECT_EQ(LiveTextures(second), 3);

    map.AdoptAsset(gametest::NamedNodesMap({"A"}));
    EXPECT_EQ(LiveTextures(second), 0);
    EXPECT_TRUE(map.mapTextures().empty());
}
