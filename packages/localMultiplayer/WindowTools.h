#pragma once
// Placement of the players' output windows: a grid of equal cells at a chosen origin (windowed
// grid) or a split of the primary monitor's work area (fill screen), and whether the windows
// are decorated.
//
// The arithmetic is pure (PlanPlayerWindows and its helpers) and needs no window; only
// ArrangePlayerWindowsInGrid talks to GLFW. Positions and sizes are GLFW screen coordinates.
// Nothing is reported: a missing monitor or video mode leaves every window as it was.
// Main thread only, like every GLFW window call.

#include <concepts>
#include <cstdint>
#include <optional>
#include <vector>

#include "packages/localMultiplayer/LocalMultiplayer.h"

struct GLFWwindow;

namespace Glimmerstack::packages::localMultiplayer {

struct WindowGridConfig {
    std::int32_t mode = 0;            // 1 fill screen; anything else windowed grid
    std::int32_t twoPlayerSplit = 0;  // fill screen with two windows: 1 top and bottom, else side by side
    std::int32_t originX = 40;
    std::int32_t originY = 40;
    std::int32_t cellWidth = 640;
    std::int32_t cellHeight = 360;
    std::int32_t gap = 8;
    std::int32_t columns = 0;  // 0 or less: automatic
    bool undecorated = false;
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What to do with one placed window. Without `rect` only the decoration changes.
struct WindowPlan {
    bool decorated = true;
    std::optional<ScreenRect> rect;
    friend bool operator==(const WindowPlan&, const WindowPlan&) = default;
};

// The split of the work area for n windows; the last column and row take the remainders.
struct FillScreenLayout {
    int columns = 1;
    int cellWidth = 0;
    int cellHeight = 0;
    int lastColumn = 0;
    int lastRow = 0;
};

// The windowed grid's columns for n live windows: `columns` when above 0, else the single-
// precision square root of n rounded up; never below 1.
int GridColumnCount(int liveWindows, int columns);
// Layout for 1 to 9 live windows (cells of at least 1 by 1); nullopt for any other count.
std::optional<FillScreenLayout> ChooseFillScreenLayout(int liveWindows, int twoPlayerSplit, int width, int height);
ScreenRect GridCellRect(const WindowGridConfig& config, int columns, int place);
ScreenRect FillScreenCellRect(const FillScreenLayout& layout, const ScreenRect& workArea, int place);

// The plan of every placed window in order. `liveWindows` is the count of windows the engine
// still has, which chooses the layout; `placedWindows` (at most that many) is how many of them
// actually get a place. `workArea` is read by fill screen with 9 or fewer windows only; without
// one that case plans nothing.
std::vector<WindowPlan> PlanPlayerWindows(const WindowGridConfig& config, int liveWindows, int placedWindows,
                                          const std::optional<ScreenRect>& workArea);

// The primary monitor's work area, with the size of its current video mode when the work area
// is empty; nullopt without a monitor or video mode. Needs an initialised GLFW.
std::optional<ScreenRect> PrimaryMonitorWorkArea();

// What the layout asks the engine about its output windows.
class OutputWindowLookup {
public:
    virtual ~OutputWindowLookup() = default;
    // False for 0 and for ids that name no window.
    virtual bool IsWindowValid(std::uint32_t windowId) const = 0;
    // Null when the window has no GLFW window.
    virtual GLFWwindow* DebugGetGlfwWindow(std::uint32_t windowId) const = 0;
};

// Places the windows of `players` in their order. A window takes part (counts for the layout)
// when its id is not 0 and still valid; it is placed when it also has a GLFW window. Placing
// sets GLFW_DECORATED, then the position, then the size. No live window: no GLFW call at all.
void ArrangePlayerWindowsInGrid(const OutputWindowLookup& windows, const std::vector<Player>& players,
                                const WindowGridConfig& config);

// Any engine type offering IsWindowValid and DebugGetGlfwWindow by window id.
template <class EngineLike>
concept OutputWindowProvider = !std::derived_from<EngineLike, OutputWindowLookup> &&
                               requires(EngineLike& engine, std::uint32_t id) {
                                   { engine.IsWindowValid(id) } -> std::convertible_to<bool>;
                                   { engine.DebugGetGlfwWindow(id) } -> std::convertible_to<GLFWwindow*>;
                               };

template <OutputWindowProvider EngineLike>
void ArrangePlayerWindowsInGrid(EngineLike& engine, const std::vector<Player>& players, const WindowGridConfig& config) {
    struct Adapter final : OutputWindowLookup {
        EngineLike& engine;
        explicit Adapter(EngineLike& e) : engine(e) {}
        bool IsWindowValid(std::uint32_t id) const override { return engine.IsWindowValid(id); }
        GLFWwindow* DebugGetGlfwWindow(std::uint32_t id) const override { return engine.DebugGetGlfwWindow(id); }
    };
    const Adapter adapter(engine);
    ArrangePlayerWindowsInGrid(static_cast<const OutputWindowLookup&>(adapter), players, config);
}

}  // namespace Glimmerstack::packages::localMultiplayer
