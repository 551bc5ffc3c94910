/*
 * Runs a game over one hidden GLFW window, whose OpenGL context owns the shared objects (render
 * targets, LUTs, presentation programs and samplers), and any number of visible output windows
 * created with that context as their share context. Run brings up GLFW and GL on the hidden
 * window, builds the presentation programs and lets the game create windows in OnInit. It then
 * loops: input frames begin, events and every open window's input are polled, the global input is
 * evaluated, closed windows are torn down, pending resizes are applied, and the game updates and
 * renders before every open window is swapped. The Present* and Composite* calls draw a texture
 * onto a window's default framebuffer, optionally through a 3D LUT pass and FXAA, and make the
 * hidden context current again before returning; BindWindowBackbuffer instead leaves the window's
 * context current for the caller.
 */
#include "engine/Engine.h"

#include "engine/File.h"
#include "engine/GLContext.h"
#include "engine/GlObject.h"
#include "engine/GpuProgram.h"
#include "engine/Window.h"
#include "engine/input/InputCoreBridge.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// [SECTION] Engine state
// [SECTION] Presentation objects
// [SECTION] Window teardown and passes
// [SECTION] Lifetime and loop
// [SECTION] Output windows
// [SECTION] Presentation

namespace Glimmerstack {

// [SECTION] Engine state

struct Engine::Impl {
    // The hidden window whose context holds every shared GL object; created first in Run and reset
    // only after every output window has been torn down.
    WindowPtr sharedWindow;
    // Output windows in creation order, each held by pointer so a WindowSlot* from Find stays
    // valid while the vector grows; only erasing that slot ends it.
    std::vector<std::unique_ptr<WindowSlot>> windows;
    // Ids start at 1 and only grow (an id is spent even when creation throws), so 0 never names a
    // window and Find rejects it at once.
    std::uint32_t nextWindowId = 1;
    // Evaluated once per pass from the input of every open window; see EvaluateGlobalInput.
    modules::inputCore::System globalInputSystem;
    KeyboardHolds keyboardHolds;  // one keyboard behind every output window
    std::vector<GamepadState> joysticks;  // read once per pass for every window
    // The global input's sources and frame of the pass, storage kept from pass to pass.
    std::vector<InputCoreWindowSource> globalInputSources;
    modules::inputCore::RawInputFrame globalInputFrame;
    const InputPlatform* joystickPlatform = nullptr;  // null: GLFW's joysticks
    // Program names and uniform locations stay -1 until BuildPresentationObjects and return to -1
    // when deleted; a location of -1 from an optimised-out uniform makes GL ignore the matching
    // glUniform call.
    GlProgram presentProgram;
    GLint presentTexLocation = -1;
    GLint presentDstRectLocation = -1;
    GLint presentUvRectLocation = -1;
    GlProgram fxaaProgram;
    GLint fxaaTexLocation = -1;
    GLint fxaaDstRectLocation = -1;
    GLint fxaaUvRectLocation = -1;
    GLint fxaaInvTextureSizeLocation = -1;
    // Chosen per draw: the linear one for FXAA or a `linear` request, the nearest one otherwise.
    GlSampler nearestSampler;
    GlSampler linearSampler;
    // Set in Run; CreateOutputWindow refuses to work without them, and the destructor calls
    // glfwTerminate only when the first is set.
    bool glfwInitialized = false;
    bool glInitialized = false;
    // Set by RequestQuit(); the loop ends at its next check, after the pass in progress finishes.
    bool quitRequested = false;
    // Lets the loop end on the first pass with no open window, but only once some output window
    // has ever existed.
    bool anyOutputWindowCreated = false;
    // One LUT failure warning per run across all windows, not one per window.
    bool lutFailureWarned = false;
    // Every window grades through the file any window's pass found for its configured path.
    std::shared_ptr<postprocessing::FoundLutFiles> lutFiles = std::make_shared<postprocessing::FoundLutFiles>();
    // Queried from GL in Run; also bounds the size of each window's LUT target.
    PixelSize renderTargetLimit;
    // The render-target limit cut to kMaxWindowSide per side, e.g. a GL limit of 16384 stays 16384
    // and one of 65536 becomes 32767.
    PixelSize windowLimit;
    // One size warning per run, shared by window creation and oversize reports.
    bool windowSizeWarned = false;
    // Read once in Run; its set fields override each output window's requested size, full-screen
    // flag and monitor.
    StartupWindowConfig startupConfig;
    std::function<double()> clock;  // null: GLFW's clock

    // Every time the loop and TimeSeconds use comes from here, so a clock given to SetClock drives
    // frame and fixed intervals and every dt.
    double Now() const { return clock ? clock() : glfwGetTime(); }

    // Does nothing before Run creates the hidden window or after it is reset, leaving whatever
    // context is current.
    void BindShared() const {
        if (sharedWindow && sharedWindow->handle) glfwMakeContextCurrent(sharedWindow->handle);
    }

    // Linear search by id; it returns a slot even when its window is gone, so callers that draw
    // use FindOpen.
    WindowSlot* Find(unsigned windowId) const {
        if (windowId == 0) return nullptr;
        for (const auto& slot : windows)
            if (slot->id == windowId) return slot.get();
        return nullptr;
    }

