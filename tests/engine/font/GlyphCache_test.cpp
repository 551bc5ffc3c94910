#include "engine/font/GlyphCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>
#include <stdexcept>
#include <vector>

#include "engine/File.h"
#include "engine/FileLimits.h"
#include "tests/engine/font/FontTestSupport.h"
#include "tests/support/FakeGlyphAtlasBackend.h"
#include "tests/support/TestSupport.h"

using namespace Glimmerstack::font;
using fonttest::BigEndian;
using fonttest::GameFont;
using fonttest::ShippedFontBytes;
using fonttest::TableStart;

namespace {

std::string ErrorOf(GlyphCache& cache, const FontRef& font, int px = 16) {
    try {
        cache.GetGlyph(font, px, std::uint32_t{'A'});
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no exception>";
}

}  // namespace

TEST(GlyphCache, StoresBitmapInsideAZeroBorderWithMatchingTexCoords) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    const GlyphInfo g = cache.GetGlyph(GameFont(), 16, std::uint32_t{'A'});
    ASSERT_EQ(g.page, 0);
    ASSERT_EQ(backend.pages.size(), 1u);
    EXPECT_EQ(backend.pages[0].width, 1024);
    EXPECT_EQ(g.atlasX, 1);
    EXPECT_EQ(g.atlasY, 1);
    EXPECT_EQ(g.atlasWidth, static_cast<int>(g.width));
    EXPECT_EQ(g.atlasHeight, static_cast<int>(g.height));
    EXPECT_FLOAT_EQ(g.u0, 1.0f / 1024);
    EXPECT_FLOAT_EQ(g.v1, (1.0f + g.height) / 1024);
    EXPECT_FLOAT_EQ(g.advance, 8.0f);  // 600 units of a 1200-unit height at 16 px

    // Two uploads: the cleared (w+2)x(h+2) block, then the bitmap inside it.
    ASSERT_EQ(backend.uploads.size(), 2u);
    EXPECT_EQ(backend.uploads[0].width, g.atlasWidth + 2);
    EXPECT_EQ(backend.uploads[1].x, 1);
    const auto& page = backend.pages[0];
    int inked = 0;
    for (int y = 0; y < g.atlasHeight + 2; ++y) {
        for (int x = 0; x < g.atlasWidth + 2; ++x) {
            const bool border = x == 0 || y == 0 || x == g.atlasWidth + 1 || y == g.atlasHeight + 1;
            if (border) {
                EXPECT_EQ(page.At(x, y), 0) << x << "," << y;
            }
            inked += page.At(x, y) > 128;
        }
    }
    EXPECT_GT(inked, 10);

    // Second request: a lookup, no new upload.
    const GlyphInfo again = cache.GetGlyph(GameFont(), 16, 'A');
    EXPECT_EQ(again.atlasX, g.atlasX);
    EXPECT_EQ(backend.uploads.size(), 2u);
}

TEST(GlyphCache, SpaceHasAdvanceButNoBitmap) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    const GlyphInfo g = cache.GetGlyph(GameFont(), 16, ' ');
    EXPECT_EQ(g.page, -1);
    EXPECT_GT(g.advance, 0.0f);
    EXPECT_EQ(g.width, 0.0f);
    EXPECT_EQ(g.height, 0.0f);
    EXPECT_TRUE(backend.uploads.empty());
}

TEST(GlyphCache, WithoutBackendEveryGlyphHasMetricsButNoPage) {
    GlyphCache cache(nullptr);
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache withAtlas(&backend);
    const GlyphInfo g = cache.GetGlyph(GameFont(), 16, std::uint32_t{'g'});
    const GlyphInfo ref = withAtlas.GetGlyph(GameFont(), 16, std::uint32_t{'g'});
    EXPECT_EQ(g.page, -1);
    EXPECT_EQ(g.u1, 0.0f);
    EXPECT_EQ(g.atlasWidth, 0);
    EXPECT_EQ(g.advance, ref.advance);
    EXPECT_EQ(g.bearingX, ref.bearingX);
    EXPECT_EQ(g.bearingY, ref.bearingY);
    EXPECT_EQ(g.width, ref.width);
    EXPECT_EQ(g.height, ref.height);
    EXPECT_GT(g.height - g.bearingY, 0.0f);  // 'g' descends
}

