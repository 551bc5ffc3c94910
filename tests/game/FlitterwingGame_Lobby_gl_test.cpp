// The lobby window's toggle key through the whole game, with keys typed by xdotool on a private X
// server: a player joins and leaves, and O in the reopened lobby must not close the program's
// last window; once a second player has a window, O closes the lobby.

#include "game/FlitterwingGame.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/PrivateXServer.h"
#include "tests/game/GameTestRun.h"

using namespace Flitterwing;

namespace {

std::string FirstLineOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[128];
        if (fgets(buffer, sizeof buffer, pipe)) out = buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// One step of the script: its command runs once, then the game's frames are watched (in real
// time, at most 10 s; llvmpipe is slow) until its condition holds.
struct Step {
    std::string name;
    std::function<void()> command;
    std::function<bool()> done;
};

// The game, driven by a script from its update; it quits a few frames after the script ended.
class ScriptedLobbyGame : public FlitterwingGame {
public:
    std::vector<Step> steps;
    std::size_t stepIndex = 0;
    std::string failedStep;
    int frames = 0;
    int framesAfterScript = 0;
    bool lobbyOpenAtEnd = false;
    bool lobbySawO = false;  // the key reached the lobby window's input

    void OnUpdate(Glimmerstack::Engine& engine, double dt) override {
        ++frames;
        RunScript();
        if (engine.IsWindowValid(lobbyWindow) && engine.InputState(lobbyWindow).keys[GLFW_KEY_O]) lobbySawO = true;
        FlitterwingGame::OnUpdate(engine, dt);
        if (stepIndex < steps.size() || !failedStep.empty()) {
            if (!failedStep.empty()) engine.RequestQuit();
            return;
        }
        if (++framesAfterScript >= 5) {
            lobbyOpenAtEnd = engine.IsWindowValid(lobbyWindow);
            engine.RequestQuit();
        }
    }

private:
    void RunScript() {
        using Clock = std::chrono::steady_clock;
        if (stepIndex >= steps.size()) return;
        Step& step = steps[stepIndex];
        if (!started) {
            if (step.command) step.command();
            started = true;
            since = Clock::now();
        }
        if (step.done()) {
            ++stepIndex;
            started = false;
        } else if (Clock::now() - since > std::chrono::seconds(10)) {
            failedStep = step.name;
            stepIndex = steps.size();
        }
    }
    bool started = false;
    std::chrono::steady_clock::time_point since;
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
    game.steps = {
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
    };
    gametest::RunInTempDir(game, 160, 90);

    EXPECT_EQ(game.failedStep, "");
    EXPECT_EQ(game.stepIndex, game.steps.size()) << "the program ended during the script";
    EXPECT_EQ(game.framesAfterScript, 5);
    EXPECT_TRUE(game.lobbySawO);
    EXPECT_TRUE(lobbyOpenAfterFirstO);
    // The second player's window keeps the program going after the lobby closed.
    EXPECT_FALSE(game.lobbyOpenAtEnd);
    // The first player's slot stays in the list, inactive: a slot alone keeps no window open.
    EXPECT_EQ(game.playerSlots.size(), 2u);
}
