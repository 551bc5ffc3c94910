#include "packages/hudText/HudTextRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include <stb/stb_image_write.h>

#include "engine/RenderTarget.h"
#include "tests/support/GlTestContext.h"

using namespace Glimmerstack;
using Glimmerstack::packages::hudText::HudTextRenderer;

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 128;
// At 16 px the game font's cell is 9 x 21 pixels.
constexpr int kCell = 9;
constexpr int kLine = 21;

font::TextStyle CentredStyle() {
    font::TextStyle style;
    style.font.path = std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/fonts/FiraMono-Regular.otf";
    style.pixelSize = 16.0f;
    style.alignH = 1;
    style.alignV = 1;
    return style;
}

// RGBA pixels of the bound read framebuffer, addressed in HUD space (top-left origin).
struct Image {
    std::vector<unsigned char> rgba;
    const unsigned char* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4]; }
    // Columns of white-ish ink (text) inside rows [y0, y1).
    std::pair<int, int> InkColumns(int y0, int y1) const {
        int lo = kWidth, hi = -1;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char* p = At(x, y);
                if (p[0] > 60 && p[1] > 60 && p[2] > 60) lo = std::min(lo, x), hi = std::max(hi, x);
            }
        }
        return {lo, hi};
    }
};

// Two lines centred on (128, 64) and a red and a half-transparent blue rectangle.
Image DrawScene(HudTextRenderer& hud, RenderTarget& target, const font::TextStyle& style) {
    target.ResizeIfNeeded(kWidth, kHeight);
    target.BindForRender();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(hud.Begin(kWidth, kHeight));
    hud.DrawRectPx(10, 10, 60, 40, {1.0f, 0.0f, 0.0f, 1.0f});
    hud.DrawQuadPx({glm::vec2(200, 90), glm::vec2(250, 90), glm::vec2(250, 120), glm::vec2(200, 120)},
                   {0.0f, 0.0f, 1.0f, 0.5f});
    hud.DrawText("ABCD\nE", style, 128, 64, 0.0f);
    hud.End();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Fbo());
    return Image{testsupport::GlTestContext::ReadPixelsRgba(0, 0, kWidth, kHeight)};
}

void ExpectScene(const Image& img) {
    const unsigned char* red = img.At(30, 20);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    const unsigned char* blue = img.At(220, 100);
    EXPECT_NEAR(blue[2], 128, 2);  // blended half over black
    EXPECT_EQ(img.At(5, 5)[0], 0);
    // The block is 4 cells by 2 lines centred on (128, 64): left 110, top 43. The one-cell
    // second line sits one whole cell right of the block's left edge.
    const auto [lo1, hi1] = img.InkColumns(64 - kLine, 64);
    EXPECT_GE(lo1, 128 - 2 * kCell - 1);
    EXPECT_LE(lo1, 128 - 2 * kCell + 3);
    EXPECT_LE(hi1, 128 + 2 * kCell + 1);
    EXPECT_GE(hi1, 128 + 2 * kCell - 4);
    const auto [lo2, hi2] = img.InkColumns(64, 64 + kLine);
    EXPECT_GE(lo2, 128 - kCell - 1);
    EXPECT_LE(hi2, 128 + 1);
    EXPECT_LT(lo2, hi2);
    EXPECT_EQ(img.InkColumns(0, 64 - kLine - 1).second, -1);  // nothing above the block
}

void MaybeWritePng(const Image& img) {
    const char* path = std::getenv("HUD_SAMPLE_PNG");
    if (path == nullptr) return;
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path, kWidth, kHeight, 4, img.rgba.data(), kWidth * 4);
}

}  // namespace

TEST(HudTextRenderer, DrawsAlignedTextAndShapesFromTwoContexts) {
    testsupport::GlTestContext ctx;
    HudTextRenderer hud;
    const font::TextStyle style = CentredStyle();
    {
        RenderTarget target;
        const Image img = DrawScene(hud, target, style);
        ExpectScene(img);
        MaybeWritePng(img);
    }
    EXPECT_EQ(hud.ContextCount(), 1u);

    // A window context sharing the hidden one: its own vertex arrays, the same buffers,
    // programs and atlas pages.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(32, 32, "second", nullptr, ctx.window());
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);
    {
        RenderTarget target;  // its framebuffer belongs to this context
        ExpectScene(DrawScene(hud, target, style));
        EXPECT_EQ(hud.ContextCount(), 2u);
    }
    hud.ForgetContext(window);
    EXPECT_EQ(hud.ContextCount(), 1u);
    glfwMakeContextCurrent(ctx.window());
    glfwDestroyWindow(window);
    {
        RenderTarget target;
        ExpectScene(DrawScene(hud, target, style));
    }
    hud.Shutdown();
}

TEST(HudTextRenderer, DebugFlagsDrawTheSamePixels) {
    testsupport::GlTestContext ctx;
    HudTextRenderer hud;
    font::TextStyle style = CentredStyle();
    RenderTarget target;
    const Image plain = DrawScene(hud, target, style);
    style.debugFlags = 7;
    const Image debug = DrawScene(hud, target, style);
    EXPECT_EQ(plain.rgba, debug.rgba);
}