TEST(GlyphCache, NonPositiveSizesReturnNothingAndReadNoFile) {
    GlyphCache cache(nullptr);
    const FontRef missing{"/nonexistent/font.otf"};
    for (int px : {0, -3}) {
        const GlyphInfo g = cache.GetGlyph(missing, px, std::uint32_t{'A'});
        EXPECT_EQ(g.page, -1);
        EXPECT_EQ(g.advance, 0.0f);
        EXPECT_EQ(g.height, 0.0f);
        EXPECT_EQ(cache.GetFaceMetrics(missing, px).lineHeight, 0.0f);
    }
}

TEST(GlyphCache, MissingCodePointsShareTheMissingGlyphEntry) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    const GlyphInfo a = cache.GetGlyph(GameFont(), 16, std::uint32_t{0x4E00});  // CJK, not in the font
    const std::size_t uploads = backend.uploads.size();
    const GlyphInfo b = cache.GetGlyph(GameFont(), 16, std::uint32_t{0x10FFFF});
    EXPECT_GE(a.page, 0);
    EXPECT_EQ(a.atlasX, b.atlasX);
    EXPECT_EQ(a.atlasY, b.atlasY);
    EXPECT_EQ(backend.uploads.size(), uploads);
}

TEST(GlyphCache, CharOverloadReadsBytesAsLatin1) {
    GlyphCache cache(nullptr);
    const GlyphInfo fromChar = cache.GetGlyph(GameFont(), 16, static_cast<char>(0xE9));
    const GlyphInfo fromCodePoint = cache.GetGlyph(GameFont(), 16, std::uint32_t{0xE9});
    const GlyphInfo missing = cache.GetGlyph(GameFont(), 16, std::uint32_t{0x4E00});
    EXPECT_EQ(fromChar.bearingY, fromCodePoint.bearingY);
    EXPECT_EQ(fromChar.height, fromCodePoint.height);
    EXPECT_NE(fromChar.height, missing.height);
}

TEST(GlyphCache, TwoSpellingsOfOnePathShareFacesAndGlyphs) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    const std::filesystem::path dir = std::filesystem::path(GLIMMERSTACK_SOURCE_DIR) / "game/assets";
    const FontRef plain{(dir / "fonts/FiraMono-Regular.otf").string()};
    const FontRef roundabout{(dir / "fonts/../fonts/./FiraMono-Regular.otf").string()};
    const GlyphInfo a = cache.GetGlyph(plain, 16, std::uint32_t{'Q'});
    const std::size_t uploads = backend.uploads.size();
    const GlyphInfo b = cache.GetGlyph(roundabout, 16, std::uint32_t{'Q'});
    EXPECT_EQ(backend.uploads.size(), uploads);
    EXPECT_EQ(a.atlasX, b.atlasX);
}

// The asset search runs when a face is loaded, not when a loaded face is looked up again. A face
// not loaded yet searches again, so a font that moved is found where it went while the faces
// already loaded stay.
TEST(GlyphCache, LookupsOfLoadedFacesSearchNoPath) {
    using Glimmerstack::RuntimePathResolutionCount;
    testsupport::TempDir first;
    testsupport::TempDir second;
    for (const testsupport::TempDir* dir : {&first, &second}) {
        std::filesystem::create_directories(dir->path() + "/fonts");
        std::filesystem::copy_file(fonttest::FontPath(), dir->path() + "/fonts/Hud.otf");
    }
    const FontRef font{"fonts/Hud.otf"};
    GlyphCache cache(nullptr);
    std::vector<GlyphInfo> run;
    const std::uint32_t codePoints[] = {'x', 'y'};
    {
        const testsupport::ScopedWorkingDirectory cwd(first.path());
        const std::uint64_t start = RuntimePathResolutionCount();
        cache.GetGlyph(font, 16, std::uint32_t{'A'});
        EXPECT_EQ(RuntimePathResolutionCount() - start, 1u);

        const std::uint64_t loaded = RuntimePathResolutionCount();
        cache.GetGlyph(font, 16, std::uint32_t{'B'});
        cache.GetGlyph(font, 16, 'A');
        cache.GetFaceMetrics(font, 16);
        cache.GetGlyphs(font, 16, codePoints, run);
        EXPECT_EQ(RuntimePathResolutionCount(), loaded);
    }

    std::filesystem::remove(first.path() + "/fonts/Hud.otf");
    const testsupport::ScopedWorkingDirectory cwd(second.path());
    const std::uint64_t moved = RuntimePathResolutionCount();
    EXPECT_GT(cache.GetGlyph(font, 16, std::uint32_t{'C'}).height, 0.0f);  // the loaded face stays
    EXPECT_EQ(RuntimePathResolutionCount(), moved);
    EXPECT_EQ(ErrorOf(cache, font, 20), "<no exception>");  // a new size finds the file where it went
    EXPECT_EQ(RuntimePathResolutionCount() - moved, 1u);
    cache.GetGlyph(font, 20, std::uint32_t{'B'});
    EXPECT_EQ(RuntimePathResolutionCount() - moved, 1u);
}

