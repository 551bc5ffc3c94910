#include "engine/font/FontMetrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Glimmerstack::font {
namespace {

// Printable ASCII, the German umlauts and sharp s, the full block, then letters that set the
// usual extremes again (repeats change no result).
constexpr std::array<std::uint32_t, 112> kSampleCodePoints = [] {
    std::array<std::uint32_t, 112> s{};
    std::size_t n = 0;
    for (std::uint32_t c = 0x20; c <= 0x7E; ++c) s[n++] = c;
    for (std::uint32_t c : {0xC4u, 0xD6u, 0xDCu, 0xE4u, 0xF6u, 0xFCu, 0xDFu, 0x2588u}) s[n++] = c;
    for (char c : {'W', 'M', '0', ' ', 'x', 'H', 'g', 'y', 'p'}) s[n++] = static_cast<std::uint32_t>(c);
    return s;
}();

// Only tells fonts apart (the glyph cache does the asset search itself), so a plain absolute,
// normal path is enough.
std::string MetricsKeyPath(const std::string& fontPath) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(fontPath, ec);
    if (ec) return {};
    return p.lexically_normal().native();
}

}  // namespace

FontMetrics FontMetricsProvider::Get(const FontRef& font, int pixelSize) {
    auto keyPath = keyPaths.find(font.path);
    if (keyPath == keyPaths.end()) keyPath = keyPaths.emplace(font.path, MetricsKeyPath(font.path)).first;
    probe.path = keyPath->second;
    probe.pixelSize = pixelSize;
    if (auto it = cache.find(probe); it != cache.end()) return it->second;
    FontMetrics m = Measure(font, pixelSize);
    cache.emplace(probe, m);
    return m;
}

FontMetrics FontMetricsProvider::Measure(const FontRef& font, int pixelSize) {
    FontMetrics m;
    m.pixelSize = pixelSize;
    const FaceMetrics face = glyphs.GetFaceMetrics(font, pixelSize);
    m.ascent = face.ascent;
    m.descent = face.descent;
    m.lineHeight = face.lineHeight;
    std::vector<GlyphInfo> samples;
    glyphs.GetGlyphs(font, pixelSize, kSampleCodePoints, samples);
    for (std::size_t i = 0; i < kSampleCodePoints.size(); ++i) {
        const std::uint32_t c = kSampleCodePoints[i];
        const GlyphInfo& g = samples[i];
        m.maxGlyphAscent = std::max(m.maxGlyphAscent, g.bearingY);
        m.maxGlyphDescent = std::max(m.maxGlyphDescent, g.height - g.bearingY);
        // A glyph reaching left of its pen position widens the cell by that overhang.
        const float extent = g.bearingX + g.width - std::min(g.bearingX, 0.0f);
        m.cellWidth = std::max(m.cellWidth, std::max(g.advance, extent));
        if (c == 'H') m.capHeight = std::max(m.capHeight, g.bearingY);
        if (c == 'x') m.xHeight = std::max(m.xHeight, g.bearingY);
    }
    if (m.capHeight <= 0.01f) m.capHeight = m.maxGlyphAscent;
    if (m.xHeight <= 0.01f) m.xHeight = 0.7f * m.maxGlyphAscent;
    m.cellWidth = std::ceil(m.cellWidth);
    return m;
}

}  // namespace Glimmerstack::font
