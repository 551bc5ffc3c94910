#include "engine/font/TextMesh.h"

namespace Glimmerstack::font {

void BuildTextMeshXY(const std::vector<MonospaceLayout::GlyphInstance>& glyphs, float z,
                     std::vector<TextVertex>& vertices, std::vector<std::uint32_t>& indices,
                     std::vector<TextDrawRun>& runs) {
    vertices.clear();
    indices.clear();
    runs.clear();
    vertices.reserve(glyphs.size() * 4);
    indices.reserve(glyphs.size() * 6);

    bool any = false;
    std::int32_t runPage = 0;
    std::int32_t runStart = 0;
    for (const MonospaceLayout::GlyphInstance& g : glyphs) {
        if (g.page < 0 || g.width <= 0.0f || g.height <= 0.0f) continue;
        const auto indexCount = static_cast<std::int32_t>(indices.size());
        if (any && g.page != runPage) {
            runs.push_back(TextDrawRun{runPage, runStart, indexCount - runStart});
            runStart = indexCount;
        }
        any = true;
        runPage = g.page;

        const auto b = static_cast<std::uint32_t>(vertices.size());
        const float x1 = g.x + g.width;
        const float y1 = g.y + g.height;
        const glm::vec4& c = g.color;
        vertices.push_back(TextVertex{g.x, g.y, z, g.u0, g.v0, c.r, c.g, c.b, c.a});
        vertices.push_back(TextVertex{x1, g.y, z, g.u1, g.v0, c.r, c.g, c.b, c.a});
        vertices.push_back(TextVertex{x1, y1, z, g.u1, g.v1, c.r, c.g, c.b, c.a});
        vertices.push_back(TextVertex{g.x, y1, z, g.u0, g.v1, c.r, c.g, c.b, c.a});
        for (std::uint32_t i : {b, b + 1, b + 2, b, b + 2, b + 3}) indices.push_back(i);
    }
    if (any) runs.push_back(TextDrawRun{runPage, runStart, static_cast<std::int32_t>(indices.size()) - runStart});
}

}  // namespace Glimmerstack::font
