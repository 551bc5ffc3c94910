#include "engine/DearImGui.h"

#include "engine/File.h"

#include <imgui_internal.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace Glimmerstack::debug {

namespace {

// The host keeps its window in the context's user data, so the forwarding below needs no
// state of its own: no context or no platform backend means no host.
GLFWwindow* ForwardingWindow() {
    if (!ImGui::GetCurrentContext()) return nullptr;
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.BackendPlatformUserData) return nullptr;
    return static_cast<GLFWwindow*>(io.UserData);
}

bool HostListensTo(GLFWwindow* window) { return window && ForwardingWindow() == window; }

// The window layout file. Dear ImGui would read it whole however large and rewrite it by
// truncating it in place; the host reads it within a limit and saves it through the file
// replacement every writer uses, so a failed save keeps the old one.
constexpr const char* kLayoutFile = "imgui.ini";

// Absolute, so that a warning names the file the user has to look at.
std::filesystem::path LayoutFilePath() {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(kLayoutFile, ec);
    return ec ? std::filesystem::path(kLayoutFile) : path;
}

// Saves the layout; a failure writes one warning line unless it is the one `lastWarning` holds,
// which keeps the warning until a save succeeds. Saved from the frame loop, it never waits for
// the disk: a crash right after may cost the latest layout, never a frame.
void SaveLayout(std::string& lastWarning) {
    std::size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    FileReplaceReport report;
    const FileReplaceResult saved = ReplaceFile(
        LayoutFilePath(),
        [&](std::ostream& os) {
            os.write(text, static_cast<std::streamsize>(size));
            return static_cast<bool>(os);
        },
        &report, FileFlush::Skip);
    ImGui::GetIO().WantSaveIniSettings = false;
    if (saved == FileReplaceResult::Replaced) {
        lastWarning.clear();
        return;
    }
    std::string warning =
        "[UI][WARN] Could not save the window layout: " + report.target.string() + ": " + report.reason;
    if (warning == lastWarning) return;
    std::cerr << warning << "\n";
    lastWarning = std::move(warning);
}

// As Dear ImGui's own shutdown does: the layout is saved once frames have run.
void DestroyHostContext(std::string& layoutSaveWarning) {
    if (ImGui::GetFrameCount() > 0) SaveLayout(layoutSaveWarning);
    ImGui::DestroyContext();
}

}  // namespace

// [SECTION] Lifetime

DearImGui::~DearImGui() {
    if (!initialized) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    DestroyHostContext(layoutSaveWarning);
}

bool DearImGui::Initialize(GLFWwindow* hostWindow, const char* glslVersion) {
    if (initialized) return true;
    if (!hostWindow) return false;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the host reads and writes the layout itself
    LoadWindowLayout(LayoutFilePath());
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark();
    baseStyle = ImGui::GetStyle();
    hasBaseStyle = true;
    appliedUiScale = -1.0f;
    if (uiScale != -1.0f) ApplyScaleNow();

    // Callbacks are not installed: see the header.
    if (!ImGui_ImplGlfw_InitForOpenGL(hostWindow, false)) {
        ImGui::DestroyContext();
        hasBaseStyle = false;
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init(glslVersion)) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        hasBaseStyle = false;
        return false;
    }
    io.UserData = hostWindow;
    window = hostWindow;
    initialized = true;
    return true;
}

void DearImGui::Shutdown() {
    if (!initialized) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    DestroyHostContext(layoutSaveWarning);
    window = nullptr;
    initialized = false;
    hasBaseStyle = false;
    appliedUiScale = -1.0f;
}

// [SECTION] Layout file

namespace {

// A section header as the UI library's layout parser reads it: "[Type][Name]" on one line, the
// type up to the first ']', the name from the next '[' to the closing ']', each as a C string
// (an embedded zero byte ends it). False for a line the parser does not take as a header.
bool ReadSectionHeader(std::string_view line, std::string& type, std::string& name) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    const std::string_view inner = line.substr(1, line.size() - 2);
    const std::size_t typeEnd = inner.find(']');
    if (typeEnd == std::string_view::npos) return false;
    const std::size_t nameStart = inner.find('[', typeEnd + 1);
    if (nameStart == std::string_view::npos) return false;
    auto cString = [](std::string_view text) { return std::string(text.substr(0, text.find('\0'))); };
    type = cString(inner.substr(0, typeEnd));
    name = cString(inner.substr(nameStart + 1));
    return true;
}

// The library trusts a table entry's column count: a negative one crashes it, one in the
// millions costs gigabytes. Its tables have 1 to IMGUI_TABLE_MAX_COLUMNS columns.
bool IsImpossibleTable(const std::string& type, const std::string& name) {
    if (ImHashStr(type.c_str()) != ImHashStr("Table")) return false;  // how the library finds the handler
    unsigned id = 0;
    int columns = 0;
    // The library's own reading of the name, so both see the same count.
    if (std::sscanf(name.c_str(), "0x%08X,%d", &id, &columns) != 2) return false;  // it ignores the entry
    return columns < 1 || columns > IMGUI_TABLE_MAX_COLUMNS;
}