TEST(GlyphCache, LargeSizesSpillOverPagesAndOversizedGlyphsThrow) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    for (char c = 'A'; c <= 'P'; ++c) {
        const GlyphInfo g = cache.GetGlyph(GameFont(), 500, c);
        EXPECT_GE(g.page, 0);
        EXPECT_GT(g.height, 250.0f);
        EXPECT_LE(g.atlasY + g.atlasHeight, 1023);
    }
    EXPECT_GE(backend.pages.size(), 2u);

    // At 1100 px the full block is taller than a page minus its border.
    try {
        cache.GetGlyph(GameFont(), 1100, std::uint32_t{0x2588});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Glyph too large for fresh atlas page");
    }
    EXPECT_GE(cache.GetGlyph(GameFont(), 1100, '.').page, 0);

    // Asking again for glyphs no page can hold adds no page.
    const std::size_t pages = backend.pages.size();
    for (int i = 0; i < 5; ++i) EXPECT_THROW(cache.GetGlyph(GameFont(), 1500, std::uint32_t{0x2588}), std::runtime_error);
    EXPECT_EQ(backend.pages.size(), pages);
}

TEST(GlyphCache, BadFontFilesThrowTheirTextsAndAreRetried) {
    testsupport::TempDir dir;
    const std::string empty = dir.Write("empty.otf", "");
    const std::string text = dir.Write("text.otf", "this is not a font file, only some words");
    const std::string tiny = dir.Write("tiny.otf", std::string("\0\1\0\0", 4));
    std::string header;
    {
        std::ifstream in(fonttest::FontPath(), std::ios::binary);
        header.resize(200);
        in.read(header.data(), 200);
    }
    const std::string truncated = dir.Write("truncated.otf", header);
    const std::string missing = dir.path() + "/missing.otf";

    GlyphCache cache(nullptr);
    EXPECT_EQ(ErrorOf(cache, FontRef{missing}), "GlyphCache: cannot open font file: " + missing);
    EXPECT_EQ(ErrorOf(cache, FontRef{empty}), "GlyphCache: font file is empty: " + empty);
    for (const std::string& path : {text, tiny, truncated}) {
        EXPECT_EQ(ErrorOf(cache, FontRef{path}), "GlyphCache: stbtt_InitFont failed: " + path);
    }
    // Nothing was remembered: once the file exists, the same cache loads it.
    std::filesystem::copy_file(fonttest::FontPath(), missing);
    EXPECT_EQ(ErrorOf(cache, FontRef{missing}), "<no exception>");
}

TEST(GlyphCache, FaceMetricsOfTheGameFont) {
    GlyphCache cache(nullptr);
    const FaceMetrics m = cache.GetFaceMetrics(GameFont(), 24);
    // hhea: ascender 935, descender -265, no line gap; the scale maps their span to 24 px.
    EXPECT_NEAR(m.ascent, 935.0f * 24 / 1200, 1e-4);
    EXPECT_NEAR(m.descent, 265.0f * 24 / 1200, 1e-4);
    EXPECT_NEAR(m.lineHeight, 24.0f, 1e-4);
}

