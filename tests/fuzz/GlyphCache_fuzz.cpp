// The glyph cache on arbitrary font bytes: each input is written to a file and opened as a face;
// a refused font is an exception there. A font that opened is then asked, at the sizes the HUD
// draws, for its vertical metrics and the glyphs of printable ASCII and a few code points beyond
// (Latin-1, the full block, missing, the last of Unicode, and beyond Unicode), rasterised into an
// in-memory atlas: any exception from then on is a fault, as are glyphs at the largest size drawn
// that no atlas page could hold (measured without drawing: drawing them all would be slow), and
// anything the sanitizers or the font library's assertions report. Seed with game/assets/fonts.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/FileLimits.h"
#include "engine/font/GlyphCache.h"
#include "tests/support/FakeGlyphAtlasBackend.h"

namespace {

using Glimmerstack::font::FontRef;
using Glimmerstack::font::GlyphCache;
using Glimmerstack::font::GlyphInfo;

constexpr int kPageSize = 1024;
constexpr std::uint32_t kBeyondAscii[] = {0xE9u, 0x2588u, 0x4E00u, 0xFFFDu, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu};

const std::string& FontFile() {
    static const std::string path = "/tmp/glyphcache-fuzz-" + std::to_string(::getpid()) + ".otf";
    return path;
}

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "GlyphCache_fuzz: %s\n", what.c_str());
    std::abort();
}

void AskForEverything(GlyphCache& cache, const FontRef& font, int pixelSize) {
    cache.GetFaceMetrics(font, pixelSize);
    for (std::uint32_t c = 0x20; c < 0x7F; ++c) cache.GetGlyph(font, pixelSize, c);
    for (std::uint32_t c : kBeyondAscii) cache.GetGlyph(font, pixelSize, c);
}

void RequireFitsAPage(const GlyphInfo& g, std::uint32_t c) {
    if (g.width + 2 > kPageSize || g.height + 2 > kPageSize) {
        char what[128];
        std::snprintf(what, sizeof what, "the glyph of U+%04X is %.0f x %.0f pixels at the largest size drawn", c,
                      static_cast<double>(g.width), static_cast<double>(g.height));
        Fault(what);
    }
}

void DrawAtHudSizes(GlyphCache& cache, const FontRef& font) {
    const int largest = Glimmerstack::fileLimits::kFontLargestPixelSize;
    for (int px : {11, 20}) AskForEverything(cache, font, px);
    GlyphCache measured(nullptr);
    for (std::uint32_t c = 0x20; c < 0x7F; ++c) RequireFitsAPage(measured.GetGlyph(font, largest, c), c);
    for (std::uint32_t c : kBeyondAscii) RequireFitsAPage(measured.GetGlyph(font, largest, c), c);
    for (std::uint32_t c : {std::uint32_t{'W'}, 0x2588u, 0x4E00u}) cache.GetGlyph(font, largest, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(FontFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const FontRef font{FontFile()};
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache cache(&backend);
    try {
        cache.GetFaceMetrics(font, 20);
    } catch (const std::runtime_error&) {
        return 0;
    }
    try {
        DrawAtHudSizes(cache, font);
    } catch (const std::exception& e) {
        Fault(std::string("a font that opened threw: ") + e.what());
    }
    return 0;
}
