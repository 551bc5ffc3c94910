#include "engine/GltfLoader.h"

#include "support/GltfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <random>
#include <stdexcept>

using Glimmerstack::GltfAsset;
using Glimmerstack::GltfLoader;
using testsupport::GltfBuilder;
using testsupport::TempDir;

namespace {

// A unit quad in the XY plane (z = 2 in the file), +Z normals, U along +X, V along +Y.
nlohmann::json QuadPrimitive(GltfBuilder& b) {
    return b.Triangles({0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2}, {0, 1, 2, 0, 2, 3},
                       {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1});
}

GltfAsset LoadGlb(const TempDir& dir, const GltfBuilder& b, const std::string& name = "model.glb") {
    return GltfLoader::Load(dir.Write(name, b.Glb()));
}

std::string LoadError(const std::string& path) {
    try {
        GltfLoader::Load(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "loaded";
}

void ExpectVec3(const glm::vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

}  // namespace

TEST(GltfLoader, GlbQuadIsMirroredAlongZ) {
    TempDir dir;
    GltfBuilder b;
    b.AddMesh({QuadPrimitive(b)}, "Quad");
    b.doc["nodes"] = {{{"name", "N"}, {"mesh", 0}}};
    b.doc["scenes"] = {{{"nodes", {0}}}};
    b.doc["scene"] = 0;
    const GltfAsset a = LoadGlb(dir, b);

    ASSERT_EQ(a.meshes.size(), 1u);
    const auto& m = a.meshes[0];
    EXPECT_EQ(m.name, "Quad");
    ASSERT_EQ(m.vertices.size(), 4u);
    ExpectVec3(m.vertices[2].position, 1, 1, -2);
    ExpectVec3(m.vertices[2].normal, 0, 0, -1);
    EXPECT_EQ(m.vertices[2].uv, glm::vec2(1, 1));
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].indexCount, 6u);
    EXPECT_EQ(m.parts[0].material, -1);
    EXPECT_EQ(a.rootNode, 0);
    ASSERT_EQ(a.nodes.size(), 1u);
    EXPECT_EQ(a.nodes[0].name, "N");
    EXPECT_EQ(a.nodes[0].mesh, 0);
}

TEST(GltfLoader, MissingFileWarnsAndThrows) {
    TempDir dir;
    const std::string path = dir.path() + "/absent.glb";
    std::string error;
    const std::string err = testsupport::CaptureStderr([&] { error = LoadError(path); });
    const std::string expected = "GltfLoader::Load: file does not exist: " + path + " resolved=\"" + path + "\"";
    EXPECT_EQ(error, expected);
    EXPECT_EQ(err, "[WARN] " + expected + "\n");
}