// [SECTION] Fonts whose glyphs outgrow an atlas page

namespace {

// Every size the HUD draws text at: the controls table and the panels (11 to 34 px), the loading
// texts (12 px up, 240 px on a 4K screen) and the end message's ladder down from 500 px.
std::vector<int> HudPixelSizes() {
    std::vector<int> sizes;
    for (int px = 11; px <= 34; ++px) sizes.push_back(px);
    for (int px : {40, 44, 55, 68, 85, 106, 132, 164, 205, 240, 256, 320, 400, 500}) sizes.push_back(px);
    return sizes;
}

// The tallest glyph (the full block, 1500 units), the widest (U+E000, 1150), the missing glyph,
// and two letters.
constexpr std::uint32_t kLargestGlyphs[] = {0x2588, 0xE000, 0x4E00, 'W', 'g'};

}  // namespace

// stb scales a face so that the hhea ascender-to-descender span is the pixel size, so a span that
// is a small part of the glyphs makes every glyph that many times larger: with 300 units the full
// block is 2500 px tall at 500 px, with 1 unit 19500 px at 13 px. Such a font is refused when it is
// opened, at any size, with the file named; once one opens, every glyph at every size the HUD
// draws fits a page.
TEST(GlyphCache, FontsWhoseGlyphsOutgrowAnAtlasPageAreRefusedWhenOpened) {
    struct Case {
        std::int16_t ascender, descender;
        std::string problem;  // empty: opens
    };
    const Case cases[] = {
        {200, -100, "glyphs reach 2500 pixels across at 500 px, more than an atlas page holds: they are up to 1500 font "
                    "units across, the hhea ascender minus descender only 300"},
        {1, 0, "glyphs reach 750000 pixels across at 500 px, more than an atlas page holds: they are up to 1500 font "
               "units across, the hhea ascender minus descender only 1"},
        {600, -200, ""},  // the full block is 938 px tall at 500 px
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ascender) + " " + std::to_string(c.descender));
        const FontRef font{dir.Write("metrics" + std::to_string(c.ascender) + ".otf",
                                     fonttest::WithLineMetrics(c.ascender, c.descender))};
        testsupport::FakeGlyphAtlasBackend backend;
        GlyphCache cache(&backend);
        std::vector<GlyphInfo> glyphs;
        for (int px : HudPixelSizes()) {
            const std::string error = testsupport::ThrownMessage([&] {
                cache.GetFaceMetrics(font, px);
                cache.GetGlyphs(font, px, kLargestGlyphs, glyphs);
            });
            if (!c.problem.empty()) {
                ASSERT_EQ(error, "GlyphCache: unusable font file: " + font.path + " (" + c.problem + ")") << px;
                continue;
            }
            ASSERT_EQ(error, "<nothing thrown>") << px;
            for (const GlyphInfo& g : glyphs) {
                ASSERT_GE(g.page, 0) << px;
                EXPECT_LE(g.atlasY + g.atlasHeight, 1023) << px;
                EXPECT_LE(g.atlasX + g.atlasWidth, 1023) << px;
            }
        }
        if (c.problem.empty()) {
            EXPECT_GT(glyphs[0].atlasHeight, 930);
        }
    }
}

// A face at a new size is made from the bytes the font opened with, so a font file changed or
// removed after it opened costs no size the game has yet to draw.
TEST(GlyphCache, NewSizesOfAnOpenedFontUseTheBytesItOpenedWith) {
    testsupport::TempDir dir;
    const FontRef font{dir.Write("hud.otf", ShippedFontBytes())};
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    cache.GetGlyph(font, 16, std::uint32_t{'A'});
    dir.Write("hud.otf", fonttest::WithLineMetrics(1, 0));
    const GlyphInfo changed = cache.GetGlyph(font, 500, std::uint32_t{'A'});
    std::filesystem::remove(font.path);
    const GlyphInfo removed = cache.GetGlyph(font, 24, std::uint32_t{'A'});

    GlyphCache shipped(nullptr);
    for (const auto& [px, g] : {std::pair{500, changed}, std::pair{24, removed}}) {
        const GlyphInfo expected = shipped.GetGlyph(GameFont(), px, std::uint32_t{'A'});
        EXPECT_EQ(g.height, expected.height) << px;
        EXPECT_EQ(g.advance, expected.advance) << px;
        EXPECT_GE(g.page, 0) << px;
    }
}

