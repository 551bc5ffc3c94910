// The renderer part: the point-shadow cubes follow their switches, Release frees every GL name
// it holds and Init may follow again, uniform locations follow the program they are used with,
// and the frame context takes the cubes the renderer holds.

#include "game/GameRenderer.h"

#include "game/FlitterwingGame.h"
#include "tests/game/SlotFixtures.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/GlTestContext.h"

using Flitterwing::FlitterwingGame;
using Flitterwing::GameRenderer;
using testsupport::GlTestContext;

namespace {

using Slot = FlitterwingGame::DronePlayerState;

struct Renderer : ::testing::Test {
    GlTestContext context;  // first: outlives the game's GL names
    FlitterwingGame game;

    Slot& AddSlot(const glm::vec3& position) { return gametest::AddSlotAt(game, position); }

    std::vector<GLuint> Cubes() const {
        std::vector<GLuint> cubes;
        for (int k = 0; k < 16; ++k) cubes.push_back(game.renderer.pointShadowCubeTexture(k));
        return cubes;
    }
};

GLint CubeFaceWidth(GLuint cube) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return width;
}

}  // namespace

TEST_F(Renderer, SyncMakesExactlyTheCubesWhoseSwitchIsOn) {
    game.renderer.SetPointShadowSize(0);  // raised to 1 by the creation
    game.pointShadows = true;
    game.SyncPointShadowCubes();
    // Sync runs here before CreatePointShadowMap, so even with the switch on it creates no cube:
    // all 16 slots stay 0.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(game.renderer.pointShadowCubeTexture(k), 0u) << "no framebuffer yet " << k;

    game.CreatePointShadowMap();
    ASSERT_NE(game.renderer.pointShadowFramebuffer(), 0u);
    // The size of 0 set above is now 1, so each cube made below has 1×1 faces, which CubeFaceWidth
    // checks.
    EXPECT_EQ(game.renderer.pointShadowSize(), 1);
    struct Case {
        bool rotors, top;
    };
    // The order goes off, rotors, both, top only, off: each slot is switched on and back off at
    // least once, and ending at off checks that the last sync deletes all it made.
    for (const Case c :
         {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}, Case{false, false}}) {
        game.pointShadows = c.rotors;
        game.topPointShadows = c.top;
        game.SyncPointShadowCubes();
        for (int k = 0; k < 16; ++k) {
            const GLuint cube = game.renderer.pointShadowCubeTexture(k);
            // Slots 0–3 follow the rotor switch, slot 4 the top switch, and slots 5–15 must stay
            // 0; for {false, true}, k = 4 wants a cube and k = 0 wants none.
            const bool wanted = k < 4 ? c.rotors : k == 4 && c.top;
            EXPECT_EQ(cube != 0, wanted) << k << " rotors " << c.rotors << " top " << c.top;
            if (cube != 0) {
                EXPECT_TRUE(glIsTexture(cube));
                EXPECT_EQ(CubeFaceWidth(cube), 1) << k;
            }
        }
    }
    // One check at the end catches a GL error raised by any sync, creation or deletion above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Renderer, ReleaseFreesEveryNameAndASecondCycleWorks) {
    game.pointShadows = true;
    game.topPointShadows = true;
    game.renderer.SetPointShadowSize(8);
    // The second cycle runs Init again after Release, so it shows that Release leaves the renderer
    // ready to start over with live names.
    for (int cycle = 0; cycle < 2; ++cycle) {
        game.renderer.Init(game);
        // Names are copied before Release because the getters return 0 afterwards, and the deleted
        // names must still be queried.
        const GLuint framebuffer = game.renderer.pointShadowFramebuffer();
        ASSERT_NE(framebuffer, 0u) << cycle;
        EXPECT_TRUE(glIsFramebuffer(framebuffer));
        const std::vector<GLuint> cubes = Cubes();
        // Only slots 0–4 are checked: with both switches on, those are the slots that hold cubes.
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(glIsTexture(cubes[static_cast<std::size_t>(k)])) << cycle << " " << k;
        GLuint cascades[3];
        for (int i = 0; i < 3; ++i) {
            cascades[i] = game.renderer.cascadeShadowMap(i).DepthTex();
            ASSERT_TRUE(glIsTexture(cascades[i])) << cycle << " " << i;
        }

        // The lit pass sets its uniforms on the program it uses.
        FlitterwingGame::FrameRenderContext ctx;
        ctx.dirLightIntensity = 0.625f;
        // BeginLitPass makes its program current; reading uDirLightIntensity back from
        // GL_CURRENT_PROGRAM shows the value reached that program, also in the second cycle, where
        // the program has a new name.
        game.renderer.BeginLitPass(game, ctx);
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        ASSERT_NE(program, 0);
        GLfloat intensity = 0.0f;
        glGetUniformfv(static_cast<GLuint>(program),
                       glGetUniformLocation(static_cast<GLuint>(program), "uDirLightIntensity"), &intensity);
        EXPECT_EQ(intensity, 0.625f) << cycle;
        game.renderer.EndLitPass();
        // EndLitPass comes before the error check, so an error it raises is counted in this cycle.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << cycle;

        // After Release, the framebuffer, the lit program, each nonzero cube and the three cascade
        // depth textures must no longer be GL names.
        game.renderer.Release();
        EXPECT_EQ(game.renderer.pointShadowFramebuffer(), 0u);
        EXPECT_FALSE(glIsFramebuffer(framebuffer));
        EXPECT_FALSE(glIsProgram(static_cast<GLuint>(program)));
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(game.renderer.pointShadowCubeTexture(k), 0u) << k;
            const GLuint cube = cubes[static_cast<std::size_t>(k)];
            // Slots that were 0 never held a texture and are skipped.
            if (cube != 0) {
                EXPECT_FALSE(glIsTexture(cube)) << k;
            }
        }
        for (GLuint cascade : cascades) EXPECT_FALSE(glIsTexture(cascade));
    }
}

