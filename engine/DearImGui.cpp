#include "engine/DearImGui.h"

#include "engine/File.h"

#include <imgui_internal.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <ostream>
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

// The window layout file. Dear ImGui would rewrite it by truncating it in place; the host saves
// it itself, through the file replacement every writer uses, so a failed save keeps the old one.
constexpr const char* kLayoutFile = "imgui.ini";

void LoadLayout() {
    std::error_code ec;
    if (std::filesystem::is_regular_file(kLayoutFile, ec)) ImGui::LoadIniSettingsFromDisk(kLayoutFile);
}

void SaveLayout() {
    std::size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    ReplaceFile(kLayoutFile, [&](std::ostream& os) {
        os.write(text, static_cast<std::streamsize>(size));
        return static_cast<bool>(os);
    });
    ImGui::GetIO().WantSaveIniSettings = false;
}

// As Dear ImGui's own shutdown does: the layout is saved once frames have run.
void DestroyHostContext() {
    if (ImGui::GetFrameCount() > 0) SaveLayout();
    ImGui::DestroyContext();
}

}  // namespace

// [SECTION] Lifetime

DearImGui::~DearImGui() {
    if (!initialized) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    DestroyHostContext();
}

bool DearImGui::Initialize(GLFWwindow* hostWindow, const char* glslVersion) {
    if (initialized) return true;
    if (!hostWindow) return false;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the host reads and writes the layout itself
    LoadLayout();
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
    DestroyHostContext();
    window = nullptr;
    initialized = false;
    hasBaseStyle = false;
    appliedUiScale = -1.0f;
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
    if (ImGui::GetIO().WantSaveIniSettings) SaveLayout();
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
