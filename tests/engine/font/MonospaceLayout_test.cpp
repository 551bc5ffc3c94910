/*
 * Tests MonospaceLayout, which places text in fixed-size cells using glyphs from a GlyphCache
 * backed by a fake atlas and metrics from a FontMetricsProvider. The fixture wires these in order
 * and sets the game font in SetUp, and Cells() returns one debug rectangle per cell. The tests
 * cover cell metrics and style adjustments, measurement, handling of non-positive sizes and broken
 * UTF-8, glyph placement on the baseline, block alignment and debug rectangles. They also check
 * operation without an atlas, a missing font, zero allocation and path search on warm text, and
 * sizes large enough to span several pages.
 */
#include "engine/font/MonospaceLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/File.h"
#include "tests/engine/font/FontTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FakeGlyphAtlasBackend.h"
#include "tests/support/TestSupport.h"

using namespace Glimmerstack::font;
using Glyph = MonospaceLayout::GlyphInstance;
using Rect = MonospaceLayout::DebugRect;

namespace {

// At 16 px the game font's cell is 9 x 21 with the baseline 14 below a line's top.
constexpr float kCell = 9.0f;
constexpr float kLine = 21.0f;
constexpr float kBaseline = 14.0f;

// Members are built in declaration order, and each one takes a reference to the one before it:
// glyphs uses backend, metrics uses glyphs, and layout uses both.
class MonospaceLayoutTest : public ::testing::Test {
protected:
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache glyphs{&backend};
    FontMetricsProvider metrics{glyphs};
    MonospaceLayout layout{glyphs, metrics};
    TextStyle style;
    std::vector<Glyph> out;
    std::vector<Rect> rects;

    void SetUp() override { style.font = fonttest::GameFont(); }

    // The cells of a text, one rectangle per cell, in layout order.
    std::vector<Rect> Cells(std::string_view text, float x = 0.0f, float y = 0.0f) {
        // This works on a copy, so the fixture's style keeps its own debugFlags. Flag 1 draws only
        // the cell rectangles, and out is refilled as well, which the UTF-8 test reads afterwards.
        TextStyle s = style;
        s.debugFlags = 1;
        layout.Layout(text, x, y, s, out, rects);
        return rects;
    }
};

}  // namespace

TEST_F(MonospaceLayoutTest, CellMetricsOfStyles) {
    float w = 0, h = 0, b = 0;
    layout.GetCellMetrics(style, w, h, b);
    EXPECT_EQ(w, kCell);
    EXPECT_EQ(h, kLine);
    EXPECT_EQ(b, kBaseline);

    // Expected values: width 9 + 2 = 11, height 21 + 3 + 1 + 0.5 = 25.5, and the baseline moves
    // down by the top padding only, 14 + 3 = 17.
    style.cellWidthExtra = 2;
    style.paddingTop = 3;
    style.paddingBottom = 1;
    style.lineSpacing = 0.5f;
    layout.GetCellMetrics(style, w, h, b);
    EXPECT_EQ(w, kCell + 2);
    EXPECT_EQ(h, kLine + 4.5f);
    EXPECT_EQ(b, kBaseline + 3);

    // Overrides replace the sums, but the baseline still follows the glyph ascent and padding.
    style.useCellWidthOverride = true;
    style.cellWidthOverride = 12;
    style.useLineHeightOverride = true;
    style.lineHeightOverride = 40;
    layout.GetCellMetrics(style, w, h, b);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(b, kBaseline + 3);
}

// CRLF counts as one break, a trailing newline adds an empty line, a two-byte é is one cell, and
// the width comes from the longest line.
TEST_F(MonospaceLayoutTest, MeasureCountsCellsAndLines) {
    struct Case {
        const char* text;
        float cols, lines;
    } cases[] = {
        {"", 0, 0}, {"ab\r\ncd", 2, 2}, {"abc\n", 3, 2}, {"\n\n", 0, 3}, {"\xC3\xA9t\xC3\xA9", 3, 1},
        {"\xFF\xFE", 2, 1},  // each broken byte is a cell of its own
    };
    for (const Case& c : cases) {
        const glm::vec2 size = layout.Measure(c.text, style);
        EXPECT_EQ(size.x, c.cols * kCell) << c.text;
        EXPECT_EQ(size.y, c.lines * kLine) << c.text;
    }
}

TEST_F(MonospaceLayoutTest, PixelSizesRoundingBelowOneGiveNothing) {
    // Every one of these, NaN included, yields an empty measure and no glyphs, while 0.5 still
    // gives text.
    for (float px : {0.4f, 0.0f, -5.0f, std::nanf("")}) {
        style.pixelSize = px;
        EXPECT_EQ(layout.Measure("abc", style), glm::vec2(0.0f)) << px;
        layout.Layout("abc", 0, 0, style, out, rects);
        EXPECT_TRUE(out.empty()) << px;
    }
    style.pixelSize = 0.5f;  // rounds to 1 px
    EXPECT_GT(layout.Measure("abc", style).x, 0.0f);
}

