/*
 * Draws one flare source into a 256 by 256 offscreen target and checks the pixels it reads back.
 * The fixture owns the GL context, the target, the renderer and a Config. SetUp creates the target
 * and turns the halo off. Render clears to black, draws the single source with an identity
 * view-projection and reads the target back as RGBA. The tests cover where the core, ghosts and
 * streak land, every case that must draw nothing, how NaN inputs are clamped, and whether blend,
 * depth, program and VAO state come back as they were.
 */
#include "engine/components/lensFlare/LensFlareRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <stb/stb_image_write.h>

#include "engine/RenderTarget.h"
#include "tests/support/GlTestContext.h"

using namespace Glimmerstack;
using namespace Glimmerstack::components::lensFlare;

namespace {

constexpr int kSize = 256;

struct Frame {
    std::vector<unsigned char> rgba;
    // Brightness at a point given in normalised device coordinates.
    int At(glm::vec2 ndc) const {
        // Maps NDC -1..1 to pixels 0..kSize; for example ndc.x = -0.5 gives 0.5 * 0.5 * 256 = 64.
        // An NDC value of exactly 1 would give 256, one past the last column, so the points used
        // here all stay inside the screen.
        const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * kSize);
        const int y = static_cast<int>((ndc.y + 1.0f) * 0.5f * kSize);
        // Four bytes per pixel, row-major, and row y counts from the bottom like NDC y; the
        // vertical flip before the PNG is written relies on the same order.
        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * kSize + x) * 4];
        // Brightness is the largest of R, G and B; alpha is never looked at.
        return std::max({p[0], p[1], p[2]});
    }
    int Brightest() const {
        int m = 0;
        // Steps 4 bytes at a time and skips alpha, so an all-black frame gives 0.
        for (std::size_t i = 0; i < rgba.size(); i += 4) m = std::max({m, int(rgba[i]), int(rgba[i + 1]), int(rgba[i + 2])});
        return m;
    }
};

class LensFlareTest : public ::testing::Test {
protected:
    testsupport::GlTestContext ctx;
    RenderTarget target;
    LensFlareRenderer flares;
    Config config;

    // gtest builds a fresh fixture for each test, so a test's changes to config or the target
    // never reach the next test.
    void SetUp() override {
        target.Create(kSize, kSize);
        config.haloEnabled = false;  // keeps the ghosts' surroundings dark for the checks
    }

    // The identity view-projection puts a world point (x, y, 0) at NDC (x, y).
    Frame Render(const Source& source) {
        target.BindForRender();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Passes the one source as a span of length one; the viewport size equals the target, so
        // pixel sizes map one to one.
        flares.Render(glm::mat4(1.0f), std::span<const Source>(&source, 1), kSize, kSize, config);
        // Reads from the target's FBO explicitly rather than from whatever read framebuffer was
        // bound before.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Fbo());
        return Frame{testsupport::GlTestContext::ReadPixelsRgba(0, 0, kSize, kSize)};
    }

    static Source BrightAt(float x, float y) {
        Source s;
        s.worldPosition = {x, y, 0.0f};
        // A 12 px core at full intensity; every other field keeps the Source default, and the
        // tests only ever turn those off.
        s.sizePixels = 12.0f;
        s.intensity = 1.0f;
        return s;
    }
};

}  // namespace

