/*
 * Checks the planning side of the window layout without real windows: column counts, plans for the
 * windowed grid and for the fill-screen split, and the limits on cell sizes and positions. Plans
 * are compared as lists of rects, and Rects turns a plan with no rect into {-1, -1, -1, -1}. The
 * last test calls ArrangePlayerWindowsInGrid with a fake engine while GLFW is not initialised, to
 * show that nothing reaches GLFW.
 */
#include "packages/localMultiplayer/WindowTools.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

using namespace Glimmerstack::packages::localMultiplayer;

namespace {

// Mode 1 is fill screen. Split 1 stacks two players top and bottom instead of side by side.
WindowGridConfig FillScreen(int twoPlayerSplit = 0) {
    WindowGridConfig config;
    config.mode = 1;
    config.twoPlayerSplit = twoPlayerSplit;
    config.undecorated = true;
    return config;
}

std::vector<ScreenRect> Rects(const std::vector<WindowPlan>& plans) {
    std::vector<ScreenRect> rects;
    for (const WindowPlan& plan : plans) rects.push_back(plan.rect.value_or(ScreenRect{-1, -1, -1, -1}));
    return rects;
}

}  // namespace

TEST(WindowLayoutGrid, AutomaticColumnsAreTheRoundedUpSquareRootOfLiveWindows) {
    struct Case { int live, columns, expected; };
    // Automatic columns are ceil(sqrt(live)): 5 gives 3, 10 gives 4, and 0 still gives 1. A
    // positive column count is used as given, while a negative one counts as automatic, so 4
    // windows with -3 get 2.
    const Case cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 2}, {4, 0, 2}, {5, 0, 3}, {9, 0, 3},
                          {10, 0, 4}, {17, 0, 5}, {0, 0, 1}, {5, 2, 2}, {4, -3, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(GridColumnCount(c.live, c.columns), c.expected) << c.live << " windows, columns " << c.columns;
}

TEST(WindowLayoutGrid, WindowedGridFillsRowByRowFromTheOrigin) {
    WindowGridConfig config;  // origin (40, 40), cells 640 x 360, gap 8, automatic columns
    // The arguments are live windows, placeable windows and the work area. Columns step by 640 +
    // 8, giving x = 40, 688 and 1336, and row two sits at y = 408.
    std::vector<WindowPlan> plans = PlanPlayerWindows(config, 5, 5, std::nullopt);
    EXPECT_EQ(Rects(plans), (std::vector<ScreenRect>{{40, 40, 640, 360}, {688, 40, 640, 360}, {1336, 40, 640, 360},
                                                     {40, 408, 640, 360}, {688, 408, 640, 360}}));
    EXPECT_TRUE(plans[0].decorated);

    // Columns come from the live windows, places only from those that can be placed.
    config.undecorated = true;
    // 4 live windows give 2 columns, but only 3 windows are placed.
    plans = PlanPlayerWindows(config, 4, 3, std::nullopt);
    EXPECT_EQ(Rects(plans), (std::vector<ScreenRect>{{40, 40, 640, 360}, {688, 40, 640, 360}, {40, 408, 640, 360}}));
    EXPECT_FALSE(plans[2].decorated);

    config.columns = 1;
    EXPECT_EQ(Rects(PlanPlayerWindows(config, 2, 2, std::nullopt)),
              (std::vector<ScreenRect>{{40, 40, 640, 360}, {40, 408, 640, 360}}));
    EXPECT_TRUE(PlanPlayerWindows(config, 0, 0, std::nullopt).empty());
}

// The page's cell size rows are unbounded integers; a window is never planned below 1 by 1.
TEST(WindowLayoutGrid, CellSizesBelowOneCountAsOne) {
    struct Case { int width, height, gap; std::vector<ScreenRect> expected; };
    // Each step is the clamped size plus the gap: 40 + 1 + 8 = 49. The int minimum width also
    // becomes 1, and height 5 with gap 2 puts row two at 40 + 5 + 2 = 47.
    const Case cases[] = {
        {-1, 0, 8, {{40, 40, 1, 1}, {49, 40, 1, 1}, {40, 49, 1, 1}}},
        {0, -360, 0, {{40, 40, 1, 1}, {41, 40, 1, 1}, {40, 41, 1, 1}}},
        {std::numeric_limits<int>::min(), 5, 2, {{40, 40, 1, 5}, {43, 40, 1, 5}, {40, 47, 1, 5}}},
    };
    for (const Case& c : cases) {
        WindowGridConfig config;
        config.cellWidth = c.width;
        config.cellHeight = c.height;
        config.gap = c.gap;
        EXPECT_EQ(Rects(PlanPlayerWindows(config, 3, 3, std::nullopt)), c.expected) << c.width << " x " << c.height;
    }
    // Positions far outside int stay at its limits instead of overflowing.
    WindowGridConfig config;
    // Column two would sit at INT_MAX + INT_MAX + 8, so it saturates at the int maximum.
    config.cellWidth = std::numeric_limits<int>::max();
    config.originX = std::numeric_limits<int>::max();
    const std::vector<ScreenRect> rects = Rects(PlanPlayerWindows(config, 2, 2, std::nullopt));
    EXPECT_EQ(rects[1].x, std::numeric_limits<int>::max());
    EXPECT_EQ(rects[1].width, std::numeric_limits<int>::max());
}