// Each byte string is laid out next to its spelling with U+FFFD characters, and the two must match
// in cell count, glyph count, and each glyph's x, u0 and height. For example, the overlong C0 80
// becomes two replacement cells.
TEST_F(MonospaceLayoutTest, InvalidUtf8LaysOutLikeItsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes, same;
    } cases[] = {
        {"\x41\xC3\xA9", "A\xC3\xA9"},
        {"\xC0\x80", fffd + fffd},                        // overlong
        {"x\xE2\x82", "x" + fffd + fffd},                 // truncated at the end
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // U+1F600, one cell
        {"\x80\xBFz", fffd + fffd + "z"},                 // stray continuation bytes
    };
    for (const Case& c : cases) {
        std::vector<Glyph> expected;
        const std::vector<Rect> expectedCells = Cells(c.same);
        // The copy must come before the next Cells call, because that call reuses and overwrites
        // out.
        expected = out;
        const std::vector<Rect> cells = Cells(c.bytes);
        ASSERT_EQ(cells.size(), expectedCells.size()) << testing::PrintToString(c.bytes);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].x, expected[k].x);
            EXPECT_EQ(out[k].u0, expected[k].u0);
            EXPECT_EQ(out[k].height, expected[k].height);
        }
    }
    EXPECT_EQ(Cells("\xF0\x9F\x98\x80").size(), 1u);
}

// With the origin at (100, 50), 'A' starts at 100 + bearingX and 'g' at 109 + bearingX. Each
// quad's top is 50 + 14 - bearingY, which puts its bearing on the baseline.
TEST_F(MonospaceLayoutTest, GlyphsSitAtTheirBearingOnTheBaseline) {
    layout.Layout("Ag", 100, 50, style, out, rects);
    ASSERT_EQ(out.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const GlyphInfo g = glyphs.GetGlyph(style.font, 16, k == 0 ? 'A' : 'g');
        EXPECT_FLOAT_EQ(out[k].x, 100 + k * kCell + g.bearingX);
        EXPECT_FLOAT_EQ(out[k].y, 50 + kBaseline - g.bearingY);
        EXPECT_EQ(out[k].width, g.width);
        EXPECT_EQ(out[k].u1, g.u1);
        EXPECT_EQ(out[k].page, g.page);
        EXPECT_EQ(out[k].color, style.color);
    }
}

// In case 1, the 4-cell line shifts back 2 cells to 182. The 1-cell line has 3 free cells, halved
// to 1.5 and cut to 1 whole cell, giving 182 + 9 = 191. Without whole cells it sits at 182 + 13.5.
// A vertical value of 1 lifts the 2-line block by one line and 2 lifts it by two.
TEST_F(MonospaceLayoutTest, MultiLineBlockAlignment) {
    // A 4-cell line over a 1-cell line, anchored at (200, 100).
    struct Case {
        int alignH, alignV;
        bool wholeCells;
        float firstLineX, secondLineX, top;
    } cases[] = {
        {0, 0, true, 200, 200, 100},
        {1, 0, true, 200 - 2 * kCell, 200 - kCell, 100},          // free 3 -> 1 whole cell
        {1, 1, false, 200 - 2 * kCell, 200 - 0.5f * kCell, 100 - kLine},  // 1.5 cells
        {2, 2, true, 200 - 4 * kCell, 200 - kCell, 100 - 2 * kLine},  // lines end at x
        {3, 0, true, 200, 200 + 3 * kCell, 100},                  // no block shift, pushed by free cells
        {3, 0, false, 200, 200 + 3 * kCell, 100},
    };
    for (const Case& c : cases) {
        style.alignH = c.alignH;
        style.alignV = c.alignV;
        style.centerOnWholeCells = c.wholeCells;
        const std::vector<Rect> cells = Cells("abcd\ne", 200, 100);
        ASSERT_EQ(cells.size(), 5u);
        EXPECT_FLOAT_EQ(cells[0].x, c.firstLineX) << c.alignH << c.alignV;
        EXPECT_FLOAT_EQ(cells[0].y, c.top);
        // The cells of a line sit side by side, so the fourth starts three cell widths after the
        // first.
        EXPECT_FLOAT_EQ(cells[3].x, c.firstLineX + 3 * kCell);
        EXPECT_FLOAT_EQ(cells[4].x, c.secondLineX) << c.alignH << c.alignV;
        EXPECT_FLOAT_EQ(cells[4].y, c.top + kLine);
        EXPECT_EQ(cells[4].width, kCell);
        EXPECT_EQ(cells[4].height, kLine);
    }
}

