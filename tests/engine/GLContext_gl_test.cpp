/*
 * Checks InitGL and the debug output against a live GL context. InitGL is checked with and without
 * debug output. DebugCallback is checked on an inserted application message and on a real failing
 * draw, where only the exact framebuffer error name brings the nine-line state dump.
 * CaptureGlState and RestoreGlState are checked with a full round trip. A missing current context
 * must make InitGL throw. Each test builds its own GlTestContext before any GL call.
 */
#include "engine/GLContext.h"

#include "engine/RenderTarget.h"
#include "support/GlTestContext.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Glimmerstack::CaptureGlState;
using Glimmerstack::GlStateSnapshot;
using Glimmerstack::RestoreGlState;
using testsupport::CaptureStderr;
using testsupport::GlTestContext;

namespace {

void InsertMessage(const std::string& text) {
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 42, GL_DEBUG_SEVERITY_HIGH, -1,
                         text.c_str());
}

}  // namespace

TEST(GLContextGl, InitGLInstallsSynchronousDebugOutputAndDepthTesting) {
    GlTestContext ctx;
    // Drains any error left before InitGL, so the check below sees only what InitGL raised.
    glGetError();
    Glimmerstack::InitGL(true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT));
    EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS));
    // The installed callback must be the engine's own DebugCallback, compared as a raw function
    // pointer.
    void* callback = nullptr;
    glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
    EXPECT_EQ(callback, reinterpret_cast<void*>(&Glimmerstack::DebugCallback));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LESS);
}

// With debug output off, an error still happens but reaches no callback, so stderr stays empty.
TEST(GLContextGl, InitGLWithoutDebugOutputPrintsNothing) {
    GlTestContext ctx;
    Glimmerstack::InitGL(false);
    EXPECT_FALSE(glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS));
    // Binding a texture name that was never generated raises a GL error without any debug output.
    EXPECT_EQ(CaptureStderr([] { glBindTexture(GL_TEXTURE_2D, 123456); }), "");
    // Drains the error that bind left, so it does not surface in a later glGetError check.
    glGetError();
}

TEST(GLContextGl, InsertedMessageNamingTheFramebufferErrorIsFollowedByTheStateDump) {
    GlTestContext ctx(20, 10);
    Glimmerstack::InitGL(true);
    Glimmerstack::RenderTarget target;
    // The expected viewport (0, 0, 8, 4) is this target's size, not the 20 x 10 given to the
    // context.
    target.Create(8, 4);
    target.BindForRender();
    // Binding the read side to 0 makes the dump show drawFbo and readFbo differing.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Blend on, depth off and texture unit 3 are all non-defaults, so the dump's enabled line and
    // activeTexture (0x84C3) prove they were queried live.
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE3);

    // The error name sits in the middle of other text, so finding it anywhere in the message is
    // enough to add the dump.
    const std::string out = CaptureStderr([] { InsertMessage("before GL_INVALID_FRAMEBUFFER_OPERATION after"); });
    const std::string fbo = std::to_string(target.Fbo());
    const std::vector<std::string> expected = {
        "GL DEBUG source=APPLICATION type=ERROR severity=HIGH id=42: before GL_INVALID_FRAMEBUFFER_OPERATION after",
        "  [GL state at framebuffer error]",
        "    bound framebuffer=" + fbo + ", drawFbo=" + fbo + ", readFbo=0",
        "    drawStatus=GL_FRAMEBUFFER_COMPLETE (0x8CD5)",
        "    readStatus=GL_FRAMEBUFFER_COMPLETE (0x8CD5)",
        "    viewport=(0, 0, 8, 4)",
        "    drawBuffer=0x8CE0, readBuffer=0x405",
        "    program=0, vao=0, arrayBuffer=0, elementArrayBuffer=0",
        "    activeTexture=0x84C3, texture2D=0",
        "    enabled: depth=false, scissor=false, blend=true, cull=false",
    };
    EXPECT_EQ(testsupport::SplitLines(out), expected);
    // SplitLines drops the final newline, so the last line's terminator is checked separately.
    EXPECT_EQ(out.back(), '\n');

    // This message names another error and mentions a framebuffer, yet gets no dump: only the
    // exact name GL_INVALID_FRAMEBUFFER_OPERATION triggers it.
    const std::string other = CaptureStderr([] { InsertMessage("GL_INVALID_OPERATION: framebuffer trouble"); });
    EXPECT_EQ(other, "GL DEBUG source=APPLICATION type=ERROR severity=HIGH id=42: GL_INVALID_OPERATION: framebuffer trouble\n");
}