TEST(HudTextRenderer, EndRestoresStateButLeavesBlendingOn) {
    testsupport::GlTestContext ctx;
    HudTextRenderer hud;
    RenderTarget target;
    target.Create(64, 64);
    target.BindForRender();
    glViewport(3, 4, 50, 40);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);

    EXPECT_FALSE(hud.Begin(0, 600));
    EXPECT_FALSE(hud.InFrame());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    hud.DrawRectPx(0, 0, 10, 10, glm::vec4(1.0f));  // outside a frame: nothing

    ASSERT_TRUE(hud.Begin(64, 64));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    hud.DrawText("x", CentredStyle(), 5, 5, 0);
    hud.End();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(HudTextRenderer, LayoutCacheClearsWhenOverItsLimit) {
    testsupport::GlTestContext ctx;
    HudTextRenderer hud;
    RenderTarget target;
    target.Create(64, 64);
    target.BindForRender();
    const font::TextStyle style = CentredStyle();
    ASSERT_TRUE(hud.Begin(64, 64));
    for (int i = 0; i < 10; ++i) hud.DrawTextCached("same", style, 1.0f, 2.0f, 0.0f);
    EXPECT_EQ(hud.LayoutCacheSize(), 1u);
    // +0 and -0 are one key; NaN positions are drawn but never cached.
    hud.DrawTextCached("same", style, -0.0f, 2.0f, 0.0f);
    hud.DrawTextCached("same", style, 0.0f, 2.0f, 0.0f);
    EXPECT_EQ(hud.LayoutCacheSize(), 2u);
    for (int i = 0; i < 3; ++i) hud.DrawTextCached("same", style, std::nanf(""), 2.0f, 0.0f);
    EXPECT_EQ(hud.LayoutCacheSize(), 2u);

    // Spaces lay out to no quads: the cache fills without drawing.
    for (int i = 2; i < 4096; ++i) hud.DrawTextCached(" ", style, static_cast<float>(i), 0.0f, 0.0f);
    EXPECT_EQ(hud.LayoutCacheSize(), 4096u);
    hud.DrawTextCached("same", style, 1.0f, 2.0f, 0.0f);  // was cached, but the cache is emptied first
    EXPECT_EQ(hud.LayoutCacheSize(), 1u);
    hud.End();
    hud.ClearLayoutCache();
    EXPECT_EQ(hud.LayoutCacheSize(), 0u);
}

// A text whose layout its caller keeps is laid out again only when its text, style or place
// changed, draws the pixels the cached draw gives, and takes no entry of the layout cache. (A
// glyph's colour is changed by hand below to see whether a draw laid the text out again.)
TEST(HudTextRenderer, AKeptLayoutIsMadeAgainOnlyWhenItsTextStyleOrPlaceChanges) {
    testsupport::GlTestContext ctx;
    HudTextRenderer hud;
    RenderTarget target;
    target.Create(kWidth, kHeight);
    const font::TextStyle style = CentredStyle();
    const auto draw = [&](const std::function<void()>& text) {
        target.BindForRender();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(hud.Begin(kWidth, kHeight));
        text();
        hud.End();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Fbo());
        return testsupport::GlTestContext::ReadPixelsRgba(0, 0, kWidth, kHeight);
    };
    packages::hudText::KeptTextLayout kept;
    const auto cached = draw([&] { hud.DrawTextCached("ALT 12.5\nVEL 3", style, 128, 64, 0.0f); });
    EXPECT_EQ(draw([&] { hud.DrawTextKept(kept, "ALT 12.5\nVEL 3", style, 128, 64, 0.0f); }), cached);
    EXPECT_EQ(hud.LayoutCacheSize(), 1u);
    ASSERT_TRUE(kept.valid);
    ASSERT_FALSE(kept.glyphs.empty());

    const glm::vec4 marker{1.0f, 0.0f, 0.0f, 1.0f};
    const auto markAndDraw = [&](const std::string& text, const font::TextStyle& s, float x) {
        kept.glyphs.front().color = marker;
        draw([&] { hud.DrawTextKept(kept, text, s, x, 64, 0.0f); });
        return kept.glyphs.front().color == marker;
    };
    EXPECT_TRUE(markAndDraw("ALT 12.5\nVEL 3", style, 128)) << "unchanged: kept";
    EXPECT_FALSE(markAndDraw("ALT 12.6\nVEL 3", style, 128)) << "another text";
    EXPECT_TRUE(markAndDraw("ALT 12.6\nVEL 3", style, 128));
    EXPECT_FALSE(markAndDraw("ALT 12.6\nVEL 3", style, 100)) << "another place";
    font::TextStyle green = style;
    green.color = {0.0f, 1.0f, 0.0f, 1.0f};
    EXPECT_FALSE(markAndDraw("ALT 12.6\nVEL 3", green, 100)) << "another style";
    EXPECT_FALSE(markAndDraw("ALT 12.6\nVEL 3", green, std::nanf(""))) << "a NaN place is never kept";
    EXPECT_FALSE(kept.valid);
    EXPECT_EQ(hud.LayoutCacheSize(), 1u);
    hud.Shutdown();
}

