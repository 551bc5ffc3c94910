/*
 * Checks the owning GL name wrappers against a live context. Each owner deletes its name once,
 * whether it dies, is reset or is assigned an empty owner. A move hands the name over and leaves 0
 * behind. Release gives the name up without deleting it. ScopedGlState puts viewport, blend, depth
 * and cull state back when its scope ends.
 */
#include "engine/GlObject.h"

#include "engine/GLContext.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <utility>

using Glimmerstack::GlBuffer;
using Glimmerstack::GlFramebuffer;
using Glimmerstack::GlTexture;
using testsupport::GlTestContext;

namespace {

// Returns a texture name that glIsTexture reports as a texture but that nothing stays bound to.
GLuint BoundTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);  // a name only becomes a texture once bound
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

}  // namespace

TEST(GlObjectGl, OwnerDeletesItsNameOnceWhenItDiesAndMovesTransferIt) {
    GlTestContext ctx;
    Glimmerstack::InitGL(false);
    const GLuint first = BoundTexture();
    const GLuint second = BoundTexture();
    {
        GlTexture a(first);
        GlTexture b(std::move(a));
        // The moved-from owner holds 0, so its destructor has nothing to delete.
        EXPECT_EQ(a.Get(), 0u);
        EXPECT_EQ(b.Get(), first);
        GlTexture c(second);
        c = std::move(b);  // the name c held is deleted, b's moves over
        EXPECT_FALSE(glIsTexture(second));
        EXPECT_TRUE(glIsTexture(first));
        EXPECT_EQ(c.Get(), first);
    }
    // Only c still held first when the scope ended, so it was deleted exactly once.
    EXPECT_FALSE(glIsTexture(first));

    GlTexture released(BoundTexture());
    const GLuint kept = released.Release();
    EXPECT_TRUE(glIsTexture(kept));
    // Release gave up ownership, so the test must delete the name itself.
    glDeleteTextures(1, &kept);

    GlFramebuffer fbo = GlFramebuffer::Generate();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.Get());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLuint fboName = fbo.Get();
    fbo.Reset();
    EXPECT_FALSE(glIsFramebuffer(fboName));

    GlBuffer buffer = GlBuffer::Generate();
    glBindBuffer(GL_ARRAY_BUFFER, buffer.Get());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const GLuint bufferName = buffer.Get();
    // Assigning an empty owner deletes the name held before.
    buffer = GlBuffer();
    EXPECT_FALSE(glIsBuffer(bufferName));
    // None of the deletes above raised a GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlObjectGl, ScopedGlStatePutsBlendDepthCullAndViewportBack) {
    GlTestContext ctx(32, 16);
    Glimmerstack::InitGL(false);
    glViewport(1, 2, 3, 4);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    {
        // Captures the state on construction and restores it at the end of this block.
        Glimmerstack::ScopedGlState saved;
        glViewport(0, 0, 32, 16);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glBlendEquation(GL_FUNC_ADD);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_CULL_FACE);
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[1], 2);
    EXPECT_EQ(viewport[2], 3);
    EXPECT_EQ(viewport[3], 4);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Separate blend factors and equations come back, not the single-form values set inside the
    // block.
    const Glimmerstack::GlBlendState blend = Glimmerstack::CaptureGlBlendState();
    EXPECT_EQ(blend.srcRgb, GL_SRC_ALPHA);
    EXPECT_EQ(blend.dstRgb, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(blend.srcAlpha, GL_ONE);
    EXPECT_EQ(blend.dstAlpha, GL_ZERO);
    EXPECT_EQ(blend.equationRgb, GL_FUNC_SUBTRACT);
    EXPECT_EQ(blend.equationAlpha, GL_MAX);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}
