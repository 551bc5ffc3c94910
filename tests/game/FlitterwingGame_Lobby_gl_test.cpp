// The lobby window's toggle key through the whole game, with keys typed by xdotool on a private X
// server: a player joins and leaves, and O in the reopened lobby must not close the program's
// last window; once a second player has a window, O closes the lobby.

#include "game/FlitterwingGame.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/PrivateXServer.h"
#include "support/XdotoolScript.h"
#include "tests/game/GameTestRun.h"

using namespace Flitterwing;

namespace {

using testsupport::FirstLineOf;
using testsupport::Step;

// The game, driven by a script from its update; it quits a few frames after the script ended.
class ScriptedLobbyGame : public FlitterwingGame {
public:
    // Steps wait up to 10 s each: llvmpipe is slow.
    std::unique_ptr<testsupport::StepRunner> script;
    int frames = 0;
    int framesAfterScript = 0;
    bool lobbyOpenAtEnd = false;
    bool lobbySawO = false;  // the key reached the lobby window's input

    void OnUpdate(Glimmerstack::Engine& engine, double dt) override {
        ++frames;
        const bool ended = script->Pass();
        if (engine.IsWindowValid(lobbyWindow) && engine.InputState(lobbyWindow).keys[GLFW_KEY_O]) lobbySawO = true;
        FlitterwingGame::OnUpdate(engine, dt);
        if (!ended || !script->Failed().empty()) {
            if (!script->Failed().empty()) engine.RequestQuit();
            return;
        }
        if (++framesAfterScript >= 5) {
            lobbyOpenAtEnd = engine.IsWindowValid(lobbyWindow);
            engine.RequestQuit();
        }
    }
};

}  // namespace

TEST(FlitterwingGameLobby, TheLobbyToggleNeverClosesTheLastWindow) {
    testsupport::PrivateXServer server;
    ScriptedLobbyGame game;
    const auto focus = [&](const std::string& title) {
        const std::string xid =
            FirstLineOf("DISPLAY=" + server.display() + " xdotool search --sync --name '" + title + "'");
        server.Run("xdotool windowfocus --sync " + xid);
    };
    int mark = 0;
    bool lobbyOpenAfterFirstO = false;
    const auto framesLater = [&](int count) { return [&game, &mark, count] { return game.frames >= mark + count; }; };
    const auto markNow = [&] { mark = game.frames; };
    game.script = std::make_unique<testsupport::StepRunner>(std::vector<Step>{
        {"lobby focused", [&] { focus("^Flitterwing - Lobby$"); }, [&] { return game.frames >= 3; }},
        {"Tab joins", [&] { server.Run("xdotool keydown Tab"); }, [&] { return game.multiplayer.players.size() == 1; }},
        {"Tab released", [&] { server.Run("xdotool keyup Tab"), markNow(); }, framesLater(3)},
        {"player window focused", [&] { focus("^Flitterwing - Player 1"), markNow(); }, framesLater(3)},
        {"Backspace leaves and reopens the lobby", [&] { server.Run("xdotool keydown BackSpace"); },
         [&] { return game.multiplayer.players.empty() && game.lobbyWindow != 0; }},
        {"Backspace released", [&] { server.Run("xdotool keyup BackSpace"), markNow(); }, framesLater(3)},
        {"lobby focused again", [&] { focus("^Flitterwing - Lobby$"), markNow(); }, framesLater(3)},
        {"O pressed in the lobby", [&] { server.Run("xdotool keydown o"); }, [&] { return game.lobbySawO; }},
        {"O released", [&] { server.Run("xdotool keyup o"), markNow(); }, framesLater(3)},
        // With a player window open the same key does close the lobby.
        {"Tab joins a second player",
         [&] { lobbyOpenAfterFirstO = game.lobbyWindow != 0, server.Run("xdotool keydown Tab"); },
         [&] { return game.multiplayer.players.size() == 1; }},
        {"Tab released again", [&] { server.Run("xdotool keyup Tab"), markNow(); }, framesLater(3)},
        {"lobby focused a third time", [&] { focus("^Flitterwing - Lobby$"), markNow(); }, framesLater(3)},
        {"O closes the lobby", [&] { server.Run("xdotool keydown o"); }, [&] { return game.lobbyWindow == 0; }},
        {"O released again", [&] { server.Run("xdotool keyup o"), markNow(); }, framesLater(3)},
    }, std::chrono::seconds(10));
    gametest::RunInTempDir(game, 160, 90);

    EXPECT_EQ(game.script->Failed(), "");
    EXPECT_EQ(game.script->Current(), "") << "the program ended during the script";
    EXPECT_EQ(game.framesAfterScript, 5);
    EXPECT_TRUE(game.lobbySawO);
    EXPECT_TRUE(lobbyOpenAfterFirstO);
    // The second player's window keeps the program going after the lobby closed.
    EXPECT_FALSE(game.lobbyOpenAtEnd);
    // The second player took the first one's slot: the list did not grow.
    EXPECT_EQ(game.playerSlots.size(), 1u);
}
