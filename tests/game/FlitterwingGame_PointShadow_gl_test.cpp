// The point-shadow cubes: a cube exists only while its light's shadow switch is on, and a cube
// no pass has drawn into reads as the far depth on every face (a window may sample it before
// any pass fills it, e.g. the lobby with only debug drones).

#include "game/FlitterwingGame.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/GlTestContext.h"

using Flitterwing::FlitterwingGame;
using testsupport::GlTestContext;

namespace {

constexpr int kSize = 8;

// The smallest and largest depth over the six faces of a cube texture.
std::pair<float, float> CubeDepthRange(GLuint cube) {
    std::vector<float> texels(kSize * kSize);
    float low = 2.0f, high = -1.0f;
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; ++face) {
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
        for (float t : texels) {
            low = std::min(low, t);
            high = std::max(high, t);
        }
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return {low, high};
}

bool CubeMade(const FlitterwingGame& game, int k) { return game.renderer.pointShadowCubeTexture(k) != 0; }

}  // namespace

TEST(FlitterwingGamePointShadow, CubesFollowTheirSwitchesAndStartAtTheFarDepth) {
    GlTestContext ctx;
    FlitterwingGame game;
    game.renderer.SetPointShadowSize(kSize);
    // Whatever the allocation holds must not show through: fill freed memory with near depth.
    GLuint junk = 0;
    glGenTextures(1, &junk);
    glBindTexture(GL_TEXTURE_CUBE_MAP, junk);
    const std::vector<float> zeros(kSize * kSize, 0.0f);
    for (int face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_DEPTH_COMPONENT32F, kSize, kSize, 0,
                     GL_DEPTH_COMPONENT, GL_FLOAT, zeros.data());
    }
    glDeleteTextures(1, &junk);

    // Defaults: rotor markers cast no shadow, the top light does.
    game.CreatePointShadowMap();
    ASSERT_NE(game.renderer.pointShadowFramebuffer(), 0u);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(CubeMade(game, k)) << k;
    ASSERT_TRUE(CubeMade(game, 4));
    EXPECT_EQ(CubeDepthRange(game.renderer.pointShadowCubeTexture(4)), std::make_pair(1.0f, 1.0f));

    // Turning the rotor shadows on makes their cubes, cleared; the top cube stays as it was.
    const GLuint top = game.renderer.pointShadowCubeTexture(4);
    game.pointShadows = true;
    game.SyncPointShadowCubes();
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(CubeMade(game, k)) << k;
        EXPECT_EQ(CubeDepthRange(game.renderer.pointShadowCubeTexture(k)), std::make_pair(1.0f, 1.0f)) << k;
    }
    EXPECT_EQ(game.renderer.pointShadowCubeTexture(4), top);

    // Turning a switch off frees its cubes; nothing beyond the five lights is ever made.
    game.topPointShadows = false;
    game.pointShadows = false;
    game.SyncPointShadowCubes();
    for (int k = 0; k < 16; ++k) EXPECT_FALSE(CubeMade(game, k)) << k;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    game.DestroyPointShadowMap();
    EXPECT_EQ(game.renderer.pointShadowFramebuffer(), 0u);
}
