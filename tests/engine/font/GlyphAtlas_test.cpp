/*
 * Checks how GlyphAtlas packs rectangles into pages, using a fake backend whose `pages` list shows
 * how many pages were created. Place() calls Allocate and checks that its return value matches the
 * page it wrote out. The tests trace shelf filling, spilling onto a new page, and refusing
 * requests that no fresh page can hold. They also cover rejection of non-positive page sizes and,
 * through ShelfPacker directly, a shelf that survives a failed attempt.
 */
#include "engine/font/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/FakeGlyphAtlasBackend.h"

using Glimmerstack::font::GlyphAtlas;
using Glimmerstack::font::ShelfPacker;

namespace {

struct Placement {
    int page, x, y;
};

Placement Place(GlyphAtlas& atlas, int w, int h) {
    // The -2 start values make any output that Allocate leaves unwritten show up as a mismatch.
    Placement p{-2, -2, -2};
    const int returned = atlas.Allocate(w, h, p.page, p.x, p.y);
    EXPECT_EQ(returned, p.page);
    return p;
}

}  // namespace

// On a 32-wide page, 10x10 glyphs go at x 0, 10 and 20; a fourth would need x 30 to 40 > 32, so it
// opens a shelf at y 10, still on page 0.
TEST(GlyphAtlas, ShelvesFillLeftToRightThenOpenBelow) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphAtlas atlas(backend, 32, 32);
    const Placement expected[] = {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {0, 0, 10}};
    for (const Placement& e : expected) {
        const Placement p = Place(atlas, 10, 10);
        EXPECT_EQ(p.page, e.page);
        EXPECT_EQ(p.x, e.x);
        EXPECT_EQ(p.y, e.y);
    }
    EXPECT_EQ(backend.pages.size(), 1u);
}

// The 2x2 request would still fit on row 0 at x 30 (30 + 2 = 32), so landing at (0, 5) shows it
// went to the shelf the failed 10x30 request opened. The outputs still hold the first allocation's
// (0, 0).
TEST(GlyphAtlas, FailedTryKeepsTheShelfItOpened) {
    ShelfPacker packer{32, 32, 0, 0, 0};
    int x = -1, y = -1;
    ASSERT_TRUE(packer.TryAlloc(30, 5, x, y));
    EXPECT_FALSE(packer.TryAlloc(10, 30, x, y));  // new shelf at row 5 would need rows up to 35
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_TRUE(packer.TryAlloc(2, 2, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
}

// A 32x32 glyph fills page 0, so the 4x4 opens page 1 at (0, 0). After the oversized requests
// throw, the next 4x4 lands at x 4 on that same shelf, so no page or shelf was added.
TEST(GlyphAtlas, FullPageFitsButOneTexelMoreFailsAndLeavesNothingBehind) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphAtlas atlas(backend, 32, 32);
    const Placement full = Place(atlas, 32, 32);
    EXPECT_EQ(full.page, 0);
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    const Placement first = Place(atlas, 4, 4);
    ASSERT_EQ(first.page, 1);

    // Repeated requests cost nothing: no new page, no shelf opened on the pages there are.
    for (int repeat = 0; repeat < 5; ++repeat) {
        for (auto [w, h] : {std::pair{33, 1}, std::pair{1, 33}}) {
            int page = 0, x = 0, y = 0;
            try {
                atlas.Allocate(w, h, page, x, y);
                FAIL() << "no exception for " << w << "x" << h;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Glyph too large for fresh atlas page");
            }
        }
    }
    EXPECT_EQ(backend.pages.size(), 2u);
    const Placement next = Place(atlas, 4, 4);
    EXPECT_EQ(next.page, 1);
    EXPECT_EQ(next.x, 4);
    EXPECT_EQ(next.y, 0);
}

// A 16x16 page holds two 8x8 glyphs per shelf on two shelves, so the fifth goes to page 1.
TEST(GlyphAtlas, SpillsOntoANewPageWhenFull) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphAtlas atlas(backend, 16, 16);
    for (int i = 0; i < 4; ++i) Place(atlas, 8, 8);
    const Placement p = Place(atlas, 8, 8);
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(backend.pages.size(), 2u);
}

// Any dimension of zero or below is rejected by the constructor itself.
TEST(GlyphAtlas, RefusesEmptyPageSizes) {
    testsupport::FakeGlyphAtlasBackend backend;
    for (auto [w, h] : {std::pair{0, 16}, std::pair{16, 0}, std::pair{-1, -1}}) {
        try {
            GlyphAtlas atlas(backend, w, h);
            FAIL();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "GlyphAtlas page size must be > 0");
        }
    }
}