// The two programs differ in their active uniforms: uA exists only in both, so its location in
// onlyB is not the same. Visiting both, onlyB, both makes the table read its locations again on
// each change, including the return to the first program.
TEST(RendererUniformTable, LocationsAreReadAgainWhenTheProgramChanges) {
    GlTestContext context;
    const char* vertex = "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    Glimmerstack::GpuProgram both;
    both.LoadFromSource(vertex,
                        "#version 450 core\nuniform float uA;\nuniform float uB;\nout vec4 c;\n"
                        "void main() { c = vec4(uA, uB, 0.0, 1.0); }\n");
    Glimmerstack::GpuProgram onlyB;
    onlyB.LoadFromSource(vertex, "#version 450 core\nuniform float uB;\nout vec4 c;\nvoid main() { c = vec4(uB); }\n");
    // If uA were not active in both, the two programs would give the same locations and the loop
    // would show nothing.
    ASSERT_GE(both.GetUniformLocation("uA"), 0);

    static const char* const names[] = {"uA", "uB"};
    GameRenderer::UniformTable table(names, 2);
    for (const Glimmerstack::GpuProgram* program : {&both, &onlyB, &both}) {
        // For returns the locations in the order of the names given to the table: index 0 is uA,
        // index 1 is uB.
        const int* locations = table.For(*program);
        EXPECT_EQ(locations[0], program->GetUniformLocation("uA")) << program->Program();
        EXPECT_EQ(locations[1], program->GetUniformLocation("uB")) << program->Program();
    }
    // Forgotten (its program released), the table holds no location of the old program.
    table.Forget();
    // This program was never loaded; after Forget, For on it must give -1 for both names and no
    // location cached from both.
    const Glimmerstack::GpuProgram released;
    EXPECT_EQ(table.For(released)[0], -1);
    EXPECT_EQ(table.For(released)[1], -1);
}

// The frame context takes every marker's cube, and enables it only while its switch is on.
TEST_F(Renderer, PointLightTableOfOnePlayerAndOfFour) {
    // Lights 0–4 belong to the own player; the context is checked with one player and then with
    // four.
    for (int k = 0; k < 5; ++k) game.lights.CreateMarkerLight(game, k);
    game.renderer.SetPointShadowSize(1);
    game.pointShadows = true;
    game.CreatePointShadowMap();
    game.pointShadows = false;  // cube 0 stays until the next sync, its switch is off
    const GLuint rotorCube = game.renderer.pointShadowCubeTexture(0);
    ASSERT_NE(rotorCube, 0u);
    // The slot is at (0, 1, 0), the same point the camera is placed at later for the distance
    // sort.
    Slot& own = AddSlot({0, 1, 0});
    game.gameTime = 0.2;  // bright half of the blink
    game.UpdatePointLightsForPlayer(own);
    FlitterwingGame::FrameRenderContext ctx;
    game.PopulateActivePlayerPointLights(ctx);
    // All five lights count although rotor shadows are off: light 0 keeps its range but has its
    // shadow flag at 0, light 4 has its flag at 1, and so the overall flag is set.
    EXPECT_EQ(ctx.pointLightCount, 5);
    EXPECT_FLOAT_EQ(ctx.pointLightRanges[0], 0.4f);
    EXPECT_FLOAT_EQ(ctx.pointShadowFar[4], 2.5f);
    EXPECT_EQ(ctx.pointShadowEnabledByLight[0], 0);
    EXPECT_EQ(ctx.pointShadowEnabledByLight[4], 1);
    EXPECT_TRUE(ctx.pointShadowEnabled);

    game.gameTime = 0.7;  // dark half: rotor markers off, top light on
    game.UpdatePointLightsForPlayer(own);
    game.PopulateActivePlayerPointLights(ctx);
    // In the dark half, light 0's intensity is 0, yet it stays counted and keeps the rotor cube,
    // so the cube table does not follow the blink.
    EXPECT_EQ(ctx.pointLightIntensities[0], 0.0f);
    EXPECT_EQ(ctx.pointShadowMaps[0], rotorCube);
    EXPECT_EQ(ctx.pointLightCount, 5);

    game.gameTime = 0.2;
    // Three more slots at x = 10, 20 and 30 add the other players' lights.
    for (int i = 1; i < 4; ++i) AddSlot({10.0f * i, 1, 0});
    game.UpdatePointLightsForPlayer(own);
    ctx.cameraPos = {0, 1, 0};
    game.PopulateActivePlayerPointLights(ctx);
    // The table holds 16 entries; entries 5–15 are checked pairwise to be in order of distance
    // from the camera, with 1e-4 of slack, and none of them is shadowed.
    EXPECT_EQ(ctx.pointLightCount, 16);
    for (int e = 5; e < 15; ++e) {
        EXPECT_LE(glm::distance(ctx.pointLightPositions[e], ctx.cameraPos),
                  glm::distance(ctx.pointLightPositions[e + 1], ctx.cameraPos) + 1e-4f);
        EXPECT_EQ(ctx.pointShadowEnabledByLight[e], 0);
    }
    // With the marker switch off the table empties and the overall shadow flag drops, although the
    // cubes still exist.
    game.markerLightsEnabled = false;
    game.PopulateActivePlayerPointLights(ctx);
    EXPECT_EQ(ctx.pointLightCount, 0);
    EXPECT_FALSE(ctx.pointShadowEnabled);
}
