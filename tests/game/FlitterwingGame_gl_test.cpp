// The whole game for a few frames under the real engine: start-up with the lobby window and the
// loading screen, a debug drone flying in the map's collision, and an orderly shutdown.

#include "game/FlitterwingGame.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/font/FontTestSupport.h"
#include "tests/game/GameTestRun.h"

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
    ShortGame game;
    const std::string out = gametest::RunInTempDir(game, 160, 90);

    EXPECT_TRUE(game.lobbyValidAfterInit);
    EXPECT_EQ(game.slotsAfterInit, 0u);
    EXPECT_EQ(game.frames, 6);
    EXPECT_NE(out.find("[Physics] Map rigid body added."), std::string::npos) << out;
    EXPECT_NE(out.find("[Map] Dynamic nodes: "), std::string::npos);
    EXPECT_NE(out.find("[Asset] Loaded assets/models/Drone.glb"), std::string::npos);
    // Shutdown released the world and the GL names.
    EXPECT_EQ(game.flightWorld.physicsWorld(), nullptr);
    EXPECT_EQ(game.playerSlots.front().drone.body(), nullptr);
    EXPECT_FALSE(game.splash.HasPoster());
    EXPECT_EQ(game.renderer.pointShadowFramebuffer(), 0u);
    // The drone had the real models: a hull body and four rotor hulls.
    EXPECT_GT(game.droneModel.droneBoundsSize().x, 0.0f);
    EXPECT_NE(game.droneModel.droneBoundsSize(), glm::vec3(1.0f));
}

namespace {

// A working directory with a small config.ini, in which the game's start-up is to fail.
struct DamagedInstall {
    testsupport::TempDir dir;
    DamagedInstall() { dir.Write("config.ini", "width=160\nheight=90\n"); }

    // What start-up throws there; its output is not kept.
    std::string StartUpFailure(ShortGame& game) const {
        testsupport::ScopedWorkingDirectory cwd(dir.path());
        Glimmerstack::Engine engine;
        std::string thrown;
        testsupport::CaptureStdout([&] {
            testsupport::CaptureStderr([&] { thrown = testsupport::ThrownMessage([&] { engine.Run(game, {}); }); });
        });
        return thrown;
    }
};

}  // namespace

// A shader source of gigabytes (a damaged install) ends start-up at once with the message that
// names the file and the limit, as a missing one does, instead of being read whole.
TEST(FlitterwingGameRun, AShaderSourceOfGigabytesEndsStartUpNamingFileAndLimit) {
    DamagedInstall install;
    const std::string lit = install.dir.WriteSparse("assets/shaders/lit.frag", std::uintmax_t{2} << 30, "#version 450\n");
    ShortGame game;
    const std::string thrown = install.StartUpFailure(game);
    EXPECT_EQ(thrown, "ReadTextFile: too large: assets/shaders/lit.frag resolved=\"" + lit +
                          "\" (2147483648 bytes, over the 4 MiB limit for a text file)");
    EXPECT_EQ(game.frames, 0);
}

// An empty shader file (a damaged install) ends start-up with a message that names it and says it
// is empty, above the driver's log.
TEST(FlitterwingGameRun, AnEmptyShaderFileEndsStartUpNamingTheFile) {
    DamagedInstall install;
    const std::string lit = install.dir.Write("assets/shaders/lit.frag", "");
    ShortGame game;
    const std::string thrown = install.StartUpFailure(game);
    const std::string head = "Shader compile failed:\n" + lit + " is empty\n";
    EXPECT_EQ(thrown.rfind(head, 0), 0u) << thrown;
    EXPECT_GT(thrown.size(), head.size()) << "the driver's log follows";
    EXPECT_EQ(game.frames, 0);
}

