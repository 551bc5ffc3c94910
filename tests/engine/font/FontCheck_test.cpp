#include "engine/font/FontCheck.h"

#include <gtest/gtest.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/font/GlyphCache.h"
#include "tests/engine/font/FontTestSupport.h"
#include "tests/support/FakeGlyphAtlasBackend.h"
#include "tests/support/TestSupport.h"

using namespace Glimmerstack::font;

namespace {

void U16(std::string& s, int v) {
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}
void U32(std::string& s, std::uint32_t v) {
    U16(s, static_cast<int>(v >> 16));
    U16(s, static_cast<int>(v & 0xFFFF));
}

// A glyf record of one contour through on-curve points given as absolute (x, y).
std::string SimpleGlyph(const std::vector<std::pair<int, int>>& points, int firstFlag = 1,
                        std::array<int, 4> box = {0, 0, 500, 700}) {
    std::string g;
    U16(g, 1);  // one contour
    for (int v : box) U16(g, v);
    U16(g, static_cast<int>(points.size()) - 1);
    U16(g, 0);  // no instructions
    for (std::size_t i = 0; i < points.size(); ++i) g.push_back(static_cast<char>(i == 0 ? firstFlag : 1));
    int last = 0;
    for (const auto& p : points) U16(g, p.first - std::exchange(last, p.first));
    last = 0;
    for (const auto& p : points) U16(g, p.second - std::exchange(last, p.second));
    return g;
}

// A composite glyf record of one triangle-sized component placed at (dx, dy), its header box
// moved with it; flags 3 are 16-bit x/y offsets.
std::string CompositeGlyph(int component, int dx = 0, int dy = 0, int flags = 3) {
    std::string g;
    U16(g, 0xFFFF);  // -1 contours
    for (int v : {dx, dy, 500 + dx, 700 + dy}) U16(g, v);
    U16(g, flags);
    U16(g, component);
    U16(g, dx);
    U16(g, dy);
    return g;
}

// The smallest TrueType font stb_truetype reads: glyph 0 empty, the given glyphs after it, and
// 'A', 'B', ... mapped to glyphs 1, 2, ...
std::string TrueTypeFont(const std::vector<std::string>& glyphs) {
    const int count = static_cast<int>(glyphs.size()) + 1;
    std::string glyf, loca;
    U32(loca, 0);
    U32(loca, 0);  // glyph 0 has no outline
    for (const std::string& g : glyphs) {
        glyf += g;
        U32(loca, static_cast<std::uint32_t>(glyf.size()));
    }
    std::string head(54, '\0');
    head[19] = static_cast<char>(0xE8);  // 1000 units per em
    head[18] = 0x03;
    head[51] = 1;                         // long loca offsets
    std::string hhea(36, '\0');
    hhea[4] = 0x03, hhea[5] = 0x20;                       // ascender 800
    hhea[6] = static_cast<char>(0xFF), hhea[7] = 0x38;    // descender -200
    hhea[34] = static_cast<char>(count >> 8), hhea[35] = static_cast<char>(count & 0xFF);
    std::string maxp;
    U32(maxp, 0x5000);
    U16(maxp, count);
    std::string hmtx;
    for (int i = 0; i < count; ++i) {
        U16(hmtx, 500);
        U16(hmtx, 0);
    }
    std::string cmap;
    for (int v : {0, 1, 3, 1}) U16(cmap, v);  // one record: Windows Unicode BMP
    U32(cmap, 12);
    for (int v : {6, 10 + 2 * (count - 1), 0, int{'A'}, count - 1}) U16(cmap, v);  // format 6 from 'A'
    for (int g = 1; g < count; ++g) U16(cmap, g);

    const std::vector<std::pair<std::string, std::string>> tables = {
        {"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    std::string font;
    U32(font, 0x00010000);
    for (int v : {static_cast<int>(tables.size()), 0, 0, 0}) U16(font, v);
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    std::string body;
    for (const auto& [tag, data] : tables) {
        font += tag;
        U32(font, 0);
        U32(font, offset + static_cast<std::uint32_t>(body.size()));
        U32(font, static_cast<std::uint32_t>(data.size()));
        body += data;
        body.resize((body.size() + 3) / 4 * 4, '\0');
    }
    return font + body;
}

FontCheckResult Check(const std::string& font) {
    return CheckFontData({reinterpret_cast<const std::uint8_t*>(font.data()), font.size()});
}

const std::vector<std::pair<int, int>> kTriangle = {{0, 0}, {500, 0}, {250, 700}};

}  // namespace

TEST(FontCheck, TheShippedFontIsSoundWithAllItsGlyphs) {
    std::ifstream in(fonttest::FontPath(), std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const FontCheckResult result = Check(font);
    EXPECT_EQ(result.verdict, FontVerdict::Sound) << result.problem;
    EXPECT_EQ(result.glyphCount, 1485u);
    EXPECT_EQ(result.fontOffset, 0);
}

// The largest glyph box is the one stb sizes bitmaps by, each dimension over every glyph: the
// glyph headers' boxes for TrueType, the outline's points for CFF.
TEST(FontCheck, TheLargestGlyphBoxIsTheOneStbSizesBitmapsBy) {
    const std::string shipped = fonttest::ShippedFontBytes();
    stbtt_fontinfo info{};
    ASSERT_NE(stbtt_InitFont(&info, reinterpret_cast<const unsigned char*>(shipped.data()), 0), 0);
    int width = 0, height = 0;
    for (int g = 0; g < info.numGlyphs; ++g) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBox(&info, g, &x0, &y0, &x1, &y1);
        width = std::max(width, x1 - x0);
        height = std::max(height, y1 - y0);
    }
    FontCheckResult result = Check(shipped);
    EXPECT_EQ(result.largestGlyphWidth, static_cast<std::uint32_t>(width));
    EXPECT_EQ(result.largestGlyphHeight, static_cast<std::uint32_t>(height));
    EXPECT_EQ(height, 1500);

    result = Check(TrueTypeFont({SimpleGlyph(kTriangle), SimpleGlyph(kTriangle, 1, {-400, 0, 900, 700}),
                                 SimpleGlyph(kTriangle, 1, {0, -250, 500, 1200}), CompositeGlyph(1, 0, -100)}));
    ASSERT_EQ(result.verdict, FontVerdict::Sound) << result.problem;
    EXPECT_EQ(result.largestGlyphWidth, 1300u);
    EXPECT_EQ(result.largestGlyphHeight, 1450u);
}

// The fixture itself: stb draws its glyphs, plain and composite, through the glyph cache.
TEST(FontCheck, ASoundTrueTypeFontLoadsAndDraws) {
    const std::string font = TrueTypeFont({SimpleGlyph(kTriangle), CompositeGlyph(1), CompositeGlyph(2, 0, 20)});
    const FontCheckResult result = Check(font);
    ASSERT_EQ(result.verdict, FontVerdict::Sound) << result.problem;
    EXPECT_EQ(result.glyphCount, 4u);

    testsupport::TempDir dir;
    const FontRef ref{dir.Write("tiny.ttf", font)};
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    for (char c : {'A', 'B', 'C'}) {
        const GlyphInfo g = cache.GetGlyph(ref, 100, c);
        EXPECT_GE(g.page, 0) << c;
        EXPECT_NEAR(g.height, 70.0f, 1.5f) << c;
    }
}

// Each of these makes stb's TrueType outline reader assert, recurse until the stack runs out, or
// read outside the file or its own vertex array.
TEST(FontCheck, TrueTypeOutlinesStbCannotReadAreRefused) {
    // loca's record in the table directory: its offset, then its length.
    const auto locaRecord = [](const std::string& font) { return font.find("loca") + 8; };
    const auto number = [](const std::string& font, std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(font[at + i]);
        return v;
    };
    const std::string oneGlyph = TrueTypeFont({SimpleGlyph(kTriangle)});
    std::string shortLoca = oneGlyph;
    shortLoca.replace(locaRecord(oneGlyph) + 4, 4, std::string("\x00\x00\x00\x08", 4));  // two entries of three
    std::string locaPastGlyf = oneGlyph;
    const std::uint32_t lastEntry = number(oneGlyph, locaRecord(oneGlyph)) + number(oneGlyph, locaRecord(oneGlyph) + 4) - 4;
    locaPastGlyf.replace(lastEntry, 4, std::string("\x00\x10\x00\x00", 4));  // glyph 1 ends 1 MB on
    std::string truncated = SimpleGlyph(kTriangle);
    truncated.resize(truncated.size() - 3);
    std::vector<std::string> chain = {SimpleGlyph(kTriangle)};
    for (int g = 1; g <= 20; ++g) chain.push_back(CompositeGlyph(g));

    const struct {
        const char* name;
        std::string font;
        std::string problem;
    } cases[] = {
        {"composite of itself", TrueTypeFont({CompositeGlyph(1)}), "TrueType composite glyphs contain each other"},
        {"composites of each other", TrueTypeFont({CompositeGlyph(2), CompositeGlyph(1)}),
         "TrueType composite glyphs contain each other"},
        {"components nested 20 deep", TrueTypeFont(chain), "TrueType composite glyphs nest too deep"},
        {"component placed by matching points", TrueTypeFont({SimpleGlyph(kTriangle), CompositeGlyph(1, 0, 0, 1)}),
         "a TrueType composite glyph places a component by matching points"},
        {"component moved beyond 16 bits", TrueTypeFont({SimpleGlyph(kTriangle), CompositeGlyph(1, 32700)}),
         "a TrueType component leaves the 16-bit coordinate range"},
        {"outline outside its header's box", TrueTypeFont({SimpleGlyph({{0, 0}, {500, 0}, {250, 900}})}),
         "a TrueType glyph's outline leaves the box its header gives"},
        // Found by fuzzing: the bitmap then starts at the baseline and the rasteriser meets edges
        // wholly above it.
        {"outline above a header box ending at the baseline", TrueTypeFont({SimpleGlyph(kTriangle, 1, {0, -700, 500, 0})}),
         "a TrueType glyph's outline leaves the box its header gives"},
        {"off-curve start on the last point", TrueTypeFont({SimpleGlyph({{0, 0}}, 0)}),
         "a TrueType contour starts off the curve on its last point"},
        {"coordinates past the record", TrueTypeFont({truncated}), "a TrueType glyph record is shorter than its outline"},
        {"loca past glyf", locaPastGlyf, "a TrueType glyph record lies outside the glyf table"},
        {"loca shorter than the glyphs", shortLoca, "TrueType loca table is shorter than the glyph count"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(std::string(c.name) + ".ttf", c.font);
        testsupport::FakeGlyphAtlasBackend backend;
        GlyphCache cache(&backend);
        const std::string error = testsupport::ThrownMessage([&] {
            for (char g = 'A'; g < 'A' + 21; ++g) cache.GetGlyph(FontRef{path}, 20, g);
        });
        EXPECT_EQ(error, "GlyphCache: unusable font file: " + path + " (" + c.problem + ")");
    }
}