TEST_F(LensFlareTest, BrightSourceShowsCoreGhostsAndStreak) {
    const glm::vec2 n(-0.5f, 0.5f);
    const Frame f = Render(BrightAt(n.x, n.y));
    // Setting FLARE_SAMPLE_PNG saves the frame to that path; stb writes the top row first, so the
    // flip makes the image upright.
    if (const char* path = std::getenv("FLARE_SAMPLE_PNG")) {
        stbi_flip_vertically_on_write(1);
        stbi_write_png(path, kSize, kSize, 4, f.rgba.data(), kSize * 4);
    }
    EXPECT_GT(f.At(n), 200);  // core
    // Each ghost lies on the line through the screen centre at n * (1 - t); t = 0.32 gives (-0.34,
    // 0.34) and t = -0.72 gives (-0.86, 0.86).
    for (float t : {-0.72f, -0.38f, 0.32f, 0.82f}) {
        EXPECT_GT(f.At(n * (1.0f - t)), 20) << "ghost at t=" << t;
    }
    // The streak reaches sideways well past the core (12 px) but not up or down.
    const float px = 2.0f / kSize;
    EXPECT_GT(f.At(n + glm::vec2(10 * px, 0.0f)), 5);
    EXPECT_EQ(f.At(n + glm::vec2(0.0f, 10 * px)), 0);
    // Between the ghosts the screen stays dark.
    EXPECT_EQ(f.At({0.5f, -0.5f}), 0);
}

TEST_F(LensFlareTest, OccludedOffScreenBehindOrDisabledDrawsNothing) {
    Source occluded = BrightAt(0.2f, 0.1f);
    occluded.visibility = 0.0f;
    EXPECT_EQ(Render(occluded).Brightest(), 0);

    // An x of 1.2 lies outside the -1..1 screen.
    EXPECT_EQ(Render(BrightAt(1.2f, 0.0f)).Brightest(), 0);  // off screen: edge fade 0
    Source behind = BrightAt(0.0f, 0.0f);
    behind.worldPosition.z = 2.0f;  // beyond the far plane of the identity projection
    EXPECT_EQ(Render(behind).Brightest(), 0);
    Source off = BrightAt(0.0f, 0.0f);
    off.enabled = false;
    EXPECT_EQ(Render(off).Brightest(), 0);
    // A NaN position must give an empty frame, not a stray draw.
    Source nan = BrightAt(0.0f, 0.0f);
    nan.worldPosition.x = std::nanf("");
    EXPECT_EQ(Render(nan).Brightest(), 0);

    config.enabled = false;
    EXPECT_EQ(Render(BrightAt(0.0f, 0.0f)).Brightest(), 0);
    // The same source with the config on again gives a bright core, so the empty frames above came
    // from each disabling case and not from a broken render.
    config.enabled = true;
    EXPECT_GT(Render(BrightAt(0.0f, 0.0f)).Brightest(), 200);
}

TEST_F(LensFlareTest, BadNumbersAreClampedNotPassedOn) {
    Source s = BrightAt(0.0f, 0.0f);
    s.sizePixels = std::nanf("");  // 80 px core
    s.color = {std::nanf(""), 0.0f, 0.0f};
    // With ghosts and streaks off only the core is left, so its radius can be measured along x:
    // lit at 30 px, dark at 45 px.
    config.ghostsEnabled = config.streaksEnabled = false;
    const Frame f = Render(s);
    const float px = 2.0f / kSize;
    EXPECT_GT(f.At({30 * px, 0.0f}), 0);   // inside an 80 px core
    EXPECT_EQ(f.At({45 * px, 0.0f}), 0);   // outside it
    EXPECT_EQ(f.rgba[(static_cast<std::size_t>(kSize / 2) * kSize + kSize / 2) * 4 + 1], 0);  // colour (1, 0, 0)
}

// Starts from unusual values (blend off, a subtract equation, custom factors), so a renderer that
// reset to GL defaults instead of restoring them would fail here.
TEST_F(LensFlareTest, RestoresBlendAndDepthState) {
    glDisable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_COLOR, GL_DST_COLOR, GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_SUBTRACT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    Render(BrightAt(0.0f, 0.0f));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint src = 0, eq = 0, program = -1, vao = -1;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    EXPECT_EQ(src, GL_SRC_COLOR);
    EXPECT_EQ(eq, GL_FUNC_SUBTRACT);
    // Program and VAO are expected to be unbound (0) after Render.
    EXPECT_EQ(program, 0);
    EXPECT_EQ(vao, 0);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    // glGetError also reports any error raised during Render, not only during these queries.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