namespace {

namespace ic = Glimmerstack::modules::inputCore;

constexpr int kKeyTab = 258;
constexpr int kKeyG = 71;
constexpr int kKeyT = 84;

// A frame of the given window in which `key` is held (and pressed, when `pressed`).
ic::RawInputFrame KeyFrame(std::uint32_t window, int key, bool pressed) {
    ic::RawInputFrame frame;
    ic::KeyboardMouseSource& source = frame.keyboardMouseSources.emplace_back();
    source.windowId = window;
    source.focused = true;
    source.state.keysDown[key] = true;
    source.state.keysPressed[key] = pressed;
    frame.keyboardMouse = source.state;
    return frame;
}

// Throttle of a copy of `system` evaluated on a frame with T held: the T binding the test adds
// through the editor is the only way to get throttle from that key.
float ThrottleOnT(const DroneInput& input, const ic::System& system, std::uint32_t window) {
    ic::System copy = system;
    copy.runtime.NewFrame();
    copy.ClearSourceCache();
    copy.Evaluate(KeyFrame(window, kKeyT, true));
    return input.Read(copy).throttle;
}

std::size_t ThrottleBindings(const ic::System& system) {
    const ic::ActionDesc* action = system.registry.FindAction("Drone", "Throttle");
    return action ? action->bindings.size() : 0;
}

// The game with its developer interface shown: a player joins in the first frame (by a
// synthetic Tab), the lobby is reopened, and in the second frame a Throttle binding is added
// through the bindings editor. Quits after the second frame.
class ToolsGame : public FlitterwingGame {
public:
    struct Entry {
        std::string menu, label;
        bool open = true;
        const bool* flag = nullptr;
    };
    std::vector<Entry> entriesAfterInit;
    std::string mapAfterInit, actionAfterInit;
    int rootAfterInit = -1;
    int frames = 0;
    int playerId = 0;
    std::size_t lobbyBindingsBefore = 0, playerBindingsBefore = 0;
    float playerThrottleBefore = -1.0f, playerThrottleAfter = -1.0f, lobbyThrottleAfter = -1.0f;
    std::size_t lobbyBindingsAfter = 0, playerBindingsAfter = 0, globalBindingsAfter = 0;
    bool lobbyValidWhenDrawn = false;

    void OnInit(Glimmerstack::Engine& engine) override {
        FlitterwingGame::OnInit(engine);
        for (const auto& e : menuBar.entries) entriesAfterInit.push_back({e.menu, e.label, *e.open, e.open});
        mapAfterInit = inputEditor.selectedMap;
        actionAfterInit = inputEditor.selectedAction;
        rootAfterInit = inputEditor.selectedRootIndex;
        uiVisible = true;
    }
    void OnUpdate(Glimmerstack::Engine& engine, double dt) override {
        if (frames == 0) Join(engine);
        if (frames == 1) EditThrottle(engine);
        FlitterwingGame::OnUpdate(engine, dt);
    }
    void OnRender(Glimmerstack::Engine& engine, double dt) override {
        FlitterwingGame::OnRender(engine, dt);
        if (++frames < 2) return;
        const ic::System* player = multiplayer.PlayerRuntimeSystem(playerId);
        lobbyBindingsAfter = ThrottleBindings(lobbyInputSystem);
        globalBindingsAfter = ThrottleBindings(engine.GlobalInputSystem());
        playerBindingsAfter = player ? ThrottleBindings(*player) : 0;
        playerThrottleAfter = player ? ThrottleOnT(droneInput, *player, lobbyWindow) : -1.0f;
        lobbyThrottleAfter = ThrottleOnT(droneInput, lobbyInputSystem, lobbyWindow);
        lobbyValidWhenDrawn = engine.IsWindowValid(lobbyWindow);
        engine.RequestQuit();
    }

private:
    // As the game's own update would join a Tab press, then the lobby is opened again (the first
    // join closes it) so that the developer interface is drawn.
    void Join(Glimmerstack::Engine& engine) {
        multiplayer.NewFrame(KeyFrame(lobbyWindow, kKeyTab, true));
        multiplayer.ProcessJoins();
        HandleMultiplayerEvents(engine);
        multiplayer.EndFrame();
        if (!multiplayer.players.empty()) playerId = multiplayer.players.front().id;
        if (!engine.IsWindowValid(lobbyWindow)) CreateLobbyWindow(engine);
    }
    // What a binding row does after adding a binding: edit the registry in place, then report it.
    void EditThrottle(Glimmerstack::Engine& engine) {
        ic::System& global = engine.GlobalInputSystem();
        const ic::System* player = multiplayer.PlayerRuntimeSystem(playerId);
        lobbyBindingsBefore = ThrottleBindings(lobbyInputSystem);
        playerBindingsBefore = player ? ThrottleBindings(*player) : 0;
        playerThrottleBefore = player ? ThrottleOnT(droneInput, *player, lobbyWindow) : -1.0f;
        ic::ActionDesc* throttle = global.registry.FindAction("Drone", "Throttle");
        ASSERT_NE(throttle, nullptr);
        throttle->bindings.push_back(
            ic::Registry::KeyCompositeAxis1D("Throttle", kKeyG, kKeyT, ic::KeyboardLayoutMode::ByKeyCode));
        inputEditor.MarkBindingsChanged(global);
    }
};

}  // namespace

