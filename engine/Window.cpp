#include "engine/Window.h"

#include "engine/DearImGui.h"
#include "engine/EngineConfig.h"
#include "engine/File.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace Glimmerstack {

// [SECTION] Start-up window configuration

namespace {

constexpr const char* kConfigFileName = "config.ini";

std::string Lowered(std::string text) {
    // Raw bytes from a user file: the cast keeps bytes above 0x7F out of undefined behaviour.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The part of `text` without leading and trailing white space, without copying it.
std::string_view TrimmedView(std::string_view text) {
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Any entry takes the name, a link to nothing included: it is then refused with its reason, rather
// than the executable's copy standing in for a file the user sees in the working directory.
bool IsEntry(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

std::optional<fs::path> FindStartupConfig() {
    const fs::path inWorkingDir = fs::current_path() / kConfigFileName;
    if (IsEntry(inWorkingDir)) return inWorkingDir;
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::nullopt;
    const fs::path exeDir = fs::path(std::string(buf, static_cast<size_t>(n))).parent_path();
    if (exeDir.empty()) return std::nullopt;
    const fs::path besideExe = exeDir / kConfigFileName;
    if (IsEntry(besideExe)) return besideExe;
    return std::nullopt;
}

std::optional<bool> ParseSwitch(const std::string& value) {
    const std::string v = Lowered(value);
    if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
    if (v == "0" || v == "off" || v == "no" || v == "false") return false;
    return std::nullopt;
}

// The warnings of one file: the first few are written, the rest only counted and summed up in
// one closing line, so a file of a million bad lines neither floods the terminal nor stalls the
// start while the terminal takes them.
class ConfigWarnings {
public:
    explicit ConfigWarnings(const std::string& path) : path(path) {}

    void Add(std::string_view what, std::size_t lineNumber) {
        if (shown < kShownConfigWarnings) {
            ++shown;
            std::cerr << "[WARN] " << what << path << ":" << lineNumber << "\n";
        } else {
            ++heldBack;
        }
    }

    void Finish() const {
        if (heldBack > 0) std::cerr << "[WARN] ... and " << heldBack << " more config warnings in " << path << "\n";
    }

private:
    // Enough for every mistake of a hand-edited file; a file past it is not one.
    static constexpr std::size_t kShownConfigWarnings = 20;
    const std::string& path;
    std::size_t shown = 0;
    std::size_t heldBack = 0;
};

void ApplyLine(StartupWindowConfig& config, const std::string& key, const std::string& value, std::size_t lineNumber,
               ConfigWarnings& warnings) {
    int number = 0;
    if (key == "width") {
        if (TryParseInt(value, number) && number > 0) {
            config.width = number;
        } else {
            warnings.Add("Invalid config width at ", lineNumber);
        }
    } else if (key == "height") {
        if (TryParseInt(value, number) && number > 0) {
            config.height = number;
        } else {
            warnings.Add("Invalid config height at ", lineNumber);
        }
    } else if (key == "fullscreen") {
        if (const std::optional<bool> on = ParseSwitch(value)) {
            config.fullscreen = *on;
        } else {
            warnings.Add("Invalid config fullscreen at ", lineNumber);
        }
    } else if (key == "monitor") {
        if (TryParseInt(value, number) && number >= 0) {
            config.monitor = number;
        } else {
            warnings.Add("Invalid config monitor at ", lineNumber);
        }
    } else {
        warnings.Add("Ignoring unknown config key '" + key + "' at ", lineNumber);
    }
}

void ParseStartupConfig(std::istream& in, StartupWindowConfig& config) {
    const std::size_t maxLine = fileLimits::kStartupConfigLineBytes;
    const std::string tooLong = "Ignoring config line longer than " + ByteSizeText(maxLine) + " at ";
    ConfigWarnings warnings(config.sourcePath);
    std::string raw;
    std::size_t lineNumber = 0;
    for (LineRead read; (read = ReadBoundedLine(in, raw, maxLine)) != LineRead::End;) {
        ++lineNumber;
        if (read == LineRead::TooLong) {
            warnings.Add(tooLong, lineNumber);
            continue;
        }
        const std::string_view line = TrimmedView(std::string_view(raw).substr(0, raw.find_first_of("#;")));
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            warnings.Add("Ignoring config line without '=' at ", lineNumber);
            continue;
        }
        ApplyLine(config, Lowered(Trim(line.substr(0, equals))), Trim(line.substr(equals + 1)), lineNumber, warnings);
    }
    warnings.Finish();
}

// Opens the file for reading when it is a regular file within its limit. Anything else (a
// directory, a FIFO that would block the open, a device that never ends, a file of gigabytes, a
// link to nothing) is refused with one warning naming the file and why, and the code's values stand.
bool OpenStartupConfig(const fs::path& file, std::ifstream& in) {
    const FileCheck opened = OpenFileWithin(file, fileLimits::kStartupConfig, in);
    if (opened.Ok()) return true;
    std::cerr << "[WARN] Could not open startup config: " << opened.message << "\n";
    return false;
}

}  // namespace

StartupWindowConfig LoadStartupWindowConfig() {
    StartupWindowConfig config;
    const std::optional<fs::path> found = FindStartupConfig();
    if (!found) {
        std::cout << "[INFO] Startup config: config.ini not found; using code defaults.\n";
        return config;
    }
    const std::string path = found->string();
    std::ifstream in;
    if (!OpenStartupConfig(*found, in)) return config;
    config.loaded = true;
    config.sourcePath = path;
    ParseStartupConfig(in, config);

    const char* fullscreen = !config.fullscreen ? "<not set>" : (*config.fullscreen ? "true" : "false");
    std::cout << "[INFO] Startup config loaded: " << path << "\n";
    std::cout << "[INFO] Startup config values: fullscreen=" << fullscreen
              << ", width=" << OptionalIntText(config.width) << ", height=" << OptionalIntText(config.height)
              << ", monitor=" << OptionalIntText(config.monitor) << "\n";
    return config;
}

bool TryParseInt(std::string const& text, int& value) {
    try {
        size_t used = 0;
        const int parsed = std::stoi(text, &used, 10);
        if (used != text.size()) return false;
        value = parsed;
        return true;
    } catch (const std::logic_error&) {  // invalid_argument and out_of_range
        return false;
    }
}

std::string OptionalIntText(std::optional<int> const& value) {
    return value ? std::to_string(*value) : std::string("<not set>");
}

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }


// [SECTION] Callbacks

namespace {

Window* RecordOf(GLFWwindow* handle) { return static_cast<Window*>(glfwGetWindowUserPointer(handle)); }

// Without a window manager the window's size limits are only hints that a tool may ignore, so a
// size past the bound is taken back here, and recorded within the bound meanwhile: render
// targets sized from the record never follow the window past it.
void RecordFramebufferSize(Window& record, PixelSize size) {
    const bool bounded = record.sizeBound.width > 0 && record.sizeBound.height > 0;
    const PixelSize kept = bounded ? ClampToLimit(size, record.sizeBound) : size;
    if (kept.width != size.width || kept.height != size.height) {
        record.oversize = size;
        // Framebuffer and window sizes are the same on X11.
        glfwSetWindowSize(record.handle, kept.width, kept.height);
    }
    record.framebufferWidth = kept.width;
    record.framebufferHeight = kept.height;
}

void OnFramebufferSize(GLFWwindow* handle, int width, int height) {
    if (Window* record = RecordOf(handle)) RecordFramebufferSize(*record, {width, height});
}

void OnScroll(GLFWwindow* handle, double xOffset, double yOffset) {
    Window* record = RecordOf(handle);
    if (record && record->input) record->input->OnScroll(xOffset, yOffset);
    debug::ForwardScroll(handle, xOffset, yOffset);
}

void OnFocus(GLFWwindow* handle, int focused) { debug::ForwardWindowFocus(handle, focused); }
void OnCursorEnter(GLFWwindow* handle, int entered) { debug::ForwardCursorEnter(handle, entered); }
// Presses are noted so that a tap shorter than a loop pass is still seen by the next poll.
void OnMouseButton(GLFWwindow* handle, int button, int action, int mods) {
    Window* record = RecordOf(handle);
    if (record && record->input && action == GLFW_PRESS) record->input->NoteMousePress(button);
    debug::ForwardMouseButton(handle, button, action, mods);
}
void OnKey(GLFWwindow* handle, int key, int scancode, int action, int mods) {
    Window* record = RecordOf(handle);
    if (record && record->input && action == GLFW_PRESS) record->input->NoteKeyPress(key);
    debug::ForwardKey(handle, key, scancode, action, mods);
}
void OnChar(GLFWwindow* handle, unsigned codepoint) { debug::ForwardChar(handle, codepoint); }

void SetWindowHints(EngineConfig const& config, bool isOutput) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, isOutput && !config.fullscreen ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, config.resizable && !config.fullscreen ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, config.fullscreen ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, config.transparentFramebuffer != 0 ? GLFW_TRUE : GLFW_FALSE);
}