// [SECTION] Damaged and unreadable font files

namespace {

// Known places in the shipped font (FiraMono-Regular.otf), relative to their table.
namespace shipped {
constexpr std::size_t kNameIndexOffSize = 6;       // CFF: Name INDEX (count 1) at the 4-byte header's end
constexpr std::size_t kTopDictIndex = 25;          // CFF: Top DICT INDEX, count 1, offSize 2
constexpr std::size_t kStringIndex = 93;           // CFF: String INDEX, 1258 strings
constexpr std::size_t kTopDict = 32;               // CFF: the Top DICT's first operand (28: a 16-bit number)
constexpr std::size_t kCharStringsOperand = 77;    // CFF: Top DICT's CharStrings offset, 32 bits after 29
constexpr std::size_t kPrivateSizeOperand = 83;    // CFF: Top DICT's Private DICT size, 32 bits after 29
constexpr std::size_t kCharStrings = 15254;        // CFF: CharStrings INDEX, 1485 glyphs, offSize 3
constexpr std::size_t kLastCharStringOffset = kCharStrings + 3 + 3 * 1485;
constexpr std::size_t kGlyph0 = kCharStrings + 3 + 3 * 1486;  // 140 bytes of charstring
constexpr std::size_t kLocalSubrs = 95980;         // CFF: local Subrs INDEX, 423 subroutines, offSize 2
constexpr std::size_t kUnicodeMap = 996;           // cmap: the (3, 10) subtable stb chooses, format 12
constexpr std::size_t kAsciiGroup = kUnicodeMap + 16 + 12 * 1;  // its group U+0020..U+007E
}  // namespace shipped

struct FontDamage {
    const char* name;
    const char* table;
    std::size_t at;
    std::string bytes;
    std::string problem;  // empty: refused as stb's own initialisation would refuse it
};

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Glyph 0's charstring made of `program`, so a glyph the font lacks runs it.
FontDamage Glyph0(const char* name, std::string program, std::string problem) {
    program.resize(140, '\x0e');
    return {name, "CFF ", shipped::kGlyph0, program, std::move(problem)};
}

// Ten local subroutines that each call the next five times: 5^9 calls from one glyph, each
// returning normally, so stb's nesting limit of ten never stops it.
std::string SubroutineFan(const std::string& font) {
    std::string out = font;
    const std::size_t cff = TableStart(font, "CFF ");
    const std::size_t index = cff + shipped::kLocalSubrs;
    const std::size_t data = index + 3 + 2 * 424 - 1;
    for (int n = 0; n < 10; ++n) {
        std::string body;
        for (int call = 0; n < 9 && call < 5; ++call) body += Bytes({n + 1 + 32, 0x0A});  // subr n+1, callsubr
        body += '\x0b';                                                                    // return
        out.replace(data + BigEndian(font, index + 3 + 2 * static_cast<std::size_t>(n), 2), body.size(), body);
    }
    const std::size_t glyph0 = cff + shipped::kGlyph0;
    return out.replace(glyph0, 3, Bytes({32, 0x0A, 0x0E}));  // call subr 0, endchar
}

std::string LoadError(const std::string& path) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    const FontRef font{path};
    return testsupport::ThrownMessage([&] {
        cache.GetFaceMetrics(font, 16);
        for (std::uint32_t c : {std::uint32_t{'A'}, std::uint32_t{'g'}, std::uint32_t{0x4E00}}) cache.GetGlyph(font, 16, c);
    });
}

}  // namespace

