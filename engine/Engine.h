#pragma once
// The application shell a game runs in: GLFW, a hidden window whose OpenGL context owns every
// shared GL object, output windows by id, presentation onto them, and the main loop that feeds
// all windows' input into the global input system and drives the game's callbacks.
//
// Context rule: the hidden context is current during OnInit, before OnUpdate of every frame and
// after OnShutdown. Every operation that draws into or swaps an output window makes that
// window's context current and the hidden one current again before it returns, except
// BindWindowBackbuffer (which leaves the window's context current for the caller's drawing).
// Everything runs on the thread that calls Run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/EngineConfig.h"
#include "engine/Input.h"
#include "engine/RenderTarget.h"
#include "engine/input/System.h"
#include "engine/postprocessing/Lut3DPostProcess.h"

struct GLFWwindow;

namespace Glimmerstack {

class Engine;

class IGame {
public:
    virtual ~IGame() = default;
    // Hidden context current; must create at least one output window.
    virtual void OnInit(Engine& engine) = 0;
    // Once per frame; dt is the time since the previous frame (since the loop started for the first).
    virtual void OnUpdate(Engine& engine, double dt) = 0;
    // At most once per pass, never catching up; dt is the real time since the previous one.
    virtual void OnFixedUpdate(Engine& engine, double dt) = 0;
    // After OnUpdate (and OnFixedUpdate when it ran), same dt; every open window is swapped after it.
    virtual void OnRender(Engine& engine, double dt) = 0;
    // After the loop, hidden context current.
    virtual void OnShutdown(Engine&) {}
};

class Engine {
public:
    struct Impl;

    Engine();
    ~Engine();  // releases windows, GL objects and GLFW; never throws
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs the whole program; exceptions of the game's callbacks pass through unchanged.
    void Run(IGame& game, EngineConfig const& config);

    // [SECTION] Engine-wide
    double TimeSeconds() const;
    void RequestQuit();
    modules::inputCore::System& GlobalInputSystem();
    modules::inputCore::System const& GlobalInputSystem() const;
    void BindSharedContext();
    void PollEvents();
    // The largest render target (and viewport) the GL contexts allow; 0 x 0 before Run set up GL.
    // Output windows are kept within it, so a target of a window's size always fits.
    PixelSize RenderTargetLimit() const;
    // Test seam: the loop's clock (GLFW's clock by default). Timing tests pass their own.
    void SetClock(std::function<double()> clock);
    // Test seam: where the loop reads the joysticks (GLFW by default, also after null); the
    // platform must outlive the loop.
    void SetJoystickPlatform(const InputPlatform* platform);

    // [SECTION] Output windows (id 0 never names a window; ids are never reused)
    unsigned CreateOutputWindow(EngineConfig const& config);
    void DestroyOutputWindow(unsigned windowId);
    bool IsWindowValid(unsigned windowId) const;
    bool IsWindowFocused(unsigned windowId) const;
    Input const& InputState(unsigned windowId) const;
    void SetInputCoreSuppression(unsigned windowId, bool suppressMouse, bool suppressKeyboard);
    RenderTarget& WindowRenderTarget(unsigned windowId);
    RenderTarget const& WindowRenderTarget(unsigned windowId) const;
    void ConfigureWindowLut3D(unsigned windowId, postprocessing::Lut3DConfig const& config);
    // The LUT file each configured path led to, once any window's grading pass found it; every
    // window, opened now or later, grades through that same file. Lives as long as any holder.
    std::shared_ptr<const postprocessing::FoundLutFiles> SharedLutFiles() const;
    int BackbufferWidth(unsigned windowId) const;
    int BackbufferHeight(unsigned windowId) const;
    GLFWwindow* DebugGetGlfwWindow(unsigned windowId) const;
    void RequestQuit(unsigned windowId);
    void BindWindowBackbuffer(unsigned windowId);
    void SwapOutputWindow(unsigned windowId);
    void SetWindowPresentFxaa(unsigned windowId, bool enabled);

    // [SECTION] Presentation (never swaps; does nothing for closed windows or bad textures)
    void PresentWindow(unsigned windowId);
    void PresentRenderTargetToWindow(unsigned windowId, RenderTarget const& target, IntRect const& src,
                                     IntRect const& dst, bool linear);
    void PresentTextureToWindow(unsigned windowId, unsigned texture, int textureWidth, int textureHeight,
                                IntRect const& src, IntRect const& dst, bool linear);
    void CompositeTextureToWindow(unsigned windowId, unsigned texture, int textureWidth, int textureHeight,
                                  IntRect const& src, IntRect const& dst, bool linear);
    void CompositeRenderTargetToWindow(unsigned windowId, RenderTarget const& target, IntRect const& src,
                                       IntRect const& dst, bool linear);

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace Glimmerstack
