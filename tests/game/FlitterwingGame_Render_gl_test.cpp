// The window renderer under the real engine: a lobby window viewing a debug drone and a player
// window of its own, a few frames, then the presented images, the HUD target and the culling
// statistics are checked. With FLITTERWING_SHOT_DIR set, the images are also written as PNGs.

#include "game/FlitterwingGame.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/GameTestRun.h"

using namespace Flitterwing;

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;  // top row first
};

Image ReadBound(int w, int h) {
    Image image{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w * h * 4))};
    std::vector<unsigned char> flipped(image.rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    for (int y = 0; y < h; ++y) {
        std::copy_n(&flipped[static_cast<std::size_t>((h - 1 - y) * w * 4)], w * 4,
                    &image.rgba[static_cast<std::size_t>(y * w * 4)]);
    }
    return image;
}

void MaybeWrite(const Image& image, const char* name) {
    const char* dir = std::getenv("FLITTERWING_SHOT_DIR");
    if (!dir) return;
    const std::string path = std::string(dir) + "/" + name;
    stbi_write_png(path.c_str(), image.w, image.h, 4, image.rgba.data(), image.w * 4);
}

int DistinctColours(const Image& image) {
    std::vector<unsigned> seen;
    for (std::size_t i = 0; i + 3 < image.rgba.size() && seen.size() < 64; i += 4 * 7) {
        const unsigned c = image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    return static_cast<int>(seen.size());
}

class RenderGame : public FlitterwingGame {
public:
    int frames = 0;
    std::uint32_t playerWindow = 0;
    Image lobby, player, hud;

    void OnInit(Glimmerstack::Engine& engine) override {
        FlitterwingGame::OnInit(engine);
        DronePlayerState& slot = AddDronePlayerForDebug();
        Glimmerstack::EngineConfig config;
        config.width = 320;
        config.height = 180;
        config.title = "Flitterwing - Render test player";
        playerWindow = engine.CreateOutputWindow(config);
        slot.window = playerWindow;
        slot.goals.boxes.front().state = GoalState::Completed;
        cameras.SelectLobbyView(1, ActivePlayerSlotCount(), uiVisible);  // the lobby orbits the drone
        showCollisionWireframe = true;
        pointShadows = true;
    }
    void OnRender(Glimmerstack::Engine& engine, double dt) override {
        FlitterwingGame::OnRender(engine, dt);
        if (++frames < 3) return;
        engine.BindWindowBackbuffer(lobbyWindow);
        glReadBuffer(GL_BACK);
        lobby = ReadBound(engine.BackbufferWidth(lobbyWindow), engine.BackbufferHeight(lobbyWindow));
        engine.BindWindowBackbuffer(playerWindow);
        glReadBuffer(GL_BACK);
        player = ReadBound(engine.BackbufferWidth(playerWindow), engine.BackbufferHeight(playerWindow));
        engine.BindSharedContext();
        const Glimmerstack::RenderTarget& target = playerSlots.front().hudTarget;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Fbo());
        hud = ReadBound(target.Width(), target.Height());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        engine.RequestQuit();
    }
};

}  // namespace

TEST(FlitterwingGameRender, LobbyAndPlayerWindowsShowTheLitMapDroneAndHud) {
    RenderGame game;
    gametest::RunInTempDir(game, 320, 180);

    ASSERT_EQ(game.frames, 3);
    MaybeWrite(game.lobby, "lobby.png");
    MaybeWrite(game.player, "player.png");
    MaybeWrite(game.hud, "hud.png");
    // Lit, shadowed geometry gives many colours; a cleared window would give one.
    EXPECT_GT(DistinctColours(game.lobby), 8);
    EXPECT_GT(DistinctColours(game.player), 8);
    // The HUD target is transparent except for the panels: the top-left panel box is opaque-ish.
    ASSERT_EQ(game.hud.w, 320);
    const std::size_t topLeft = (static_cast<std::size_t>(20) * 320 + 20) * 4;
    EXPECT_GT(game.hud.rgba[topLeft + 3], 150);
    const std::size_t middleTop = (static_cast<std::size_t>(2) * 320 + 160) * 4;
    EXPECT_EQ(game.hud.rgba[middleTop + 3], 0);
    // Both views reported to their culling rows.
    ASSERT_EQ(game.renderer.frustumCullingStats().size(), 2u);
    EXPECT_EQ(game.renderer.frustumCullingStats()[0].name, "Lobby / Debug");
    EXPECT_EQ(game.renderer.frustumCullingStats()[1].name, "Player 1");
    EXPECT_TRUE(game.renderer.frustumCullingStats()[0].valid);
    EXPECT_TRUE(game.renderer.frustumCullingStats()[1].valid);
    EXPECT_GT(game.renderer.frustumCullingStats()[1].drawn, 0);
}