// The layout without the entries the library cannot take, each with the lines under it. Lines
// are split as the library splits them (at '\n' and '\r'); what is kept is kept byte for byte.
std::string WithoutImpossibleTables(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    bool skipping = false;
    std::string type;
    std::string name;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        if (ReadSectionHeader(line, type, name)) skipping = IsImpossibleTable(type, name);
        const std::size_t next = std::min(end + 1, text.size());
        if (!skipping) kept.append(text.substr(begin, next - begin));
        begin = next;
    }
    return kept;
}

}  // namespace

void LoadWindowLayout(const std::filesystem::path& file) {
    // Dear ImGui's own loader keeps the file's size in an int: a file of gigabytes crashes it.
    std::string text;
    const FileCheck read = ReadFileWithin(file, fileLimits::kUiLayout, text);
    if (read.status == FileCheckStatus::Missing) return;  // the first run
    if (!read.Ok()) {
        std::cerr << "[UI][WARN] Ignoring the window layout file: " << read.message << "\n";
        return;
    }
    text = WithoutImpossibleTables(text);
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
}

// [SECTION] Scale

void DearImGui::ApplyScaleNow() {
    const float s = uiScale;
    ImGuiStyle& style = ImGui::GetStyle();
    style = baseStyle;  // from the unscaled style every time, so scales never compound
    style.ScaleAllSizes(s);
    style.WindowMinSize.x = std::max(style.WindowMinSize.x, 1.0f);
    style.WindowMinSize.y = std::max(style.WindowMinSize.y, 1.0f);
    ImGui::GetIO().FontGlobalScale = s;
    appliedUiScale = s;
}

void DearImGui::SetUiScale(float scale) {
    uiScale = std::clamp(scale, 0.5f, 3.0f);
    if (initialized && hasBaseStyle && uiScale != appliedUiScale) ApplyScaleNow();
}

void DearImGui::ApplyUiScale() {
    if (!hasBaseStyle || appliedUiScale == uiScale) return;
    ApplyScaleNow();
}

// [SECTION] Frames

void DearImGui::BeginFrame() {
    if (!initialized) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
}

void DearImGui::Render() {
    if (!initialized) return;
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (ImGui::GetIO().WantSaveIniSettings) SaveLayout(layoutSaveWarning);
}

bool DearImGui::WantsCaptureMouse() const { return initialized && ImGui::GetIO().WantCaptureMouse; }
bool DearImGui::WantsCaptureKeyboard() const { return initialized && ImGui::GetIO().WantCaptureKeyboard; }

bool DearImGui::TakesKeyboard() const {
    if (!initialized) return false;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // WantTextInput follows a field made active one frame late; the active id does not.
    const bool editingText = g.IO.WantTextInput || (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID);
    return editingText || ImGui::GetTopMostPopupModal() != nullptr;
}

// [SECTION] Event forwarding

void ForwardWindowFocus(GLFWwindow* window, int focused) {
    if (HostListensTo(window)) ImGui_ImplGlfw_WindowFocusCallback(window, focused);
}
void ForwardCursorEnter(GLFWwindow* window, int entered) {
    if (HostListensTo(window)) ImGui_ImplGlfw_CursorEnterCallback(window, entered);
}
void ForwardMouseButton(GLFWwindow* window, int button, int action, int mods) {
    if (HostListensTo(window)) ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
}
void ForwardScroll(GLFWwindow* window, double xOffset, double yOffset) {
    if (HostListensTo(window)) ImGui_ImplGlfw_ScrollCallback(window, xOffset, yOffset);
}
void ForwardKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (HostListensTo(window)) ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}
void ForwardChar(GLFWwindow* window, unsigned codepoint) {
    if (HostListensTo(window)) ImGui_ImplGlfw_CharCallback(window, codepoint);
}

WindowPlacement FitWindowInside(ImVec2 pos, ImVec2 size, ImVec2 areaPos, ImVec2 areaSize) {
    constexpr float kMargin = 20.0f;
    WindowPlacement out;
    out.size.x = std::max(1.0f, std::min(size.x, areaSize.x - 2.0f * kMargin));
    out.size.y = std::max(1.0f, std::min(size.y, areaSize.y - 2.0f * kMargin));
    // Left/top win when the area is smaller than even the shrunk window.
    out.pos.x = std::max(areaPos.x, std::min(pos.x, areaPos.x + areaSize.x - out.size.x));
    out.pos.y = std::max(areaPos.y, std::min(pos.y, areaPos.y + areaSize.y - out.size.y));
    return out;
}

void SetNextWindowFirstUseInside(ImVec2 pos, ImVec2 size) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const WindowPlacement placed = FitWindowInside(pos, size, viewport->Pos, viewport->Size);
    ImGui::SetNextWindowPos(placed.pos, ImGuiCond_FirstUseEver, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(placed.size, ImGuiCond_FirstUseEver);
}

}  // namespace Glimmerstack::debug
