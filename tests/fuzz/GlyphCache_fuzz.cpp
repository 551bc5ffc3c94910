// The glyph cache on arbitrary font bytes: each input is written to a file, loaded as a face, and
// asked for its vertical metrics and the glyphs of printable ASCII and a few code points beyond
// (Latin-1, missing, the last of Unicode, and beyond Unicode), rasterised into an in-memory atlas. A refused font is an exception; anything the sanitizers or the font library's
// assertions report is a fault. Seed with game/assets/fonts.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/font/GlyphCache.h"
#include "tests/support/FakeGlyphAtlasBackend.h"

namespace {

const std::string& FontFile() {
    static const std::string path = "/tmp/glyphcache-fuzz-" + std::to_string(::getpid()) + ".otf";
    return path;
}

void AskForEverything(const Glimmerstack::font::FontRef& font, int pixelSize) {
    testsupport::FakeGlyphAtlasBackend backend;
    Glimmerstack::font::GlyphCache cache(&backend);
    cache.GetFaceMetrics(font, pixelSize);
    for (std::uint32_t c = 0x20; c < 0x7F; ++c) cache.GetGlyph(font, pixelSize, c);
    for (std::uint32_t c : {0xE9u, 0x4E00u, 0xFFFDu, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu}) {
        cache.GetGlyph(font, pixelSize, c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(FontFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const Glimmerstack::font::FontRef font{FontFile()};
    try {
        AskForEverything(font, 20);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
