#include "engine/font/GlyphCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/File.h"
#include "tests/engine/font/FontTestSupport.h"
#include "tests/support/FakeGlyphAtlasBackend.h"
#include "tests/support/TestSupport.h"

using namespace Glimmerstack::font;
using fonttest::GameFont;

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
