/*
 * Drives ShadowMap in a live GL context. One test renders a full-screen triangle into the map and
 * samples the depth texture inside and outside its bounds. Others check that an invalid size
 * leaves the current map untouched while a valid one replaces it, that binding for write sets the
 * viewport to the map's size, and how move assignment, move construction, MoveFrom and Destroy
 * share out the framebuffer and texture names.
 */
#include "engine/ShadowMap.h"

#include "engine/GpuProgram.h"
#include "engine/RenderTarget.h"
#include "support/GlTestContext.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>

using Glimmerstack::GpuProgram;
using Glimmerstack::RenderTarget;
using Glimmerstack::ShadowMap;
using testsupport::GlTestContext;
using testsupport::ThrownMessage;

namespace {

// Starts at -1 so a value that was never written cannot be mistaken for 0, the "nothing bound"
// binding.
GLint Binding(GLenum which) {
    GLint value = -1;
    glGetIntegerv(which, &value);
    return value;
}

std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

// A full-screen triangle at NDC depth 0, which lands as window depth 0.5.
const char* kFullScreenVertex = R"(#version 450 core
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
// No colour output; only the depth produced by rasterisation, 0.5 for kFullScreenVertex, is
// written.
const char* kDepthOnlyFragment = "#version 450 core\nvoid main() {}\n";
// Pixel i of a 4x1 target shows the raw depth sampled at kProbe[i].
const char* kProbeFragment = R"(#version 450 core
uniform sampler2D uDepth;
out vec4 fragColor;
const vec2 kProbe[4] = vec2[4](vec2(0.5, 0.5), vec2(1.5, 0.5), vec2(-0.5, 0.5), vec2(0.5, 2.0));
void main() { fragColor = vec4(texture(uDepth, kProbe[int(gl_FragCoord.x)]).r, 0.0, 0.0, 1.0); }
)";

}  // namespace

TEST(ShadowMap, RendersDepthAndReadsTheFarBorderOutsideTheMap) {
    GlTestContext ctx;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    ShadowMap map;
    map.Create(16);
    map.BindForWrite();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Clearing to 1.0 with GL_LESS lets the triangle's depth of 0.5 pass and replace the cleared
    // value.
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    GpuProgram depthPass;
    depthPass.LoadFromSource(kFullScreenVertex, kDepthOnlyFragment);
    depthPass.Use();
    glDrawArrays(GL_TRIANGLES, 0, 3);
    map.UnbindWrite();
    // Depth testing is turned off so that the probe draw writes all four pixels.
    glDisable(GL_DEPTH_TEST);

    RenderTarget probe;
    probe.Create(4, 1);
    probe.BindForRender();
    GpuProgram sampler;
    sampler.LoadFromSource(kFullScreenVertex, kProbeFragment);
    sampler.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, map.DepthTex());
    glUniform1i(sampler.GetUniformLocation("uDepth"), 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    const auto px = GlTestContext::ReadPixelsRgba(0, 0, 4, 1);
    // Red channels sit at offsets 0, 4, 8 and 12 (4 bytes per RGBA pixel). Inside the map, 0.5 ×
    // 255 = 127.5, hence 128 ± 1. The probes to the right (x 1.5), the left (x -0.5) and above (y
    // 2.0) read 255, a border depth of 1.0, instead of wrapping around onto the drawn depth.
    EXPECT_NEAR(px[0], 128, 1) << "inside: the drawn depth";
    EXPECT_EQ(px[4], 255) << "right of the map: border depth 1";
    EXPECT_EQ(px[8], 255) << "left of the map";
    EXPECT_EQ(px[12], 255) << "above the map";
    glDeleteVertexArrays(1, &vao);
}

TEST(ShadowMap, InvalidSizeKeepsTheLiveMapAndRecreationReplacesIt) {
    GlTestContext ctx;
    ShadowMap map;
    map.Create(64);
    const unsigned fbo = map.Fbo();
    const unsigned tex = map.DepthTex();
    for (int bad : {0, -1}) {
        // Both zero and a negative size throw, and the framebuffer, size and texture created at 64
        // stay live and complete.
        EXPECT_EQ(ThrownMessage([&] { map.Create(bad); }), "ShadowMap::Create invalid size");
        EXPECT_EQ(map.Fbo(), fbo);
        EXPECT_EQ(map.Size(), 64);
    }
    EXPECT_TRUE(glIsTexture(tex));
    glBindFramebuffer(GL_FRAMEBUFFER, map.Fbo());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    map.Create(128);
    EXPECT_EQ(map.Size(), 128);
    // After recreation, the framebuffer and 2D texture bindings are left at 0.
    EXPECT_EQ(Binding(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(Binding(GL_TEXTURE_BINDING_2D), 0);
    // This passes if the first texture is deleted, and also if GL has reused its name for the new
    // texture.
    EXPECT_FALSE(glIsTexture(tex) && tex != map.DepthTex()) << "the first texture is deleted";
    glBindTexture(GL_TEXTURE_2D, map.DepthTex());
    GLint format = 0, compareMode = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compareMode);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT32F);
    // Compare mode NONE is what lets the first test's plain sampler2D read raw depth values.
    EXPECT_EQ(compareMode, GL_NONE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST(ShadowMap, WriteBindingSetsTheViewportAndUnbindingKeepsIt) {
    GlTestContext ctx;
    ShadowMap map;
    map.Create(32);
    // An odd viewport is set first so the test can tell that BindForWrite replaced it with 0, 0,
    // size, size and that UnbindWrite leaves it as it is.
    glViewport(1, 2, 3, 4);
    map.BindForWrite();
    EXPECT_EQ(Binding(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(map.Fbo()));
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 32, 32}));
    map.UnbindWrite();
    EXPECT_EQ(Binding(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 32, 32}));
}

TEST(ShadowMap, MovesReleaseTheTargetButMoveFromDoesNot) {
    GlTestContext ctx;
    ShadowMap a;
    ShadowMap b;
    a.Create(8);
    b.Create(8);
    const unsigned aTex = a.DepthTex();
    const unsigned bTex = b.DepthTex();
    // Move assignment deletes b's old texture, takes a's names and leaves a with name 0 and size
    // 0.
    b = std::move(a);
    EXPECT_FALSE(glIsTexture(bTex));
    EXPECT_EQ(b.DepthTex(), aTex);
    EXPECT_EQ(a.DepthTex(), 0u);
    EXPECT_EQ(a.Size(), 0);
    {
        // Destroying an object that has been moved from deletes nothing, so aTex is still a
        // texture afterwards.
        ShadowMap movedFrom(std::move(a));
    }
    EXPECT_TRUE(glIsTexture(aTex));

    ShadowMap c;
    c.Create(4);
    const unsigned cTex = c.DepthTex();
    const unsigned cFbo = c.Fbo();
    // Unlike move assignment, MoveFrom does not delete c's old names, so the test deletes them
    // itself at the lines below.
    c.MoveFrom(b);
    EXPECT_TRUE(glIsTexture(cTex)) << "MoveFrom leaves the old names to their caller";
    EXPECT_EQ(c.DepthTex(), aTex);
    EXPECT_EQ(b.Fbo(), 0u);
    glDeleteTextures(1, &cTex);
    glDeleteFramebuffers(1, &cFbo);
    c.Destroy();
    // A second Destroy finds nothing left to delete; the first one deletes aTex.
    c.Destroy();
    EXPECT_FALSE(glIsTexture(aTex));
}