TEST(GLContextGl, RealDrawIntoAnIncompleteFramebufferReportsItsStatus) {
    GlTestContext ctx;
    Glimmerstack::InitGL(true);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // Clearing through a framebuffer with no attachments makes the driver itself report the error.
    const std::string out = CaptureStderr([] { glClear(GL_COLOR_BUFFER_BIT); });
    const auto lines = testsupport::SplitLines(out);
    // The driver says more about the incomplete framebuffer (also while the dump queries it);
    // those lines stand alone, only the error line is followed by the dump.
    size_t dumps = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("GL_INVALID_FRAMEBUFFER_OPERATION") == std::string::npos) continue;
        ++dumps;
        // Nine dump lines must follow the error line before indices i + 1 to i + 9 are read.
        ASSERT_GE(lines.size(), i + 10) << out;
        EXPECT_EQ(lines[i].rfind("GL DEBUG source=API type=ERROR severity=HIGH id=", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i + 1], "  [GL state at framebuffer error]");
        EXPECT_EQ(lines[i + 3], "    drawStatus=GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT (0x8CD7)");
        // depth=true comes from InitGL enabling depth testing; nothing in this test changed it.
        EXPECT_EQ(lines[i + 9], "    enabled: depth=true, scissor=false, blend=false, cull=false");
    }
    EXPECT_EQ(dumps, 1u) << out;
    size_t dumpHeaders = 0;
    for (const auto& line : lines) dumpHeaders += line == "  [GL state at framebuffer error]" ? 1 : 0;
    EXPECT_EQ(dumpHeaders, 1u) << "the other framebuffer messages bring no dump";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glGetError();
}

TEST(GLContextGl, SnapshotRoundTripsItsFieldsAndLeavesOthersAlone) {
    GlTestContext ctx;
    // Seven names are generated so the bound draw framebuffer is a real, non-zero name.
    std::vector<GLuint> fbos(7);
    glGenFramebuffers(7, fbos.data());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos.back());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glViewport(1, 2, 30, 40);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_GEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 4.f);
    glDisable(GL_MULTISAMPLE);
    const GlStateSnapshot saved = CaptureGlState();
    EXPECT_EQ(saved.drawFramebuffer, static_cast<int>(fbos.back()));
    EXPECT_EQ(saved.readFramebuffer, 0);
    EXPECT_EQ(saved.depthFunc, GL_GEQUAL);
    EXPECT_EQ(saved.polygonOffsetUnits, 4.f);

    // A default-constructed snapshot restores the values checked below, such as a viewport width
    // of 0 and GL_LESS.
    RestoreGlState(GlStateSnapshot{});
    // Blending is enabled after the restore so the later RestoreGlState(saved) can show it leaves
    // blend untouched.
    glEnable(GL_BLEND);
    const GlStateSnapshot defaults = CaptureGlState();
    EXPECT_EQ(defaults.drawFramebuffer, 0);
    EXPECT_EQ(defaults.viewport[2], 0);
    EXPECT_EQ(defaults.colorMask[1], GL_TRUE);
    EXPECT_FALSE(defaults.depthTest);
    EXPECT_EQ(defaults.depthMask, GL_TRUE);
    EXPECT_EQ(defaults.depthFunc, GL_LESS);
    EXPECT_FALSE(defaults.cullFace);
    EXPECT_EQ(defaults.cullFaceMode, GL_BACK);
    EXPECT_EQ(defaults.frontFace, GL_CCW);
    EXPECT_FALSE(defaults.polygonOffsetFill);
    EXPECT_EQ(defaults.polygonOffsetFactor, 0.f);

    // Restoring the captured snapshot must bring back every field set before it, including the
    // draw framebuffer name.
    RestoreGlState(saved);
    const GlStateSnapshot back = CaptureGlState();
    EXPECT_EQ(back.drawFramebuffer, static_cast<int>(fbos.back()));
    EXPECT_EQ(back.readFramebuffer, 0);
    EXPECT_EQ(std::vector<int>(back.viewport, back.viewport + 4), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ(back.colorMask[1], GL_FALSE);
    EXPECT_EQ(back.colorMask[2], GL_TRUE);
    EXPECT_TRUE(back.depthTest);
    EXPECT_EQ(back.depthMask, GL_FALSE);
    EXPECT_EQ(back.depthFunc, GL_GEQUAL);
    EXPECT_TRUE(back.cullFace);
    EXPECT_EQ(back.cullFaceMode, GL_FRONT);
    EXPECT_EQ(back.frontFace, GL_CW);
    EXPECT_TRUE(back.polygonOffsetFill);
    EXPECT_EQ(back.polygonOffsetFactor, 1.5f);
    EXPECT_EQ(back.polygonOffsetUnits, 4.f);
    EXPECT_FALSE(back.multisample);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blending is outside the snapshot";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(7, fbos.data());
}

TEST(GLContextGl, InitGLWithoutACurrentContextThrows) {
    GlTestContext ctx;
    // With no current context, glewInit fails and InitGL reports it by throwing.
    glfwMakeContextCurrent(nullptr);
    EXPECT_EQ(testsupport::ThrownMessage([] { Glimmerstack::InitGL(false); }), "glewInit failed");
    // Makes the window's context current again before ctx goes out of scope.
    glfwMakeContextCurrent(ctx.window());
}
