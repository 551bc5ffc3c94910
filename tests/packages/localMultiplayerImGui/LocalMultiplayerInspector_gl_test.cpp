// The page's arrangement switch against real engine windows: the grid reaches the windows only
// while "Auto Arrange Windows" is on, a window moved by hand is put back in the next frame, and
// "Undecorated Windows" acts only through the arrangement.
#include "packages/localMultiplayerImGui/LocalMultiplayerInspector.h"

// GLEW before GLFW's own GL header.
#include "support/EngineTestGame.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

using Glimmerstack::Engine;
using Glimmerstack::packages::localMultiplayer::Manager;
using Glimmerstack::packages::localMultiplayer::ScreenRect;
using namespace Glimmerstack::packages::localMultiplayerImGui;

ScreenRect ReadBack(GLFWwindow* window) {
    ScreenRect r;
    glfwGetWindowPos(window, &r.x, &r.y);
    glfwGetWindowSize(window, &r.width, &r.height);
    return r;
}

TEST(LocalMultiplayerPageWindows, AutoArrangePlacesAndKeepsPlayerWindowsInTheGrid) {
    Engine engine;
    Manager manager;
    InspectorState state;
    state.grid.originX = 100;
    state.grid.originY = 60;
    state.grid.cellWidth = 64;
    state.grid.cellHeight = 48;
    state.grid.gap = 4;
    state.grid.columns = 2;
    state.undecoratedWindows = true;

    const ScreenRect first{100, 60, 64, 48}, second{168, 60, 64, 48};
    GLFWwindow* windows[2] = {nullptr, nullptr};
    enum class Step { Off, On, MovedByHandWhileOff, BackOn, Done } step = Step::Off;
    int stepFrames = 0;
    bool decoratedWhileOff = false, placedWhileOff = false, placed = false, stayedMoved = false, putBack = false,
         undecorated = false;

    testsupport::ScriptedGame game;
    game.quitAfterFrames = 0;
    game.init = [&](Engine& e) {
        for (int n = 0; n < 2; ++n) {
            const unsigned id = e.CreateOutputWindow(testsupport::TinyWindow("Player window", 32, 32));
            windows[n] = e.DebugGetGlfwWindow(id);
            Glimmerstack::packages::localMultiplayer::Player player;
            player.id = n + 1;
            player.group = "default";
            player.window = id;
            manager.players.push_back(player);
        }
    };
    game.update = [&](Engine& e, int frame, double) {
        ApplyInspectorState(e, manager, state);
        ++stepFrames;
        switch (step) {
        case Step::Off:
            // Undecorated is set but nothing arranges: the windows keep their decoration and place.
            if (stepFrames < 10) break;
            decoratedWhileOff = glfwGetWindowAttrib(windows[0], GLFW_DECORATED) == GLFW_TRUE;
            placedWhileOff = ReadBack(windows[0]) == first;
            state.autoArrangeWindows = true;
            step = Step::On;
            stepFrames = 0;
            break;
        case Step::On:
            placed = ReadBack(windows[0]) == first && ReadBack(windows[1]) == second;
            undecorated = glfwGetWindowAttrib(windows[1], GLFW_DECORATED) == GLFW_FALSE;
            if (placed && undecorated) {
                state.autoArrangeWindows = false;
                glfwSetWindowPos(windows[0], 400, 300);
                step = Step::MovedByHandWhileOff;
                stepFrames = 0;
            }
            break;
        case Step::MovedByHandWhileOff:
            // Switched off, the page leaves a moved window where it was put.
            stayedMoved = stepFrames > 3 && ReadBack(windows[0]) == ScreenRect{400, 300, 64, 48};
            if (stayedMoved) {
                state.autoArrangeWindows = true;
                step = Step::BackOn;
                stepFrames = 0;
            }
            break;
        case Step::BackOn:
            putBack = ReadBack(windows[0]) == first;
            if (putBack) step = Step::Done;
            break;
        case Step::Done: break;
        }
        if (step == Step::Done || frame > 400) e.RequestQuit();
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("Lobby", 32, 32));
    EXPECT_TRUE(decoratedWhileOff);
    EXPECT_FALSE(placedWhileOff);
    EXPECT_TRUE(placed);
    EXPECT_TRUE(undecorated);
    EXPECT_TRUE(stayedMoved);
    EXPECT_TRUE(putBack);
}

}  // namespace