TEST(FlitterwingGameRun, DeveloperInterfaceRegistersToolsAndSpreadsBindingEdits) {
    ToolsGame game;
    const std::string out = gametest::RunInTempDir(game, 160, 90);

    // The "Tools" menu: the editor's two windows, then the inspector, all closed.
    ASSERT_EQ(game.entriesAfterInit.size(), 3u);
    const char* labels[3] = {"Input Editor", "Input Devices", "Inspector"};
    const bool* flags[3] = {&game.inputEditor.editorOpen, &game.inputEditor.devicesOpen,
                            &game.tuningPage.inspector().open};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(game.entriesAfterInit[i].menu, "Tools");
        EXPECT_EQ(game.entriesAfterInit[i].label, labels[i]);
        EXPECT_FALSE(game.entriesAfterInit[i].open);
        EXPECT_EQ(game.entriesAfterInit[i].flag, flags[i]);
    }
    EXPECT_EQ(game.mapAfterInit, "Drone");
    EXPECT_EQ(game.actionAfterInit, "Throttle");
    EXPECT_EQ(game.rootAfterInit, 0);

    ASSERT_EQ(game.frames, 2);
    ASSERT_NE(game.playerId, 0) << out;
    EXPECT_TRUE(game.lobbyValidWhenDrawn);
    // The editor drew (its selection survived its own repair) and kept Drone / Throttle / 0.
    EXPECT_EQ(game.inputEditor.selectedMap, "Drone");
    EXPECT_EQ(game.inputEditor.selectedAction, "Throttle");
    EXPECT_EQ(game.inputEditor.selectedRootIndex, 0);
    // Before the edit neither copy knew the T binding; after the editor's frame both do.
    EXPECT_EQ(game.lobbyBindingsBefore, 3u);
    EXPECT_EQ(game.playerBindingsBefore, 3u);
    EXPECT_FLOAT_EQ(game.playerThrottleBefore, 0.0f);
    EXPECT_EQ(game.globalBindingsAfter, 4u);
    EXPECT_EQ(game.lobbyBindingsAfter, 4u);
    EXPECT_EQ(game.playerBindingsAfter, 4u);
    EXPECT_FLOAT_EQ(game.playerThrottleAfter, 1.0f);
    EXPECT_FLOAT_EQ(game.lobbyThrottleAfter, 1.0f);
}

// A font file that cannot be used ends start-up with the glyph cache's message, as the program's
// entry reports it. The loading screen's HUD frame that the font error interrupts is ended on the
// way out, while its target exists: no framebuffer name is bound after it was deleted.
TEST(FlitterwingGameRun, AnUnusableFontEndsStartUpWithItsMessageAndNoGlError) {
    testsupport::TempDir dir;
    dir.Write("config.ini", "width=160\nheight=90\n");
    const std::string font = dir.Write("assets/fonts/FiraMono-Regular.otf", "not a font");
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    std::string message;
    const std::string errors = testsupport::CaptureStderr([&] {
        auto engine = std::make_unique<Glimmerstack::Engine>();
        auto game = std::make_unique<ShortGame>();
        Glimmerstack::EngineConfig config;
        config.width = 160;
        config.height = 90;
        config.glDebug = true;
        message = testsupport::ThrownMessage([&] { engine->Run(*game, config); });
        // The program's entry releases the game first, then the engine.
        game.reset();
        engine.reset();
    });
    EXPECT_EQ(message, "GlyphCache: stbtt_InitFont failed: " + font);
    EXPECT_EQ(errors.find("GL DEBUG"), std::string::npos) << errors;
}

// The shipped font with hhea line metrics far smaller than its glyphs once let the HUD draw and
// then ended the game at the first crash, when the end message asked for a glyph no atlas page
// holds. It now ends start-up instead, with the file and the fault named.
TEST(FlitterwingGameRun, AFontWhoseGlyphsOutgrowAnAtlasPageEndsStartUpWithItsMessage) {
    testsupport::TempDir dir;
    dir.Write("config.ini", "width=160\nheight=90\n");
    const std::string font = dir.Write("assets/fonts/FiraMono-Regular.otf", fonttest::WithLineMetrics(200, -100));
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    auto engine = std::make_unique<Glimmerstack::Engine>();
    auto game = std::make_unique<ShortGame>();
    Glimmerstack::EngineConfig config;
    config.width = 160;
    config.height = 90;
    const std::string message = testsupport::ThrownMessage([&] { engine->Run(*game, config); });
    game.reset();
    engine.reset();
    EXPECT_EQ(message.rfind("GlyphCache: unusable font file: " + font + " (glyphs reach 2500 pixels across", 0), 0u)
        << message;
}