// Each of these once aborted the process on an assertion of the font library, read outside the
// file, or ran a glyph without bound; now the face is refused with the file and the fault named.
TEST(GlyphCache, DamagedFontsAreRefusedWithTheFileAndTheFaultNamed) {
    const std::string font = ShippedFontBytes();
    const std::vector<FontDamage> damages = {
        {"Name INDEX offSize 0", "CFF ", shipped::kNameIndexOffSize, Bytes({0}),
         "CFF Name INDEX has an offset size outside 1 to 4"},
        {"Top DICT INDEX empty", "CFF ", shipped::kTopDictIndex, Bytes({0, 0}), "CFF Top DICT INDEX is empty"},
        {"Top DICT INDEX offSize 5", "CFF ", shipped::kTopDictIndex + 2, Bytes({5}),
         "CFF Top DICT INDEX has an offset size outside 1 to 4"},
        {"String INDEX count 65535", "CFF ", shipped::kStringIndex, Bytes({0xFF, 0xFF}),
         "CFF String INDEX lies outside the CFF table"},
        {"Top DICT operand 255", "CFF ", shipped::kTopDict, Bytes({0xFF}),
         "CFF Top DICT has an operand that is not an integer"},
        {"Top DICT operand 31", "CFF ", shipped::kTopDict, Bytes({31}),
         "CFF Top DICT has an operand that is not an integer"},
        {"CharStrings beyond 512 MB", "CFF ", shipped::kCharStringsOperand, Bytes({0x7F, 0xFF, 0xFF, 0}),
         "CFF CharStrings INDEX lies outside the CFF table"},
        {"CharStrings beyond the file", "CFF ", shipped::kCharStringsOperand, Bytes({0, 0x10, 0, 0}),
         "CFF CharStrings INDEX lies outside the CFF table"},
        {"Private DICT past the table", "CFF ", shipped::kPrivateSizeOperand, Bytes({0, 0xFF, 0, 0}),
         "CFF Private DICT runs past the table"},
        {"CharStrings count 65535", "CFF ", shipped::kCharStrings, Bytes({0xFF, 0xFF}),
         "CFF CharStrings INDEX lies outside the CFF table"},
        {"CharStrings offSize 0", "CFF ", shipped::kCharStrings + 2, Bytes({0}),
         "CFF CharStrings INDEX has an offset size outside 1 to 4"},
        {"last charstring offset 16 MB", "CFF ", shipped::kLastCharStringOffset, Bytes({0xFF, 0xFF, 0xFF}),
         "CFF CharStrings INDEX lies outside the CFF table"},
        {"charstring offset out of order", "CFF ", shipped::kCharStrings + 3 + 3 * 2, Bytes({0xFF, 0xFF, 0xFF}),
         "CFF CharStrings INDEX has offsets out of order"},
        {"local Subrs offSize 7", "CFF ", shipped::kLocalSubrs + 2, Bytes({7}),
         "CFF local Subrs INDEX has an offset size outside 1 to 4"},
        // 46 stems, then a hint mask of 6 bytes as the charstring's last byte.
        Glyph0("hint mask past the charstring", [] {
            std::string p;
            for (int i = 0; i < 46; ++i) p += Bytes({0x8B, 0x8B, 0x01});
            return p + Bytes({0x8B, 0x13});
        }(), "a CFF hint mask runs past its charstring"),
        Glyph0("moves beyond 16 bits", Bytes({0xFF, 0x7F, 0xFF, 0, 0, 0x8B, 0x15, 0xFF, 0x7F, 0xFF, 0, 0, 0x8B, 0x15}),
               "a glyph outline leaves the 16-bit coordinate range"),
        {"cmap format 2", "cmap", shipped::kUnicodeMap, Bytes({0, 2}),
         "the cmap subtable has format 2, which cannot be read"},
        {"cmap 16 million groups", "cmap", shipped::kUnicodeMap + 12, Bytes({0, 0xFF, 0xFF, 0xFF}),
         "the cmap subtable runs past the table"},
        {"cmap subtable beyond the table", "cmap", 4 + 8 * 4 + 4, Bytes({0, 1, 0, 0}),
         "a cmap subtable lies outside the table"},
        {"long metrics for every glyph", "hhea", 34, Bytes({0x05, 0xCD}), "hmtx table is shorter than its glyph count"},
        {"no long metrics", "hhea", 34, Bytes({0, 0}), "hhea has no long horizontal metrics"},
        {"ascender on the descender", "hhea", 4, Bytes({0xFE, 0xF7}), "hhea ascender is not above its descender"},
        {"no glyphs", "maxp", 4, Bytes({0, 0}), "the font has no glyphs"},
        {"hmtx length past the file", "", 12 + 16 * 9 + 12, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), ""},
        {"65535 tables", "", 4, Bytes({0xFF, 0xFF}), ""},
        {"head 10 bytes long", "", 12 + 16 * 7 + 12, Bytes({0, 0, 0, 10}), "head table is too short"},
    };
    testsupport::TempDir dir;
    for (const FontDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string bytes = font;
        const std::size_t at = (*damage.table ? TableStart(font, damage.table) : 0) + damage.at;
        bytes.replace(at, damage.bytes.size(), damage.bytes);
        const std::string path = dir.Write(std::string(damage.name) + ".otf", bytes);
        const std::string expected = damage.problem.empty()
                                         ? "GlyphCache: stbtt_InitFont failed: " + path
                                         : "GlyphCache: unusable font file: " + path + " (" + damage.problem + ")";
        EXPECT_EQ(LoadError(path), expected);
    }

    const std::string fan = dir.Write("fan.otf", SubroutineFan(font));
    EXPECT_EQ(LoadError(fan), "GlyphCache: unusable font file: " + fan + " (a glyph outline takes more than 65536 steps)");
}