TEST(WindowLayoutFillScreen, SplitsTheWorkAreaWithRemaindersToTheLastColumnAndRow) {
    struct Case {
        int live;
        int split;
        ScreenRect area;
        std::vector<ScreenRect> expected;
    };
    const ScreenRect hd{0, 0, 1920, 1080};
    const ScreenRect odd{100, 50, 1000, 1001};
    // Each cell gets the area divided by the columns or rows, and the last column or row takes the
    // remainder. For 5 windows in the 1000 x 1001 area there are 3 columns of 333, with the last
    // one 334, at x = 100, 433 and 766. There are 2 rows of 500, with the last one 501.
    const std::vector<Case> cases = {
        {1, 0, hd, {{0, 0, 1920, 1080}}},
        {2, 0, hd, {{0, 0, 960, 1080}, {960, 0, 960, 1080}}},
        {2, 1, hd, {{0, 0, 1920, 540}, {0, 540, 1920, 540}}},
        {2, 0, {0, 0, 1001, 600}, {{0, 0, 500, 600}, {500, 0, 501, 600}}},
        {3, 0, hd, {{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}}},
        {4, 1, odd, {{100, 50, 500, 500}, {600, 50, 500, 500}, {100, 550, 500, 501}, {600, 550, 500, 501}}},
        {5, 0, odd, {{100, 50, 333, 500}, {433, 50, 333, 500}, {766, 50, 334, 500}, {100, 550, 333, 501},
                     {433, 550, 333, 501}}},
        {6, 0, hd, {{0, 0, 640, 540}, {640, 0, 640, 540}, {1280, 0, 640, 540}, {0, 540, 640, 540},
                    {640, 540, 640, 540}, {1280, 540, 640, 540}}},
        {7, 0, odd, {{100, 50, 333, 333}, {433, 50, 333, 333}, {766, 50, 334, 333}, {100, 383, 333, 333},
                     {433, 383, 333, 333}, {766, 383, 334, 333}, {100, 716, 333, 335}}},
        {9, 0, hd, {{0, 0, 640, 360}, {640, 0, 640, 360}, {1280, 0, 640, 360}, {0, 360, 640, 360},
                    {640, 360, 640, 360}, {1280, 360, 640, 360}, {0, 720, 640, 360}, {640, 720, 640, 360},
                    {1280, 720, 640, 360}}},
    };
    for (const Case& c : cases) {
        const std::vector<WindowPlan> plans = PlanPlayerWindows(FillScreen(c.split), c.live, c.live, c.area);
        EXPECT_EQ(Rects(plans), c.expected) << c.live << " windows, split " << c.split;
        for (const WindowPlan& plan : plans) EXPECT_FALSE(plan.decorated);
    }

    // Three live windows of which two can be placed: still the quarters of four.
    EXPECT_EQ(Rects(PlanPlayerWindows(FillScreen(), 3, 2, hd)),
              (std::vector<ScreenRect>{{0, 0, 960, 540}, {960, 0, 960, 540}}));
    // Cells never shrink below one pixel.
    EXPECT_EQ(ChooseFillScreenLayout(5, 0, 2, 1)->cellWidth, 1);
    EXPECT_EQ(ChooseFillScreenLayout(5, 0, 2, 1)->cellHeight, 1);
    // Without a work area (no monitor) nothing is planned.
    EXPECT_TRUE(PlanPlayerWindows(FillScreen(), 3, 3, std::nullopt).empty());
}

TEST(WindowLayoutFillScreen, TenOrMoreWindowsOnlyGetTheirDecorationBack) {
    // With ten live windows there is no fill-screen layout. Each placeable window gets a decorated
    // plan with no rect, and no work area is needed to produce it.
    const std::vector<WindowPlan> plans = PlanPlayerWindows(FillScreen(), 10, 9, std::nullopt);
    ASSERT_EQ(plans.size(), 9u);
    for (const WindowPlan& plan : plans) EXPECT_EQ(plan, (WindowPlan{true, std::nullopt}));
    EXPECT_FALSE(ChooseFillScreenLayout(10, 0, 1920, 1080).has_value());
}

namespace {

int g_glfwErrors = 0;

// Any engine with the two lookups by window id; here none of its windows has a GLFW window.
struct FakeEngine {
    // Works as an engine through its two lookups alone. asked records every validity query in
    // order.
    std::set<std::uint32_t> windows;
    mutable std::vector<std::uint32_t> asked;
    bool IsWindowValid(std::uint32_t id) const {
        asked.push_back(id);
        return windows.count(id) != 0;
    }
    GLFWwindow* DebugGetGlfwWindow(std::uint32_t) const { return nullptr; }
};

}  // namespace

TEST(WindowLayoutArrange, NoLiveWindowMeansNoGlfwCall) {
    // GLFW is not initialised here, so any call would report GLFW_NOT_INITIALIZED.
    GLFWerrorfun previous = glfwSetErrorCallback([](int, const char*) { ++g_glfwErrors; });
    g_glfwErrors = 0;
    FakeEngine engine{{7}, {}};
    const std::vector<Player> players = {{1, "default", {}, 0}, {2, "default", {}, 5}};
    ArrangePlayerWindowsInGrid(engine, players, FillScreen());
    // Window 0 means no window and is skipped without a query. Window 5 is invalid, so no live
    // window remains and no GLFW function runs, not even the work-area query that fill screen
    // would need.
    EXPECT_EQ(engine.asked, std::vector<std::uint32_t>{5});  // window 0 is never asked about
    EXPECT_EQ(g_glfwErrors, 0);

    // Live windows without GLFW windows count but are not touched in the windowed grid.
    const std::vector<Player> live = {{3, "default", {}, 7}};
    // Window 7 is valid but has no GLFW window, so it is counted and left alone.
    ArrangePlayerWindowsInGrid(engine, live, WindowGridConfig{});
    EXPECT_EQ(g_glfwErrors, 0);
    // Restores the previous callback so later tests keep their own.
    glfwSetErrorCallback(previous);
}
