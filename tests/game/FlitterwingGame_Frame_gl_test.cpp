// Window frames under the real engine with the clock stopped, so that nothing moves between
// frames: the scene must look the same in every frame whatever state the previous one left.

#include "game/FlitterwingGame.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <cstdlib>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/File.h"
#include "support/AllocationCounter.h"
#include "support/PrivateXServer.h"
#include "tests/game/GameTestRun.h"

using namespace Flitterwing;

namespace {

std::vector<unsigned char> ReadTarget(const Glimmerstack::RenderTarget& target) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(target.Width()) * target.Height() * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Fbo());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.Width(), target.Height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return rgba;
}

int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return -1;
    int differing = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++differing;
    }
    return differing;
}

// The lobby window looking down at the water through its free-fly camera, its scene target read
// after each frame.
class FrozenClockGame : public FlitterwingGame {
public:
    int frames = 0;
    int targetWidth = 0;
    std::vector<std::vector<unsigned char>> sceneFrames;

    void OnInit(Glimmerstack::Engine& engine) override {
        engine.SetClock([] { return 100.0; });
        FlitterwingGame::OnInit(engine);
        const Glimmerstack::GameObject* water = map.scene().NodeObject(map.mapWaterNodeIndex());
        ASSERT_NE(water, nullptr);
        const glm::vec3 origin(water->transform.WorldMatrix()[3]);
        uiVisible = true;
        cameras.SelectLobbyView(1, ActivePlayerSlotCount(), uiVisible);  // no players: the free-fly view
        cameras.SetLobbyDebugCameraPosition(origin + glm::vec3(0.0f, 6.0f, -6.0f));
        cameras.SetLobbyDebugCameraAngles({0.0f, -0.8f});
    }
    void OnRender(Glimmerstack::Engine& engine, double dt) override {
        // What earlier frames may leave in the shared context: nothing, then the HUD's blending.
        if (frames % 2 == 0) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        FlitterwingGame::OnRender(engine, dt);
        targetWidth = engine.WindowRenderTarget(lobbyWindow).Width();
        sceneFrames.push_back(ReadTarget(engine.WindowRenderTarget(lobbyWindow)));
        if (++frames >= 3) engine.RequestQuit();
    }
};

}  // namespace

TEST(FlitterwingGameFrame, TheSceneLooksTheSameInTheFirstAndLaterFrames) {
    FrozenClockGame game;
    gametest::RunInTempDir(game, 160, 90);
    ASSERT_EQ(game.sceneFrames.size(), 3u);
    if (const char* dir = std::getenv("FLITTERWING_SHOT_DIR")) {
        for (int i = 0; i < 2; ++i) {
            const std::string path = std::string(dir) + "/frame" + std::to_string(i) + ".png";
            const int w = game.targetWidth, h = static_cast<int>(game.sceneFrames[i].size()) / (4 * w);
            stbi_write_png(path.c_str(), w, h, 4, game.sceneFrames[i].data(), w * 4);
        }
    }
    // The water's material is translucent; the lit pass must not depend on the blending left on.
    EXPECT_EQ(DifferingPixels(game.sceneFrames[0], game.sceneFrames[1]), 0);
    EXPECT_EQ(DifferingPixels(game.sceneFrames[1], game.sceneFrames[2]), 0);
}

namespace {

// Windows whose doubled size passes the GL limit, under "SSAA 2x": every window of a config.ini
// that asks for 8200 x 200 (the lobby and a player window) renders at 1x.
class WideGame : public FlitterwingGame {
public:
    int frames = 0;
    std::uint32_t playerWindow = 0;
    Glimmerstack::PixelSize lobbyTarget, playerTarget, hudTarget, window;
    int playerColours = 0;