    // As Find, but also requires IsOpen; every drawing or swapping call looks its window up this
    // way.
    WindowSlot* FindOpen(unsigned windowId) const {
        WindowSlot* slot = Find(windowId);
        return slot && slot->IsOpen() ? slot : nullptr;
    }
};

// [SECTION] Presentation objects

namespace {

// Relative paths, read through ReadRuntimeTextFile when the programs are built in Run.
const char* const kPresentVert = "engine/assets/shaders/present.vert";
const char* const kPresentFrag = "engine/assets/shaders/present.frag";
const char* const kPresentFxaaFrag = "engine/assets/shaders/present_fxaa.frag";

// Compiles and links both presentation programs; shaders are deleted on every path.
void BuildPresentationObjects(Engine::Impl& s) {
    // All three files are read before any compile; the one vertex shader links with both the plain
    // and the FXAA fragment shader.
    const TextFile vertexFile = ReadRuntimeTextFile(kPresentVert);
    const TextFile plainFile = ReadRuntimeTextFile(kPresentFrag);
    const TextFile fxaaFile = ReadRuntimeTextFile(kPresentFxaaFrag);
    const std::string compileFailed = "Present shader compile failed:\n";
    const std::string linkFailed = "Present program link failed:\n";
    // Each failure text names the file or files involved, so a compile or link error thrown from
    // here says which shader source broke.
    const GlShader vertex(CompileShaderStage(GL_VERTEX_SHADER, vertexFile.text.c_str(),
                                             ShaderFilesFailureText(compileFailed, {vertexFile})));
    const GlShader plain(CompileShaderStage(GL_FRAGMENT_SHADER, plainFile.text.c_str(),
                                            ShaderFilesFailureText(compileFailed, {plainFile})));
    const GlShader fxaa(CompileShaderStage(GL_FRAGMENT_SHADER, fxaaFile.text.c_str(),
                                           ShaderFilesFailureText(compileFailed, {fxaaFile})));
    // The plain program is linked first; a throw from either link leaves the GlShader wrappers to
    // delete all three shaders on unwinding.
    s.presentProgram = GlProgram(LinkShaderProgram(vertex.Get(), plain.Get(),
                                                   ShaderFilesFailureText(linkFailed, {vertexFile, plainFile})));
    s.fxaaProgram = GlProgram(LinkShaderProgram(vertex.Get(), fxaa.Get(),
                                                ShaderFilesFailureText(linkFailed, {vertexFile, fxaaFile})));

    // Looked up by name after linking; a name the shader lacks yields -1.
    s.presentTexLocation = glGetUniformLocation(s.presentProgram.Get(), "uTex");
    s.presentDstRectLocation = glGetUniformLocation(s.presentProgram.Get(), "uDstRectNdc");
    s.presentUvRectLocation = glGetUniformLocation(s.presentProgram.Get(), "uUvRect");
    s.fxaaTexLocation = glGetUniformLocation(s.fxaaProgram.Get(), "uTex");
    s.fxaaDstRectLocation = glGetUniformLocation(s.fxaaProgram.Get(), "uDstRectNdc");
    s.fxaaUvRectLocation = glGetUniformLocation(s.fxaaProgram.Get(), "uUvRect");
    s.fxaaInvTextureSizeLocation = glGetUniformLocation(s.fxaaProgram.Get(), "uInvTextureSize");
    // Edge-clamped so texels at the quad's border do not wrap to the far side of the texture.
    s.nearestSampler = MakeEdgeClampedSampler(GL_NEAREST);
    s.linearSampler = MakeEdgeClampedSampler(GL_LINEAR);
}

// Needs the hidden context current, as these objects live there; the destructor binds it first.
void DeletePresentationObjects(Engine::Impl& s) {
    s.linearSampler.Reset();
    s.nearestSampler.Reset();
    s.fxaaProgram.Reset();
    s.presentProgram.Reset();
    s.presentTexLocation = s.presentDstRectLocation = s.presentUvRectLocation = -1;
    s.fxaaTexLocation = s.fxaaDstRectLocation = s.fxaaUvRectLocation = s.fxaaInvTextureSizeLocation = -1;
}

// [SECTION] Window teardown and passes

// Objects of the window's own context go while that context is current; shared ones with the
// hidden context current. lutTarget's framebuffer is a window-context object: deleting it with
// the hidden context current would delete whatever hidden-context framebuffer has that name.
void TearDownWindow(Engine::Impl& s, WindowSlot& slot) {
    // VAOs and framebuffers are not shared between GL contexts, so these two can only be deleted
    // with the window's own context current.
    if (slot.window && slot.window->handle) {
        glfwMakeContextCurrent(slot.window->handle);
        slot.vao.Reset();
        slot.lutTarget.Destroy();
    }
    // Shared objects are deleted only while the hidden window still exists; the GLFW window itself
    // goes last, after all of its GL objects.
    if (s.sharedWindow && s.sharedWindow->handle) {
        s.BindShared();
        slot.lut.Destroy();
        slot.renderTarget.Destroy();
    }
    slot.window.reset();
}

// Index-based so erasing does not skip the next slot: `i` advances only when the slot stays.
// Returns whether any window was closed.
bool ClosePass(Engine::Impl& s) {
    bool closed = false;
    for (size_t i = 0; i < s.windows.size();) {
        WindowSlot& slot = *s.windows[i];
        // Only windows whose close flag is set, by the user or by RequestQuit(windowId), are torn
        // down here.
        if (slot.window && slot.window->handle && glfwWindowShouldClose(slot.window->handle)) {
            TearDownWindow(s, slot);
            s.windows.erase(s.windows.begin() + static_cast<std::ptrdiff_t>(i));
            closed = true;
        } else {
            ++i;
        }
    }
    // Tear-down switched contexts; the hidden one is made current again for the rest of the pass.
    if (closed) s.BindShared();
    return closed;
}

// A window side past what X11's 16-bit protocol fields carry ends the process inside Xlib.
constexpr int kMaxWindowSide = 32767;

// E.g. {1920, 1080} gives "1920x1080".
std::string SizeText(PixelSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Warns once per run, naming the size asked for, the limits it met (the monitor's, for a window
// being created windowed) and the size used instead.
void WarnWindowSizeClamped(Engine::Impl& s, PixelSize asked, PixelSize applied,
                           std::optional<PixelSize> monitor = std::nullopt) {
    // After the first warning every later clamp, at creation or from an oversize report, is
    // silent.
    if (s.windowSizeWarned) return;
    s.windowSizeWarned = true;
    // With a monitor the text reads "... is larger than its monitor (2560x1440) or beyond what
    // ..."; without one just "... is beyond what ...".
    const std::string monitorPart = monitor ? "is larger than its monitor (" + SizeText(*monitor) + ") or " : "is ";
    std::cerr << "[WARN] Output window size " << SizeText(asked) << " " << monitorPart
              << "beyond what the display and OpenGL allow (" << SizeText(s.windowLimit) << "); using "
              << SizeText(applied) << "\n";
}

// A window the user, a window manager or a tool made larger than its bound has already been
// asked back within it (BoundWindowSize); what is left is to say so.
void ReportOversize(Engine::Impl& s, WindowSlot const& slot) {
    // Both sides zero means nothing to report; the size is cleared after reporting so it is not
    // handled again next pass.
    Window& window = *slot.window;
    if (window.oversize.width <= 0 && window.oversize.height <= 0) return;
    WarnWindowSizeClamped(s, window.oversize, ClampToLimit(window.oversize, window.sizeBound), slot.monitor);
    window.oversize = {};
}

// Debounces resizes: each framebuffer change records the new size and time, and the shared render
// target is resized only after 0.2 s without another change. E.g. changes at t=1.00 and t=1.10 and
// a pass at 1.25 wait (0.15 s); a pass at 1.31 resizes to the size seen at 1.10.
void ResizePass(Engine::Impl& s, double now) {
    for (auto& owned : s.windows) {
        WindowSlot& slot = *owned;
        if (!slot.window || !slot.window->handle) continue;
        ReportOversize(s, slot);
        const int width = slot.window->framebufferWidth;
        const int height = slot.window->framebufferHeight;
        if (width != slot.lastFramebufferWidth || height != slot.lastFramebufferHeight) {
            slot.lastFramebufferWidth = slot.pendingWidth = width;
            slot.lastFramebufferHeight = slot.pendingHeight = height;
            slot.resizePending = true;
            slot.lastSizeChangeTime = now;
        } else if (!slot.resizePending) {
            continue;
        }
        // A zero side means minimised: the pending size is kept and the old target stays until a
        // real size arrives.
        if (slot.pendingWidth <= 0 || slot.pendingHeight <= 0) continue;  // minimised: keep the target
        if (now - slot.lastSizeChangeTime < 0.2) continue;
        // The render target lives in the hidden context, so that context must be current to resize
        // it.
        s.BindShared();
        slot.renderTarget.ResizeIfNeeded(slot.pendingWidth, slot.pendingHeight);
        slot.resizePending = false;
    }
}

// Sources are rebuilt each pass from the open windows only, into storage kept on Impl. dt runs
// from the last rendered frame, not the last pass, so it grows across passes where no frame was
// due.
void EvaluateGlobalInput(Engine::Impl& s, double now, double lastFrameTime) {
    std::vector<InputCoreWindowSource>& sources = s.globalInputSources;
    sources.clear();
    for (const auto& slot : s.windows) {
        if (slot->IsOpen())
            sources.push_back({slot->id, &slot->input, slot->suppressMouse, slot->suppressKeyboard});
    }
    modules::inputCore::RawInputFrame& frame = s.globalInputFrame;
    BuildInputCoreFrame(sources, frame);
    frame.dt = now - lastFrameTime;
    frame.time = now;
    s.globalInputSystem.Evaluate(frame);
}

// Joysticks belong to no window: read once per pass, the same list for every window.
void ReadPassJoysticks(Engine::Impl& s) {
    // A null platform reads GLFW's joysticks with no window attached.
    if (s.joystickPlatform)
        ReadJoysticks(*s.joystickPlatform, s.joysticks);
    else
        ReadJoysticks(GlfwInputPlatform(nullptr), s.joysticks);
}

// Joysticks are read lazily, only once some window is open, and shared by every window. The
// keyboard state of the last polled window goes to the holds; with no open window EndPass gets
// null.
void PollWindows(Engine::Impl& s) {
    const Input* polled = nullptr;
    for (auto& slot : s.windows) {
        if (!slot->IsOpen()) continue;
        if (!polled) ReadPassJoysticks(s);
        slot->input.Poll(GlfwInputPlatform(slot->window->handle), s.joysticks);
        s.keyboardHolds.Note(slot->input);
        polled = &slot->input;
    }
    // One keyboard lies behind every window, so the last polled window's reading stands for all of
    // them.
    bool keyboardDown[kInputKeyCount] = {};
    const bool known = polled && ReadKeyboardDown(*polled, keyboardDown);
    s.keyboardHolds.EndPass(known ? keyboardDown : nullptr);
}

// True when at least one slot still has an open window.
bool AnyOpenWindow(Engine::Impl const& s) {
    for (const auto& slot : s.windows)
        if (slot->IsOpen()) return true;
    return false;
}

}  // namespace

// [SECTION] Lifetime and loop

Engine::Engine() : impl(std::make_unique<Impl>()) {}

// Order matters: the presentation objects need the hidden context, window tear-down needs each
// window's context and then the hidden one, and GLFW is terminated only after every window is
// gone.
Engine::~Engine() {
    Impl& s = *impl;
    s.BindShared();
    if (s.sharedWindow) DeletePresentationObjects(s);
    for (auto& slot : s.windows) TearDownWindow(s, *slot);
    s.windows.clear();
    s.sharedWindow.reset();
    if (s.glfwInitialized) {
        glfwTerminate();
        s.glfwInitialized = false;
    }
}

// Runs the whole session; it returns after the loop ends and OnShutdown has run, and throws on
// setup failure or when OnInit created no window.
void Engine::Run(IGame& game, EngineConfig const& config) {
    Impl& s = *impl;
    // A second run would meet the first run's windows and context.
    if (s.sharedWindow || !s.windows.empty()) throw std::runtime_error("Engine::Run called twice (not supported).");
    // Set before glfwInit so errors during initialisation are reported too.
    glfwSetErrorCallback(GlfwErrorCallback);
    if (!glfwInit()) throw std::runtime_error("glfwInit failed");
    s.glfwInitialized = true;
    s.startupConfig = LoadStartupWindowConfig();

    // The hidden window takes the caller's config with each side at least 1, its own title and no
    // share context.
    EngineConfig hidden = config;
    hidden.width = std::max(hidden.width, 1);
    hidden.height = std::max(hidden.height, 1);
    hidden.title = "Vemk Shared Context";
    s.sharedWindow.reset(CreateWindow(hidden, nullptr, false));

    glfwMakeContextCurrent(s.sharedWindow->handle);
    // Applies to the hidden context only; each output window sets its own interval in
    // CreateOutputWindow.
    glfwSwapInterval(config.vsync ? 1 : 0);
    InitGL(config.glDebug);
    s.glInitialized = true;
    // Drops any error flag left by context and extension setup, so later GL error checks start
    // clean.
    glGetError();
    s.renderTargetLimit = QueryRenderTargetLimit();
    s.windowLimit = ClampToLimit(s.renderTargetLimit, {kMaxWindowSide, kMaxWindowSide});
    BuildPresentationObjects(s);

    game.OnInit(*this);
    // Windows created and destroyed again within OnInit also end here.
    if (s.windows.empty()) throw std::runtime_error("No output window was created in OnInit.");

    // Milliseconds to seconds, e.g. 16.6 gives 0.0166; zero or negative means every pass.
    const double frameInterval = config.frameIntervalMs > 0.0 ? config.frameIntervalMs / 1000.0 : 0.0;
    const double fixedInterval = config.fixedIntervalMs > 0.0 ? config.fixedIntervalMs / 1000.0 : 0.0;
    double lastFrameTime = s.Now();
    double lastFixedTime = lastFrameTime;

    while (!s.quitRequested) {
        const double now = s.Now();
        // New input frames begin before glfwPollEvents, so the callbacks it fires land in this
        // pass's frame.
        for (auto& slot : s.windows) slot->input.NewFrame();
        s.globalInputSystem.runtime.NewFrame();
        s.globalInputSystem.ClearSourceCache();
        glfwPollEvents();
        PollWindows(s);
        EvaluateGlobalInput(s, now, lastFrameTime);

        // Closing comes before resizing, so a closed window is never resized; the loop ends once
        // no window is open.
        ClosePass(s);
        if (s.anyOutputWindowCreated && !AnyOpenWindow(s)) break;
        ResizePass(s, now);
        s.BindShared();

        // With no frame interval a frame is due every pass.
        const bool frameDue = frameInterval == 0.0 || now - lastFrameTime >= frameInterval;
        // Checked after OnUpdate returned, with the same `now`.
        auto fixedDue = [&] { return fixedInterval == 0.0 || now - lastFixedTime >= fixedInterval; };
        // Order per due frame: OnUpdate, then at most one OnFixedUpdate, then OnRender, then every
        // swap. Fixed updates do not catch up: with a 10 ms interval and 25 ms passes, each pass
        // makes one call with 0.025 s.
        if (frameDue) {
            const double dt = now - lastFrameTime;
            game.OnUpdate(*this, dt);
            lastFrameTime = now;
            if (fixedDue()) {
                game.OnFixedUpdate(*this, now - lastFixedTime);
                lastFixedTime = now;
            }
            game.OnRender(*this, dt);
            // Each swap makes its window's context current; the next pass rebinds the hidden one.
            for (auto& slot : s.windows) {
                if (!slot->IsOpen()) continue;
                glfwMakeContextCurrent(slot->window->handle);
                glfwSwapBuffers(slot->window->handle);
            }
        } else if (fixedDue()) {
            game.OnFixedUpdate(*this, now - lastFixedTime);
            lastFixedTime = now;
        }
        // Reached only when the game destroyed its last window during this pass; waiting up to 5
        // ms avoids spinning, and the next pass ends the loop.
        if (s.windows.empty()) glfwWaitEventsTimeout(0.005);
    }

    // OnShutdown runs with the hidden context current while every remaining window still exists;
    // they are torn down in the destructor.
    s.BindShared();
    game.OnShutdown(*this);
}

double Engine::TimeSeconds() const { return impl->Now(); }
PixelSize Engine::RenderTargetLimit() const { return impl->renderTargetLimit; }
void Engine::RequestQuit() { impl->quitRequested = true; }
modules::inputCore::System& Engine::GlobalInputSystem() { return impl->globalInputSystem; }
modules::inputCore::System const& Engine::GlobalInputSystem() const { return impl->globalInputSystem; }
void Engine::BindSharedContext() { impl->BindShared(); }
// Does nothing before Run has initialised GLFW or after the destructor terminated it.
void Engine::PollEvents() {
    if (impl->glfwInitialized) glfwPollEvents();
}
// An empty function returns timing to GLFW's clock.
void Engine::SetClock(std::function<double()> clock) { impl->clock = std::move(clock); }
// Only the pointer is stored, so the platform must outlive its use; null returns to GLFW's
// joysticks.
void Engine::SetJoystickPlatform(const InputPlatform* platform) { impl->joystickPlatform = platform; }

// [SECTION] Output windows

namespace {

const char* BoolText(bool value) { return value ? "true" : "false"; }

// Logs the caller's request next to what is applied, and whether a startup file or the code
// defaults gave the values.
void LogOutputWindowConfig(EngineConfig const& requested, EngineConfig const& applied,
                           StartupWindowConfig const& startup) {
    auto values = [](EngineConfig const& c) {
        return std::string("fullscreen=") + BoolText(c.fullscreen) + ", width=" + std::to_string(c.width) +
               ", height=" + std::to_string(c.height) + ", monitor=" + std::to_string(c.monitor);
    };
    const std::string source =
        startup.loaded ? ", source=\"" + startup.sourcePath + "\"" : std::string(", source=<code defaults>");
    std::cout << "[INFO] Output window config: title=\"" << requested.title << "\"" << source << ", requested={"
              << values(requested) << "}, applied={" << values(applied) << "}" << std::endl;
}

// Only fields the startup file set are overridden; title, vsync and every other field stay the
// caller's.
EngineConfig ApplyStartupConfig(EngineConfig const& config, StartupWindowConfig const& startup) {
    EngineConfig applied = config;
    if (!startup.loaded) return applied;
    if (startup.width) applied.width = *startup.width;
    if (startup.height) applied.height = *startup.height;
    if (startup.fullscreen) applied.fullscreen = *startup.fullscreen;
    if (startup.monitor) applied.monitor = *startup.monitor;
    return applied;
}

}  // namespace

// Creates a visible window sharing the hidden context, with its own VAO, LUT and a shared render
// target sized to its framebuffer; returns its id, or throws before Run set up GLFW and GL.
unsigned Engine::CreateOutputWindow(EngineConfig const& config) {
    Impl& s = *impl;
    if (!s.glfwInitialized) throw std::runtime_error("CreateOutputWindow requires glfw to be initialized");
    if (!s.glInitialized) throw std::runtime_error("CreateOutputWindow requires OpenGL to be initialized");
    if (!s.sharedWindow || !s.sharedWindow->handle)
        throw std::runtime_error("CreateOutputWindow requires shared context window");

    EngineConfig applied = ApplyStartupConfig(config, s.startupConfig);
    const PixelSize asked{applied.width, applied.height};
    // A windowed window belongs to the monitor `monitor` picks as for full screen (a caller that
    // places a window on a monitor names that one). Its video mode rather than its work area
    // bounds the size: a window as large as the screen is a fair request that a window manager
    // fits into the work area itself, and without one the two are the same.
    const std::optional<PixelSize> mode = MonitorModeSize(applied.monitor);
    // Full screen takes the mode itself, so no monitor bound is passed; only a windowed window is
    // fitted to its monitor.
    const std::optional<PixelSize> monitor = applied.fullscreen ? std::nullopt : mode;
    const PixelSize allowed = FitOutputWindowSize(asked, applied.fullscreen, monitor, s.windowLimit);
    // Any clamp is applied to the config the window is created with, and warned about once per
    // run.
    if (allowed.width != asked.width || allowed.height != asked.height) {
        WarnWindowSizeClamped(s, asked, allowed, monitor);
        applied.width = allowed.width;
        applied.height = allowed.height;
    }
    // Logs the caller's config, not the startup-merged one, against what is applied.
    LogOutputWindowConfig(config, applied, s.startupConfig);

    auto slot = std::make_unique<WindowSlot>();
    // The id is taken before creation, so a failed creation spends it.
    slot->id = s.nextWindowId++;
    slot->monitor = mode;
    // The hidden window's handle is the share context, so shared render targets, LUTs and programs
    // are usable from this window's context.
    slot->window.reset(CreateWindow(applied, s.sharedWindow->handle, true));
    slot->presentFxaa = config.presentFxaa;
    // All windows look up LUT files through the one list on Impl.
    slot->lut.ShareFoundFiles(s.lutFiles);
    // Covers the steps after the GLFW window exists; a throw from CreateWindow itself just
    // destroys the empty slot.
    try {
        AttachInputCallbacks(slot->window.get(), &slot->input);
        // Every window reports keys through the one set of holds.
        slot->input.keyboard = &s.keyboardHolds;
        glfwMakeContextCurrent(slot->window->handle);
        glfwSwapInterval(config.vsync ? 1 : 0);
        // Each window needs its own VAO, as VAOs are not shared between contexts.
        slot->vao = GlVertexArray::Generate();
        // The monitor the window was opened on bounds it for good, also once moved to another
        // one. A window manager stops a resize at the limits; without one they are only hints.
        const PixelSize bound = OutputWindowSizeBound(applied, mode, s.windowLimit);
        if (!applied.fullscreen) {
            glfwSetWindowSizeLimits(slot->window->handle, GLFW_DONT_CARE, GLFW_DONT_CARE, bound.width, bound.height);
        }
        BoundWindowSize(slot->window.get(), bound);
        s.BindShared();
        // Created with the hidden context current, so the render target is a shared object any
        // window can draw from.
        slot->renderTarget.Create(slot->window->framebufferWidth, slot->window->framebufferHeight);
    } catch (...) {
        // A half-made window must not stay on screen or leak its names; its id stays used.
        TearDownWindow(s, *slot);
        s.BindShared();
        throw;
    }
    // Seeded with the current size, so the first ResizePass sees no change and does not resize a
    // target that already fits.
    slot->lastFramebufferWidth = slot->window->framebufferWidth;
    slot->lastFramebufferHeight = slot->window->framebufferHeight;
    const unsigned id = slot->id;
    s.windows.push_back(std::move(slot));
    s.anyOutputWindowCreated = true;
    s.BindShared();
    return id;
}

// Id 0 or an unknown id does nothing; otherwise the window is torn down at once and the hidden
// context made current.
void Engine::DestroyOutputWindow(unsigned windowId) {
    Impl& s = *impl;
    for (auto it = s.windows.begin(); it != s.windows.end(); ++it) {
        if (windowId == 0 || (*it)->id != windowId) continue;
        TearDownWindow(s, **it);
        s.windows.erase(it);
        s.BindShared();
        return;
    }
}

bool Engine::IsWindowValid(unsigned windowId) const { return impl->Find(windowId) != nullptr; }

// False for an unknown id as well as for an unfocused window.
bool Engine::IsWindowFocused(unsigned windowId) const {
    WindowSlot* slot = impl->Find(windowId);
    return slot && Glimmerstack::IsWindowFocused(slot->window.get());
}

// Throws for an unknown id; a slot whose window has closed still answers until it is erased.
Input const& Engine::InputState(unsigned windowId) const {
    WindowSlot* slot = impl->Find(windowId);
    if (!slot) throw std::runtime_error("InputState(windowId): invalid window");
    return slot->input;
}

// Read when the next pass builds the global input sources; an unknown id is ignored.
void Engine::SetInputCoreSuppression(unsigned windowId, bool suppressMouse, bool suppressKeyboard) {
    if (WindowSlot* slot = impl->Find(windowId)) {
        slot->suppressMouse = suppressMouse;
        slot->suppressKeyboard = suppressKeyboard;
    }
}

RenderTarget& Engine::WindowRenderTarget(unsigned windowId) {
    WindowSlot* slot = impl->Find(windowId);
    if (!slot) throw std::runtime_error("WindowRenderTarget(windowId): invalid window");
    return slot->renderTarget;
}

RenderTarget const& Engine::WindowRenderTarget(unsigned windowId) const {
    WindowSlot* slot = impl->Find(windowId);
    if (!slot) throw std::runtime_error("WindowRenderTarget(windowId): invalid window");
    return slot->renderTarget;
}

std::shared_ptr<const postprocessing::FoundLutFiles> Engine::SharedLutFiles() const { return impl->lutFiles; }

// Configured with the hidden context current, as the LUT is a shared object; clearing
// lutUnavailable gives a window whose LUT failed one more try, though the run's single warning is
// already spent.
void Engine::ConfigureWindowLut3D(unsigned windowId, postprocessing::Lut3DConfig const& config) {
    WindowSlot* slot = impl->Find(windowId);
    if (!slot) throw std::runtime_error("ConfigureWindowLut3D(windowId): invalid window");
    impl->BindShared();
    slot->lut.Configure(config);
    slot->lutUnavailable = false;
}

// Zero for an unknown id or a slot without a window.
int Engine::BackbufferWidth(unsigned windowId) const {
    WindowSlot* slot = impl->Find(windowId);
    return slot && slot->window ? slot->window->framebufferWidth : 0;
}

int Engine::BackbufferHeight(unsigned windowId) const {
    WindowSlot* slot = impl->Find(windowId);
    return slot && slot->window ? slot->window->framebufferHeight : 0;
}

GLFWwindow* Engine::DebugGetGlfwWindow(unsigned windowId) const {
    WindowSlot* slot = impl->Find(windowId);
    return slot && slot->window ? slot->window->handle : nullptr;
}

// Only sets the close flag; the window is torn down in the next pass's ClosePass.
void Engine::RequestQuit(unsigned windowId) {
    WindowSlot* slot = impl->Find(windowId);
    if (slot && slot->window && slot->window->handle) glfwSetWindowShouldClose(slot->window->handle, GLFW_TRUE);
}

// Unlike the Present* calls this leaves the window's context current, with depth testing, depth
// writes and culling off, for the caller's own drawing.
void Engine::BindWindowBackbuffer(unsigned windowId) {
    WindowSlot* slot = impl->FindOpen(windowId);
    if (!slot) return;
    glfwMakeContextCurrent(slot->window->handle);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, slot->window->framebufferWidth, slot->window->framebufferHeight);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
}

// Swaps then returns to the hidden context; nothing happens for an unknown or closed window.
void Engine::SwapOutputWindow(unsigned windowId) {
    WindowSlot* slot = impl->FindOpen(windowId);
    if (!slot) return;
    glfwMakeContextCurrent(slot->window->handle);
    glfwSwapBuffers(slot->window->handle);
    impl->BindShared();
}

void Engine::SetWindowPresentFxaa(unsigned windowId, bool enabled) {
    if (WindowSlot* slot = impl->Find(windowId)) slot->presentFxaa = enabled;
}

// [SECTION] Presentation

namespace {

// Pixel rectangles to NDC and UV, with y counted from the bottom as in GL. E.g. on an 800x600
// framebuffer dst {0,0,400,300} gives (-1,-1,0,0); src {0,0,256,128} on a 512x256 texture gives UV
// (0,0,0.5,0.5).
void SetRectUniforms(GLint dstLocation, GLint uvLocation, IntRect const& src, IntRect const& dst, int textureWidth,
                     int textureHeight, int framebufferWidth, int framebufferHeight) {
    const float fw = static_cast<float>(framebufferWidth), fh = static_cast<float>(framebufferHeight);
    const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
    glUniform4f(dstLocation, static_cast<float>(dst.x) / fw * 2.0f - 1.0f, static_cast<float>(dst.y) / fh * 2.0f - 1.0f,
                static_cast<float>(dst.x + dst.w) / fw * 2.0f - 1.0f,
                static_cast<float>(dst.y + dst.h) / fh * 2.0f - 1.0f);
    glUniform4f(uvLocation, static_cast<float>(src.x) / tw, static_cast<float>(src.y) / th,
                static_cast<float>(src.x + src.w) / tw, static_cast<float>(src.y + src.h) / th);
}

// Draws two triangles with the window's VAO, then unbinds the VAO, sampler, texture and program so
// later drawing in this context starts from no bindings.
void DrawSixVertices(GLuint vao) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

bool ValidTexture(unsigned texture, int width, int height) { return texture != 0 && width > 0 && height > 0; }

}  // namespace

// Needs the window's context current. Draws `src` of the texture into `dst` of the default
// framebuffer; an unusable texture, missing VAO or zero-sized framebuffer draws nothing.
void DrawSharedTextureToCurrentWindow(Engine::Impl* s, WindowSlot const* slot, unsigned texture, int textureWidth,
                                      int textureHeight, IntRect const& src, IntRect const& dst, bool linear,
                                      bool fxaa) {
    if (!slot->window || !slot->window->handle || !slot->vao || !ValidTexture(texture, textureWidth, textureHeight))
        return;
    const int fbWidth = slot->window->framebufferWidth, fbHeight = slot->window->framebufferHeight;
    if (fbWidth <= 0 || fbHeight <= 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbWidth, fbHeight);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);

