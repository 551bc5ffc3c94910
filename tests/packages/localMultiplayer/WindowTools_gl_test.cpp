/*
 * Runs ArrangePlayerWindowsInGrid against real GLFW windows on a private X server and reads back
 * where each window ends up. WindowTable stands in for the engine's lookup by window id, while the
 * last test hands over the Engine itself. Every check goes through SettlesAt because the server
 * applies moves asynchronously.
 */
#include "packages/localMultiplayer/WindowTools.h"

// GLEW before GLFW's own GL header.
#include "support/EngineTestGame.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "support/PrivateXServer.h"

using namespace Glimmerstack::packages::localMultiplayer;

namespace {

// Output windows by id, as the engine would hand them out.
struct WindowTable final : OutputWindowLookup {
    std::map<std::uint32_t, GLFWwindow*> windows;
    // Ids missing from the map count as invalid and have no GLFW window.
    bool IsWindowValid(std::uint32_t id) const override { return windows.count(id) != 0; }
    GLFWwindow* DebugGetGlfwWindow(std::uint32_t id) const override {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second;
    }
};

ScreenRect ReadBack(GLFWwindow* window) {
    ScreenRect r;
    glfwGetWindowPos(window, &r.x, &r.y);
    glfwGetWindowSize(window, &r.width, &r.height);
    return r;
}

// The X server applies moves asynchronously; give it a few polls.
bool SettlesAt(GLFWwindow* window, const ScreenRect& expected) {
    // Up to 50 polls 10 ms apart, about half a second, before giving up.
    for (int i = 0; i < 50; ++i) {
        glfwPollEvents();
        if (ReadBack(window) == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(WindowLayoutArrange, PlacesThreeRealWindowsOnThePrimaryMonitor) {
    testsupport::PrivateXServer server;  // 640 x 480, no window manager: the work area is the screen
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    // Windows without a client API, since only placement and decoration are checked.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    WindowTable table;
    for (std::uint32_t id = 1; id <= 3; ++id) {
        GLFWwindow* window = glfwCreateWindow(32, 32, "Player window", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        table.windows[id] = window;
    }
    glfwPollEvents();
    ASSERT_EQ(PrimaryMonitorWorkArea(), (ScreenRect{0, 0, 640, 480}));

    // A player without a window and one whose window is gone take no place.
    const std::vector<Player> players = {{1, "default", {}, 3}, {2, "default", {}, 0}, {3, "default", {}, 9},
                                         {4, "default", {}, 1}, {5, "default", {}, 2}};
    // The players use windows 3, 0, 9, 1 and 2. Window 0 and the missing window 9 take no place,
    // which leaves three live windows. Fill-screen mode then uses 2 columns and 2 rows over 640 x
    // 480, so each cell is 320 x 240. Cells go in player order: window 3 first, window 1 second,
    // and window 2 starts row two.
    WindowGridConfig config;
    config.mode = 1;
    config.undecorated = true;
    ArrangePlayerWindowsInGrid(table, players, config);
    EXPECT_TRUE(SettlesAt(table.windows[3], {0, 0, 320, 240}));
    EXPECT_TRUE(SettlesAt(table.windows[1], {320, 0, 320, 240}));
    EXPECT_TRUE(SettlesAt(table.windows[2], {0, 240, 320, 240}));
    for (auto& [id, window] : table.windows) EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_DECORATED), GLFW_FALSE);

    // Back to the defaults: the windowed grid, decorated, with gap 8. The second column starts at
    // 10 + 200 + 8 = 218 and the second row at 20 + 150 + 8 = 178. With undecorated off, each
    // window gets its decoration back.
    config = WindowGridConfig{};
    config.originX = 10;
    config.originY = 20;
    config.cellWidth = 200;
    config.cellHeight = 150;
    ArrangePlayerWindowsInGrid(table, players, config);
    EXPECT_TRUE(SettlesAt(table.windows[3], {10, 20, 200, 150}));
    EXPECT_TRUE(SettlesAt(table.windows[1], {218, 20, 200, 150}));
    EXPECT_TRUE(SettlesAt(table.windows[2], {10, 178, 200, 150}));
    for (auto& [id, window] : table.windows) EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_DECORATED), GLFW_TRUE);

    for (auto& [id, window] : table.windows) glfwDestroyWindow(window);
    glfwTerminate();
}

// The page's "Grid Width" and "Grid Height" are unbounded: below 1 they must not reach GLFW,
// which asserts on a negative size and aborts the process.
TEST(WindowLayoutArrange, CellSizesBelowOneGiveOnePixelWindows) {
    testsupport::PrivateXServer server;
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    WindowTable table;
    table.windows[1] = glfwCreateWindow(32, 32, "Player window", nullptr, nullptr);
    ASSERT_NE(table.windows[1], nullptr);
    WindowGridConfig config;
    config.originX = 10;
    config.originY = 20;
    // Both the negative width and the zero height become one pixel.
    config.cellWidth = -1;
    config.cellHeight = 0;
    ArrangePlayerWindowsInGrid(table, {{1, "default", {}, 1}}, config);
    EXPECT_TRUE(SettlesAt(table.windows[1], {10, 20, 1, 1}));
    glfwDestroyWindow(table.windows[1]);
    glfwTerminate();
}

// The engine itself is what the game hands to the layout.
TEST(WindowLayoutArrange, TheEnginesOutputWindowsArePlaced) {
    // Engine satisfies the OutputWindowProvider concept, so it can be passed to the layout
    // directly.
    static_assert(OutputWindowProvider<Glimmerstack::Engine>);
    testsupport::PrivateXServer server;
    Glimmerstack::Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    std::vector<bool> placed;
    game.init = [&](Glimmerstack::Engine& e) {
        for (const char* title : {"player a", "player b"}) e.CreateOutputWindow(testsupport::TinyWindow(title, 16, 16));
        // Players 1 and 2 point at windows 2 and 1, so window 2 takes the first cell. Player 3's
        // window 7 is expected to take no place.
        const std::vector<Player> players = {{1, "default", {}, 2}, {2, "default", {}, 1}, {3, "default", {}, 7}};
        WindowGridConfig config;
        config.originX = 10;
        config.originY = 20;
        config.cellWidth = 100;
        config.cellHeight = 60;
        ArrangePlayerWindowsInGrid(e, players, config);
        placed.push_back(SettlesAt(e.DebugGetGlfwWindow(2), {10, 20, 100, 60}));
        placed.push_back(SettlesAt(e.DebugGetGlfwWindow(1), {118, 20, 100, 60}));
    };
    // Placement is checked inside init, so one frame after it is enough before the game quits.
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(placed, (std::vector<bool>{true, true}));
}