TEST(HudTextRenderer, FontErrorsThrowAndLeaveTheFrameOpen) {
    testsupport::GlTestContext ctx;
    HudTextRenderer hud;
    RenderTarget target;
    target.Create(64, 64);
    target.BindForRender();
    font::TextStyle style;
    style.font.path = "assets/fonts/NoSuchFont.otf";
    ASSERT_TRUE(hud.Begin(64, 64));
    EXPECT_THROW(hud.DrawText("x", style, 0, 0, 0), std::runtime_error);
    EXPECT_TRUE(hud.InFrame());
    hud.DrawText("", style, 0, 0, 0);  // empty text touches no font
    hud.Shutdown();                    // closes the frame
    EXPECT_FALSE(hud.InFrame());
}

namespace {

// The vertex array, array buffer and element buffer bound right now.
struct Bound {
    GLint vao = 0, arrayBuffer = 0, elementBuffer = 0;
};

Bound BoundNames() {
    Bound b;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &b.vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &b.arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &b.elementBuffer);
    return b;
}

}  // namespace

TEST(HudTextRenderer, DeletesItsNamesButNeverAnotherContextsVertexArrays) {
    testsupport::GlTestContext ctx;
    GLuint textVao = 0, rectVao = 0, textBuffer = 0, indexBuffer = 0, rectBuffer = 0;
    GLFWwindow* window = nullptr;
    {
        HudTextRenderer hud;
        RenderTarget target;
        target.Create(64, 64);
        target.BindForRender();
        ASSERT_TRUE(hud.Begin(64, 64));
        hud.DrawText("x", CentredStyle(), 20, 20, 0);
        const Bound text = BoundNames();
        hud.DrawRectPx(0, 0, 10, 10, glm::vec4(1.0f));
        const Bound rect = BoundNames();
        hud.End();
        textVao = static_cast<GLuint>(text.vao);
        textBuffer = static_cast<GLuint>(text.arrayBuffer);
        indexBuffer = static_cast<GLuint>(text.elementBuffer);
        rectVao = static_cast<GLuint>(rect.vao);
        rectBuffer = static_cast<GLuint>(rect.arrayBuffer);
        for (GLuint name : {textVao, rectVao, textBuffer, indexBuffer, rectBuffer}) ASSERT_NE(name, 0u);

        // A second context holding vertex arrays of its own under the same names: shutting the
        // HUD down there deletes the buffers (shared) but none of its vertex arrays.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(32, 32, "second", nullptr, ctx.window());
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        GLuint own[2] = {0, 0};
        glGenVertexArrays(2, own);
        for (GLuint name : own) glBindVertexArray(name);
        glBindVertexArray(0);
        ASSERT_TRUE(glIsVertexArray(textVao));
        ASSERT_TRUE(glIsVertexArray(rectVao));
        hud.Shutdown();
        EXPECT_TRUE(glIsVertexArray(textVao)) << "another context's vertex array was deleted here";
        EXPECT_TRUE(glIsVertexArray(rectVao));
        EXPECT_FALSE(glIsBuffer(textBuffer));
        EXPECT_FALSE(glIsBuffer(indexBuffer));
        EXPECT_FALSE(glIsBuffer(rectBuffer));
        glDeleteVertexArrays(2, own);

        // Drawn again in the first context (whose dropped arrays stay with it), the HUD's
        // destructor deletes what it made there.
        glfwMakeContextCurrent(ctx.window());
        glDeleteVertexArrays(1, &textVao);
        glDeleteVertexArrays(1, &rectVao);
        target.BindForRender();
        ASSERT_TRUE(hud.Begin(64, 64));
        hud.DrawText("x", CentredStyle(), 20, 20, 0);
        textVao = static_cast<GLuint>(BoundNames().vao);
        hud.DrawRectPx(0, 0, 10, 10, glm::vec4(1.0f));
        rectVao = static_cast<GLuint>(BoundNames().vao);
        hud.End();
        ASSERT_TRUE(glIsVertexArray(textVao));
        ASSERT_TRUE(glIsVertexArray(rectVao));
    }
    EXPECT_FALSE(glIsVertexArray(textVao));
    EXPECT_FALSE(glIsVertexArray(rectVao));
    glfwDestroyWindow(window);
}

TEST(HudTextRenderer, ABeginInsideAFrameStillRestoresTheCallersState) {
    testsupport::GlTestContext ctx;
    HudTextRenderer hud;
    RenderTarget target;
    target.Create(64, 64);
    target.BindForRender();
    glViewport(3, 4, 50, 40);
    glEnable(GL_DEPTH_TEST);
    ASSERT_TRUE(hud.Begin(64, 64));
    ASSERT_TRUE(hud.Begin(32, 32));
    hud.End();
    EXPECT_FALSE(hud.InFrame());
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[2], 50);
}
