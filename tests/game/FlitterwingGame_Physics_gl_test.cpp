// The map's collision wireframe under the real engine: not made with the map's collision, made
// from the collision mesh in the first frame that shows it (here in the lobby's view of a debug
// drone).

#include "game/FlitterwingGame.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include "tests/game/GameTestRun.h"

using namespace Flitterwing;

namespace {

class WireframeGame : public FlitterwingGame {
public:
    int frames = 0;
    bool pendingAfterInit = false;
    std::int32_t indicesAfterInit = -1, indicesWhileHidden = -1, indicesWhenShown = -1;
    int triangles = 0;

    void OnInit(Glimmerstack::Engine& engine) override {
        FlitterwingGame::OnInit(engine);
        pendingAfterInit = mapColliderWirePending;
        indicesAfterInit = mapColliderWire.IndexCount();
        triangles = flightWorld.mapTriangleMesh() ? flightWorld.mapTriangleMesh()->getNumTriangles() : 0;
        AddDronePlayerForDebug();
        // the lobby views the debug drone, and with it the wireframe
        cameras.SelectLobbyView(1, ActivePlayerSlotCount(), uiVisible);
        showCollisionWireframe = false;
    }
    void OnRender(Glimmerstack::Engine& engine, double dt) override {
        FlitterwingGame::OnRender(engine, dt);
        ++frames;
        if (frames == 1) {
            indicesWhileHidden = mapColliderWire.IndexCount();
            showCollisionWireframe = true;
        } else {
            indicesWhenShown = mapColliderWire.IndexCount();
            engine.RequestQuit();
        }
    }
};

}  // namespace

TEST(FlitterwingGamePhysics, TheMapWireframeIsMadeWhenFirstShown) {
    WireframeGame game;
    gametest::RunInTempDir(game, 160, 90);
    ASSERT_EQ(game.frames, 2);
    ASSERT_GT(game.triangles, 0);
    EXPECT_TRUE(game.pendingAfterInit);
    EXPECT_EQ(game.indicesAfterInit, 0);
    EXPECT_EQ(game.indicesWhileHidden, 0);
    EXPECT_EQ(game.indicesWhenShown, 6 * game.triangles);
    EXPECT_FALSE(game.mapColliderWirePending);
}