// Flags 7 draw all three kinds of rectangle, told apart here by colour. For "a b" there are 3
// cells and 3 baselines, one per cell, each 1 px tall at y 14, but the space has no glyph box, so
// there are only 2 boxes.
TEST_F(MonospaceLayoutTest, DebugRectanglesPerCellGlyphAndBaseline) {
    style.debugFlags = 7;
    layout.Layout("a b", 0, 0, style, out, rects);
    int cells = 0, boxes = 0, baselines = 0;
    for (const Rect& r : rects) {
        if (r.color == glm::vec4(0, 1, 0, 0.15f)) ++cells;
        if (r.color == glm::vec4(0, 0.6f, 1, 0.18f)) ++boxes;
        if (r.color == glm::vec4(1, 0, 0, 0.35f)) {
            ++baselines;
            EXPECT_EQ(r.y, kBaseline);
            EXPECT_EQ(r.height, 1.0f);
        }
    }
    EXPECT_EQ(cells, 3);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(baselines, 3);
    EXPECT_EQ(out.size(), 2u);  // the space takes a cell but adds no quad
    const GlyphInfo b = glyphs.GetGlyph(style.font, 16, 'b');
    // The space still advances the pen, so 'b' sits in cell 2.
    EXPECT_FLOAT_EQ(out[1].x, 2 * kCell + b.bearingX);
}

// With no backend the glyphs have metrics but no page, so flag 2 still yields one glyph box per
// letter while no quads are emitted.
TEST(MonospaceLayout, WithoutAtlasGlyphBoxesRemainButNoQuads) {
    GlyphCache glyphs(nullptr);
    FontMetricsProvider metrics(glyphs);
    MonospaceLayout layout(glyphs, metrics);
    TextStyle style;
    style.font = fonttest::GameFont();
    style.debugFlags = 2;
    std::vector<Glyph> out;
    std::vector<Rect> rects;
    layout.Layout("Hi", 0, 0, style, out, rects);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(rects.size(), 2u);
}

TEST(MonospaceLayout, MissingFontThrowsFromLayoutAndMeasure) {
    GlyphCache glyphs(nullptr);
    FontMetricsProvider metrics(glyphs);
    MonospaceLayout layout(glyphs, metrics);
    TextStyle style;
    style.font.path = "/nonexistent/font.otf";
    std::vector<Glyph> out;
    std::vector<Rect> rects;
    EXPECT_THROW(layout.Layout("x", 0, 0, style, out, rects), std::runtime_error);
    EXPECT_THROW(layout.Measure("x", style), std::runtime_error);
    // Neither call throws here, since empty text never asks the cache for the font.
    layout.Layout("", 0, 0, style, out, rects);  // empty text touches no font
    EXPECT_EQ(layout.Measure("", style), glm::vec2(0.0f));
}

// A HUD lays its texts out and measures them every frame: once the glyphs and metrics are known,
// neither allocates nor searches for the font file, whether the font is named by an absolute path
// or by a relative one that goes through the asset search.
TEST_F(MonospaceLayoutTest, AWarmTextAllocatesNothingAndSearchesNoPath) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/assets/fonts");
    std::filesystem::copy_file(fonttest::FontPath(), dir.path() + "/assets/fonts/Hud.otf");
    // This working directory lets the relative "assets/fonts/Hud.otf" be found by the asset
    // search. The text mixes a double space, CRLF and a two-byte é.
    const testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string text = "ALT  0123.45 m\nSPD 067.89 m/s\r\nTHR 54% \xC3\xA9";
    for (const std::string& path : {fonttest::FontPath(), std::string("assets/fonts/Hud.otf")}) {
        style.font.path = path;
        // This first pass loads the glyphs and metrics and grows out and rects, so the measured
        // pass starts warm.
        layout.Layout(text, 10.0f, 20.0f, style, out, rects);
        const std::size_t glyphCount = out.size();
        const std::uint64_t searches = Glimmerstack::RuntimePathResolutionCount();
        std::uint64_t allocations = 0;
        {
            // Only the second Layout and the Measure run while the counter is live.
            const testsupport::AllocationCounter counter;
            layout.Layout(text, 10.0f, 20.0f, style, out, rects);
            layout.Measure(text, style);
            allocations = counter.Count();
        }
        EXPECT_EQ(allocations, 0u) << path;
        EXPECT_EQ(Glimmerstack::RuntimePathResolutionCount(), searches) << path;
        // The warm pass must also give the same glyph count as the first.
        EXPECT_EQ(out.size(), glyphCount) << path;
    }
}

TEST_F(MonospaceLayoutTest, HugeSizesSpreadOverSeveralPages) {
    style.pixelSize = 500.0f;
    layout.Layout("Wg\n\xE2\x96\x88", 0, 0, style, out, rects);  // the metrics fill pages with samples first
    ASSERT_EQ(out.size(), 3u);
    EXPECT_GE(backend.pages.size(), 2u);
    float w = 0, h = 0, b = 0;
    layout.GetCellMetrics(style, w, h, b);
    // The block is on the second line, so its quad top is one line height, plus the baseline,
    // minus its bearing.
    EXPECT_FLOAT_EQ(out[2].y, h + b - glyphs.GetGlyph(style.font, 500, std::uint32_t{0x2588}).bearingY);
}