GLFWmonitor* ChooseMonitor(int requested) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    const int index = ClampMonitorIndex(requested, count);
    if (monitors && index >= 0 && monitors[index]) return monitors[index];
    return glfwGetPrimaryMonitor();
}

void PlaceFullscreen(GLFWwindow* handle, EngineConfig const& config, GLFWmonitor* monitor) {
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (mode) {
        glfwSetWindowAttrib(handle, GLFW_DECORATED, GLFW_FALSE);
        glfwSetWindowAttrib(handle, GLFW_RESIZABLE, GLFW_FALSE);
        if (config.borderless) {
            int x = 0, y = 0;
            glfwGetMonitorPos(monitor, &x, &y);
            glfwSetWindowMonitor(handle, nullptr, x, y, mode->width + config.borderlessExtraWidth,
                                 mode->height + config.borderlessExtraHeight, 0);
        } else {
            glfwSetWindowMonitor(handle, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        }
    }
    glfwShowWindow(handle);
    glfwFocusWindow(handle);
}

}  // namespace

// [SECTION] Window

int ClampMonitorIndex(int requested, int monitorCount) {
    if (monitorCount <= 0) return -1;
    if (requested < 0) return 0;
    return requested >= monitorCount ? monitorCount - 1 : requested;
}

std::optional<PixelSize> MonitorModeSize(int requested) {
    GLFWmonitor* monitor = ChooseMonitor(requested);
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return std::nullopt;
    return PixelSize{mode->width, mode->height};
}

