/*
 * Draws HUD text and filled quads in window pixels. Begin loads the two programs and the shared
 * buffers once, makes sure the current context has its vertex arrays, and saves the GL state. Text
 * is laid out in one of three ways: fresh every call, through the bounded layout cache, or from a
 * layout the caller keeps. Each layout becomes a mesh that is streamed into the shared buffers and
 * drawn as one indexed draw per atlas page run. End unbinds everything and gives back the saved
 * state. Shutdown and ForgetContext drop per-context vertex arrays, and only those of the current
 * context are really deleted.
 */
#include "packages/hudText/HudTextRenderer.h"

#include <algorithm>

namespace Glimmerstack::packages::hudText {
namespace {

// Above this many entries the layout cache is emptied whole: texts drawn every frame come
// straight back, while one-off texts (changing numbers) cannot grow it without bound.
constexpr std::size_t kLayoutCacheLimit = 4095;

// Two position floats, then four colour floats. MakeRectVao's offsets 0 and 8 depend on this
// order, and the assert pins the size at 6 × 4 = 24 bytes.
struct RectVertex {
    float x, y;
    float r, g, b, a;
};
static_assert(sizeof(RectVertex) == 24);

// With a buffer bound, GL takes attribute and index offsets as pointer values, so a byte count is
// passed in that form.
const void* ByteOffset(std::size_t offset) { return reinterpret_cast<const void*>(offset); }

// Float attributes, not normalised, of the array buffer bound now.
void FloatAttribute(GLuint index, GLint count, GLsizei stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, stride, ByteOffset(offset));
}

// Vertex-array names mean something only in their own context: they are deleted while it is
// current and otherwise only dropped (they go with their context).
void DropVertexArrays(HudTextRenderer::ContextVertexArrays& entry, GLFWwindow* current) {
    // An entry recorded while no context was current has a null context, so it is never deleted
    // here, only dropped.
    const bool own = entry.context != nullptr && entry.context == current;
    for (GlVertexArray* vao : {&entry.textVao, &entry.rectVao}) {
        if (own) {
            vao->Reset();
        } else {
            vao->Release();
        }
    }
}

}  // namespace

// The members are built in declaration order (atlasBackend, glyphCache, metrics, layout), so each
// one exists before the next takes it.
HudTextRenderer::HudTextRenderer()
    : glyphCache(&atlasBackend), metrics(glyphCache), layout(glyphCache, metrics) {}

// Shutdown deletes the buffers only when a context is current. Without one, their names are
// released here instead, as DropVertexArrays does for vertex arrays.
HudTextRenderer::~HudTextRenderer() {
    Shutdown();
    // Without a context current the buffers cannot be deleted; their names go with the contexts.
    if (glfwGetCurrentContext() == nullptr) {
        for (GlBuffer* buffer : {&textVertexBuffer, &textIndexBuffer, &rectVertexBuffer}) buffer->Release();
    }
}

bool HudTextRenderer::Begin(int width, int height) {
    // Returns before anything is touched, so the frame stays closed and initialized is unchanged.
    if (width < 1 || height < 1) return false;
    initialized = true;
    // A program id of 0 means it was never loaded or Shutdown destroyed it, so a Begin after
    // Shutdown loads the shaders again.
    if (textProgram.Program() == 0) {
        textProgram.LoadFromFiles("packages/hudText/assets/shaders/hudText.vert",
                                  "packages/hudText/assets/shaders/hudText.frag");
    }
    if (rectProgram.Program() == 0) {
        rectProgram.LoadFromFiles("packages/hudText/assets/shaders/hudRect.vert",
                                  "packages/hudText/assets/shaders/hudRect.frag");
    }
    // The three buffers are generated only while empty. All contexts share them, while each
    // context gets its own vertex arrays.
    for (GlBuffer* buffer : {&textVertexBuffer, &textIndexBuffer, &rectVertexBuffer}) {
        if (!*buffer) *buffer = GlBuffer::Generate();
    }
    // This comes before the state is saved, so a throw from loading leaves savedState empty and
    // InFrame false.
    ContextVertexArrays& entry = CurrentContextEntry();
    MakeTextVao(entry);
    MakeRectVao(entry);

    // A Begin inside an open frame keeps the state saved when the frame opened, so End still
    // puts back the caller's state rather than the HUD's.
    if (!savedState) savedState.emplace();
    // These are kept for the uViewport uniforms set by DrawMesh and DrawQuadPx.
    viewportWidth = width;
    viewportHeight = height;
    ApplyDrawState(width, height);
    return true;
}

