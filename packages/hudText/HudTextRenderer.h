#pragma once
// Text and filled shapes in window pixels (origin top-left, y down), drawn into whatever
// framebuffer is bound between Begin and End, which save and restore the GL render state.
//
// Owns a whole font stack (atlas pages, glyph cache, metrics, layout), two programs and three
// buffers shared by every context, one vertex-array pair per GL context it has drawn in, and a
// cache of laid-out texts. Constructed without GL; GL objects appear at the first Begin (and a
// context's vertex arrays at its first draw). Blending is not restored by End: it stays on with
// (source alpha, one minus source alpha). Main thread only.

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/GLContext.h"
#include "engine/GlObject.h"
#include "engine/GpuProgram.h"
#include "engine/font/FontMetrics.h"
#include "engine/font/GlGlyphAtlasBackend.h"
#include "engine/font/GlyphCache.h"
#include "engine/font/MonospaceLayout.h"
#include "engine/font/TextMesh.h"
#include "packages/hudText/KeptTextLayout.h"
#include "packages/hudText/LayoutCacheKey.h"

namespace Glimmerstack::packages::hudText {

class HudTextRenderer {
public:
    using GlyphInstance = font::MonospaceLayout::GlyphInstance;

    // Vertex arrays are per-context objects: each pair is valid only in `context`, and is
    // deleted only while that context is current (otherwise its names are just dropped).
    struct ContextVertexArrays {
        GLFWwindow* context = nullptr;
        GlVertexArray textVao;
        GlVertexArray rectVao;
    };

    struct LayoutCacheEntry {
        std::vector<GlyphInstance> glyphs;
    };

    HudTextRenderer();
    // Needs a context sharing the atlas textures current when any page exists.
    ~HudTextRenderer();
    HudTextRenderer(const HudTextRenderer&) = delete;
    HudTextRenderer& operator=(const HudTextRenderer&) = delete;

    void Initialize() { initialized = true; }
    // False, with nothing done, for a side below 1. Shader errors throw; the frame stays closed.
    bool Begin(int width, int height);
    void End();
    // The render state HUD drawing expects, as Begin sets it: the whole width x height viewport,
    // no depth test or write, no culling, alpha blending (source alpha, one minus source alpha).
    static void ApplyDrawState(int width, int height);

    void DrawText(std::string_view text, const font::TextStyle& style, float x, float y, float z);
    void DrawTextCached(std::string_view text, const font::TextStyle& style, float x, float y, float z);
    // Draws like DrawTextCached from a layout the caller keeps (see KeptTextLayout).
    void DrawTextKept(KeptTextLayout& kept, std::string_view text, const font::TextStyle& style, float x, float y,
                      float z);
    void DrawGlyphs(const std::vector<GlyphInstance>& glyphs, float z);
    void DrawRectPx(float x0, float y0, float x1, float y1, const glm::vec4& color);
    void DrawQuadPx(const std::array<glm::vec2, 4>& corners, const glm::vec4& color);

    void GetCellMetrics(const font::TextStyle& style, float& cellWidth, float& lineHeight, float& baseline);
    glm::vec2 Measure(std::string_view text, const font::TextStyle& style);

    void ClearLayoutCache() { layoutCache.clear(); }
    std::size_t LayoutCacheSize() const { return layoutCache.size(); }
    // A window whose context is about to go: its handle value may come back for a new context,
    // which must not inherit vertex-array names. Deletes them when that context is current.
    void ForgetContext(GLFWwindow* context);
    // Releases programs, buffers and vertex arrays; glyphs, metrics and atlas pages stay.
    void Shutdown();

    bool InFrame() const { return savedState.has_value(); }
    std::size_t ContextCount() const { return contextVertexArrays.size(); }

private:
    ContextVertexArrays& CurrentContextEntry();
    void MakeTextVao(ContextVertexArrays& entry);
    void MakeRectVao(ContextVertexArrays& entry);
    void DrawMesh(const std::vector<GlyphInstance>& glyphs, float z);
    void LayoutAndDraw(std::string_view text, const font::TextStyle& style, float x, float y, float z);

    font::GlGlyphAtlasBackend atlasBackend;
    font::GlyphCache glyphCache;
    font::FontMetricsProvider metrics;
    font::MonospaceLayout layout;
    GpuProgram textProgram;
    GpuProgram rectProgram;
    GlBuffer textVertexBuffer;
    GlBuffer textIndexBuffer;
    GlBuffer rectVertexBuffer;
    std::vector<ContextVertexArrays> contextVertexArrays;
    std::vector<GlyphInstance> scratchGlyphs;
    std::vector<font::MonospaceLayout::DebugRect> scratchDebugRects;
    std::vector<font::TextVertex> scratchVertices;
    std::vector<std::uint32_t> scratchIndices;
    std::vector<font::TextDrawRun> scratchRuns;
    std::unordered_map<LayoutCacheKey, LayoutCacheEntry, LayoutCacheKeyHash> layoutCache;
    LayoutCacheKey probeKey;  // the key of the text being drawn, reused so a hit builds no key
    // Held from Begin to End (in frame exactly while it holds a value).
    std::optional<ScopedGlRenderState> savedState;
    bool initialized = false;
    std::int32_t viewportWidth = 0;
    std::int32_t viewportHeight = 0;
};

}  // namespace Glimmerstack::packages::hudText
