/*
 * Checks BuildTextMeshXY, which turns laid-out glyph instances into quad vertices, triangle
 * indices and per-page draw runs written into three caller-owned vectors. The cases cover the
 * corner order of one quad, how runs split when the page changes along the glyph sequence, and
 * that glyphs with no page or an empty box leave every output empty.
 */
#include "engine/font/TextMesh.h"

#include <gtest/gtest.h>

using namespace Glimmerstack::font;
using Glyph = MonospaceLayout::GlyphInstance;

namespace {

// Every glyph built here sits at y 2 with the UV rectangle (0.1, 0.2)-(0.3, 0.4) and alpha 0.75,
// so only x, page and box size vary between cases.
Glyph At(float x, int page, float w = 4.0f, float h = 5.0f) {
    Glyph g;
    g.x = x;
    g.y = 2.0f;
    g.width = w;
    g.height = h;
    g.u0 = 0.1f;
    g.v0 = 0.2f;
    g.u1 = 0.3f;
    g.v1 = 0.4f;
    g.page = page;
    g.color = {0.5f, 0.25f, 1.0f, 0.75f};
    return g;
}

}  // namespace

TEST(TextMesh, QuadCornersTexCoordsAndIndices) {
    std::vector<TextVertex> v;
    std::vector<std::uint32_t> i;
    std::vector<TextDrawRun> runs;
    BuildTextMeshXY({At(10.0f, 0)}, 0.5f, v, i, runs);
    ASSERT_EQ(v.size(), 4u);
    // Traced for x 10, width 4, height 5: the corners run top-left, top-right, bottom-right,
    // bottom-left, so x is 10 or 14 and y is 2 or 7, and u0/u1 and v0/v1 follow the same edges.
    const float expected[4][4] = {{10, 2, 0.1f, 0.2f}, {14, 2, 0.3f, 0.2f}, {14, 7, 0.3f, 0.4f}, {10, 7, 0.1f, 0.4f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].x, expected[k][0]);
        EXPECT_EQ(v[k].y, expected[k][1]);
        EXPECT_EQ(v[k].z, 0.5f);
        EXPECT_EQ(v[k].u, expected[k][2]);
        EXPECT_EQ(v[k].v, expected[k][3]);
        EXPECT_EQ(v[k].a, 0.75f);
    }
    // Two triangles share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(i, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(TextMesh, RunsFollowPageChangesInGlyphOrder) {
    std::vector<TextVertex> v;
    std::vector<std::uint32_t> i;
    std::vector<TextDrawRun> runs;
    // The skipped glyphs (no page, empty box) neither add vertices nor split runs.
    BuildTextMeshXY({At(0, 0), At(1, 0), At(9, -1), At(2, 1), At(8, 1, 0.0f), At(3, 0)}, 0.0f, v, i, runs);
    ASSERT_EQ(runs.size(), 3u);
    // The four kept glyphs have pages 0, 0, 1, 0, giving runs (page 0, first 0, 12 indices), (page
    // 1, 12, 6) and (page 0, 18, 6). A return to an earlier page opens a new run instead of
    // joining the first one.
    const int expected[3][3] = {{0, 0, 12}, {1, 12, 6}, {0, 18, 6}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(runs[k].page, expected[k][0]);
        EXPECT_EQ(runs[k].firstIndex, expected[k][1]);
        EXPECT_EQ(runs[k].indexCount, expected[k][2]);
    }
    // Four kept quads give 16 vertices, and the last index is 15 because each quad's indices are
    // offset by its base vertex.
    EXPECT_EQ(v.size(), 16u);
    EXPECT_EQ(i.back(), 15u);
}

TEST(TextMesh, NothingTakenGivesEmptyOutputs) {
    // The outputs start non-empty, so the test shows that they are cleared and not only appended
    // to.
    std::vector<TextVertex> v(3);
    std::vector<std::uint32_t> i(3);
    std::vector<TextDrawRun> runs(1);
    for (const auto& glyphs : {std::vector<Glyph>{}, std::vector<Glyph>{At(0, -1), At(1, 0, 4.0f, 0.0f)}}) {
        BuildTextMeshXY(glyphs, 0.0f, v, i, runs);
        EXPECT_TRUE(v.empty());
        EXPECT_TRUE(i.empty());
        EXPECT_TRUE(runs.empty());
    }
}
