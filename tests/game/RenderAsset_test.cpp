/*
 * Checks the render asset helpers that need no GL context: the floor quad built as mesh data, the
 * box spanned by a vertex list, and the texture upload's refusal of images whose pixel buffer is
 * too short for their size.
 */
#include "game/RenderAsset.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderAssetTest, FloorMeshIsAnUpFacingUnitQuadWithOnePart) {
    const Glimmerstack::MeshData mesh = Flitterwing::CreateFloorMeshData();
    EXPECT_EQ(mesh.name, "Floor");
    ASSERT_EQ(mesh.vertices.size(), 4u);
    const glm::vec3 positions[4] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    const glm::vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh.vertices[i].position, positions[i]);
        EXPECT_EQ(mesh.vertices[i].uv, uvs[i]);
        EXPECT_EQ(mesh.vertices[i].normal, glm::vec3(0, 1, 0));
        EXPECT_EQ(mesh.vertices[i].tangent, glm::vec4(1, 0, 0, 1));
    }
    // Two triangles, 0-1-2 and 0-2-3, cover the quad and share the diagonal from the first corner
    // to the third.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(mesh.parts.size(), 1u);
    EXPECT_EQ(mesh.parts[0].firstIndex, 0u);
    EXPECT_EQ(mesh.parts[0].indexCount, 6u);
    EXPECT_EQ(mesh.parts[0].material, -1);

}

TEST(RenderAssetTest, BoundsOfEmptyAndFilledVertexLists) {
    glm::vec3 lo, hi;
    // An empty list gives the box from -1 to 1 on each axis; a filled list gives the per-axis
    // minimum and maximum, e.g. x from -3 to 2 across the three positions below.
    Flitterwing::ComputeBounds({}, lo, hi);
    EXPECT_EQ(lo, glm::vec3(-1.0f));
    EXPECT_EQ(hi, glm::vec3(1.0f));

    std::vector<Glimmerstack::Vertex> vertices(3);
    vertices[0].position = {2, 5, -1};
    vertices[1].position = {-3, 7, 0};
    vertices[2].position = {1, 6, -4};
    Flitterwing::ComputeBounds(vertices, lo, hi);
    EXPECT_EQ(lo, glm::vec3(-3, 5, -4));
    EXPECT_EQ(hi, glm::vec3(2, 7, 0));
}

TEST(RenderAssetTest, UploadRefusesImagesWithoutEnoughPixelBytes) {
    // Each case is refused before any GL call, so no context is needed.
    struct Case {
        int width, height;
        std::size_t bytes;
    };
    // The cases: nothing at all, 4x4 with no bytes, zero width with bytes, one byte short of 4 x 4
    // x 4 = 64, and 65536 x 65536 pixels with only 16 bytes. Each must return texture name 0.
    for (const Case& c : {Case{0, 0, 0}, Case{4, 4, 0}, Case{0, 4, 64}, Case{4, 4, 63}, Case{1 << 16, 1 << 16, 16}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bytes " << c.bytes);
        Glimmerstack::ImageData image;
        image.width = c.width;
        image.height = c.height;
        image.channels = 4;
        image.pixels.assign(c.bytes, 0xff);
        EXPECT_EQ(Flitterwing::UploadTextureRGBA8(image), 0u);
    }
}

}  // namespace
