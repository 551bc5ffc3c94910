// Input and resizing driven by xdotool on a private X server: keys and mouse reach the window's
// Input and the engine's global input system in the same pass, and the render target follows a
// window's new size once, 0.2 s after its last change.
#include "engine/Engine.h"

#include "support/EngineTestGame.h"
#include "support/PrivateXServer.h"
#include "support/XdotoolScript.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Glimmerstack::Engine;
using namespace Glimmerstack::modules::inputCore;

using testsupport::FirstLineOf;
using testsupport::StepRunner;

// Binds Fire to key A by key code and Click to the left mouse button in a "Test" map. Each step
// then drives xdotool and waits for a pass in which the window's Input and the global action
// agree, so both see an event in the same pass.
TEST(EngineInput, XdotoolKeysAndMouseReachInputAndTheGlobalInputSystem) {
    testsupport::PrivateXServer server;
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 0;
    const std::string title = "engine input";
    unsigned id = 0;
    std::string xid;
    ButtonHandle fire, click;
    game.init = [&](Engine& e) {
        id = e.CreateOutputWindow(testsupport::TinyWindow(title, 64, 64));
        System& input = e.GlobalInputSystem();
        input.registry.AddMap("Test");
        ActionDesc fireAction = Registry::Button("Fire", "", true);
        fireAction.bindings.push_back(Registry::KeyButton("Fire", GLFW_KEY_A, KeyboardLayoutMode::ByKeyCode));
        ActionDesc clickAction = Registry::Button("Click", "", true);
        clickAction.bindings.push_back(Registry::MouseButton("Click", GLFW_MOUSE_BUTTON_LEFT));
        // Index 0 is taken to be the map that AddMap added just above.
        input.registry.maps[0].actions = {fireAction, clickAction};
        // The runtime is rebuilt after the actions change and before their handles are resolved
        // and read through runtime.GetButton.
        input.RebuildRuntime();
        fire = input.registry.ResolveButton("Test", "Fire");
        click = input.registry.ResolveButton("Test", "Click");
    };
    auto window = [&]() -> const Glimmerstack::Input& { return engine.InputState(id); };
    auto action = [&](ButtonHandle h) { return *engine.GlobalInputSystem().runtime.GetButton(h); };
    double scrolled = 0.0;
    StepRunner script({
        {"focus", [&] {
             // --sync waits until a window with exactly this title exists. Its X id is kept for
             // the later mouse step.
             xid = FirstLineOf("DISPLAY=" + server.display() + " xdotool search --sync --name '^" + title + "$'");
             server.Run("xdotool windowfocus --sync " + xid);
         },
         [&] { return window().IsFocused(); }},
        {"key down", [&] { server.Run("xdotool keydown a"); },
         [&] { return window().KeyPressed(GLFW_KEY_A) && action(fire).pressed && action(fire).down; }},
        {"key up", [&] { server.Run("xdotool keyup a"); },
         [&] { return window().KeyReleased(GLFW_KEY_A) && action(fire).released && !action(fire).down; }},
        {"mouse down",
         [&] {
             // The pointer is moved inside the window before the press, so the button event goes
             // to that window.
             server.Run("xdotool mousemove --window " + xid + " 20 20");
             server.Run("xdotool mousedown 1");
         },
         [&] { return window().MouseDown(GLFW_MOUSE_BUTTON_LEFT) && action(click).down; }},
        {"mouse up", [&] { server.Run("xdotool mouseup 1"); }, [&] { return !action(click).down; }},
        {"scroll", [&] { server.Run("xdotool click 4"); },
         [&] {
             // Scroll is summed over passes, so a pass that saw no scroll does not fail the step.
             // X button 4 scrolls up, which GLFW reports as a positive y offset.
             scrolled += window().ScrollDeltaY();
             return scrolled > 0.0;
         }},
    });
    // Each update advances the script, and the run ends when the script reports it has finished.
    game.update = [&](Engine& e, int, double) {
        if (script.Pass()) e.RequestQuit();
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(script.Failed(), "");
}

TEST(EngineInput, XdotoolTapBetweenTwoPassesIsPressedOnceAndReleasedOnce) {
    testsupport::PrivateXServer server;
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 0;
    const std::string title = "engine tap";
    unsigned id = 0;
    game.init = [&](Engine& e) { id = e.CreateOutputWindow(testsupport::TinyWindow(title, 64, 64)); };
    auto window = [&]() -> const Glimmerstack::Input& { return engine.InputState(id); };
    // Key and button go down and up inside one pass (between this update and the next poll).
    std::vector<std::string> seen;
    int tapPass = 0;
    StepRunner script({
        {"focus",
         [&] {
             const std::string xid =
                 FirstLineOf("DISPLAY=" + server.display() + " xdotool search --sync --name '^" + title + "$'");
             server.Run("xdotool windowfocus --sync " + xid + " mousemove --window " + xid + " 20 20");
         },
         [&] { return window().IsFocused(); }},
    });
    // Updates return early until the focus step is confirmed. Then a single xdotool command
    // presses and releases both key A and the left button between this update and the next poll,
    // and the four passes after the tap are recorded.
    game.update = [&](Engine& e, int frame, double) {
        if (!script.Pass()) return;
        if (!script.Failed().empty()) return e.RequestQuit();
        if (tapPass == 0) {
            tapPass = frame;
            ASSERT_EQ(server.Run("xdotool keydown a keyup a mousedown 1 mouseup 1"), 0);
            return;
        }
        const Glimmerstack::Input& in = window();
        std::string line;
        if (in.KeyPressed(GLFW_KEY_A)) line += "key pressed ";
        if (in.KeyReleased(GLFW_KEY_A)) line += "key released ";
        if (in.MousePressed(GLFW_MOUSE_BUTTON_LEFT)) line += "button pressed ";
        if (in.MouseReleased(GLFW_MOUSE_BUTTON_LEFT)) line += "button released ";
        seen.push_back(line);
        // tapPass holds the frame of the tap, so frames tapPass+1 to tapPass+4 give the four
        // expected entries.
        if (frame - tapPass == 4) e.RequestQuit();
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    ASSERT_EQ(script.Failed(), "");
    // A down and an up that arrive in one poll are split over two passes: pressed in the first,
    // released in the second, and nothing after that.
    const std::vector<std::string> expected = {"key pressed button pressed ", "key released button released ", "",
                                               ""};
    EXPECT_EQ(seen, expected);
}

TEST(EngineInput, KeyHeldPastTheRepeatDelayWhileTheFocusMovesIsPressedOnce) {
    testsupport::PrivateXServer server;
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 0;
    unsigned first = 0, second = 0;
    std::string firstXid, secondXid;
    game.init = [&](Engine& e) {
        first = e.CreateOutputWindow(testsupport::TinyWindow("hold first", 64, 64));
        second = e.CreateOutputWindow(testsupport::TinyWindow("hold second", 64, 64));
    };
    auto in = [&](unsigned id) -> const Glimmerstack::Input& { return engine.InputState(id); };
    // Counts Escape presses in both windows at every pass. The hold must count only once, even
    // though focus moves away, repeats make Escape down in the second window, and the first window
    // sees it down again when focus returns.
    int presses = 0;  // of Escape, in either window
    auto xid = [&](const std::string& title) {
        return FirstLineOf("DISPLAY=" + server.display() + " xdotool search --sync --name '^" + title + "$'");
    };
    StepRunner script({
        {"focus first",
         [&] {
             firstXid = xid("hold first");
             secondXid = xid("hold second");
             server.Run("xdotool windowfocus --sync " + firstXid);
         },
         [&] { return in(first).IsFocused(); }},
        {"key down in the first window", [&] { server.Run("xdotool keydown Escape"); },
         [&] { return in(first).KeyDown(GLFW_KEY_ESCAPE); }},
        {"focus moves", [&] { server.Run("xdotool windowfocus --sync " + secondXid); },
         [&] { return in(second).IsFocused() && !in(first).KeyDown(GLFW_KEY_ESCAPE); }},
        // X's key repeats reach the newly focused window after the repeat delay.
        {"repeats reach the second window", nullptr, [&] { return in(second).KeyDown(GLFW_KEY_ESCAPE); }},
        {"focus moves back", [&] { server.Run("xdotool windowfocus --sync " + firstXid); },
         [&] { return in(first).KeyDown(GLFW_KEY_ESCAPE); }},
        {"key up", [&] { server.Run("xdotool keyup Escape"); },
         [&] { return !in(first).KeyDown(GLFW_KEY_ESCAPE); }},
        {"pressed again", [&] { server.Run("xdotool key Escape"); }, [&] { return presses >= 2; }},
    });
    game.update = [&](Engine& e, int, double) {
        for (unsigned id : {first, second}) {
            presses += int(in(id).KeyPressed(GLFW_KEY_ESCAPE));
        }
        if (script.Pass()) e.RequestQuit();
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(script.Failed(), "");
    EXPECT_EQ(presses, 2);  // the hold, then the press after it
}

// One joystick, id 5, a gamepad holding its first button; counts the presence questions.
class OneGamepad : public Glimmerstack::InputPlatform {
public:
    // Counts every JoystickPresent call. It is mutable because the platform's queries are const.
    mutable int presenceQueries = 0;
    bool KeyDown(int) const override { return false; }
    int Scancode(int) const override { return -1; }
    bool MouseDown(int) const override { return false; }
    bool Focused() const override { return false; }
    bool Hovered() const override { return false; }
    void WindowPos(int& x, int& y) const override { x = y = 0; }
    void CursorPos(double& x, double& y) const override { x = y = 0.0; }
    // Of all joystick ids, only 5 is reported present.
    bool JoystickPresent(int jid) const override {
        ++presenceQueries;
        return jid == 5;
    }
    const char* JoystickName(int) const override { return "Pad"; }
    const char* JoystickGuid(int) const override { return "05"; }
    // The comma expression sets count to 0 and returns nullptr, so no raw axes, buttons or hats
    // are reported.
    const float* JoystickAxes(int, int& count) const override { return count = 0, nullptr; }
    const unsigned char* JoystickButtons(int, int& count) const override { return count = 0, nullptr; }
    const unsigned char* JoystickHats(int, int& count) const override { return count = 0, nullptr; }
    bool JoystickIsGamepad(int) const override { return true; }
    // Reports the first gamepad button as held and leaves the axes as they were passed in.
    bool ReadGamepadState(int, bool (&buttons)[Glimmerstack::kInputGamepadButtons],
                          float (&)[Glimmerstack::kInputGamepadAxes]) const override {
        buttons[0] = true;
        return true;
    }
};

TEST(EngineInput, JoysticksAreReadOncePerPassAndEveryWindowSeesThem) {
    Engine engine;
    OneGamepad joysticks;
    // Joysticks reach the engine from OneGamepad through the joystick platform seam, so the
    // presence questions can be counted.
    engine.SetJoystickPlatform(&joysticks);
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 4;
    std::vector<unsigned> windows;
    std::vector<int> queriesPerPass;
    int queriesBefore = 0;
    game.init = [&](Engine& e) {
        windows = {e.CreateOutputWindow(testsupport::TinyWindow("pads one", 8, 8)),
                   e.CreateOutputWindow(testsupport::TinyWindow("pads two", 8, 8))};
        // Presence queries made while the windows were being created are dropped, so the first
        // entry counts only what the first pass asked.
        queriesPerPass.clear();
        queriesBefore = joysticks.presenceQueries;
    };
    std::string seen;
    game.update = [&](Engine& e, int, double) {
        queriesPerPass.push_back(joysticks.presenceQueries - queriesBefore);
        queriesBefore = joysticks.presenceQueries;
        for (unsigned id : windows) {
            const Glimmerstack::GamepadState* pad = e.InputState(id).GamepadByIndex(0);
            seen += pad && pad->id == 5 && pad->name == "Pad" && pad->gamepadButtons[0] ? "pad " : "none ";
        }
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    // Every pass runs a frame here (no frame interval), so each update follows exactly one read.
    EXPECT_EQ(queriesPerPass, std::vector<int>(4, Glimmerstack::kInputMaxJoysticks));
    // In each of the four passes both windows see pad 5, with its name and held button, as their
    // first gamepad, although presence was asked only kInputMaxJoysticks times per pass.
    EXPECT_EQ(seen, "pad pad pad pad pad pad pad pad ");
}

TEST(EngineResize, RenderTargetFollowsOnceTwoTenthsOfASecondAfterTheLastChange) {
    testsupport::PrivateXServer server;
    Engine engine;
    double t = 10.0;
    // The clock stays at 10 while the script runs, so the debounce cannot end until both new sizes
    // have reached the backbuffer. Only after that does each update move the clock by 0.0625 s.
    engine.SetClock([&] { return t; });
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 0;
    const std::string title = "engine resize";
    unsigned id = 0;
    std::string xid;
    auto backbuffer = [&] { return std::make_pair(engine.BackbufferWidth(id), engine.BackbufferHeight(id)); };
    auto target = [&] {
        const auto& rt = engine.WindowRenderTarget(id);
        return std::make_pair(rt.Width(), rt.Height());
    };
    // While the clock stands still the debounce cannot expire: both sizes are seen first.
    StepRunner script({
        {"first size",
         [&] {
             xid = FirstLineOf("DISPLAY=" + server.display() + " xdotool search --sync --name '^" + title + "$'");
             // 40x36 comes before the final size, so the expected list can show that the target
             // never takes it.
             server.Run("xdotool windowsize " + xid + " 40 36");
         },
         [&] { return backbuffer() == std::make_pair(40, 36); }},
        {"second size", [&] { server.Run("xdotool windowsize " + xid + " 48 40"); },
         [&] { return backbuffer() == std::make_pair(48, 40); }},
    });
    std::vector<std::pair<int, int>> targetSizes;  // once the clock runs, one entry per pass
    game.init = [&](Engine& e) { id = e.CreateOutputWindow(testsupport::TinyWindow(title, 32, 32)); };
    game.update = [&](Engine& e, int, double) {
        if (!script.Pass()) return;
        // Quit is requested once 8 sizes are recorded, but the ninth is still pushed in that same
        // update, which gives nine entries.
        if (!script.Failed().empty() || targetSizes.size() == 8) e.RequestQuit();
        targetSizes.push_back(target());
        t += 0.0625;  // exact: 3 steps 0.1875 s, 4 steps 0.25 s
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    ASSERT_EQ(script.Failed(), "");
    // The pass that saw the last size stamped it; 4 steps later the target follows, once.
    const std::vector<std::pair<int, int>> expected = {{32, 32}, {32, 32}, {32, 32}, {32, 32},
                                                       {48, 40}, {48, 40}, {48, 40}, {48, 40}, {48, 40}};
    // The last size, 48x40, was stamped at t = 10. The target stays 32x32 at 0, 0.0625, 0.125 and
    // 0.1875 s after the stamp, then takes 48x40 at 0.25 s, the first reading at least 0.2 s
    // later.
    EXPECT_EQ(targetSizes, expected);
}

}  // namespace