void HudTextRenderer::ApplyDrawState(int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void HudTextRenderer::End() {
    // Calling End outside a frame does nothing. Inside one, the bindings are cleared first and
    // then savedState's reset puts back what was saved at Begin.
    if (!InFrame()) return;
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    savedState.reset();
    viewportWidth = 0;
    viewportHeight = 0;
}

// A linear search by the current context handle. When nothing matches, an entry with empty vertex
// arrays is appended, including for a null context. Appending can move the other entries, so a
// returned reference is used only before the next call.
HudTextRenderer::ContextVertexArrays& HudTextRenderer::CurrentContextEntry() {
    GLFWwindow* current = glfwGetCurrentContext();
    auto it = std::find_if(contextVertexArrays.begin(), contextVertexArrays.end(),
                           [&](const ContextVertexArrays& e) { return e.context == current; });
    if (it != contextVertexArrays.end()) return *it;
    return contextVertexArrays.emplace_back(ContextVertexArrays{current, {}, {}});
}

void HudTextRenderer::MakeTextVao(ContextVertexArrays& entry) {
    // Each entry gets its text vertex array once. After ForgetContext removes the entry, a fresh
    // entry builds a new one.
    if (entry.textVao) return;
    entry.textVao = GlVertexArray::Generate();
    // The vertex array is bound before the buffers, so the attribute pointers and the
    // element-buffer binding are recorded into it.
    glBindVertexArray(entry.textVao.Get());
    glBindBuffer(GL_ARRAY_BUFFER, textVertexBuffer.Get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, textIndexBuffer.Get());
    constexpr GLsizei stride = sizeof(font::TextVertex);
    // Three floats at byte 0, two at byte 12 (3 × 4) and four at byte 20 (12 + 2 × 4), with stride
    // sizeof(TextVertex).
    FloatAttribute(0, 3, stride, 0);
    FloatAttribute(1, 2, stride, 12);
    FloatAttribute(2, 4, stride, 20);
    // The vertex array goes first, so unbinding the element buffer does not detach it.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The rect vertex array records no element buffer, because quads are drawn with glDrawArrays.
void HudTextRenderer::MakeRectVao(ContextVertexArrays& entry) {
    if (entry.rectVao) return;
    entry.rectVao = GlVertexArray::Generate();
    glBindVertexArray(entry.rectVao.Get());
    glBindBuffer(GL_ARRAY_BUFFER, rectVertexBuffer.Get());
    constexpr GLsizei stride = sizeof(RectVertex);
    FloatAttribute(0, 2, stride, 0);
    FloatAttribute(1, 4, stride, 8);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void HudTextRenderer::DrawText(std::string_view text, const font::TextStyle& style, float x, float y, float z) {
    // Outside a frame, or for empty text, nothing is laid out or drawn.
    if (!InFrame() || text.empty()) return;
    LayoutAndDraw(text, style, x, y, z);
}

void HudTextRenderer::LayoutAndDraw(std::string_view text, const font::TextStyle& style, float x, float y, float z) {
    // The scratch vectors are cleared but keep their storage between calls. The debug rects are
    // collected and not drawn.
    scratchGlyphs.clear();
    scratchDebugRects.clear();
    layout.Layout(text, x, y, style, scratchGlyphs, scratchDebugRects);
    if (!scratchGlyphs.empty()) DrawMesh(scratchGlyphs, z);
}

void HudTextRenderer::DrawTextCached(std::string_view text, const font::TextStyle& style, float x, float y,
                                     float z) {
    if (!InFrame() || text.empty()) return;
    // The size is checked before the lookup. With 4096 entries, the next call empties the cache,
    // so it never holds more than 4096.
    if (layoutCache.size() > kLayoutCacheLimit) layoutCache.clear();
    FillLayoutCacheKey(probeKey, text, style, x, y);
    // A key holding a NaN is never stored, so that text is laid out and drawn afresh on every
    // call.
    if (!IsCacheable(probeKey)) {
        LayoutAndDraw(text, style, x, y, z);
        return;
    }
    auto it = layoutCache.find(probeKey);
    if (it == layoutCache.end()) {
        LayoutCacheEntry entry;
        // The glyphs go straight into the new entry's vector, while the debug rects reuse the
        // scratch vector.
        layout.Layout(text, x, y, style, entry.glyphs, scratchDebugRects);
        it = layoutCache.emplace(probeKey, std::move(entry)).first;
    }
    // An empty layout is still cached, so a text that yields no glyphs is not laid out again.
    if (!it->second.glyphs.empty()) DrawMesh(it->second.glyphs, z);
}

void HudTextRenderer::DrawTextKept(KeptTextLayout& kept, std::string_view text, const font::TextStyle& style,
                                   float x, float y, float z) {
    if (!InFrame() || text.empty()) return;
    FillLayoutCacheKey(probeKey, text, style, x, y);
    // The text is laid out again when the kept layout was never valid or its key differs. The
    // glyph vector is overwritten in place and keeps its storage.
    if (!kept.valid || !(kept.key == probeKey)) {
        layout.Layout(text, x, y, style, kept.glyphs, scratchDebugRects);
        kept.key = probeKey;
        // A NaN in the key leaves the layout invalid, so the next draw lays it out again.
        kept.valid = IsCacheable(probeKey);
    }
    if (!kept.glyphs.empty()) DrawMesh(kept.glyphs, z);
}

void HudTextRenderer::DrawGlyphs(const std::vector<GlyphInstance>& glyphs, float z) {
    if (!InFrame() || glyphs.empty()) return;
    DrawMesh(glyphs, z);
}

void HudTextRenderer::DrawMesh(const std::vector<GlyphInstance>& glyphs, float z) {
    // Fills the vertices, indices and per-page runs. Without indices, nothing is bound or drawn.
    font::BuildTextMeshXY(glyphs, z, scratchVertices, scratchIndices, scratchRuns);
    if (scratchIndices.empty()) return;
    // The vertex array is made here too, in case the current context has no entry yet.
    ContextVertexArrays& entry = CurrentContextEntry();
    MakeTextVao(entry);
    glBindVertexArray(entry.textVao.Get());
    glBindBuffer(GL_ARRAY_BUFFER, textVertexBuffer.Get());
    // The whole vertex and index data are uploaded on every draw. The element buffer is bound
    // while the vertex array is bound, so the binding lands in it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratchVertices.size() * sizeof(font::TextVertex)),
                 scratchVertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, textIndexBuffer.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratchIndices.size() * sizeof(std::uint32_t)),
                 scratchIndices.data(), GL_STREAM_DRAW);
    textProgram.Use();
    glUniform2f(textProgram.GetUniformLocation("uViewport"), static_cast<float>(viewportWidth),
                static_cast<float>(viewportHeight));
    // Sampler unit 0 matches the GL_TEXTURE0 made active for every run.
    glUniform1i(textProgram.GetUniformLocation("uAtlas"), 0);
    // One draw per run. A run whose page has no texture, or whose index count is 0, is skipped.
    // The byte offset is firstIndex × 4: a run starting at index 6 reads from byte 24.
    for (const font::TextDrawRun& run : scratchRuns) {
        const GLuint texture = atlasBackend.GetPageTexture(run.page);
        if (texture == 0 || run.indexCount == 0) continue;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glDrawElements(GL_TRIANGLES, run.indexCount, GL_UNSIGNED_INT,
                       ByteOffset(static_cast<std::size_t>(run.firstIndex) * sizeof(std::uint32_t)));
    }
}

void HudTextRenderer::DrawRectPx(float x0, float y0, float x1, float y1, const glm::vec4& color) {
    // An empty or inverted rectangle draws nothing, for example when x0 == x1.
    if (x0 >= x1 || y0 >= y1) return;
    DrawQuadPx({glm::vec2(x0, y0), glm::vec2(x1, y0), glm::vec2(x1, y1), glm::vec2(x0, y1)}, color);
}

void HudTextRenderer::DrawQuadPx(const std::array<glm::vec2, 4>& corners, const glm::vec4& color) {
    if (!InFrame()) return;
    std::array<RectVertex, 6> vertices{};
    // Two triangles, (0,1,2) and (0,2,3), cover a quad whose corners are given in order around its
    // edge.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        const glm::vec2& p = corners[static_cast<std::size_t>(order[i])];
        vertices[static_cast<std::size_t>(i)] = RectVertex{p.x, p.y, color.r, color.g, color.b, color.a};
    }
    ContextVertexArrays& entry = CurrentContextEntry();
    MakeRectVao(entry);
    glBindVertexArray(entry.rectVao.Get());
    glBindBuffer(GL_ARRAY_BUFFER, rectVertexBuffer.Get());
    // 6 × 24 = 144 bytes are uploaded on every call.
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices.data(), GL_STREAM_DRAW);
    rectProgram.Use();
    glUniform2f(rectProgram.GetUniformLocation("uViewport"), static_cast<float>(viewportWidth),
                static_cast<float>(viewportHeight));
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void HudTextRenderer::GetCellMetrics(const font::TextStyle& style, float& cellWidth, float& lineHeight,
                                     float& baseline) {
    layout.GetCellMetrics(style, cellWidth, lineHeight, baseline);
}

