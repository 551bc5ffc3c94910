// An engine that never ran: every window query finds nothing, creation refuses, and
// destruction touches neither GLFW nor GL.
#include "engine/Engine.h"

#include "engine/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Glimmerstack::Engine;

// An engine that was constructed but never run has no GLFW, so creating a window throws, and every
// query on ids 0 and 1 gives an empty answer instead of failing.
TEST(EngineBeforeRun, QueriesFindNoWindowAndCreationRefuses) {
    Engine engine;
    EXPECT_EQ(testsupport::ThrownMessage([&] { engine.CreateOutputWindow({}); }),
              "CreateOutputWindow requires glfw to be initialized");
    for (unsigned id : {0u, 1u}) {
        EXPECT_FALSE(engine.IsWindowValid(id));
        EXPECT_FALSE(engine.IsWindowFocused(id));
        EXPECT_EQ(engine.BackbufferWidth(id), 0);
        EXPECT_EQ(engine.BackbufferHeight(id), 0);
        EXPECT_EQ(engine.DebugGetGlfwWindow(id), nullptr);
        // Accessors that return a reference have nothing to hand back, so they throw a message
        // naming the method.
        EXPECT_EQ(testsupport::ThrownMessage([&] { (void)engine.InputState(id); }),
                  "InputState(windowId): invalid window");
        EXPECT_EQ(testsupport::ThrownMessage([&] { (void)engine.WindowRenderTarget(id); }),
                  "WindowRenderTarget(windowId): invalid window");
        EXPECT_EQ(testsupport::ThrownMessage([&] { engine.ConfigureWindowLut3D(id, {}); }),
                  "ConfigureWindowLut3D(windowId): invalid window");
        // Calls on an unknown id that return nothing must simply return without throwing.
        engine.DestroyOutputWindow(id);
        engine.RequestQuit(id);
        engine.PresentWindow(id);
        engine.SwapOutputWindow(id);
        engine.BindWindowBackbuffer(id);
    }
    // Calls that take no window also return quietly, and the global input registry starts with no
    // maps.
    engine.PollEvents();
    engine.BindSharedContext();
    EXPECT_TRUE(engine.GlobalInputSystem().registry.maps.empty());
}

// The defaults a game gets when it sets nothing: 1280x720, borderless with one extra pixel of
// width, 20 ms fixed steps, FXAA on and vsync off.
TEST(EngineBeforeRun, GameConfigurationDefaults) {
    const Glimmerstack::EngineConfig c;
    EXPECT_EQ(c.width, 1280);
    EXPECT_EQ(c.height, 720);
    EXPECT_EQ(c.fixedIntervalMs, 20.0);
    EXPECT_EQ(c.frameIntervalMs, 0.0);
    EXPECT_TRUE(c.borderless);
    EXPECT_EQ(c.borderlessExtraWidth, 1);
    EXPECT_EQ(c.borderlessExtraHeight, 0);
    EXPECT_TRUE(c.presentFxaa);
    EXPECT_FALSE(c.vsync);
}

// ClampMonitorIndex pins the requested index into 0..monitors-1, so 5 of 2 gives 1 and -3 of 2
// gives 0; with no monitors it gives -1.
TEST(WindowMonitor, FullScreenMonitorIndexIsClampedToTheList) {
    struct Case {
        int requested, monitors, expected;
    };
    for (const Case& c : {Case{5, 2, 1}, Case{-3, 2, 0}, Case{0, 2, 0}, Case{1, 2, 1}, Case{0, 0, -1}, Case{3, 0, -1}})
        EXPECT_EQ(Glimmerstack::ClampMonitorIndex(c.requested, c.monitors), c.expected)
            << c.requested << " of " << c.monitors;
}

}  // namespace
