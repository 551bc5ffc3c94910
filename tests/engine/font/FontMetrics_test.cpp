/*
 * Tests FontMetricsProvider, which works out a font's metrics at a pixel size from glyphs it
 * fetches through a shared GlyphCache. The tests compare its values for the game font with that
 * cache's own glyphs, and check whole-pixel cell widths at several sizes. They also check that
 * results are cached per font and size, that a non-positive size gives zeros, and that a missing
 * font throws on every call.
 */
#include "engine/font/FontMetrics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/font/FontTestSupport.h"
#include "tests/support/FakeGlyphAtlasBackend.h"

using namespace Glimmerstack::font;
using fonttest::GameFont;

TEST(FontMetrics, MeasuresTheGameFontFromItsSampleGlyphs) {
    // The cache is built with a null backend, yet it still returns glyph metrics, as the GetGlyph
    // calls below show.
    GlyphCache glyphs(nullptr);
    FontMetricsProvider provider(glyphs);
    const FontMetrics m = provider.Get(GameFont(), 16);
    EXPECT_EQ(m.pixelSize, 16);
    EXPECT_NEAR(m.ascent, 12.4667f, 1e-3);
    EXPECT_NEAR(m.lineHeight, 16.0f, 1e-4);
    // The full block (U+2588) sets both extremes; some sample reaches past the 8 px advance.
    const GlyphInfo block = glyphs.GetGlyph(GameFont(), 16, std::uint32_t{0x2588});
    EXPECT_EQ(m.maxGlyphAscent, block.bearingY);
    // Descent is the part of the glyph below the baseline: its height minus bearingY.
    EXPECT_EQ(m.maxGlyphDescent, block.height - block.bearingY);
    EXPECT_EQ(m.maxGlyphAscent, 14.0f);
    EXPECT_EQ(m.maxGlyphDescent, 7.0f);
    EXPECT_EQ(m.cellWidth, 9.0f);
    EXPECT_EQ(m.capHeight, glyphs.GetGlyph(GameFont(), 16, 'H').bearingY);
    EXPECT_EQ(m.xHeight, glyphs.GetGlyph(GameFont(), 16, 'x').bearingY);
    EXPECT_LT(m.xHeight, m.capHeight);
}

TEST(FontMetrics, CellWidthIsWholeAndCoversTheAdvanceAtEverySize) {
    GlyphCache glyphs(nullptr);
    FontMetricsProvider provider(glyphs);
    for (int px : {7, 13, 24, 61}) {
        const FontMetrics m = provider.Get(GameFont(), px);
        const float advance = glyphs.GetGlyph(GameFont(), px, 'M').advance;
        // ceil leaves cellWidth unchanged only if it is already a whole number.
        EXPECT_EQ(m.cellWidth, std::ceil(m.cellWidth)) << px;
        EXPECT_GE(m.cellWidth, std::ceil(advance)) << px;
        EXPECT_GT(m.maxGlyphDescent, 0.0f) << px;
    }
}

TEST(FontMetrics, SecondCallIsCachedAndRasterisesNothing) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache glyphs(&backend);
    FontMetricsProvider provider(glyphs);
    const FontMetrics a = provider.Get(GameFont(), 20);
    const std::size_t uploads = backend.uploads.size();
    // The upload count after the first Get is the baseline, and a second Get must add nothing to
    // it.
    EXPECT_GT(uploads, 100u);  // the samples were rasterised into the atlas
    const FontMetrics b = provider.Get(GameFont(), 20);
    EXPECT_EQ(backend.uploads.size(), uploads);
    EXPECT_EQ(a.cellWidth, b.cellWidth);
    EXPECT_EQ(a.maxGlyphAscent, b.maxGlyphAscent);
    // ClearCache drops only the provider's metrics; recomputing them finds the glyphs still in the
    // GlyphCache, so no new uploads happen.
    provider.ClearCache();
    EXPECT_EQ(provider.Get(GameFont(), 20).cellWidth, a.cellWidth);
    EXPECT_EQ(backend.uploads.size(), uploads);  // the glyph cache kept its glyphs
}

TEST(FontMetrics, NonPositiveSizeGivesZerosWithoutOpeningTheFile) {
    GlyphCache glyphs(nullptr);
    FontMetricsProvider provider(glyphs);
    // Size 0 returns zeros before the path is used, so a nonexistent file raises nothing.
    const FontMetrics m = provider.Get(FontRef{"/nonexistent/font.otf"}, 0);
    EXPECT_EQ(m.pixelSize, 0);
    EXPECT_EQ(m.cellWidth, 0.0f);
    EXPECT_EQ(m.lineHeight, 0.0f);
    EXPECT_EQ(m.capHeight, 0.0f);
}

TEST(FontMetrics, MissingFontThrowsAndIsNotCached) {
    GlyphCache glyphs(nullptr);
    FontMetricsProvider provider(glyphs);
    const FontRef missing{"/nonexistent/font.otf"};
    // Calling twice checks that the second call throws again rather than returning a stored
    // result.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(provider.Get(missing, 16), std::runtime_error);
    }
}