glm::vec2 HudTextRenderer::Measure(std::string_view text, const font::TextStyle& style) {
    return layout.Measure(text, style);
}

// An unknown context is a no-op. A known one has its arrays deleted only if it is the current
// context, and they are dropped otherwise.
void HudTextRenderer::ForgetContext(GLFWwindow* context) {
    auto it = std::find_if(contextVertexArrays.begin(), contextVertexArrays.end(),
                           [&](const ContextVertexArrays& e) { return e.context == context; });
    if (it == contextVertexArrays.end()) return;
    DropVertexArrays(*it, glfwGetCurrentContext());
    contextVertexArrays.erase(it);
}

void HudTextRenderer::Shutdown() {
    // End runs first, so a frame still open at shutdown gets its saved state back.
    End();
    GLFWwindow* current = glfwGetCurrentContext();
    for (ContextVertexArrays& entry : contextVertexArrays) DropVertexArrays(entry, current);
    contextVertexArrays.clear();
    // Without a current context the buffers are kept here, and the destructor releases them.
    if (glfwGetCurrentContext() != nullptr) {
        textIndexBuffer.Reset();
        textVertexBuffer.Reset();
        rectVertexBuffer.Reset();
    }
    // Once the programs are destroyed their ids read 0, so the next Begin loads them again.
    textProgram.Destroy();
    rectProgram.Destroy();
    scratchGlyphs.clear();
    scratchDebugRects.clear();
    scratchVertices.clear();
    scratchIndices.clear();
    scratchRuns.clear();
    // Layouts held in callers' KeptTextLayout objects are not touched.
    layoutCache.clear();
    initialized = false;
    viewportWidth = 0;
    viewportHeight = 0;
}

}  // namespace Glimmerstack::packages::hudText
