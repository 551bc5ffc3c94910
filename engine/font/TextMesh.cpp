/*
 * Builds one indexed triangle list from glyph quads: four vertices and six indices per drawn
 * glyph, in glyph order. Consecutive glyphs on one page share a run; a change of page closes the
 * run. With pages 0, 0, 1, 0 the runs are (0, 0, 12), (1, 12, 6) and (0, 18, 6).
 */
#include "engine/font/TextMesh.h"

namespace Glimmerstack::font {

void BuildTextMeshXY(const std::vector<MonospaceLayout::GlyphInstance>& glyphs, float z,
                     std::vector<TextVertex>& vertices, std::vector<std::uint32_t>& indices,
                     std::vector<TextDrawRun>& runs) {
    runs.clear();
    // Sized for every glyph up front and trimmed at the end: plain stores, no growth checks.
    vertices.resize(glyphs.size() * 4);
    indices.resize(glyphs.size() * 6);
    TextVertex* v = vertices.data();
    std::uint32_t* i = indices.data();

    bool any = false;
    std::int32_t runPage = 0;
    std::int32_t runStart = 0;
    for (const MonospaceLayout::GlyphInstance& g : glyphs) {
        if (g.page < 0 || g.width <= 0.0f || g.height <= 0.0f) continue;
        // The number of indices written so far; it is both the end of the open run and the start
        // of the next.
        const auto indexCount = static_cast<std::int32_t>(i - indices.data());
        if (any && g.page != runPage) {
            runs.push_back(TextDrawRun{runPage, runStart, indexCount - runStart});
            runStart = indexCount;
        }
        any = true;
        runPage = g.page;

        // b is this quad's first vertex; the two triangles are corners 0-1-2 and 0-2-3, top-left
        // going round to bottom-left.
        const auto b = static_cast<std::uint32_t>(v - vertices.data());
        const float x1 = g.x + g.width;
        const float y1 = g.y + g.height;
        const glm::vec4& c = g.color;
        *v++ = TextVertex{g.x, g.y, z, g.u0, g.v0, c.r, c.g, c.b, c.a};
        *v++ = TextVertex{x1, g.y, z, g.u1, g.v0, c.r, c.g, c.b, c.a};
        *v++ = TextVertex{x1, y1, z, g.u1, g.v1, c.r, c.g, c.b, c.a};
        *v++ = TextVertex{g.x, y1, z, g.u0, g.v1, c.r, c.g, c.b, c.a};
        *i++ = b;
        *i++ = b + 1;
        *i++ = b + 2;
        *i++ = b;
        *i++ = b + 2;
        *i++ = b + 3;
    }
    // Trims the slots reserved for skipped glyphs.
    vertices.resize(static_cast<std::size_t>(v - vertices.data()));
    indices.resize(static_cast<std::size_t>(i - indices.data()));
    // The last open run is only closed here; with no drawn glyph, runs stay empty.
    if (any) runs.push_back(TextDrawRun{runPage, runStart, static_cast<std::int32_t>(indices.size()) - runStart});
}

}  // namespace Glimmerstack::font
