// The whole game for a few frames under the real engine: start-up with the lobby window and the
// loading screen, a debug drone flying in the map's collision, and an orderly shutdown.

#include "game/FlitterwingGame.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace Flitterwing;

namespace {

// The real game, asked to quit after a few frames (the loop never sleeps while a window exists).
class ShortGame : public FlitterwingGame {
public:
    int frames = 0;
    int quitAfter = 6;
    int windowsAfterInit = 0;
    bool lobbyValidAfterInit = false;

    void OnInit(Glimmerstack::Engine& engine) override {
        FlitterwingGame::OnInit(engine);
        lobbyValidAfterInit = engine.IsWindowValid(lobbyWindow);
        slotsAfterInit = playerSlots.size();
        AddDronePlayerForDebug();
    }
    void OnRender(Glimmerstack::Engine& engine, double dt) override {
        FlitterwingGame::OnRender(engine, dt);
        if (++frames >= quitAfter) engine.RequestQuit();
    }
    std::size_t slotsAfterInit = 99;
};

}  // namespace

TEST(FlitterwingGameRun, StartsFliesAndShutsDown) {
    testsupport::TempDir dir;
    dir.Write("config.ini", "width=160\nheight=90\n");
    testsupport::ScopedWorkingDirectory cwd(dir.path());

    Glimmerstack::Engine engine;
    Glimmerstack::EngineConfig config;
    config.width = 160;
    config.height = 90;
    ShortGame game;
    std::string out;
    out = testsupport::CaptureStdout([&] { engine.Run(game, config); });

    EXPECT_TRUE(game.lobbyValidAfterInit);
    EXPECT_EQ(game.slotsAfterInit, 0u);
    EXPECT_EQ(game.frames, 6);
    EXPECT_NE(out.find("[Physics] Map rigid body added."), std::string::npos) << out;
    EXPECT_NE(out.find("[Map] Dynamic nodes: "), std::string::npos);
    EXPECT_NE(out.find("[Asset] Loaded assets/models/Drone.glb"), std::string::npos);
    // Shutdown released the world and the GL names.
    EXPECT_EQ(game.physicsWorld, nullptr);
    EXPECT_EQ(game.playerSlots.front().body, nullptr);
    EXPECT_EQ(game.splashTexture, 0u);
    EXPECT_EQ(game.pointShadowFramebuffer, 0u);
    // The drone had the real models: a hull body and four rotor hulls.
    EXPECT_GT(game.droneBoundsSize.x, 0.0f);
    EXPECT_NE(game.droneBoundsSize, glm::vec3(1.0f));
}