// A character-map entry naming a glyph the font does not have (here 16 million) is the missing
// glyph, like a code point the font lacks; the other entries keep their glyphs.
TEST(GlyphCache, CharacterMapEntriesBeyondTheGlyphsAreTheMissingGlyph) {
    std::string font = ShippedFontBytes();
    const std::size_t group = TableStart(font, "cmap") + shipped::kAsciiGroup;
    ASSERT_EQ(BigEndian(font, group, 4), 0x20u);
    ASSERT_EQ(BigEndian(font, group + 4, 4), 0x7Eu);
    font.replace(group + 8, 4, Bytes({0, 0xFF, 0xFF, 0xFF}));  // U+0020 is glyph 0xFFFFFF
    testsupport::TempDir dir;
    const FontRef damaged{dir.Write("far.otf", font)};

    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    const GlyphInfo missing = cache.GetGlyph(damaged, 16, std::uint32_t{0x4E00});
    for (std::uint32_t c : {std::uint32_t{'A'}, std::uint32_t{'~'}}) {
        const GlyphInfo g = cache.GetGlyph(damaged, 16, c);
        EXPECT_EQ(g.atlasX, missing.atlasX) << c;
        EXPECT_EQ(g.atlasY, missing.atlasY) << c;
    }
    GlyphCache sound(nullptr);
    EXPECT_EQ(cache.GetGlyph(damaged, 16, std::uint32_t{0xE9}).height, sound.GetGlyph(GameFont(), 16, std::uint32_t{0xE9}).height);
}

TEST(GlyphCache, DirectoriesAndOversizedFilesAreRefusedBeforeTheyAreRead) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/folder.otf";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(LoadError(folder), "GlyphCache: cannot open font file: " + folder + " is a directory, not a file");
    // A font that is there but cannot be read says why.
    const std::string loop = dir.path() + "/loop.otf";
    std::filesystem::create_symlink(loop, loop);
    EXPECT_EQ(LoadError(loop), "GlyphCache: failed to read font file: " + loop + " (cannot read " + loop +
                                   ": Too many levels of symbolic links)");

    const std::uintmax_t limit = Glimmerstack::fileLimits::kFont.bytes;
    const std::string atLimit = dir.WriteSparse("at-limit.otf", limit, ShippedFontBytes().substr(0, 12));
    EXPECT_EQ(LoadError(atLimit), "GlyphCache: stbtt_InitFont failed: " + atLimit);
    const std::string over = dir.WriteSparse("over.otf", limit + 1);
    EXPECT_EQ(LoadError(over), "GlyphCache: font file is too large: " + over + " is " + std::to_string(limit + 1) +
                                   " bytes, over the 64 MiB limit for a font file");
    const std::string huge = dir.WriteSparse("huge.otf", std::uintmax_t{2} << 30);
    EXPECT_EQ(LoadError(huge), "GlyphCache: font file is too large: " + huge +
                                   " is 2147483648 bytes, over the 64 MiB limit for a font file");
}