    // FXAA runs only at 1:1 scale with nearest sampling requested: e.g. src 640x360 drawn into dst
    // 1280x720 uses the plain program.
    const bool useFxaa = fxaa && !linear && s->fxaaProgram && src.w == dst.w && src.h == dst.h;
    glUseProgram(useFxaa ? s->fxaaProgram.Get() : s->presentProgram.Get());
    if (useFxaa) {
        SetRectUniforms(s->fxaaDstRectLocation, s->fxaaUvRectLocation, src, dst, textureWidth, textureHeight, fbWidth,
                        fbHeight);
        glUniform2f(s->fxaaInvTextureSizeLocation, 1.0f / static_cast<float>(textureWidth),
                    1.0f / static_cast<float>(textureHeight));
    } else {
        SetRectUniforms(s->presentDstRectLocation, s->presentUvRectLocation, src, dst, textureWidth, textureHeight,
                        fbWidth, fbHeight);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(useFxaa ? s->fxaaTexLocation : s->presentTexLocation, 0);
    // FXAA always samples linearly, whatever `linear` says.
    glBindSampler(0, useFxaa || linear ? s->linearSampler.Get() : s->nearestSampler.Get());
    DrawSixVertices(slot->vao.Get());
    // Restores depth writes turned off above.
    glDepthMask(GL_TRUE);
}

namespace {

// Presentation never throws: a LUT pass that cannot build its program (a missing or broken shader
// file) leaves the window ungraded, with one warning for the run.
bool GradeIntoLutTarget(Engine::Impl* s, WindowSlot* slot, unsigned texture, int textureWidth, int textureHeight,
                        IntRect const& src, IntRect const& dst, bool linear) {
    // Sizes the LUT target, then grades the whole of `src` into all of it.
    try {
        // Without `linear` grading scales to the destination, so the final draw is 1:1.
        const PixelSize size = ClampToLimit({linear ? src.w : dst.w, linear ? src.h : dst.h}, s->renderTargetLimit);
        slot->lutTarget.ResizeIfNeeded(size.width, size.height);
        const IntRect whole{0, 0, slot->lutTarget.Width(), slot->lutTarget.Height()};
        return slot->lut.DrawToRenderTarget(slot->lutTarget, texture, textureWidth, textureHeight, src, whole,
                                            slot->vao.Get());
    } catch (const std::exception& e) {
        // The window skips grading from now on, until ConfigureWindowLut3D clears this.
        slot->lutUnavailable = true;
        if (!s->lutFailureWarned) {
            s->lutFailureWarned = true;
            std::cerr << "[PostProcessing][LUT][WARN] Window " << slot->id << " is presented ungraded: " << e.what()
                      << "\n";
        }
        // False makes the caller draw the source ungraded.
        return false;
    }
}

}  // namespace

// Grades into the window's LUT target when a LUT applies, then draws that target into `dst`;
// otherwise, or when grading fails, draws the source directly.
void DrawTextureToCurrentWindow(Engine::Impl* s, WindowSlot* slot, unsigned texture, int textureWidth,
                                int textureHeight, IntRect const& src, IntRect const& dst, bool linear, bool fxaa) {
    if (!slot->window || !slot->window->handle) return;
    const bool gradable = slot->lut.ShouldApply() && ValidTexture(texture, textureWidth, textureHeight) &&
                          src.w > 0 && src.h > 0 && dst.w > 0 && dst.h > 0 && slot->vao;
    if (gradable && !slot->lutUnavailable && GradeIntoLutTarget(s, slot, texture, textureWidth, textureHeight, src,
                                                                dst, linear)) {
        const IntRect whole{0, 0, slot->lutTarget.Width(), slot->lutTarget.Height()};
        // The whole LUT target is the source now; without `linear` it already has dst's size, so
        // FXAA can still apply at 1:1.
        DrawSharedTextureToCurrentWindow(s, slot, slot->lutTarget.ColorTex(), whole.w, whole.h, whole, dst, linear,
                                         fxaa);
        return;
    }
    DrawSharedTextureToCurrentWindow(s, slot, texture, textureWidth, textureHeight, src, dst, linear, fxaa);
}

// Draws the window's whole render target stretched over its whole framebuffer with nearest
// sampling; FXAA applies only when the two sizes match, e.g. not while a resize waits out its
// debounce.
void Engine::PresentWindow(unsigned windowId) {
    WindowSlot* slot = impl->FindOpen(windowId);
    if (!slot) return;
    glfwMakeContextCurrent(slot->window->handle);
    const RenderTarget& target = slot->renderTarget;
    DrawTextureToCurrentWindow(impl.get(), slot, target.ColorTex(), target.Width(), target.Height(),
                               {0, 0, target.Width(), target.Height()},
                               {0, 0, slot->window->framebufferWidth, slot->window->framebufferHeight}, false,
                               slot->presentFxaa);
    impl->BindShared();
}

// As PresentWindow, but for any render target, rectangle pair and sampling; nothing is cleared
// first.
void Engine::PresentRenderTargetToWindow(unsigned windowId, RenderTarget const& target, IntRect const& src,
                                         IntRect const& dst, bool linear) {
    WindowSlot* slot = impl->FindOpen(windowId);
    if (!slot) return;
    glfwMakeContextCurrent(slot->window->handle);
    DrawTextureToCurrentWindow(impl.get(), slot, target.ColorTex(), target.Width(), target.Height(), src, dst, linear,
                               slot->presentFxaa);
    impl->BindShared();
}

// Clears the framebuffer to opaque black first, so anything outside `dst` is black; FXAA is never
// used here.
void Engine::PresentTextureToWindow(unsigned windowId, unsigned texture, int textureWidth, int textureHeight,
                                    IntRect const& src, IntRect const& dst, bool linear) {
    WindowSlot* slot = impl->FindOpen(windowId);
    if (!slot || !ValidTexture(texture, textureWidth, textureHeight)) return;
    glfwMakeContextCurrent(slot->window->handle);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, slot->window->framebufferWidth, slot->window->framebufferHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawTextureToCurrentWindow(impl.get(), slot, texture, textureWidth, textureHeight, src, dst, linear, false);
    impl->BindShared();
}

// Alpha-blends the texture over what the framebuffer already holds, with no clear, no LUT and no
// FXAA; blending is turned off again after the draw.
void Engine::CompositeTextureToWindow(unsigned windowId, unsigned texture, int textureWidth, int textureHeight,
                                      IntRect const& src, IntRect const& dst, bool linear) {
    Impl& s = *impl;
    WindowSlot* slot = s.FindOpen(windowId);
    if (!slot || !ValidTexture(texture, textureWidth, textureHeight)) return;
    glfwMakeContextCurrent(slot->window->handle);
    const int fbWidth = slot->window->framebufferWidth, fbHeight = slot->window->framebufferHeight;
    if (slot->vao && fbWidth > 0 && fbHeight > 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, fbWidth, fbHeight);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(s.presentProgram.Get());
        SetRectUniforms(s.presentDstRectLocation, s.presentUvRectLocation, src, dst, textureWidth, textureHeight,
                        fbWidth, fbHeight);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(s.presentTexLocation, 0);
        glBindSampler(0, linear ? s.linearSampler.Get() : s.nearestSampler.Get());
        DrawSixVertices(slot->vao.Get());
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    s.BindShared();
}

// Composites the target's colour texture as CompositeTextureToWindow does.
void Engine::CompositeRenderTargetToWindow(unsigned windowId, RenderTarget const& target, IntRect const& src,
                                           IntRect const& dst, bool linear) {
    CompositeTextureToWindow(windowId, target.ColorTex(), target.Width(), target.Height(), src, dst, linear);
}

}  // namespace Glimmerstack
