#pragma once
// Output windows: the engine's record of each GLFW window and of each output window, and the
// start-up window configuration that overrides the output windows' size and mode.
//
// [SECTION] Start-up window configuration (config.ini)
// An optional user file overriding the output windows' size, full-screen mode and monitor
// without a rebuild. Read once per run, before any window exists; the hidden shared-context
// window keeps the code's values. Bad lines are reported with path and line and ignored.
//
// [SECTION] Window: one GLFW window (output or the hidden shared-context one) and its callbacks
// [SECTION] WindowSlot: one output window with its input, render targets, LUT pass and VAO
//
// Context ownership, the rule the window records follow: `vao` and the framebuffer of
// `lutTarget` belong to the output window's own context; the framebuffer of `renderTarget`
// belongs to the hidden context; textures, renderbuffers, programs and samplers are shared.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/GlObject.h"
#include "engine/Input.h"
#include "engine/RenderTarget.h"
#include "engine/postprocessing/Lut3DPostProcess.h"

struct GLFWwindow;

namespace Glimmerstack {


// [SECTION] Start-up window configuration

// What config.ini set. The optional values apply only when `loaded` is set.
struct StartupWindowConfig {
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> monitor;
    std::optional<bool> fullscreen;
    bool loaded = false;
    std::string sourcePath;  // as built by the search; empty when nothing was loaded
};

// Tries the working directory's config.ini, then the one beside the executable; the first
// that exists (any entry, a link to nothing too) is the only one read, and one that cannot be
// is refused with a warning naming it and why. Writes "[INFO]"/"[WARN]" lines; never fails on content.
// File-system query errors (other than "not found") propagate as exceptions.
StartupWindowConfig LoadStartupWindowConfig();

// Whole-text base-10 int (optional sign); leaves `value` untouched and returns false otherwise.
bool TryParseInt(std::string const& text, int& value);

// Decimal text of the value, or "<not set>".
std::string OptionalIntText(std::optional<int> const& value);

// Without leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string Trim(std::string_view text);


struct EngineConfig;

// [SECTION] Window

// The GLFW window's user pointer; owned by whoever created it, released by DestroyWindow.
struct Window {
    GLFWwindow* handle = nullptr;  // owned
    int framebufferWidth = 0;      // kept current by the framebuffer-size callback, within sizeBound
    int framebufferHeight = 0;
    Input* input = nullptr;        // receives scroll offsets; not owned
    bool isOutput = false;
    // The largest framebuffer the window may have; 0 x 0 bounds nothing (the hidden window).
    PixelSize sizeBound;
    // The last size past sizeBound the window was given; 0 x 0 once the engine has reported it.
    PixelSize oversize;
};

// Creates the GLFW window (always windowed first, then moved onto a monitor for full screen)
// and its record. Throws "glfwCreateWindow failed".
Window* CreateWindow(EngineConfig const& config, GLFWwindow* share, bool isOutput);
// Installs the input callbacks (scroll into `input`; focus, cursor-enter, mouse-button, scroll,
// key and char also go on to the developer UI host when one is up on this window).
void AttachInputCallbacks(Window* window, Input* input);
// Bounds the window from now on: a size past `bound` (from the user, a window manager or a tool)
// is recorded within it at once, so nothing sized from it ever exceeds it, and the window is
// asked back within it. Applies to the current size too.
void BoundWindowSize(Window* window, PixelSize bound);
bool IsWindowFocused(Window const* window);
void DestroyWindow(Window* window);

struct WindowDeleter {
    void operator()(Window* window) const { DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;

// The monitor index full screen uses: negative gives 0, past the end the last; -1 when there
// is no monitor at all (the primary monitor is used then).
int ClampMonitorIndex(int requested, int monitorCount);

// The video mode of the monitor that `requested` picks (as full screen picks it); nothing when
// GLFW knows no monitor or no mode for it.
std::optional<PixelSize> MonitorModeSize(int requested);

// The size an output window is created at. A windowed one is never larger than its monitor's
// video mode (when known) nor than `limit`, what the display and OpenGL can hold. Full screen
// only keeps within `limit`: the monitor's mode replaces its size once it is placed.
PixelSize FitOutputWindowSize(PixelSize asked, bool fullscreen, std::optional<PixelSize> monitor, PixelSize limit);

// The largest size an output window may take once open: the video mode of the monitor it was
// opened on (`monitor`, when known), as a full-screen window is placed on it, and `limit`.
PixelSize OutputWindowSizeBound(EngineConfig const& config, std::optional<PixelSize> monitor, PixelSize limit);

// [SECTION] WindowSlot

// Never moves while it exists: the window's `input` pointer and the loop's per-pass input
// sources point into it. Torn down by the engine (window context, then hidden context).
struct WindowSlot {
    std::uint32_t id = 0;
    WindowPtr window;
    Input input;
    bool suppressMouse = false;
    bool suppressKeyboard = false;
    int lastFramebufferWidth = -1;
    int lastFramebufferHeight = -1;
    double lastSizeChangeTime = -1.0;
    RenderTarget renderTarget;  // framebuffer of the hidden context
    RenderTarget lutTarget;     // framebuffer of this window's context
    postprocessing::Lut3DPostProcess lut;
    GlVertexArray vao;  // empty vertex array of this window's context
    int pendingWidth = -1;
    int pendingHeight = -1;
    bool resizePending = false;
    bool presentFxaa = false;
    // The video mode of the monitor the window was opened on, when known; the window's size bound
    // (Window::sizeBound) comes from it.
    std::optional<PixelSize> monitor;
    // Grading failed to set up (its program could not be built): presents stay ungraded until the
    // pass is configured again, instead of retrying (and failing) on every frame.
    bool lutUnavailable = false;

    // Open: a GLFW window exists and its close flag is not set.
    bool IsOpen() const;
};

}  // namespace Glimmerstack
