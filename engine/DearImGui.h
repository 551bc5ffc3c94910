#pragma once
// Host of the developer interface: one Dear ImGui context on one GLFW window, with the GLFW
// platform backend and the OpenGL 3 renderer backend, and a UI scale that never compounds.
//
// Dear ImGui's current context is process-wide: only one host may be initialised at a time.
// The GLFW backend is brought up WITHOUT installing its callbacks. The 1.86 backend restores
// the callbacks it chained when it shuts down, which touches a window the user may already
// have closed; instead the engine's own window callbacks pass their events on through the
// Forward* functions below, which act only for the host's window while the host is up.
// So a host only receives events on windows the engine created. Main thread only.

#include <imgui.h>

#include <filesystem>
#include <string>

struct GLFWwindow;

namespace Glimmerstack::debug {

class DearImGui {
public:
    DearImGui() = default;
    ~DearImGui();
    DearImGui(const DearImGui&) = delete;
    DearImGui& operator=(const DearImGui&) = delete;

    // True when the host is (or already was) up; false for a null window or a backend failure,
    // leaving no context behind. The window must stay open until Shutdown or the next frame
    // that is not drawn; closing it first and then calling Shutdown is safe.
    bool Initialize(GLFWwindow* window, const char* glslVersion);
    // Clamped to 0.5..3; applied at once when up and different from the applied scale.
    void SetUiScale(float scale);
    void ApplyUiScale();
    // Between these two, other code issues its Dear ImGui calls; Render draws into the
    // framebuffer bound at that moment. Both need a current GL context sharing objects with
    // the host window's.
    void BeginFrame();
    void Render();
    bool WantsCaptureMouse() const;
    bool WantsCaptureKeyboard() const;
    // The UI takes the keys for itself: a text field is being edited or a modal popup is open.
    // Narrower than WantsCaptureKeyboard, which holds whenever a UI window has the focus.
    bool TakesKeyboard() const;
    void Shutdown();

    bool IsInitialized() const { return initialized; }
    GLFWwindow* HostWindow() const { return window; }
    float UiScale() const { return uiScale; }
    float AppliedUiScale() const { return appliedUiScale; }

private:
    void ApplyScaleNow();

    bool initialized = false;
    GLFWwindow* window = nullptr;
    float uiScale = 1.4f;
    float appliedUiScale = -1.0f;
    ImGuiStyle baseStyle;
    bool hasBaseStyle = false;
    // The warning of the last failed layout save, empty once a save succeeds: Dear ImGui asks for
    // a save every few seconds while the layout changes, and one failure is told once.
    std::string layoutSaveWarning;
};

// Reads the window layout file into the current context. A missing file is the first run; one
// that is not a regular file, is over the UI layout limit or cannot be read is ignored with one
// "[UI][WARN]" line naming it, and the UI starts as without it. Needs a current context.
void LoadWindowLayout(const std::filesystem::path& file);

// Where a developer window first stands: the wanted rectangle, shrunk to leave a 20-pixel
// margin on each side of the area at most, then moved as little as needed to lie inside it.
struct WindowPlacement {
    ImVec2 pos;
    ImVec2 size;
};
WindowPlacement FitWindowInside(ImVec2 pos, ImVec2 size, ImVec2 areaPos, ImVec2 areaSize);

// Sets the next window's first-use position and size (ImGuiCond_FirstUseEver) to the wanted
// rectangle fitted inside the main viewport, so a window first opened in a small lobby window
// is whole. A window with a stored place keeps it. Needs a current context, inside a frame.
void SetNextWindowFirstUseInside(ImVec2 pos, ImVec2 size);

// Events of the engine's window callbacks for the host. Each does nothing unless a host is up
// on exactly `window` (the backend's own callbacks neither check that it exists nor filter).
void ForwardWindowFocus(GLFWwindow* window, int focused);
void ForwardCursorEnter(GLFWwindow* window, int entered);
void ForwardMouseButton(GLFWwindow* window, int button, int action, int mods);
void ForwardScroll(GLFWwindow* window, double xOffset, double yOffset);
void ForwardKey(GLFWwindow* window, int key, int scancode, int action, int mods);
void ForwardChar(GLFWwindow* window, unsigned codepoint);

}  // namespace Glimmerstack::debug
