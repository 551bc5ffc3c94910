/*
 * Plans and applies the placement of player output windows. For any mode other than 1, windows go
 * into a grid of fixed cells from the config; for mode 1, up to nine windows tile the primary
 * monitor's work area, and ten or more only get their decoration restored. The arithmetic
 * functions compute rectangles and plans from counts and sizes alone; ArrangePlayerWindowsInGrid
 * counts windowed players whose window the lookup still reports valid, fetches the work area when
 * needed and applies each plan's decoration, position and size through GLFW.
 */
#include "packages/localMultiplayer/WindowTools.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Glimmerstack::packages::localMultiplayer {

// [SECTION] Arithmetic

int GridColumnCount(int liveWindows, int columns) {
    int c = columns;
    // With no column count given, the grid is about square: 5 windows give ceil(2.236) = 3
    // columns; 0 windows give 0, raised to 1 by the return.
    if (c <= 0) c = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(liveWindows))));
    return c > 0 ? c : 1;
}

std::optional<FillScreenLayout> ChooseFillScreenLayout(int liveWindows, int twoPlayerSplit, int width, int height) {
    // columns, rows: cells are width / columns by height / rows.
    int columns = 0;
    int rows = 0;
    switch (liveWindows) {
        case 1: columns = 1, rows = 1; break;
        // A twoPlayerSplit of 1 stacks two windows vertically; any other value puts them side by
        // side.
        case 2: twoPlayerSplit == 1 ? (columns = 1, rows = 2) : (columns = 2, rows = 1); break;
        case 3:
        case 4: columns = 2, rows = 2; break;
        case 5:
        case 6: columns = 3, rows = 2; break;
        case 7:
        case 8:
        case 9: columns = 3, rows = 3; break;
        default: return std::nullopt;
    }
    FillScreenLayout layout;
    layout.columns = columns;
    // A 1920 by 1080 work area with five windows uses 3 by 2 cells of 640 by 540; each size is at
    // least 1 pixel.
    layout.cellWidth = std::max(width / columns, 1);
    layout.cellHeight = std::max(height / rows, 1);
    // These mark the cells that FillScreenCellRect stretches to the work area's edges.
    layout.lastColumn = columns - 1;
    layout.lastRow = rows - 1;
    return layout;
}

namespace {
// The page's integer rows are unbounded: the sums are taken wide and brought back into int.
int ClampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

ScreenRect GridCellRect(const WindowGridConfig& config, int columns, int place) {
    // Places fill rows left to right: with 3 columns, place 4 is column 1, row 1.
    const int column = place % columns;
    const int row = place / columns;
    // A window cannot be smaller than one pixel; GLFW asserts on a negative size.
    const int width = std::max(config.cellWidth, 1);
    const int height = std::max(config.cellHeight, 1);
    // Each step is a cell plus the gap: origin 100, width 320, gap 10 put column 2 at 100 + 2 ×
    // 330 = 760.
    const long long stepX = static_cast<long long>(width) + config.gap;
    const long long stepY = static_cast<long long>(height) + config.gap;
    return {ClampToInt(config.originX + column * stepX), ClampToInt(config.originY + row * stepY), width, height};
}

ScreenRect FillScreenCellRect(const FillScreenLayout& layout, const ScreenRect& workArea, int place) {
    const int column = place % layout.columns;
    const int row = place / layout.columns;
    ScreenRect rect{workArea.x + layout.cellWidth * column, workArea.y + layout.cellHeight * row, layout.cellWidth,
                    layout.cellHeight};
    // The last column and row reach the right and bottom edges of the work area.
    if (column == layout.lastColumn) rect.width = workArea.width - layout.cellWidth * column;
    // With width 1921 in three 640-pixel columns, the last column is 1921 - 1280 = 641 wide, so no
    // strip is left over.
    if (row == layout.lastRow) rect.height = workArea.height - layout.cellHeight * row;
    return rect;
}

std::vector<WindowPlan> PlanPlayerWindows(const WindowGridConfig& config, int liveWindows, int placedWindows,
                                          const std::optional<ScreenRect>& workArea) {
    std::vector<WindowPlan> plans;
    if (liveWindows <= 0) return plans;
    const bool decorated = !config.undecorated;
    // Every mode other than 1 gives the fixed grid.
    if (config.mode != 1) {
        const int columns = GridColumnCount(liveWindows, config.columns);
        // The live count sets the columns, but only placed windows get a plan, one per place in
        // order.
        for (int k = 0; k < placedWindows; ++k) plans.push_back({decorated, GridCellRect(config, columns, k)});
        return plans;
    }
    if (liveWindows >= 10) {
        // Too many to split: windows only get their decoration back and stay where they are.
        plans.assign(static_cast<std::size_t>(std::max(placedWindows, 0)), WindowPlan{true, std::nullopt});
        return plans;
    }
    // Without a work area the fill-screen mode plans nothing, so the windows stay as they are.
    if (!workArea) return plans;
    // Here liveWindows is between 1 and 9, every value the layout's switch handles, so the layout
    // is present.
    const auto layout = ChooseFillScreenLayout(liveWindows, config.twoPlayerSplit, workArea->width, workArea->height);
    for (int k = 0; k < placedWindows; ++k) plans.push_back({decorated, FillScreenCellRect(*layout, *workArea, k)});
    return plans;
}

// [SECTION] GLFW

std::optional<ScreenRect> PrimaryMonitorWorkArea() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return std::nullopt;
    ScreenRect area;
    glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    // A work area without size falls back to the video mode's size, keeping the position the work
    // area call gave.
    if (area.width <= 0 || area.height <= 0) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        if (!mode) return std::nullopt;
        area.width = mode->width;
        area.height = mode->height;
    }
    return area;
}

void ArrangePlayerWindowsInGrid(const OutputWindowLookup& windows, const std::vector<Player>& players,
                                const WindowGridConfig& config) {
    int live = 0;
    std::vector<GLFWwindow*> placed;
    for (const Player& player : players) {
        if (player.window == 0 || !windows.IsWindowValid(player.window)) continue;
        ++live;
        // Live counts every valid window, but only windows whose GLFW handle the lookup returns
        // are placed, so plans never exceed `placed`.
        if (GLFWwindow* window = windows.DebugGetGlfwWindow(player.window)) placed.push_back(window);
    }
    if (live == 0) return;

    std::optional<ScreenRect> workArea;
    // The work area is fetched only when the fill-screen tiling will be used; if that fails, no
    // window is changed.
    if (config.mode == 1 && live <= 9) {
        workArea = PrimaryMonitorWorkArea();
        if (!workArea) return;
    }
    const std::vector<WindowPlan> plans = PlanPlayerWindows(config, live, static_cast<int>(placed.size()), workArea);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // Decoration is set even for plans without a rectangle, which only restore the title bar
        // and border.
        glfwSetWindowAttrib(placed[i], GLFW_DECORATED, plans[i].decorated ? GLFW_TRUE : GLFW_FALSE);
        if (!plans[i].rect) continue;
        glfwSetWindowPos(placed[i], plans[i].rect->x, plans[i].rect->y);
        glfwSetWindowSize(placed[i], plans[i].rect->width, plans[i].rect->height);
    }
}

}  // namespace Glimmerstack::packages::localMultiplayer
