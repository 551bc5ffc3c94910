#pragma once
// UTF-8 text on a grid of equal cells, in target pixels (origin top-left, y downwards).
//
// Every code point takes one cell whatever its glyph's advance; carriage returns take none and
// a line feed ends a line. Each glyph sits at its own bearing from its cell's left edge on the
// common baseline; quads are not snapped to whole pixels. Invalid UTF-8 becomes U+FFFD, one per
// broken byte.

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/font/FontMetrics.h"
#include "engine/font/FontTypes.h"
#include "engine/font/GlyphCache.h"

namespace Glimmerstack::font {

class MonospaceLayout {
public:
    struct GlyphInstance {
        float x = 0.0f;  // top-left corner
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float u0 = 0.0f;
        float v0 = 0.0f;
        float u1 = 0.0f;
        float v1 = 0.0f;
        std::int32_t page = -1;
        glm::vec4 color{1.0f};
    };

    struct DebugRect {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        glm::vec4 color{1.0f};
    };

    // Neither is owned; both must outlive the layout.
    MonospaceLayout(GlyphCache& glyphs, FontMetricsProvider& metrics) : glyphs(&glyphs), metrics(&metrics) {}

    // baseline: distance from a line's top down to its baseline.
    void GetCellMetrics(const TextStyle& style, float& cellWidth, float& lineHeight, float& baseline);
    glm::vec2 Measure(std::string_view text, const TextStyle& style);
    // (x, y) is the block's anchor chosen by the style's alignment. Clears both outputs first.
    void Layout(std::string_view text, float x, float y, const TextStyle& style,
                std::vector<GlyphInstance>& glyphs, std::vector<DebugRect>& debugRects);

private:
    // A text's code points as cells (all but CR and LF) and each line's count of them.
    struct CellGrid {
        std::vector<std::uint32_t> cells;
        std::vector<int> lineLengths{0};
        int maxCols = 0;
    };
    void SplitIntoCells(std::string_view text);

    GlyphCache* glyphs;
    FontMetricsProvider* metrics;
    // Working storage of the last text, kept so that laying out a text allocates nothing once it
    // has seen one as long.
    CellGrid grid;
    std::vector<GlyphInfo> infos;
};

}  // namespace Glimmerstack::font