namespace {
bool KnownSize(std::optional<PixelSize> size) { return size && size->width > 0 && size->height > 0; }
}  // namespace

PixelSize FitOutputWindowSize(PixelSize asked, bool fullscreen, std::optional<PixelSize> monitor, PixelSize limit) {
    const PixelSize allowed = ClampToLimit(asked, limit);
    if (fullscreen || !KnownSize(monitor)) return allowed;
    return ClampToLimit(allowed, *monitor);
}

PixelSize OutputWindowSizeBound(EngineConfig const& config, std::optional<PixelSize> monitor, PixelSize limit) {
    if (!KnownSize(monitor)) return limit;
    const bool extra = config.fullscreen && config.borderless;
    // The extra is the code's own number, but a mode plus it must neither overflow nor vanish.
    auto side = [](int mode, int more, int most) {
        return static_cast<int>(std::min<long long>(std::max<long long>(static_cast<long long>(mode) + more, 1), most));
    };
    return {side(monitor->width, extra ? config.borderlessExtraWidth : 0, limit.width),
            side(monitor->height, extra ? config.borderlessExtraHeight : 0, limit.height)};
}

Window* CreateWindow(EngineConfig const& config, GLFWwindow* share, bool isOutput) {
    SetWindowHints(config, isOutput);
    const bool fullscreen = isOutput && config.fullscreen;
    GLFWmonitor* monitor = fullscreen ? ChooseMonitor(config.monitor) : nullptr;
    GLFWwindow* handle = glfwCreateWindow(config.width, config.height, config.title.c_str(), nullptr, share);
    if (!handle) throw std::runtime_error("glfwCreateWindow failed");
    if (fullscreen) PlaceFullscreen(handle, config, monitor ? monitor : glfwGetPrimaryMonitor());

    auto* record = new Window;
    record->handle = handle;
    glfwGetFramebufferSize(handle, &record->framebufferWidth, &record->framebufferHeight);
    record->isOutput = isOutput;
    glfwSetWindowUserPointer(handle, record);
    glfwSetFramebufferSizeCallback(handle, OnFramebufferSize);
    return record;
}

void AttachInputCallbacks(Window* window, Input* input) {
    if (!window || !window->handle) return;
    glfwSetScrollCallback(window->handle, OnScroll);
    glfwSetWindowFocusCallback(window->handle, OnFocus);
    glfwSetCursorEnterCallback(window->handle, OnCursorEnter);
    glfwSetMouseButtonCallback(window->handle, OnMouseButton);
    glfwSetKeyCallback(window->handle, OnKey);
    glfwSetCharCallback(window->handle, OnChar);
    window->input = input;
}

void BoundWindowSize(Window* window, PixelSize bound) {
    if (!window || !window->handle) return;
    window->sizeBound = bound;
    RecordFramebufferSize(*window, {window->framebufferWidth, window->framebufferHeight});
}

bool IsWindowFocused(Window const* window) {
    if (!window || !window->handle || !window->isOutput) return false;
    return glfwGetWindowAttrib(window->handle, GLFW_FOCUSED) == 1;
}

void DestroyWindow(Window* window) {
    if (!window) return;
    if (window->handle) glfwDestroyWindow(window->handle);
    delete window;
}

// [SECTION] WindowSlot

bool WindowSlot::IsOpen() const {
    return window && window->handle && !glfwWindowShouldClose(window->handle);
}

}  // namespace Glimmerstack
