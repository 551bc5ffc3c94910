#pragma once
// Glyph quads turned into one indexed triangle mesh, split into runs by atlas page.

#include <cstdint>
#include <vector>

#include "engine/font/MonospaceLayout.h"

namespace Glimmerstack::font {

// Tightly packed, 36 bytes: position at 0, texture coordinate at 12, colour at 20.
struct TextVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
};
static_assert(sizeof(TextVertex) == 36);

struct TextDrawRun {
    std::int32_t page = 0;
    std::int32_t firstIndex = 0;  // position in the index list, not a byte offset
    std::int32_t indexCount = 0;
};

// Glyphs without a page or with an empty box are skipped. Runs follow glyph order (no sorting by
// page), so alternating pages give one run per change. Clears and fills the three outputs.
void BuildTextMeshXY(const std::vector<MonospaceLayout::GlyphInstance>& glyphs, float z,
                     std::vector<TextVertex>& vertices, std::vector<std::uint32_t>& indices,
                     std::vector<TextDrawRun>& runs);

}  // namespace Glimmerstack::font