    void OnInit(Glimmerstack::Engine& engine) override {
        FlitterwingGame::OnInit(engine);
        antiAliasing = 2;
        DronePlayerState& slot = AddDronePlayerForDebug();
        Glimmerstack::EngineConfig config;
        config.title = "Flitterwing - Wide player";
        playerWindow = engine.CreateOutputWindow(config);
        slot.window = playerWindow;
    }
    void OnRender(Glimmerstack::Engine& engine, double dt) override {
        FlitterwingGame::OnRender(engine, dt);
        if (++frames < 2) return;
        const auto sizeOf = [](const Glimmerstack::RenderTarget& t) { return Glimmerstack::PixelSize{t.Width(), t.Height()}; };
        lobbyTarget = sizeOf(engine.WindowRenderTarget(lobbyWindow));
        playerTarget = sizeOf(engine.WindowRenderTarget(playerWindow));
        hudTarget = sizeOf(playerSlots.front().hudTarget);
        window = {engine.BackbufferWidth(playerWindow), engine.BackbufferHeight(playerWindow)};
        const std::vector<unsigned char> scene = ReadTarget(engine.WindowRenderTarget(playerWindow));
        std::vector<unsigned> seen;
        for (std::size_t i = 0; i + 3 < scene.size() && seen.size() < 64; i += 4 * 97) {
            const unsigned c = scene[i] << 16 | scene[i + 1] << 8 | scene[i + 2];
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
        playerColours = static_cast<int>(seen.size());
        engine.RequestQuit();
    }
};

}  // namespace

TEST(FlitterwingGameFrame, WindowsTooWideForSupersamplingRenderAtOneTimesWithOneLogLine) {
    // A window is never wider than its screen: this one is wide enough for 8200 pixels.
    testsupport::PrivateXServer server("8400x400x24");
    WideGame game;
    const std::string out = gametest::RunInTempDir(game, 8200, 200);
    ASSERT_EQ(game.frames, 2);
    EXPECT_EQ(game.window.width, 8200);
    EXPECT_EQ(game.window.height, 200);
    for (const Glimmerstack::PixelSize& size : {game.lobbyTarget, game.playerTarget, game.hudTarget}) {
        EXPECT_EQ(size.width, 8200);
        EXPECT_EQ(size.height, 200);
    }
    EXPECT_GT(game.playerColours, 8) << "the player's scene was drawn";
    const std::string line = "[Frame][WARN] SSAA 2x needs a 16400x400 target for window 1 (8200x200), beyond the GL limit ";
    const std::size_t at = out.find(line);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("[Frame][WARN] SSAA 2x", at + 1), std::string::npos) << "logged more than once";
}

namespace {

namespace lm = Glimmerstack::packages::localMultiplayer;

// Two joined players with a window each (the first takes the lobby's place), their HUDs and
// controls tables shown, counted over frames 6 to 11 on the thread that runs the loop.
class SteadyGame : public FlitterwingGame {
public:
    static constexpr int kFirstCounted = 6;
    static constexpr int kCounted = 5;
    int frames = 0;
    std::optional<testsupport::AllocationCounter> counter;
    std::uint64_t allocations = 0;
    std::uint64_t searchesBefore = 0;
    std::uint64_t searches = 0;

    void OnInit(Glimmerstack::Engine& engine) override {
        FlitterwingGame::OnInit(engine);
        multiplayer.AddPlayer("default", lm::SourceClaim{lm::SourceKind::KeyboardMouse, 0});
        multiplayer.AddPlayer("default", lm::SourceClaim{lm::SourceKind::Gamepad, 0});
        HandleMultiplayerEvents(engine);
    }
    void OnUpdate(Glimmerstack::Engine& engine, double dt) override {
        if (++frames == kFirstCounted) {
            searchesBefore = Glimmerstack::RuntimePathResolutionCount();
            counter.emplace();
        }
        if (frames == kFirstCounted + kCounted) {
            allocations = counter->Count();
            counter.reset();
            searches = Glimmerstack::RuntimePathResolutionCount() - searchesBefore;
            engine.RequestQuit();
        }
        FlitterwingGame::OnUpdate(engine, dt);
    }
};

}  // namespace

// Once the game has settled, a frame repeats no work: the asset search never runs (fonts and
// LUT files were found once), and the HUD texts, the controls table, the scene walks and the input
// frames are made in the storage of earlier frames. The bound of 20 allocations a frame leaves
// room for a HUD text that grows longer than before and for the GL driver's own allocations on
// this thread; a frame that rebuilt its texts or walked its scenes with fresh storage makes
// hundreds.
TEST(FlitterwingGameFrame, SteadyFramesSearchNoPathAndAllocateAlmostNothing) {
    SteadyGame game;
    gametest::RunInTempDir(game, 160, 90);
    ASSERT_EQ(game.frames, SteadyGame::kFirstCounted + SteadyGame::kCounted);
    ASSERT_EQ(game.ActivePlayerSlotCount(), 2);
    EXPECT_EQ(game.searches, 0u);
    EXPECT_LE(game.allocations, 20u * SteadyGame::kCounted) << game.allocations << " in " << SteadyGame::kCounted;
}
