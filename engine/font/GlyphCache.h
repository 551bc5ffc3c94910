#pragma once
// Font faces loaded from files and glyphs rasterised on first use.
//
// One face per (font file, pixel size); each glyph is rasterised once with stb_truetype and its
// bitmap stored on an atlas page inside a one-texel ring of zero texels, so linear filtering
// never pulls in a neighbour. Nothing is evicted. Reads TrueType/OpenType files (glyf or CFF
// outlines) with a Unicode character map; of a collection only the first font is used.
//
// A font file is a regular file of at most fileLimits::kFont bytes, and is checked whole
// (engine/font/FontCheck.h) before stb_truetype reads it: one that would make stb abort, read
// outside the file or run without bound is refused with "GlyphCache: unusable font file: <path>
// (<what is unsound>)". A character-map entry naming a glyph the font does not have gives glyph 0.
//
// A font opens only if every glyph of it, bitmap and border, fits one atlas page at
// fileLimits::kFontLargestPixelSize (its glyph boxes against its hhea line metrics); one that
// does not is refused the same way, at whatever size it is first opened. Further sizes of a font
// that opened are made from the bytes it opened with, not read again. So no call on a font that
// opened throws at that size or below; above it a glyph larger than a page still throws "Glyph too
// large for fresh atlas page".
//
// Without a backend every glyph gets page -1 but full metrics. With a GL backend, a call that
// stores a new bitmap needs a context current that shares the page textures.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/font/FontTypes.h"
#include "engine/font/GlyphAtlas.h"

namespace Glimmerstack::font {

struct FaceMetrics {
    float ascent = 0.0f;
    float descent = 0.0f;  // positive below the baseline
    float lineHeight = 0.0f;
};

class GlyphCache {
public:
    // The backend (may be null) must outlive the cache. Makes no GL call and reads no file.
    explicit GlyphCache(IGlyphAtlasBackend* backend);
    ~GlyphCache();
    GlyphCache(GlyphCache&&) noexcept;
    GlyphCache& operator=(GlyphCache&&) noexcept;

    FaceMetrics GetFaceMetrics(const FontRef& font, int pixelSize);
    GlyphInfo GetGlyph(const FontRef& font, int pixelSize, std::uint32_t codePoint);
    // Bytes 128..255 are Latin-1 code points, never negative ones.
    GlyphInfo GetGlyph(const FontRef& font, int pixelSize, char ch);
    // The glyphs of a whole run of code points, the font's path searched once for the run
    // rather than once per glyph. `out` is cleared and gets one entry per code point.
    void GetGlyphs(const FontRef& font, int pixelSize, std::span<const std::uint32_t> codePoints,
                   std::vector<GlyphInfo>& out);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace Glimmerstack::font
