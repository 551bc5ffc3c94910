// The engine's life and loop with real windows: callback order and timing (through the clock
// seam), the ways the loop ends, errors out of callbacks, window ids, config.ini, the resize
// debounce, failed window creation, and what opening and closing windows leaves behind.
#include "engine/Engine.h"

#include "support/EngineTestGame.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/XdotoolScript.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using Glimmerstack::Engine;
using Glimmerstack::EngineConfig;
using testsupport::RunEngine;
using testsupport::ScriptedGame;
using testsupport::TinyWindow;
using Log = std::vector<std::string>;

// A hidden-window config whose fixed updates never fall due on the real clock.
EngineConfig NoFixedUpdates() {
    // TinyWindow("hidden") is the config given to Run itself, for the hidden window. 1e9 ms is a
    // million seconds, so no fixed update falls due on the real clock during a test, and the
    // callback logs hold only init, update, render and shutdown.
    EngineConfig c = TinyWindow("hidden");
    c.fixedIntervalMs = 1e9;
    return c;
}

// Formats a size as width, "x", height: {1280, 1024} gives "1280x1024", the form used in the
// engine's warnings and in the expected strings built from them.
std::string SizeText(Glimmerstack::PixelSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// [SECTION] Callback order and timing

TEST(EngineLoop, OneFixedUpdatePerPassAtMostAndCheckedAfterOnUpdateWithTheSameClockReading) {
    // The fixed interval is 31.25 ms (0.03125 s) and the clock starts at 1.0. Pass 2 reads 1.0625,
    // 0.0625 after the last fixed point, and runs one fixed update of 0.0625 rather than two. Pass
    // 3 reads 1.078125, only 0.015625 later, and runs none. Pass 4 reads 1.09375, 0.03125 later,
    // and runs one. Pass 1's update already moved t to 1.0625, yet pass 1 ran no fixed update, so
    // the check uses the reading taken before OnUpdate.
    Engine engine;
    double t = 1.0;
    // The clock seam stands in for the real clock, so time here moves only where the test adds to
    // t.
    engine.SetClock([&] { return t; });
    // Pass lengths chosen as exact binary fractions, so the comparisons have no rounding.
    const std::vector<double> passLength = {0.0625, 0.015625, 0.015625, 0.015625};
    ScriptedGame game;
    game.quitAfterFrames = 4;
    std::vector<double> updateDt, fixedDt, renderDt;
    game.init = [&](Engine& e) { e.CreateOutputWindow(TinyWindow("order", 8, 8)); };
    game.update = [&](Engine&, int frame, double dt) {
        updateDt.push_back(dt);
        t += passLength[static_cast<size_t>(frame - 1)];  // seen by the next pass only
    };
    game.fixed = [&](Engine&, double dt) { fixedDt.push_back(dt); };
    game.render = [&](Engine&, int, double dt) { renderDt.push_back(dt); };
    EngineConfig config = TinyWindow("hidden");
    config.fixedIntervalMs = 31.25;
    RunEngine(engine, game, config);

    EXPECT_EQ(game.log, (Log{"init", "update", "render", "update", "fixed", "render", "update", "render", "update",
                             "fixed", "render", "shutdown"}));
    // The first update gets dt 0.0. Each later dt equals the length of the previous pass, and
    // render gets the same dt as update in its pass.
    EXPECT_EQ(updateDt, (std::vector<double>{0.0, 0.0625, 0.015625, 0.015625}));
    EXPECT_EQ(renderDt, updateDt);
    EXPECT_EQ(fixedDt, (std::vector<double>{0.0625, 0.03125})) << "a long pass gives one update, no catching up";
}

TEST(EngineLoop, PassesBetweenFramesRunOnlyFixedUpdates) {
    Engine engine;
    double t = 1.0;
    // Each reading advances the clock by 1/256 s. Eight fixed updates of exactly 1/256 mean
    // consecutive fixed updates are one reading apart, one reading per pass. A frame falls due
    // every fourth pass, once 4/256 s = 15.625 ms have passed since the last one, so three
    // fixed-only passes come before each update and render.
    engine.SetClock([&] {
        const double now = t;
        t += 1.0 / 256.0;
        return now;
    });
    ScriptedGame game;
    game.quitAfterFrames = 2;
    std::vector<double> updateDt, fixedDt;
    game.init = [&](Engine& e) { e.CreateOutputWindow(TinyWindow("between frames", 8, 8)); };
    game.update = [&](Engine&, int, double dt) { updateDt.push_back(dt); };
    game.fixed = [&](Engine&, double dt) { fixedDt.push_back(dt); };
    EngineConfig config = TinyWindow("hidden");
    config.frameIntervalMs = 15.625;  // four clock steps
    // With an interval of 0, a fixed update falls due in every pass.
    config.fixedIntervalMs = 0;
    RunEngine(engine, game, config);

    EXPECT_EQ(game.log, (Log{"init", "fixed", "fixed", "fixed", "update", "fixed", "render", "fixed", "fixed", "fixed",
                             "update", "fixed", "render", "shutdown"}));
    EXPECT_EQ(updateDt, (std::vector<double>{4.0 / 256, 4.0 / 256}));
    EXPECT_EQ(fixedDt, std::vector<double>(8, 1.0 / 256));
}

// [SECTION] How the loop ends

TEST(EngineLoop, EndsOnQuitRequestsAndWhenTheLastWindowCloses) {
    // init and update are one case's callbacks, and update may be null. expected is the full
    // callback log. error is the message Run must throw, or nullptr when nothing may be thrown.
    struct Case {
        const char* name;
        std::function<void(Engine&)> init;
        std::function<void(Engine&, int)> update;
        Log expected;
        const char* error;
    };
    auto oneWindow = [](Engine& e) { e.CreateOutputWindow(TinyWindow("ending", 8, 8)); };
    const std::vector<Case> cases = {
        {"quit in OnInit: no pass, but OnShutdown",
         [&](Engine& e) {
             oneWindow(e);
             e.RequestQuit();
         },
         nullptr, {"init", "shutdown"}, nullptr},
        {"quit in OnUpdate: the pass still renders", oneWindow, [](Engine& e, int) { e.RequestQuit(); },
         {"init", "update", "render", "shutdown"}, nullptr},
        {"last window closed: the closing pass has no update or render", oneWindow,
         [](Engine& e, int frame) {
             // RequestQuit with an id asks for that window to close. It is the only window here,
             // so the pass that closes it ends the loop with no further update or render.
             if (frame == 2) e.RequestQuit(1);
         },
         {"init", "update", "render", "update", "render", "shutdown"}, nullptr},
        {"last window destroyed by the game", oneWindow,
         [](Engine& e, int) { e.DestroyOutputWindow(1); }, {"init", "update", "render", "shutdown"}, nullptr},
        {"no window from OnInit", [](Engine&) {}, nullptr, {"init"}, "No output window was created in OnInit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        ScriptedGame game;
        // A value of 0 leaves the end of each run to what the case's own callbacks do.
        game.quitAfterFrames = 0;
        game.init = c.init;
        if (c.update) game.update = [&](Engine& e, int frame, double) { c.update(e, frame); };
        // ThrownMessage gives the text of what Run threw, or "<nothing thrown>". The last case
        // shows that Run throws when OnInit creates no output window: init is logged, shutdown is
        // not.
        const std::string thrown = testsupport::ThrownMessage([&] { RunEngine(engine, game, NoFixedUpdates()); });
        EXPECT_EQ(thrown, c.error ? c.error : "<nothing thrown>");
        EXPECT_EQ(game.log, c.expected);
    }
}

// A throw from the render of frame 1 or frame 2 leaves Run with that message. OnShutdown is
// skipped, so the log ends at the failing render. The Engine destructor still tears down, and the
// fresh engine after the loop depends on that.
TEST(EngineLoop, ErrorsFromCallbacksLeaveRunAndTheEngineStillTearsDown) {
    for (int failingFrame : {1, 2}) {
        Engine engine;
        ScriptedGame game;
        game.quitAfterFrames = 0;
        game.init = [](Engine& e) { e.CreateOutputWindow(TinyWindow("failing", 8, 8)); };
        game.render = [&](Engine&, int frame, double) {
            if (frame == failingFrame) throw std::runtime_error("render failed");
        };
        EXPECT_EQ(testsupport::ThrownMessage([&] { RunEngine(engine, game, NoFixedUpdates()); }), "render failed");
        EXPECT_EQ(game.log.back(), "render") << "OnShutdown is not called";
    }
    // GLFW was terminated by the destructor: a new engine starts from scratch, once.
    Engine engine;
    ScriptedGame game;
    game.quitAfterFrames = 1;
    game.init = [](Engine& e) { e.CreateOutputWindow(TinyWindow("after failure", 8, 8)); };
    RunEngine(engine, game, NoFixedUpdates());
    EXPECT_EQ(game.log.back(), "shutdown");
    // A second Run on the same engine throws instead of starting again, even after the first run
    // ended normally.
    EXPECT_EQ(testsupport::ThrownMessage([&] { engine.Run(game, NoFixedUpdates()); }),
              "Engine::Run called twice (not supported).");
}

// [SECTION] Output windows

TEST(EngineWindows, IdsCountUpAndAreNeverReused) {
    // Ids start at 1 and grow by one per window. After window 1 is destroyed the next window gets
    // 3, not 1, and 0 is never a valid id.
    Engine engine;
    ScriptedGame game;
    game.quitAfterFrames = 1;
    std::vector<unsigned> ids;
    std::vector<std::string> errors;
    game.init = [&](Engine& e) {
        ids.push_back(e.CreateOutputWindow(TinyWindow("id one", 8, 8)));
        ids.push_back(e.CreateOutputWindow(TinyWindow("id two", 8, 8)));
        e.DestroyOutputWindow(1);
        ids.push_back(e.CreateOutputWindow(TinyWindow("id three", 8, 8)));
        EXPECT_FALSE(e.IsWindowValid(1));
        EXPECT_FALSE(e.IsWindowValid(0));
        EXPECT_TRUE(e.IsWindowValid(2) && e.IsWindowValid(3));
        // For an invalid id, size and GLFW-handle queries answer 0 or nullptr, while InputState,
        // WindowRenderTarget and ConfigureWindowLut3D throw. Both bad ids, 0 and 1, must give the
        // same three messages, which is why the expected list is built twice.
        EXPECT_EQ(e.BackbufferWidth(1), 0);
        EXPECT_EQ(e.BackbufferWidth(3), 8);
        EXPECT_EQ(e.DebugGetGlfwWindow(1), nullptr);
        EXPECT_NE(e.DebugGetGlfwWindow(2), nullptr);
        for (unsigned bad : {0u, 1u}) {
            errors.push_back(testsupport::ThrownMessage([&] { (void)e.InputState(bad); }));
            errors.push_back(testsupport::ThrownMessage([&] { (void)e.WindowRenderTarget(bad); }));
            errors.push_back(testsupport::ThrownMessage([&] { e.ConfigureWindowLut3D(bad, {}); }));
        }
        // Destroying id 0 or setting FXAA on it must not throw, or OnInit would leave Run with an
        // error and the test would fail.
        e.DestroyOutputWindow(0);
        e.SetWindowPresentFxaa(0, true);
    };
    RunEngine(engine, game, NoFixedUpdates());
    EXPECT_EQ(ids, (std::vector<unsigned>{1, 2, 3}));
    const std::vector<std::string> once = {"InputState(windowId): invalid window",
                                           "WindowRenderTarget(windowId): invalid window",
                                           "ConfigureWindowLut3D(windowId): invalid window"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(errors, twice);
}

TEST(EngineWindows, ConfigIniOverridesOutputWindowsButNotTheHiddenOne) {
    testsupport::TempDir dir;
    // Keys match regardless of case, text after ';' is ignored and "off" reads as false. The
    // output window therefore gets 40x20 instead of the code's 32x24, while the hidden window
    // passed to Run keeps its 16x12.
    dir.Write("config.ini", "Width = 40\nheight = 20 ; small\nfullscreen = off\n");
    const auto previous = std::filesystem::current_path();
    // config.ini is looked up in the working directory, so the test moves into the temporary one
    // and moves back after the run. configPath is the absolute path the info line must name as its
    // source.
    std::filesystem::current_path(dir.path());
    const std::string configPath = (std::filesystem::current_path() / "config.ini").string();

    Engine engine;
    ScriptedGame game;
    game.quitAfterFrames = 1;
    int width = 0, height = 0, hiddenWidth = 0, hiddenHeight = 0;
    game.init = [&](Engine& e) {
        const unsigned id = e.CreateOutputWindow(TinyWindow("configured", 32, 24));
        width = e.BackbufferWidth(id);
        height = e.BackbufferHeight(id);
        // This reads the window of the current context. After CreateOutputWindow in OnInit that is
        // the hidden window, as the expected 16x12 shows.
        glfwGetWindowSize(glfwGetCurrentContext(), &hiddenWidth, &hiddenHeight);
    };
    const std::string out = testsupport::CaptureStdout([&] { RunEngine(engine, game, TinyWindow("hidden", 16, 12)); });
    std::filesystem::current_path(previous);

    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(hiddenWidth, 16);
    EXPECT_EQ(hiddenHeight, 12);
    EXPECT_NE(out.find("[INFO] Output window config: title=\"configured\", source=\"" + configPath +
                       "\", requested={fullscreen=false, width=32, height=24, monitor=0}, "
                       "applied={fullscreen=false, width=40, height=20, monitor=0}\n"),
              std::string::npos)
        << out;
}

// Sizes larger than the screen: a windowed output window is made no larger than its monitor nor
// than what the display and GL allow, with one warning naming the sizes, instead of a window of
// gigabytes; full screen keeps the monitor's mode. Each screen is a server of the test's own.
TEST(EngineWindows, OverLargeWindowSizesAreClampedToTheMonitorWithOneWarning) {
    using Glimmerstack::PixelSize;
    // asked is the size the engine must report as requested: from config.ini when one is given,
    // otherwise from codeWidth and codeHeight. Each case opens two windows of that size.
    struct Case {
        const char* configIni;  // nullptr: the size comes from the code's configuration
        int codeWidth, codeHeight;
        PixelSize asked;
        bool fullscreen;
    };
    // spec is the private server's screen as width x height x depth, and size is that monitor's
    // size in pixels.
    struct Screen {
        const char* spec;
        PixelSize size;
        std::vector<Case> cases;
    };
    const std::vector<Screen> screens = {
        {"1280x1024x24",
         {1280, 1024},
         {Case{nullptr, 20000, 4, {20000, 4}, false},
          Case{"width=100000\nheight=100000\n", 32, 24, {100000, 100000}, false},
          Case{"width=100000\nheight=200\n", 32, 24, {100000, 200}, false},
          Case{"width=64\nheight=70000\n", 32, 24, {64, 70000}, false},
          Case{"width=8200\nheight=200\n", 32, 24, {8200, 200}, false},
          Case{"width=200\nheight=8200\n", 32, 24, {200, 8200}, false},
          Case{"width=100000\nheight=100000\nfullscreen=on\n", 32, 24, {100000, 100000}, true}}},
        // A monitor wider than the GL limit: the limit is what holds the window back.
        {"20000x64x24", {20000, 64}, {Case{nullptr, 20000, 4, {20000, 4}, false}}},
    };
    for (const Screen& screen : screens) {
        // Each screen gets its own X server, shared by its cases, so the monitor size is known
        // exactly.
        testsupport::PrivateXServer server(screen.spec);
        for (const Case& c : screen.cases) {
            SCOPED_TRACE(std::string(screen.spec) + " " + (c.configIni ? c.configIni : "code size"));
            testsupport::TempDir dir;
            if (c.configIni) dir.Write("config.ini", c.configIni);
            // The case's temporary directory becomes the working directory, so only a config.ini
            // written for this case can be read.
            testsupport::ScopedWorkingDirectory cwd(dir.path());
            Engine engine;
            ScriptedGame game;
            game.quitAfterFrames = 2;
            unsigned first = 0, second = 0;
            int width = 0, height = 0, targetWidth = 0, targetHeight = 0;
            game.init = [&](Engine& e) {
                first = e.CreateOutputWindow(TinyWindow("too large", c.codeWidth, c.codeHeight));
                second = e.CreateOutputWindow(TinyWindow("too large again", c.codeWidth, c.codeHeight));
            };
            game.render = [&](Engine& e, int, double) {
                glfwGetWindowSize(e.DebugGetGlfwWindow(first), &width, &height);
                targetWidth = e.WindowRenderTarget(first).Width();
                targetHeight = e.WindowRenderTarget(first).Height();
            };
            std::string out;
            const std::string err = testsupport::CaptureStderr(
                [&] { out = testsupport::CaptureStdout([&] { RunEngine(engine, game, NoFixedUpdates()); }); });
            // The expectation is derived from the engine's render target limit. A windowed request
            // is capped by the limit and then by the monitor: asking 100000x200 on 1280x1024 gives
            // a width of min(100000, limit, 1280) and a height of 200. Full screen logs min(asked,
            // limit) as applied, but its window and target take the monitor's mode.
            const PixelSize limit = engine.RenderTargetLimit();
            ASSERT_GT(limit.width, 0);
            PixelSize applied{std::min(c.asked.width, limit.width), std::min(c.asked.height, limit.height)};
            std::string reason = "is ";
            if (!c.fullscreen) {
                applied = {std::min(applied.width, screen.size.width), std::min(applied.height, screen.size.height)};
                reason = "is larger than its monitor (" + SizeText(screen.size) + ") or ";
            }
            // Full screen takes the monitor's mode, borderless one pixel wider.
            const PixelSize window = c.fullscreen ? PixelSize{screen.size.width + 1, screen.size.height} : applied;
            // The second window still gets id 2 after the first one's size was clamped.
            EXPECT_EQ(second, 2u);
            EXPECT_EQ(width, window.width);
            EXPECT_EQ(height, window.height);
            EXPECT_EQ(targetWidth, window.width);
            EXPECT_EQ(targetHeight, window.height);
            const std::string warning = "[WARN] Output window size " + SizeText(c.asked) + " " + reason +
                                        "beyond what the display and OpenGL allow (" + SizeText(limit) + "); using " +
                                        SizeText(applied) + "\n";
            const std::size_t at = err.find(warning);
            EXPECT_NE(at, std::string::npos) << err;
            // Both windows ask for the same oversized size, yet only one warning may appear.
            EXPECT_EQ(err.find("[WARN] Output window size", at + 1), std::string::npos) << "warned more than once";
            EXPECT_NE(out.find("applied={fullscreen=" + std::string(c.fullscreen ? "true" : "false") +
                               ", width=" + std::to_string(applied.width) + ", height=" + std::to_string(applied.height)),
                      std::string::npos)
                << out;
        }
    }
}

// A window resized past its monitor (by the user, a window manager or a tool: without a window
// manager nothing stops it) comes back within the monitor's mode, full screen as it was placed;
// what the engine sizes from the window never exceeds that, not even in the passes before the
// window is back. One warning however often it happens.
TEST(EngineWindows, AWindowResizedPastItsMonitorIsBroughtBackWithOneWarning) {
    using Glimmerstack::PixelSize;
    // size is what both windows are resized to. windowed and fullscreen are the sizes each window
    // must settle at on the 320x240 monitor, with full screen one pixel wider. A side already
    // within the monitor, such as 8, is kept as asked.
    struct Resize {
        const char* name;
        PixelSize size;
        bool byTool;  // xdotool instead of GLFW
        PixelSize windowed, fullscreen;
    };
    const std::vector<Resize> resizes = {
        {"both sides", {2000, 1500}, false, {320, 240}, {321, 240}},
        {"past the GL limit", {40000, 8}, false, {320, 8}, {321, 8}},
        {"taller only", {8, 3000}, false, {8, 240}, {8, 240}},
        {"within the monitor", {200, 100}, false, {200, 100}, {200, 100}},
        {"by a tool", {2000, 1500}, true, {320, 240}, {321, 240}},
    };
    // The size of this server's screen is the monitor both windows must stay within.
    testsupport::PrivateXServer server("320x240x24");
    Engine engine;
    double t = 1.0;
    // The stubbed clock moves 0.25 s per update, so the resize debounce has passed at every pass
    // and the new sizes settle without waiting.
    engine.SetClock([&] { return t; });
    ScriptedGame game;
    game.quitAfterFrames = 0;
    const std::vector<std::string> titles = {"resized windowed", "resized full screen"};
    std::vector<unsigned> ids;
    game.init = [&](Engine& e) {
        ids.push_back(e.CreateOutputWindow(TinyWindow(titles[0], 160, 120)));
        EngineConfig full = TinyWindow(titles[1], 160, 120);
        full.fullscreen = true;
        ids.push_back(e.CreateOutputWindow(full));
    };
    auto resize = [&](std::size_t k, PixelSize size, bool byTool) {
        // Resizes through GLFW, or through xdotool as an outside tool would. The X window is found
        // by its whole title, anchored with ^ and $.
        if (!byTool) return glfwSetWindowSize(engine.DebugGetGlfwWindow(ids[k]), size.width, size.height);
        const std::string xid =
            testsupport::FirstLineOf("DISPLAY=" + server.display() + " xdotool search --name '^" + titles[k] + "$'");
        server.Run("xdotool windowsize " + xid + " " + std::to_string(size.width) + " " + std::to_string(size.height));
    };
    auto sizes = [&](std::size_t k) {
        PixelSize window;
        glfwGetWindowSize(engine.DebugGetGlfwWindow(ids[k]), &window.width, &window.height);
        const Glimmerstack::RenderTarget& target = engine.WindowRenderTarget(ids[k]);
        return std::vector<std::string>{SizeText(window),
                                        SizeText({engine.BackbufferWidth(ids[k]), engine.BackbufferHeight(ids[k])}),
                                        SizeText({target.Width(), target.Height()})};
    };
    std::vector<testsupport::Step> steps;
    for (const Resize& r : resizes) {
        steps.push_back({r.name,
                         [&] {
                             resize(0, r.size, r.byTool);
                             resize(1, r.size, r.byTool);
                         },
                         [&] {
                             // A step is done once the window size, backbuffer and render target
                             // all equal the expected size, for both windows.
                             return sizes(0) == std::vector<std::string>(3, SizeText(r.windowed)) &&
                                    sizes(1) == std::vector<std::string>(3, SizeText(r.fullscreen));
                         }});
    }
    testsupport::StepRunner script(steps);
    // Passes in which a size the engine uses exceeded the monitor, and the first of them.
    int passesPastTheMonitor = 0;
    std::string firstPastTheMonitor;
    // In every pass, no backbuffer or render target side may go past the monitor: 320 wide for the
    // windowed window, 321 for full screen, 240 high for both. The first breach is recorded with
    // its window title, pass and current step.
    game.update = [&](Engine& e, int frame, double) {
        t += 0.25;  // past the resize debounce at every pass
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const Glimmerstack::RenderTarget& target = e.WindowRenderTarget(ids[k]);
            const int most = k == 0 ? 320 : 321;
            if (e.BackbufferWidth(ids[k]) > most || e.BackbufferHeight(ids[k]) > 240 || target.Width() > most ||
                target.Height() > 240) {
                if (passesPastTheMonitor++ == 0)
                    firstPastTheMonitor =
                        titles[k] + " in pass " + std::to_string(frame) + " during " + script.Current();
            }
        }
        // Once Pass reports that the script is finished, the run is ended.
        if (script.Pass()) e.RequestQuit();
    };
    const std::string err = testsupport::CaptureStderr([&] { RunEngine(engine, game, NoFixedUpdates()); });
    EXPECT_EQ(script.Failed(), "") << "windows at " << sizes(0).front() << " and " << sizes(1).front();
    EXPECT_EQ(passesPastTheMonitor, 0) << "first: " << firstPastTheMonitor;
    // The only warning expected is for the first oversized request, 2000x1500. Later requests past
    // the monitor, 40000x8 and 8x3000 included, must not warn again.
    const std::string warning =
        "[WARN] Output window size 2000x1500 is larger than its monitor (320x240) or beyond "
        "what the display and OpenGL allow (" +
        SizeText(engine.RenderTargetLimit()) + "); using 320x240\n";
    const std::size_t at = err.find(warning);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find("[WARN] Output window size", at + 1), std::string::npos) << "warned more than once: " << err;
}

// A window's LUT target framebuffer lives in the window's context; releasing it with the hidden
// context current would delete the hidden context's framebuffer of the same name.
TEST(EngineWindows, ClosingGradedWindowsKeepsHiddenContextFramebuffers) {
    testsupport::TempDir dir;
    // A LUT_3D_SIZE 2 cube has 2³ = 8 rows, and each row here maps a corner of the colour cube to
    // itself.
    const std::string cube = dir.Write("id.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    Engine engine;
    ScriptedGame game;
    game.quitAfterFrames = 0;
    // probe is created in OnInit with the hidden context current. If a window's LUT framebuffer
    // were released under the hidden context, a framebuffer there with the same name as probe's
    // would be deleted, and glIsFramebuffer on it would turn false.
    Glimmerstack::RenderTarget probe;
    std::vector<bool> probeAlive;
    game.init = [&](Engine& e) {
        probe.Create(4, 4);
        for (const char* title : {"graded one", "graded two", "graded three"}) {
            const unsigned id = e.CreateOutputWindow(TinyWindow(title, 8, 8));
            Glimmerstack::postprocessing::Lut3DConfig lut;
            lut.path = cube;
            e.ConfigureWindowLut3D(id, lut);
        }
    };
    // Frame 1 destroys window 1, and frames 2 and 3 ask for windows 2 and 3 to close.
    // PresentWindow is called on every id each frame, closed ones included. Three rendered frames
    // plus the check in OnShutdown give the four readings, and each must find probe alive.
    game.render = [&](Engine& e, int frame, double) {
        for (unsigned id : {1u, 2u, 3u}) e.PresentWindow(id);
        if (frame == 1) e.DestroyOutputWindow(1);
        if (frame == 2) e.RequestQuit(2);  // the close pass
        if (frame == 3) e.RequestQuit(3);
        probeAlive.push_back(glIsFramebuffer(probe.Fbo()) == GL_TRUE);
    };
    game.shutdown = [&](Engine&) {
        probeAlive.push_back(glIsFramebuffer(probe.Fbo()) == GL_TRUE);
        probe.Destroy();
    };
    RunEngine(engine, game, NoFixedUpdates());
    EXPECT_EQ(probeAlive, std::vector<bool>(4, true));
}

// /proc/self/statm gives the total and resident sizes in pages. The second, times the page size in
// KiB, is the resident memory in KiB.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Each window costs GLFW about 45 ms of frame-buffer configuration queries under llvmpipe, so
// this test takes a few seconds; it presents on every tenth window only.
TEST(EngineWindows, OpeningAndClosingHundredWindowsLeavesNamesAndMemoryFlat) {
    Engine engine;
    ScriptedGame game;
    game.quitAfterFrames = 1;
    long before = 0, after = 0;
    std::vector<unsigned> targetNames;
    int alive = -1;
    auto openAndClose = [&](Engine& e, int count) {
        for (int i = 0; i < count; ++i) {
            const unsigned id = e.CreateOutputWindow(TinyWindow("churn", 4, 4));
            if (i % 10 == 0) e.PresentWindow(id);
            // The colour texture name is kept so that OnShutdown can check that destroying the
            // window deleted it.
            targetNames.push_back(e.WindowRenderTarget(id).ColorTex());
            e.DestroyOutputWindow(id);
        }
    };
    // Three windows first warm the driver's caches so the baseline does not include them. The next
    // 100 windows must add less than 8 MiB of resident memory. One last window is left open
    // because OnInit must leave an output window.
    game.init = [&](Engine& e) {
        openAndClose(e, 3);  // let the driver's caches settle
        before = ResidentKiB();
        openAndClose(e, 100);
        after = ResidentKiB();
        e.CreateOutputWindow(TinyWindow("last", 4, 4));
    };
    game.shutdown = [&](Engine&) {
        alive = 0;
        // No recorded name may still be a texture in the context current at shutdown, so alive
        // must stay 0.
        for (unsigned name : targetNames) alive += glIsTexture(name) == GL_TRUE ? 1 : 0;
    };
    RunEngine(engine, game, NoFixedUpdates());
    EXPECT_EQ(alive, 0) << "every render target was deleted";
    EXPECT_LT(after - before, 8 * 1024) << "KiB grown over 100 windows";
}

}  // namespace
