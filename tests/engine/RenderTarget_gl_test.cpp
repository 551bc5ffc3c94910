/*
 * Tests RenderTarget against a live GL context. Each test opens its GlTestContext first, because
 * every RenderTarget call and query here needs a current context. Fill draws through
 * BindForRender, PixelOf reads back through the target's own framebuffer, and Binding reads
 * integer GL state, so tests can check which bindings each method leaves behind. Thrown texts are
 * compared byte for byte through ThrownMessage, so a wording change in RenderTarget's errors must
 * be copied here.
 */
#include "engine/RenderTarget.h"

#include "support/GlTestContext.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using Glimmerstack::IntRect;
using Glimmerstack::RenderTarget;
using testsupport::GlTestContext;
using testsupport::ThrownMessage;

namespace {

// Fill clears through BindForRender, so it also relies on that call's framebuffer and viewport
// setup. Alpha is always 1.
void Fill(const RenderTarget& target, float r, float g, float b) {
    target.BindForRender();
    glClearColor(r, g, b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Pixel of a target, read through its own framebuffer.
std::vector<unsigned char> PixelOf(const RenderTarget& target, int x, int y) {
    // Binding GL_FRAMEBUFFER sets both the read and draw targets, and this helper leaves them
    // bound afterwards. Callers index the returned bytes as RGBA: 0 is red, 1 is green, 2 is blue.
    glBindFramebuffer(GL_FRAMEBUFFER, target.Fbo());
    return GlTestContext::ReadPixelsRgba(x, y, 1, 1);
}

GLint Binding(GLenum which) {
    // The query writes nothing when it fails, and the -1 start then matches neither 0 nor any
    // object name.
    GLint value = -1;
    glGetIntegerv(which, &value);
    return value;
}

// Fresh, moved-from and failed-Create targets all report fbo 0, size 0x0 and samples 1, so all
// three states throw this same text.
const std::string kInvalidTarget =
    "[RenderTarget] BindForRender invalid target\n"
    "  fbo=0, size=0x0, samples=1\n"
    "  likely fix: call RenderTarget::Create/ResizeIfNeeded before BindForRender.\n";

}  // namespace

TEST(RenderTarget, CreatedTargetBindsWithItsViewportAndKeepsWhatIsDrawn) {
    GlTestContext ctx;
    RenderTarget target;
    target.Create(32, 16);
    ASSERT_NE(target.ColorTex(), 0u);
    EXPECT_EQ(target.Samples(), 1);
    EXPECT_EQ(Binding(GL_FRAMEBUFFER_BINDING), 0) << "creation leaves framebuffer 0 bound";
    EXPECT_EQ(Binding(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(Binding(GL_RENDERBUFFER_BINDING), 0);

    Fill(target, 1.f, 0.f, 0.f);
    EXPECT_EQ(Binding(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(target.Fbo()));
    EXPECT_EQ(Binding(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(target.Fbo()));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);
    // Pixel (31, 15) is the top-right corner. It reads red only if the viewport covers the whole
    // 32x16 target.
    EXPECT_EQ(PixelOf(target, 31, 15)[0], 255);

    // The colour texture is what other contexts sample: it must hold the image too.
    glBindTexture(GL_TEXTURE_2D, target.ColorTex());
    GLint w = 0, h = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    // The colour texture must be 32x16 RGBA8, matching the size and format that samplers in other
    // contexts will read.
    EXPECT_EQ(format, GL_RGBA8);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST(RenderTarget, InvalidSizesEmptyOnCreateButAreIgnoredByResize) {
    GlTestContext ctx;
    RenderTarget target;
    target.Create(16, 16);
    Fill(target, 0.f, 0.f, 1.f);
    const unsigned fbo = target.Fbo();
    // A zero or negative value in either dimension is ignored: the framebuffer and the width both
    // stay as they were.
    for (auto [w, h] : {std::pair{0, 600}, std::pair{600, 0}, std::pair{-1, -1}}) {
        target.ResizeIfNeeded(w, h);
        EXPECT_EQ(target.Fbo(), fbo);
        EXPECT_EQ(target.Width(), 16);
    }
    // Resizing to the current size rebuilds nothing, so the blue written by Fill is still in the
    // target.
    target.ResizeIfNeeded(16, 16);
    EXPECT_EQ(PixelOf(target, 3, 3)[2], 255) << "an unchanged size keeps the contents";

    const unsigned tex = target.ColorTex();
    // After the throw, the earlier texture and framebuffer are deleted and the target is empty,
    // not half-built.
    EXPECT_EQ(ThrownMessage([&] { target.Create(0, 600); }), "RenderTarget::CreateInternal invalid size");
    EXPECT_EQ(target.ColorTex(), 0u);
    EXPECT_EQ(target.Width(), 0);
    EXPECT_FALSE(glIsTexture(tex));
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_EQ(ThrownMessage([&] { target.BindForRender(); }), kInvalidTarget);

    // ResizeIfNeeded builds an empty target outright. A later change of width rebuilds it at the
    // new size.
    target.ResizeIfNeeded(20, 10);  // an empty target is created by a resize alone
    EXPECT_NE(target.ColorTex(), 0u);
    target.ResizeIfNeeded(40, 10);
    EXPECT_EQ(target.Width(), 40);
    target.BindForRender();
}

TEST(RenderTarget, EmptyOrMovedFromTargetsRefuseToBindWithTheThreeLineText) {
    GlTestContext ctx;
    RenderTarget fresh;
    EXPECT_EQ(fresh.ColorTex(), 0u);
    EXPECT_EQ(ThrownMessage([&] { fresh.BindForRender(); }), kInvalidTarget);
    EXPECT_EQ(ThrownMessage([&] { fresh.BindForRenderSingleSample(); }), kInvalidTarget);

    RenderTarget live;
    live.Create(8, 8);
    // The move leaves the source holding texture 0, so binding the source throws the empty-target
    // text.
    RenderTarget taken(std::move(live));
    EXPECT_EQ(live.ColorTex(), 0u);
    EXPECT_EQ(ThrownMessage([&] { live.BindForRender(); }), kInvalidTarget);
    taken.BindForRender();
}

TEST(RenderTarget, MoveIntoALiveTargetDeletesItsOldObjects) {
    GlTestContext ctx;
    RenderTarget a;
    RenderTarget b;
    a.Create(8, 8);
    b.Create(4, 4);
    const unsigned aTex = a.ColorTex();
    const unsigned bTex = b.ColorTex();
    const unsigned bFbo = b.Fbo();
    // Move assignment deletes b's own texture and framebuffer before taking over a's.
    b = std::move(a);
    EXPECT_FALSE(glIsTexture(bTex));
    EXPECT_FALSE(glIsFramebuffer(bFbo));
    EXPECT_EQ(b.ColorTex(), aTex);
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(a.ColorTex(), 0u);
    EXPECT_EQ(a.Width(), 0);
    // Destroy on an empty target does nothing, even when called twice. The texture now belongs to
    // b and survives.
    a.Destroy();
    a.Destroy();
    EXPECT_TRUE(glIsTexture(aTex)) << "destroying a moved-from target deletes nothing";
    b.Destroy();
    EXPECT_FALSE(glIsTexture(aTex));
}

TEST(RenderTarget, BlitsCopyRectanglesAndLeaveTheDocumentedBindings) {
    GlTestContext ctx(32, 32);
    RenderTarget source;
    RenderTarget dest;
    source.Create(4, 4);
    dest.Create(16, 16);
    Fill(dest, 0.f, 0.f, 0.f);
    Fill(source, 1.f, 1.f, 0.f);

    // A 4x4 source rectangle is stretched into an 8x8 rectangle at (8, 8), covering pixels 8 to
    // 15. So (12, 12) turns yellow and (4, 4) stays black. Afterwards the read binding is 0 and
    // the draw binding is the destination.
    source.BlitToFramebuffer(dest.Fbo(), IntRect{0, 0, 4, 4}, IntRect{8, 8, 8, 8}, false);
    EXPECT_EQ(Binding(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(Binding(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(dest.Fbo()));
    EXPECT_EQ(PixelOf(dest, 12, 12)[1], 255) << "inside the destination rectangle";
    EXPECT_EQ(PixelOf(dest, 4, 4)[1], 0) << "outside it";

    // The 2x2 rectangle at the origin overwrites the black there, so (1, 1) gets the source's red.
    source.BlitToFramebuffer(dest.Fbo(), IntRect{0, 0, 4, 4}, IntRect{0, 0, 2, 2}, true);
    EXPECT_EQ(PixelOf(dest, 1, 1)[0], 255);

    // Scaled to the window's back buffer, nearest filtering.
    source.BlitToBackbuffer(32, 32);
    EXPECT_EQ(Binding(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(Binding(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    // This reads the window's back buffer, where the blit to the back buffer drew.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    const auto corner = GlTestContext::ReadPixelsRgba(31, 31, 1, 1);
    // The far corner (31, 31) is yellow, which shows the 4x4 image was stretched over the full
    // 32x32 buffer.
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 255);
    EXPECT_EQ(corner[2], 0);
}

TEST(RenderTarget, IncompleteFramebufferThrowsTheTenLineStateText) {
    GlTestContext ctx;
    RenderTarget target;
    target.Create(24, 12);
    target.BindForRender();
    // Deleting attachments while the framebuffer is bound detaches them: the target is now
    // the "destroyed behind its back" case the text warns about.
    GLint rb = 0;
    // The depth-stencil renderbuffer's name is read so it can be deleted along with the colour
    // texture, leaving the framebuffer with no attachments.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &rb);
    const GLuint tex = target.ColorTex();
    const GLuint rbName = static_cast<GLuint>(rb);
    glDeleteTextures(1, &tex);
    glDeleteRenderbuffers(1, &rbName);
    // An odd viewport proves the message reports the live GL viewport, not the target's size.
    glViewport(1, 2, 3, 4);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT));

    const std::string fbo = std::to_string(target.Fbo());
    const std::string expected =
        "[RenderTarget] Incomplete framebuffer in RenderTarget::BindForRender\n"
        "  status=GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT (0x8CD7)\n"
        "  expectedFbo=" + fbo + ", drawFbo=" + fbo + ", readFbo=" + fbo + "\n"
        "  size=24x12, samples=1\n"
        "  viewport=(1, 2, 3, 4)\n"
        "  drawBuffer=0x8CE0, readBuffer=0x8CE0\n"
        "  likely fixes:\n"
        "    - call RenderTarget::Create/ResizeIfNeeded before BindForRender\n"
        "    - do not render to a destroyed or moved-from RenderTarget\n"
        "    - ensure color/depth attachments exist and use matching dimensions/sample counts\n";
    // The ten-line message includes the target's framebuffer name, repeated as the expected, draw
    // and read bindings, so it is built from Fbo() here and compared exactly.
    EXPECT_EQ(ThrownMessage([&] { target.BindForRender(); }), expected);
}
