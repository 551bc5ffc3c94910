#pragma once
// A font measured at a pixel size once, with the cell of the monospace layout.
//
// Besides the face's own vertical metrics a fixed set of sample glyphs is measured: the widest
// extent any sample needs gives the cell width, the highest and lowest sample the glyph ascent
// and descent. Works from the glyph cache's float metrics, so a cache without an atlas backend
// measures the same.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/font/FontTypes.h"
#include "engine/font/GlyphCache.h"

namespace Glimmerstack::font {

struct FontMetrics {
    std::int32_t pixelSize = 0;
    float ascent = 0.0f;
    float descent = 0.0f;
    float lineHeight = 0.0f;
    float capHeight = 0.0f;
    float xHeight = 0.0f;
    float maxGlyphAscent = 0.0f;
    float maxGlyphDescent = 0.0f;
    float cellWidth = 0.0f;  // a whole number of pixels
};

class FontMetricsProvider {
public:
    // The glyph cache is not owned and must outlive the provider.
    explicit FontMetricsProvider(GlyphCache& glyphs) : glyphs(glyphs) {}

    // Glyph-cache exceptions pass through; nothing is cached then.
    FontMetrics Get(const FontRef& font, int pixelSize);
    void ClearCache() {
        cache.clear();
        keyPaths.clear();
    }

private:
    using MetricsKey = FontSizeKey;
    using MetricsKeyHash = FontSizeKeyHash;

    FontMetrics Measure(const FontRef& font, int pixelSize);

    GlyphCache& glyphs;
    std::unordered_map<MetricsKey, FontMetrics, MetricsKeyHash> cache;
    // The key path of each spelling met, made once: texts ask for metrics on every draw, and
    // making a path absolute reads the working directory.
    FontPathMap<std::string> keyPaths;
    MetricsKey probe;  // reused, so a hit builds no key
};

}  // namespace Glimmerstack::font
