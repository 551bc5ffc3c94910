/*
 * Exercises System, which evaluates its registry's action maps against raw input frames. It writes
 * button, toggle and axis values into its runtime and keeps one source record per action naming
 * the device that drove it. Pass gives the order the tests rely on: start a runtime frame, clear
 * the source records, then Evaluate under a filter. Bindings and processors keep memory between
 * passes (raw button state, eval tag, source), so KeyScript builds frames whose key edges follow
 * from the frame before. Other tests call the free evaluators directly, with a tag ahead of the
 * next one a pass would take.
 */
#include "engine/input/System.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/Scale.h"
#include "tests/engine/input/InputTestFrames.h"

using namespace Glimmerstack::modules::inputCore;
using namespace inputtest;

namespace {

// These are key codes passed to Key() and SetKey(); each must be below kKeyCount for KeyScript to
// index its arrays.
constexpr int kKeyA = 65;
constexpr int kKeyD = 68;
constexpr int kKeyS = 83;
constexpr int kKeyShift = 340;
// Frame time of the scripted frames; the timer expectations below are multiples of it.
constexpr double kDt = 0.016;

// The source records are cleared after the runtime frame starts and before Evaluate, so any record
// read after a pass was written by that pass alone.
void Pass(System& system, const RawInputFrame& frame, const InputSourceFilter& filter) {
    system.runtime.NewFrame();
    system.ClearSourceCache();
    system.Evaluate(frame, filter);
}

// Frames of one window (id 1) whose keys follow a script, with edges against the previous frame.
struct KeyScript {
    // Held state from the previous Next call, which is the earlier side of every edge the next
    // frame reports.
    bool down[kKeyCount] = {};
    RawInputFrame Next(std::initializer_list<int> held) {
        RawInputFrame f;
        f.dt = kDt;
        KeyboardMouseSource& w = AddWindow(f, 1, true, true);
        bool now[kKeyCount] = {};
        // Codes must lie in 0..kKeyCount-1, since the array is indexed directly.
        for (int k : held) now[k] = true;
        for (int k = 0; k < kKeyCount; ++k) {
            // SetKey takes the current state before the previous one: a key held in two calls in a
            // row reads as down with no press edge, and a key dropped reads as released.
            SetKey(w, k, now[k], down[k]);
            down[k] = now[k];
        }
        return f;
    }
};

ActionDesc ButtonAction(std::initializer_list<Binding> bindings) {
    // Registry::Button builds the action, and its bindings are then replaced wholesale.
    ActionDesc a = Registry::Button("Fire", "", true);
    a.bindings = bindings;
    return a;
}

// The pair's two children are the set key and the reset key. setOn and resetOn pick the edge each
// one acts on: 0 acts on the press and 1 on the release, as the toggle tests show.
ActionDesc ToggleAction(int setKey, int resetKey, int setOn = 0, int resetOn = 0) {
    ActionDesc a = Registry::Toggle("Lights", "", true);
    Binding pair = Registry::ToggleSetReset("Lights");
    pair.children[0].glfwKey = setKey;
    pair.children[1].glfwKey = resetKey;
    a.bindings.push_back(pair);
    a.toggleSetOn = setOn;
    a.toggleResetOn = resetOn;
    return a;
}

// Handle {0, action} addresses map 0. The pointer is dereferenced as returned, so the action must
// exist and hold that kind of value.
const ButtonState& ButtonOf(const System& s, std::uint32_t action = 0) {
    return *s.runtime.GetButton(ButtonHandle{0, action});
}
const ToggleState& ToggleOf(const System& s, std::uint32_t action = 0) {
    return *s.runtime.GetToggle(ToggleHandle{0, action});
}
const ActionSourceInfo& SourceOf(const System& s, std::uint32_t action = 0) { return *s.GetSourceInfo(0, action); }

// The tests pass 0 and 1 so that values get through only while the key is held, and 0 and 0 to
// suppress them always.
std::shared_ptr<ModifierProcessor> ModifierOn(int key, float inactive, float active) {
    auto m = std::make_shared<ModifierProcessor>();
    m->button = Key(key);
    m->inactive = inactive;
    m->active = active;
    return m;
}

}  // namespace

// [SECTION] Button values across frames

TEST(SystemButton, EdgesCountsAndTimersAcrossFrames) {
    // MakeSystem places the actions in map 0 in the given order, so handle {0, i} is action i.
    System s = MakeSystem({ButtonAction({Key(kKeyA)})});
    KeyScript keys;

    // First pass: A goes down, giving a press edge, one press, and zero for every finite timer.
    Pass(s, keys.Next({kKeyA}));
    ButtonState b = ButtonOf(s);
    EXPECT_TRUE(b.down && b.pressed && !b.released);
    EXPECT_EQ(b.pressCount, 1u);
    EXPECT_EQ(b.timeSincePress, 0.0);
    EXPECT_EQ(b.timeSinceChange, 0.0);
    EXPECT_EQ(b.heldTime, 0.0) << "the hold counts from the pass after the press";
    // No release has happened yet, so the time since release is infinite.
    EXPECT_TRUE(std::isinf(b.timeSinceRelease));

    Pass(s, keys.Next({kKeyA}));
    b = ButtonOf(s);
    EXPECT_TRUE(b.down && !b.pressed);
    // From the second pass on, the hold grows by dt each pass, here 0.016.
    EXPECT_DOUBLE_EQ(b.heldTime, kDt);
    EXPECT_DOUBLE_EQ(b.timeSincePress, kDt);
    EXPECT_EQ(b.pressCount, 1u);

    Pass(s, keys.Next({}));
    b = ButtonOf(s);
    EXPECT_TRUE(!b.down && b.released);
    EXPECT_EQ(b.releaseCount, 1u);
    // Release drops the hold to 0 while the time since press keeps growing, to 2 × 0.016 after two
    // more passes.
    EXPECT_EQ(b.heldTime, 0.0);
    EXPECT_DOUBLE_EQ(b.timeSincePress, 2 * kDt);

    // A press and release inside one frame: both counts rise, all times since restart.
    RawInputFrame both;
    both.dt = kDt;
    KeyboardMouseSource& w = AddWindow(both, 1);
    // Both edge flags are set with the key not down; KeyScript cannot build this, since it derives
    // edges from one held state.
    w.state.keysPressed[kKeyA] = w.state.keysReleased[kKeyA] = true;
    Pass(s, both);
    b = ButtonOf(s);
    EXPECT_FALSE(b.down);
    EXPECT_EQ(b.pressCount, 2u);
    EXPECT_EQ(b.releaseCount, 2u);
    // The three times are checked as one sum; with none of them negative, the sum is 0 only when
    // each restarted in this pass.
    EXPECT_EQ(b.timeSincePress + b.timeSinceRelease + b.timeSinceChange, 0.0);
}

TEST(SystemButton, SameFrameTwiceCountsKeyEdgesAgainAndDtZeroStopsTimers) {
    System s = MakeSystem({ButtonAction({Key(kKeyA)})});
    KeyScript keys;
    RawInputFrame press = keys.Next({kKeyA});
    // With dt at 0 no timer advances, so every time stays at its restart value across both passes.
    press.dt = 0.0;
    Pass(s, press);
    // The same frame again: its press edge is read a second time.
    Pass(s, press);
    const ButtonState& b = ButtonOf(s);
    EXPECT_TRUE(b.pressed);
    EXPECT_EQ(b.pressCount, 2u) << "each pass takes a new tag and reads the frame's edges again";
    EXPECT_EQ(b.timeSincePress, 0.0);
    EXPECT_EQ(b.heldTime, 0.0);
}

TEST(SystemButton, MergeOfTwoKeysAndSourceOfTheFirstActive) {
    System s = MakeSystem({ButtonAction({Key(kKeyA), Key(kKeyD)})});
    KeyScript keys;
    Pass(s, keys.Next({kKeyA}));
    Pass(s, keys.Next({kKeyA}));
    // A was pressed two passes earlier and D is pressed now. The counts add 1 + 1, the hold is A's
    // two dt, and the newest press is D's at 0.
    Pass(s, keys.Next({kKeyA, kKeyD}));
    const ButtonState& b = ButtonOf(s);
    EXPECT_TRUE(b.pressed);
    EXPECT_EQ(b.pressCount, 2u) << "sum of the bindings' own counts";
    EXPECT_DOUBLE_EQ(b.heldTime, 2 * kDt) << "the longer hold";
    EXPECT_EQ(b.timeSincePress, 0.0) << "the most recent press";
    EXPECT_TRUE(SourceOf(s).keyboardMouse);
    // Window 1 is the only window, so it is recorded as the source.
    EXPECT_EQ(SourceOf(s).windowId, 1u);
}

TEST(SystemButton, KeyHeldInSecondWindowNamesTheFirstPermittedWindow) {
    System s = MakeSystem({ButtonAction({Key(kKeyA)})});
    RawInputFrame f;
    AddWindow(f, 4);
    // The key is held only in window 9; window 4 holds nothing.
    SetKey(AddWindow(f, 9), kKeyA, true, false);
    Pass(s, f);
    EXPECT_TRUE(ButtonOf(s).down);
    // The record names window 4, the first window admitted, not window 9 where the key is down.
    EXPECT_EQ(SourceOf(s).windowId, 4u);

    InputSourceFilter onlyNine;
    onlyNine.allowKeyboardMouse = true;
    onlyNine.keyboardMouseWindowId = 9;
    // With only window 9 admitted, the record names it.
    Pass(s, f, onlyNine);
    EXPECT_EQ(SourceOf(s).windowId, 9u);
    InputSourceFilter onlyFour = onlyNine;
    onlyFour.keyboardMouseWindowId = 4;
    Pass(s, f, onlyFour);
    EXPECT_FALSE(ButtonOf(s).down) << "the filter hides the window holding the key";
}

TEST(SystemButton, KeyCodesPastTheTableNeverReadAsDown) {
    // A bindings file may hold such codes; they must neither read outside the key table nor count.
    ActionDesc action = ButtonAction({Key(kKeyA)});
    // Code 400 and the composite child's 1000 below are past the key table, and mouse button 9 is
    // expected never to read as down.
    action.bindings[0].glfwKey = 400;
    Binding mouse = Registry::MouseButton("Fire", 9);
    ActionDesc axis = Registry::Axis1D("Axis", "", true);
    axis.bindings.push_back(Registry::KeyCompositeAxis1D("Axis", kKeyA, kKeyD, KeyboardLayoutMode::ByKeyCode));
    axis.bindings[0].children[1].glfwKey = 1000;
    action.bindings.push_back(mouse);
    System s = MakeSystem({action, axis});
    RawInputFrame f;
    KeyboardMouseSource& w = AddWindow(f, 1);
    // Every key and mouse button in range is held, so a far code read as any in-range slot would
    // show up as down.
    for (int k = 0; k < kKeyCount; ++k) SetKey(w, k, true, false);
    for (int m = 0; m < kMouseButtonCount; ++m) SetMouse(w, m, true, false);
    Pass(s, f);
    EXPECT_FALSE(ButtonOf(s).down);
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 1}), 0.0f) << "the composite is unavailable";
    Binding far = Key(kKeyA);
    far.glfwKey = 349;
    EvalSource source;
    // Called directly with code 349, the binding is not down and no source is recorded.
    EXPECT_FALSE(EvalButtonBinding(f, far, &source, PeekNextEvalTag() + 100).down);
    EXPECT_FALSE(source.valid);
}

// [SECTION] Gamepads and joysticks

TEST(SystemDevices, GamepadButtonOverAnyPadAndByPosition) {
    RawInputFrame f;
    RawGamepadState& pad0 = AddGamepad(f, 0, "guid-0");
    RawGamepadState& pad1 = AddGamepad(f, 3, "guid-3");
    // Pad 0 holds button 2 across both frames; pad 1 had it down and has now released it.
    pad0.gamepadButtons[2] = pad0.prevGamepadButtons[2] = true;  // held
    pad1.prevGamepadButtons[2] = true;                           // released now
    Binding any = Registry::GamepadButton("A", 2, -1);
    EvalSource source;
    const ButtonState b = EvalButtonBinding(f, any, &source, PeekNextEvalTag() + 100);
    // With any pad allowed the states merge: held from pad 0, a released edge from pad 1, and no
    // press.
    EXPECT_TRUE(b.down && b.released && !b.pressed);
    EXPECT_TRUE(source.gamepad);
    // The record names pad 0, which holds the button, together with its GUID.
    EXPECT_EQ(source.gamepadIndex, 0);
    EXPECT_EQ(source.gamepadGuid, "guid-0");

    RawInputFrame single;
    AddGamepad(single, 0).gamepadButtons[2] = true;
    Binding second = Registry::GamepadButton("A", 2, 1);
    EvalSource none;
    // Position 1 does not exist in a frame with one pad, so there is no state and no source.
    EXPECT_FALSE(EvalButtonBinding(single, second, &none, PeekNextEvalTag() + 101).down);
    EXPECT_FALSE(none.valid);
}

TEST(SystemDevices, AxesSumOverPadsAndJoysticksWithScales) {
    RawInputFrame f;
    AddGamepad(f, 0).gamepadAxes[0] = 0.5f;
    AddGamepad(f, 1).gamepadAxes[0] = 0.25f;
    // Joystick id 7 with two buttons and four axes; its raw axes are set directly below.
    RawGamepadState& stick = AddJoystick(f, 7, 2, 4, "stick-guid");
    stick.rawAxes = {1.0f, 0.0f, 0.5f, -0.5f};
    const std::uint64_t tag = PeekNextEvalTag() + 100;

    struct Case {
        const char* what;
        Binding binding;
        float value;
        int gamepadIndex;  // of the record, -1 for a joystick or nothing
        bool joystick;
    } cases[] = {
        {"any pad, scale -1", Registry::GamepadAxis1D("A", 0, -1.0f, -1), -0.75f, 0, false},
        {"pad at position 1", Registry::GamepadAxis1D("A", 0, -1.0f, 1), -0.25f, 1, false},
        {"pad at position 2", Registry::GamepadAxis1D("A", 0, -1.0f, 2), 0.0f, -1, false},
        {"joystick axis unclamped", Registry::JoystickAxis1D("A", 0, 3.0f, -1), 3.0f, -1, true},
        {"joystick axis on a mapped pad", Registry::JoystickAxis1D("A", 0, 1.0f, 0), 0.0f, -1, false},
    };
    // Worked cases: any pad sums 0.5 + 0.25 and scales by -1 to -0.75, recording pad 0. Position 1
    // gives 0.25 × -1, and position 2 does not exist. Joystick axis 0 gives 1.0 × 3 = 3, not
    // clamped to 1. A joystick binding aimed at id 0, a mapped pad, yields nothing.
    for (Case& c : cases) {
        EvalSource source;
        EXPECT_FLOAT_EQ(EvalAxis1D(f, c.binding, &source, tag), c.value) << c.what;
        // A source is recorded exactly when a device was found, whether pad or joystick.
        EXPECT_EQ(source.valid, c.gamepadIndex >= 0 || c.joystick) << c.what;
        if (c.gamepadIndex >= 0) {
            EXPECT_EQ(source.gamepadIndex, c.gamepadIndex) << c.what;
        }
        if (c.joystick) {
            EXPECT_EQ(source.joystickId, 7) << c.what;
        }
    }

    // Index 4 is past the four axes, so the whole 2D value is zero and no source is kept.
    Binding outOfCount = Registry::JoystickAxis2D("A", 1, 4, 1.0f, 1.0f, -1);
    EvalSource none;
    EXPECT_EQ(EvalAxis2D(f, outOfCount, &none, tag), glm::vec2(0.0f));
    EXPECT_FALSE(none.valid);
    // Axes 2, 3 and 0, scaled by 2, 2 and 1, read 0.5 × 2, -0.5 × 2 and 1.0 × 1, giving (1, -1,
    // 1).
    Binding threeAxes = Registry::JoystickAxis3D("A", 2, 3, 0, 2.0f, 2.0f, 1.0f, 7);
    EvalSource stickSource;
    EXPECT_EQ(EvalAxis3D(f, threeAxes, &stickSource, tag), glm::vec3(1.0f, -1.0f, 1.0f));
    EXPECT_EQ(stickSource.joystickGuid, "stick-guid");
}

TEST(SystemDevices, JoystickButtonNeedsARawJoystickAndItsCounts) {
    RawInputFrame f;
    // A mapped pad with a raw button set, which a joystick binding must not read.
    AddGamepad(f, 0).rawButtons = {1};
    // Joystick id 4 with three buttons and no axes.
    RawGamepadState& stick = AddJoystick(f, 4, 3, 0);
    stick.rawButtons[2] = 1;
    const std::uint64_t tag = PeekNextEvalTag() + 100;
    Binding onPad = Registry::JoystickButton("A", 0, 0);
    // Button 2 on joystick 4 is down now and was not before, so it reads as pressed.
    Binding good = Registry::JoystickButton("A", 2, 4);
    // Button 3 is past the three buttons.
    Binding pastCount = Registry::JoystickButton("A", 3, -1);
    EvalSource a, b, c;
    EXPECT_FALSE(EvalButtonBinding(f, onPad, &a, tag).down);
    EXPECT_FALSE(a.valid);
    EXPECT_TRUE(EvalButtonBinding(f, good, &b, tag).pressed);
    EXPECT_TRUE(b.joystick);
    EXPECT_EQ(b.joystickId, 4);
    EXPECT_FALSE(EvalButtonBinding(f, pastCount, &c, tag).down);
}

TEST(SystemDevices, FilterRestrictsAPassToChosenPadsAndJoysticks) {
    ActionDesc fire = ButtonAction({Registry::GamepadButton("Fire", 0, -1), Registry::JoystickButton("Fire", 0, -1)});
    System s = MakeSystem({fire});
    RawInputFrame f;
    AddGamepad(f, 0).gamepadButtons[0] = true;
    AddGamepad(f, 1);
    AddJoystick(f, 2, 1, 0).rawButtons[0] = 1;

    InputSourceFilter padOne;
    padOne.allowGamepad = true;
    // Only the pad with joystick id 1 is admitted, and it holds nothing; joystick sources are not
    // admitted at all.
    padOne.gamepadJoystickId = 1;
    Pass(s, f, padOne);
    EXPECT_FALSE(ButtonOf(s).down);
    EXPECT_FALSE(SourceOf(s).gamepad);

    InputSourceFilter padZero;
    padZero.allowGamepad = true;
    // Position 0 admits the pad that holds button 0.
    padZero.gamepadIndex = 0;
    Pass(s, f, padZero);
    EXPECT_TRUE(ButtonOf(s).down);
    EXPECT_TRUE(SourceOf(s).gamepad);

    InputSourceFilter stick;
    stick.allowJoystick = true;
    // Only joystick 2 is admitted; its button 0 drives the action and the record names it.
    stick.joystickIds = {2};
    Pass(s, f, stick);
    EXPECT_TRUE(ButtonOf(s).down);
    EXPECT_TRUE(SourceOf(s).joystick);
    EXPECT_EQ(SourceOf(s).joystickId, 2);
}

// [SECTION] Axis to button

TEST(SystemAxisToButton, BandsAndInvertedWindows) {
    // The rows show the rule. With only the minimum, the button is down when v >= min; with only
    // the maximum, when v <= max. With min above max it is down outside the band, at 0.9 or -0.9
    // but not at 0. With min equal to max it is down only at that value, with neither bound never,
    // and NaN never passes.
    struct Case {
        bool useMin, useMax;
        float min, max, v;
        bool down;
    } cases[] = {
        {true, false, 0.5f, 1.0f, 0.5f, true},    // factory values
        {true, false, 0.5f, 1.0f, 0.49f, false},
        {true, true, 0.8f, -0.8f, 0.9f, true},    // inverted: outside the band
        {true, true, 0.8f, -0.8f, -0.9f, true},
        {true, true, 0.8f, -0.8f, 0.0f, false},
        {true, true, 0.3f, 0.3f, 0.3f, true},
        {true, true, 0.3f, 0.3f, 0.31f, false},
        {false, true, 0.5f, -0.2f, -0.5f, true},
        {false, false, 0.5f, 1.0f, 0.7f, false},
        {true, false, 0.5f, 1.0f, NAN, false},
    };
    for (const Case& c : cases) {
        RawInputFrame f;
        AddGamepad(f, 0, "pad-guid").gamepadAxes[1] = c.v;
        Binding b = Registry::ButtonFromAxis1D("A");
        // Replaces the child with axis 1 of any pad, which the frame sets to v.
        b.children[0] = Registry::GamepadAxis1D("A", 1, 1.0f, -1);
        b.axisToButtonUseMin = c.useMin;
        b.axisToButtonUseMax = c.useMax;
        b.axisToButtonMin = c.min;
        b.axisToButtonMax = c.max;
        EvalSource source;
        EXPECT_EQ(EvalButtonBinding(f, b, &source, PeekNextEvalTag() + 100).down, c.down)
            << c.useMin << c.useMax << " " << c.min << ".." << c.max << " v=" << c.v;
        EXPECT_TRUE(source.gamepad) << "the child's device, whether or not the condition holds";
    }
}

TEST(SystemAxisToButton, EdgeMadeOnceAcrossTwoPassesOverOneFrame) {
    ActionDesc action = ButtonAction({Registry::ButtonFromAxis1D("Fire")});
    // The child reads axis 0 of any pad; 0.9 passes the default minimum of 0.5 seen in the first
    // row of the band table.
    action.bindings[0].children[0] = Registry::GamepadAxis1D("Fire", 0, 1.0f, -1);
    System s = MakeSystem({action});
    RawInputFrame f;
    AddGamepad(f, 0).gamepadAxes[0] = 0.9f;
    Pass(s, f);
    EXPECT_TRUE(ButtonOf(s).pressed);
    // The same frame again keeps the button down with no second press. Key edges are reread from
    // the frame, but this button compares against its own previous state.
    Pass(s, f);
    EXPECT_TRUE(ButtonOf(s).down);
    EXPECT_FALSE(ButtonOf(s).pressed) << "its previous state is its own memory, not the frame";
    EXPECT_EQ(ButtonOf(s).pressCount, 1u);
}

// [SECTION] Composites

TEST(SystemComposite, KeyAxisAndItsSourceChild) {
    ActionDesc axis = Registry::Axis1D("Move", "", true);
    axis.bindings.push_back(Registry::KeyCompositeAxis1D("Move", kKeyA, kKeyD, KeyboardLayoutMode::ByKeyCode));
    System s = MakeSystem({axis});
    KeyScript keys;
    Pass(s, keys.Next({kKeyA}));
    // With only A held, the negative child gives -1.
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 0}), -1.0f);
    Pass(s, keys.Next({kKeyA, kKeyD}));
    // Both keys held cancel out to 0.
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 0}), 0.0f);
    EXPECT_FALSE(SourceOf(s).keyboardMouse) << "a zero value names no device";
}

TEST(SystemComposite, ModifiedChildIsClearedBeforeTheCompositeReadsIt) {
    Binding composite = Registry::KeyCompositeAxis1D("Move", kKeyA, kKeyD, KeyboardLayoutMode::ByKeyCode);
    // The positive child passes only while shift is held.
    composite.children[1].processors.push_back(ModifierOn(kKeyShift, 0.0f, 1.0f));
    KeyScript keys;
    const RawInputFrame f = keys.Next({kKeyD});
    // D alone is zeroed by the child's modifier before the composite adds it, so the result is 0.
    EXPECT_EQ(EvalAxis1D(f, composite, nullptr, PeekNextEvalTag() + 100), 0.0f);
    const RawInputFrame g = keys.Next({kKeyD, kKeyShift});
    // With shift held, D passes and the composite reads 1; this call uses a tag different from the
    // previous one.
    EXPECT_EQ(EvalAxis1D(g, composite, nullptr, PeekNextEvalTag() + 101), 1.0f);
}

TEST(SystemComposite, TwoAndThreeAxisRecordChoice) {
    RawInputFrame f;
    RawGamepadState& pad0 = AddGamepad(f, 0, "g0");
    RawGamepadState& pad1 = AddGamepad(f, 1, "g1");
    RawGamepadState& pad2 = AddGamepad(f, 2, "g2");
    // X reads axis 0 of pad 0 and Y reads axis 0 of pad 1, so the recorded pad shows which child
    // was chosen.
    const auto composite2 = [] {
        return Registry::CompositeAxis2D("A", Registry::GamepadAxis1D("A", 0, 1.0f, 0),
                                         Registry::GamepadAxis1D("A", 0, 1.0f, 1));
    };
    const auto chosen = [&](Binding b) {
        EvalSource s;
        EvalAxis2D(f, b, &s, PeekNextEvalTag() + 100);
        return s.gamepadIndex;
    };
    pad0.gamepadAxes[0] = -0.5f;
    pad1.gamepadAxes[0] = 0.5f;
    // The magnitudes of -0.5 and 0.5 are equal, and X is chosen on the tie.
    EXPECT_EQ(chosen(composite2()), 0) << "equal magnitudes: X wins";
    pad0.gamepadAxes[0] = 0.0f;
    pad1.gamepadAxes[0] = 0.2f;
    // Only Y is non-zero, so pad 1 is recorded.
    EXPECT_EQ(chosen(composite2()), 1);
    pad1.gamepadAxes[0] = 0.0f;
    EXPECT_EQ(chosen(composite2()), 0) << "all zero: the first child with a device";

    Binding three = Registry::CompositeAxis3D("A", Registry::GamepadAxis1D("A", 0, 1.0f, 0),
                                              Registry::GamepadAxis1D("A", 0, 1.0f, 1),
                                              Registry::GamepadAxis1D("A", 0, 1.0f, 2));
    pad0.gamepadAxes[0] = 0.2f;
    pad1.gamepadAxes[0] = -0.7f;
    pad2.gamepadAxes[0] = 0.7f;
    EvalSource s3;
    // Each child maps straight to its component; the magnitudes 0.2, 0.7 and 0.7 put Y and Z
    // level.
    EXPECT_EQ(EvalAxis3D(f, three, &s3, PeekNextEvalTag() + 100), glm::vec3(0.2f, -0.7f, 0.7f));
    EXPECT_EQ(s3.gamepadIndex, 1) << "Y wins over Z on equal magnitudes";

    Binding oneChild = composite2();
    oneChild.children.pop_back();
    EvalSource none;
    // A 2D composite with only one child yields zero and no source.
    EXPECT_EQ(EvalAxis2D(f, oneChild, &none, PeekNextEvalTag() + 100), glm::vec2(0.0f));
    EXPECT_FALSE(none.valid);
}

// [SECTION] Toggles

TEST(SystemToggle, SetAndResetOnPressOrRelease) {
    // Action 0 acts on the press edge of each key, and action 1 on the release edge.
    System s = MakeSystem({ToggleAction(kKeyA, kKeyD), ToggleAction(kKeyA, kKeyD, 1, 1)});
    KeyScript keys;
    Pass(s, keys.Next({kKeyA}));
    EXPECT_TRUE(ToggleOf(s, 0).on && ToggleOf(s, 0).turnedOn);
    EXPECT_FALSE(ToggleOf(s, 1).on) << "the second acts on release";
    EXPECT_EQ(SourceOf(s, 0).windowId, 1u);
    // Releasing A turns action 1 on; action 0 stays on with no new edge.
    Pass(s, keys.Next({}));
    EXPECT_TRUE(ToggleOf(s, 0).on && !ToggleOf(s, 0).turnedOn);
    EXPECT_TRUE(ToggleOf(s, 1).on && ToggleOf(s, 1).turnedOn);
    // Pressing D resets action 0, while action 1 waits for the release.
    Pass(s, keys.Next({kKeyD}));
    EXPECT_TRUE(!ToggleOf(s, 0).on && ToggleOf(s, 0).turnedOff);
    EXPECT_TRUE(ToggleOf(s, 1).on);
    Pass(s, keys.Next({}));
    EXPECT_TRUE(!ToggleOf(s, 1).on && ToggleOf(s, 1).turnedOff) << "reset released";

    // Both triggers in one pass flip the state.
    Pass(s, keys.Next({kKeyA, kKeyD}));
    // Action 0 was off after the resets above, so both edges together turn it on.
    EXPECT_TRUE(ToggleOf(s, 0).on);
    Pass(s, keys.Next({}));
    // The keys are released in between, then both pressed again while the toggle is on, so it
    // turns off.
    Pass(s, keys.Next({kKeyA, kKeyD}));
    EXPECT_FALSE(ToggleOf(s, 0).on);
}

TEST(SystemToggle, PlainKeyNeverTogglesAndModifierKeepsThePreviousState) {
    ActionDesc plain = Registry::Toggle("Plain", "", true);
    // A plain key binding rather than a set/reset pair; the toggle is expected never to turn on
    // from it.
    plain.bindings.push_back(Key(kKeyA));
    ActionDesc modified = ToggleAction(kKeyA, kKeyD);
    // An action-level modifier on shift: set and reset edges pass only while shift is held.
    modified.processors.push_back(ModifierOn(kKeyShift, 0.0f, 1.0f));
    System s = MakeSystem({plain, modified});
    KeyScript keys;
    Pass(s, keys.Next({kKeyA}));
    EXPECT_FALSE(ToggleOf(s, 0).on);
    EXPECT_FALSE(ToggleOf(s, 1).on) << "suppressed edges keep the toggle off";
    EXPECT_FALSE(ToggleOf(s, 1).turnedOn);
    Pass(s, keys.Next({}));
    // A was released in the pass before, so this is a fresh press made while shift is held, and it
    // sets the toggle.
    Pass(s, keys.Next({kKeyA, kKeyShift}));
    EXPECT_TRUE(ToggleOf(s, 1).on && ToggleOf(s, 1).turnedOn);
    Pass(s, keys.Next({kKeyShift}));
    // D is pressed after shift was released, so its reset edge is suppressed.
    Pass(s, keys.Next({kKeyD}));
    EXPECT_TRUE(ToggleOf(s, 1).on) << "reset suppressed while the modifier is up";
}

TEST(SystemToggle, DisabledMapSwitchesTogglesOff) {
    System s = MakeSystem({ToggleAction(kKeyA, kKeyD)});
    KeyScript keys;
    Pass(s, keys.Next({kKeyA}));
    ASSERT_TRUE(ToggleOf(s).on);
    // MakeSystem names map 0 "Game"; disabling it switches its toggles off on the next pass and
    // leaves no source.
    s.SetMapEnabled("Game", false);
    Pass(s, keys.Next({}));
    EXPECT_FALSE(ToggleOf(s).on);
    EXPECT_FALSE(SourceOf(s).keyboardMouse);
    // Re-enabled by index; without a new set edge the toggle stays off.
    s.SetMapEnabled(0u, true);
    Pass(s, keys.Next({}));
    EXPECT_FALSE(ToggleOf(s).on);
}

// [SECTION] Processors and modifiers at action level

TEST(SystemProcessors, RunOnlyWhenADeviceWasFound) {
    // One offset object is shared by three actions.
    auto offset = std::make_shared<OffsetProcessor>();
    offset->offset = 0.5f;
    ActionDesc none = Registry::Axis1D("None", "", true);
    none.processors.push_back(offset);
    ActionDesc idle = Registry::Axis1D("Idle", "", true);
    idle.bindings.push_back(Registry::GamepadAxis1D("Idle", 0, 1.0f, -1));
    idle.processors.push_back(offset);
    ActionDesc noDevice = Registry::Axis1D("NoDevice", "", true);
    noDevice.bindings.push_back(Registry::GamepadAxis1D("NoDevice", 0, 1.0f, 3));
    noDevice.processors.push_back(offset);
    auto scale = std::make_shared<ScaleProcessor>();
    scale->scale = 2.0f;
    idle.gameProcessors.push_back(scale);
    ActionDesc button = ButtonAction({Key(kKeyA)});
    auto blockAll = ModifierOn(kKeyShift, 0.0f, 0.0f);
    button.gameProcessors.push_back(blockAll);

    // Four actions: one with no bindings, an idle pad axis with a game scale, a pad axis at
    // position 3, which the frame lacks, and a key button whose game list blocks everything.
    System s = MakeSystem({none, idle, noDevice, button});
    RawInputFrame f;
    SetKey(AddWindow(f, 1), kKeyA, true, false);
    AddGamepad(f, 0);
    Pass(s, f);
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 0}), 0.0f) << "no bindings";
    // The pad reads 0, the offset makes it 0.5, and the game scale then doubles it to 1.0.
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 1}), 1.0f) << "action list, then the game list";
    EXPECT_FALSE(s.GetSourceInfo(0, 1)->gamepad) << "no binding was active";
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 2}), 0.0f) << "unavailable binding: nothing runs";
    EXPECT_TRUE(ButtonOf(s, 3).pressed) << "the game list is not run for buttons";
}

TEST(SystemProcessors, ModifierSuppressionAndItsSource) {
    ActionDesc fire = ButtonAction({Key(kKeyA)});
    // Both actions are gated on shift.
    fire.processors.push_back(ModifierOn(kKeyShift, 0.0f, 1.0f));
    ActionDesc look = Registry::Axis1D("Look", "", true);
    look.bindings.push_back(Registry::MouseDeltaX("Look"));
    look.processors.push_back(ModifierOn(kKeyShift, 0.0f, 1.0f));
    System s = MakeSystem({fire, look});
    KeyScript keys;

    RawInputFrame up = keys.Next({kKeyA});
    up.keyboardMouseSources[0].state.mouseDeltaX = 3.0;
    // With shift up the button stays up, the mouse delta of 3 is zeroed, and no source is
    // recorded.
    Pass(s, up);
    EXPECT_FALSE(ButtonOf(s).down);
    EXPECT_FALSE(SourceOf(s).keyboardMouse);
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 1}), 0.0f);

    RawInputFrame held = keys.Next({kKeyA, kKeyShift});
    held.keyboardMouseSources[0].state.mouseDeltaX = 3.0;
    Pass(s, held);
    EXPECT_TRUE(ButtonOf(s).down);
    EXPECT_TRUE(SourceOf(s).keyboardMouse);
    // With shift held the delta of 3.0 comes through unchanged, and the key drives the button.
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 1}), 3.0f);
}

TEST(SystemProcessors, ModifierDeviceRecordedOnlyWhenNoBindingWasActive) {
    ActionDesc axis = Registry::Axis1D("Throttle", "", true);
    axis.bindings.push_back(Registry::GamepadAxis1D("Throttle", 0, 1.0f, -1));
    auto bias = std::make_shared<OffsetProcessor>();
    bias->offset = 0.5f;
    // The modifier runs first and the offset after it.
    axis.processors.push_back(ModifierOn(kKeyShift, 0.0f, 1.0f));
    axis.processors.push_back(bias);
    System s = MakeSystem({axis});
    RawInputFrame f;
    SetKey(AddWindow(f, 6), kKeyShift, true, false);
    AddGamepad(f, 0);  // available, reads 0
    Pass(s, f);
    // The pad reads 0, the modifier passes it with shift held, and the offset raises it to 0.5.
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 0}), 0.5f);
    EXPECT_TRUE(SourceOf(s).keyboardMouse) << "the held modifier names its window";
    EXPECT_EQ(SourceOf(s).windowId, 6u);

    // Once the pad reads 0.25 its binding is active, and the pad takes the record.
    f.gamepads[0].gamepadAxes[0] = 0.25f;
    Pass(s, f);
    EXPECT_TRUE(SourceOf(s).gamepad) << "an active binding wins over the modifier";
}

TEST(SystemProcessors, FirstIdleBindingLetsProcessorsRunWhileTheSecondDrives) {
    auto scale = std::make_shared<ScaleProcessor>();
    scale->scale = 2.0f;
    ActionDesc axis = Registry::Axis1D("Throttle", "", true);
    // Bindings in order: scroll, which reads 0, then the pad axis reading 0.25.
    axis.bindings.push_back(Registry::MouseScrollY("Throttle"));
    axis.bindings.push_back(Registry::GamepadAxis1D("Throttle", 0, 1.0f, -1));
    axis.processors.push_back(scale);
    System s = MakeSystem({axis});
    RawInputFrame f;
    AddWindow(f, 1);
    AddGamepad(f, 0, "guid").gamepadAxes[0] = 0.25f;
    Pass(s, f);
    // 0.25 from the pad times the scale of 2; the record names the pad, not the idle window.
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 0}), 0.5f);
    EXPECT_TRUE(SourceOf(s).gamepad);
    EXPECT_EQ(SourceOf(s).gamepadGuid, "guid");
}

TEST(SystemProcessors, ModifierButtonsAreSharedByCopiesAndSurviveRebuild) {
    auto modifier = ModifierOn(kKeyShift, 0.0f, 1.0f);
    ActionDesc fire = ButtonAction({Key(kKeyA)});
    fire.processors.push_back(modifier);
    System original = MakeSystem({fire});
    // The copy holds the same shared pointer, so both systems drive one modifier button.
    System copy = original;
    KeyScript keys;
    const RawInputFrame f = keys.Next({kKeyA, kKeyShift});
    Pass(original, f);
    Pass(copy, f);
    EXPECT_EQ(modifier->button.rawState.pressCount, 2u) << "one shared button, evaluated by each copy's pass";
    copy.RebuildRuntime();
    EXPECT_EQ(modifier->button.rawState.pressCount, 2u) << "a rebuild does not reset modifier buttons";
    EXPECT_FALSE(modifier->buttonState.down);

    modifier->active = 0.0f;  // an edit through one copy is seen by all
    Pass(original, keys.Next({kKeyA, kKeyShift}));
    // With active now 0, the held shift blocks the press in the original too.
    EXPECT_FALSE(ButtonOf(original).down);
}

// [SECTION] Source records and the pass context

// A bindings file whose numbers are each in range but leave it together: two scales of 3e38 on a
// key composite, a map of a pad's trigger onto -3e38..3e38 and back, a binding scale of 3e38 summed
// over two pads and added to a scaled key composite, mouse deltas past the float range. Every
// action value is finite, the largest float where a sum runs past it, and the trigger's analog
// value comes back through the two maps.
TEST(SystemProcessors, NumbersThatOverflowTogetherGiveFiniteActionValues) {
    constexpr int kKeyW = 87, kKeyQ = 81, kKeyE = 69;
    const float big = std::numeric_limits<float>::max();
    // Loads the registry from the named bindings file; the rows check actions 0 to 3 of map 0.
    System s = SystemFromBindingsFile("overflowing.json");
    struct Row {
        const char* name;
        std::vector<int> keys;
        float padX, trigger;
        double mouseX, mouseY;
        glm::vec2 pitchRoll;
        float throttle, yaw;
        glm::vec2 look;
    };
    // Compared with EXPECT_EQ, so each expectation is exact: either the largest float where a sum
    // runs past it, or an exactly representable result such as big - 3e38 in the third row.
    const Row rows[] = {
        {"at rest", {}, 0.0f, 0.0f, 0.0, 0.0, {0, 0}, 0.0f, 0.0f, {0, 0}},
        {"D, W and E, pads full right, trigger at 0.75, mouse far", {kKeyD, kKeyW, kKeyE}, 1.0f, 0.75f, 1e39, -1e300,
         {big, big}, 0.75f, big, {big, -big}},
        {"A and Q, pads full right", {kKeyA, kKeyQ}, 1.0f, 0.0f, 0.0, 0.0, {-big, 0}, 0.0f, big - 3e38f, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawInputFrame f;
        KeyboardMouseSource& w = AddWindow(f, 1, true, true);
        for (int k : row.keys) SetKey(w, k, true, false);
        w.state.mouseDeltaX = row.mouseX;
        w.state.mouseDeltaY = row.mouseY;
        // Two pads with identical axis 0 and axis 5 values, so any-pad sums count each value
        // twice.
        for (int id : {0, 1}) {
            RawGamepadState& pad = AddGamepad(f, id);
            pad.gamepadAxes[0] = row.padX;
            pad.gamepadAxes[5] = row.trigger;
        }
        // Each row builds a fresh frame, but the same system carries on from row to row.
        Pass(s, f);
        EXPECT_EQ(*s.runtime.GetAxis2D(Axis2DHandle{0, 0}), row.pitchRoll);
        EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 1}), row.throttle);
        EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 2}), row.yaw);
        EXPECT_EQ(*s.runtime.GetAxis2D(Axis2DHandle{0, 3}), row.look);
    }
}

TEST(SystemSources, PreferredMouseWindow) {
    RawInputFrame f;
    // Window 1 is focused and moving; window 2 is only hovered.
    KeyboardMouseSource& first = AddWindow(f, 1, true, false);
    first.state.mouseDeltaX = 2.0;
    AddWindow(f, 2, false, true);
    EXPECT_EQ(PickPreferredMouseSource(f)->windowId, 2u) << "hovered beats focused and moving";

    RawInputFrame g;
    AddWindow(g, 1);
    // Window 2 scrolls and window 3 moves; the earlier of the two is chosen.
    AddWindow(g, 2).state.scrollDeltaY = 1.0;
    AddWindow(g, 3).state.mouseDeltaY = 1.0;
    EXPECT_EQ(PickPreferredMouseSource(g)->windowId, 2u) << "the first that moved or scrolled";

    InputSourceFilter padsOnly;
    padsOnly.allowGamepad = true;
    // The pick reads this global filter; with only pads admitted, no window qualifies.
    g_sourceFilter = &padsOnly;
    EXPECT_EQ(PickPreferredMouseSource(g), nullptr);
    // Reset so the global setting does not leak into later tests.
    g_sourceFilter = nullptr;

    ActionDesc look = Registry::Axis1D("Look", "", true);
    look.bindings.push_back(Registry::MouseDeltaX("Look"));
    System s = MakeSystem({look});
    f.keyboardMouseSources[0].state.mouseDeltaX = 5.0;
    Pass(s, f);
    // The hovered window 2 is the one read, so window 1's delta of 5 has no effect.
    EXPECT_EQ(*s.runtime.GetAxis1D(Axis1DHandle{0, 0}), 0.0f) << "only the chosen window is read";
}

TEST(SystemSources, MarkAndApplyRecords) {
    RawGamepadState pad;
    pad.id = 3;
    pad.guid = "0300000000000000000000000000abcd";
    pad.name = "Stick";
    // A null record is accepted and nothing is written.
    MarkJoystickSource(nullptr, pad);
    EvalSource s;
    MarkJoystickSource(&s, pad);
    EXPECT_TRUE(s.valid && s.joystick && !s.gamepad && !s.keyboardMouse);
    EXPECT_EQ(s.joystickId, 3);
    RawGamepadState other;
    other.id = 9;
    // A second mark does not overwrite a record that is already valid.
    MarkJoystickSource(&s, other);
    EXPECT_EQ(s.joystickId, 3) << "a valid record is kept";

    ActionSourceInfo info;
    // Copies the record into the action's source info; a joystick record carries a gamepad index
    // of -1.
    ApplyEvalSource(info, s);
    EXPECT_TRUE(info.joystick && !info.gamepad && !info.keyboardMouse);
    EXPECT_EQ(info.joystickGuid, pad.guid);
    EXPECT_EQ(info.gamepadIndex, -1);
}

namespace {

// A processor that runs a whole second evaluation pass from inside the first.
class NestedPassProcessor : public Processor {
public:
    // Both pointers must be set before the processor runs, since Process dereferences them
    // directly.
    System* inner = nullptr;
    const RawInputFrame* frame = nullptr;
    using Processor::Process;
    // Runs the inner system's Evaluate in the middle of the outer pass, while a float value is
    // being processed.
    void Process(float&) override { inner->Evaluate(*frame); }
    void Process(glm::vec2&) override {}
    void Process(glm::vec3&) override {}
};

}  // namespace

TEST(SystemSources, NestedPassRestoresTheOuterFilter) {
    System inner = MakeSystem({ButtonAction({Key(kKeyA)})});
    RawInputFrame f;
    SetKey(AddWindow(f, 1), kKeyA, true, false);
    AddGamepad(f, 0).gamepadButtons[0] = true;
    auto nested = std::make_shared<NestedPassProcessor>();
    nested->inner = &inner;
    nested->frame = &f;

    ActionDesc first = Registry::Axis1D("First", "", true);
    first.bindings.push_back(Registry::MouseScrollY("First"));
    // The scroll binding is available while window 1 exists, even though it reads 0, so the action
    // processors run and the nested pass fires.
    first.processors.push_back(nested);
    ActionDesc pad = ButtonAction({Registry::GamepadButton("Fire", 0, -1)});
    System outer = MakeSystem({first, pad});
    InputSourceFilter keyboardOnly;
    keyboardOnly.allowKeyboardMouse = true;
    // The outer pass admits only keyboard and mouse; the inner Evaluate is given no filter of its
    // own.
    Pass(outer, f, keyboardOnly);
    EXPECT_TRUE(ButtonOf(inner).down) << "the inner pass ran";
    EXPECT_FALSE(ButtonOf(outer, 1).down) << "after it the outer filter hides the pad again";
    // After the pass, the global filter pointer is back to null.
    EXPECT_EQ(g_sourceFilter, nullptr);
}

// [SECTION] Rebuild, cache and map switches

TEST(SystemRebuild, AfterAnEditOfTheRegistry) {
    auto modifier = ModifierOn(kKeyShift, 0.0f, 1.0f);
    // Scan codes are set by hand before the rebuild so that its refresh can be seen.
    modifier->button.glfwScanCode = 77;
    ActionDesc fire = ButtonAction({Registry::CompositeAxis2D("Fire", Key(kKeyA), Key(kKeyD))});
    fire.bindings[0].children[0].glfwScanCode = 55;
    fire.bindings.push_back(Registry::EmptyKeyButton("Fire"));
    fire.bindings.back().glfwScanCode = 12;
    fire.gameProcessors.push_back(modifier);
    InputGroupDesc pads;
    pads.name = "pads";
    pads.bindings.push_back(Key(kKeyS));
    pads.bindings.back().glfwScanCode = 99;
    fire.inputGroups.push_back(pads);
    System s;
    s.registry.AddMap("Game");
    s.registry.maps[0].actions.push_back(fire);
    Binding& child = s.registry.maps[0].actions[0].bindings[0].children[1];
    // Cached evaluation state planted on a child, which the rebuild is expected to clear.
    child.evalTag = 5;
    child.evalSourceValid = true;
    child.rawState.pressCount = 3;

    s.RebuildRuntime();
    const ActionDesc& a = s.registry.maps[0].actions[0];
    // Without glfwInit every scancode query answers "none".
    EXPECT_EQ(a.bindings[0].children[0].glfwScanCode, -1);
    EXPECT_EQ(a.bindings[1].glfwScanCode, -1) << "key -1";
    EXPECT_EQ(modifier->button.glfwScanCode, -1) << "a modifier in the game list is refreshed";
    EXPECT_EQ(a.inputGroups[0].bindings[0].glfwScanCode, 99) << "an inactive group is not touched";
    EXPECT_EQ(a.bindings[0].children[1].evalTag, 0u);
    EXPECT_FALSE(a.bindings[0].children[1].evalSourceValid);
    EXPECT_EQ(a.bindings[0].children[1].rawState.pressCount, 0u);

    // Add an action: ClearSourceCache replaces that row, Evaluate skips it until the rebuild.
    s.registry.maps[0].actions.push_back(ButtonAction({Key(kKeyA)}));
    // After an action is added, clearing the cache gives it a source row.
    s.ClearSourceCache();
    EXPECT_NE(s.GetSourceInfo(0, 1), nullptr);
    KeyScript keys;
    s.Evaluate(keys.Next({kKeyA}));
    // Evaluate does not create runtime state for the new action; only the rebuild below does.
    EXPECT_EQ(s.runtime.Get(0, 1), nullptr);
    s.RebuildRuntime();
    Pass(s, keys.Next({kKeyA}));
    EXPECT_TRUE(ButtonOf(s, 1).down);
    // Resolves by map name and action name.
    EXPECT_TRUE(s.registry.ResolveButton("Game", "Fire").IsValid());

    // A new map: the whole cache is rebuilt.
    s.registry.AddMap("Extra");
    s.ClearSourceCache();
    // One source row per map.
    EXPECT_EQ(s.sourceCache.size(), 2u);
}

TEST(SystemRebuild, SourceLookupsAndMapSwitches) {
    System s = MakeSystem({ButtonAction({Key(kKeyA)})});
    // A second map, also named "Game", at index 1.
    s.registry.AddMap("Game");
    s.RebuildRuntime();
    // Action and map indices past the end give null; map 0 has one action, so index 1 is already
    // out of range.
    EXPECT_EQ(s.GetSourceInfo(0, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(s.GetSourceInfo(0xFFFFFFFFu, 0), nullptr);
    EXPECT_EQ(s.GetSourceInfo(0, 1), nullptr);
    EXPECT_EQ(s.GetSourceInfo(2, 0), nullptr);
    s.SetMapEnabled("Game", false);
    EXPECT_FALSE(s.IsMapEnabled(0u));
    EXPECT_TRUE(s.IsMapEnabled(1u)) << "only the first map of the name";
    EXPECT_FALSE(s.IsMapEnabled("Nope"));
    // An index past the maps is ignored and reads as disabled.
    s.SetMapEnabled(0xFFFFFFFFu, true);
    EXPECT_FALSE(s.IsMapEnabled(0xFFFFFFFFu));
    s.RebuildRuntime();
    EXPECT_FALSE(s.IsMapEnabled("Game")) << "the switch survives a rebuild";
}

TEST(SystemRebuild, CopiesKeepTheirOwnValues) {
    System a = MakeSystem({ButtonAction({Key(kKeyA)})});
    // The copy is made before any pass.
    System b = a;
    KeyScript keys;
    Pass(a, keys.Next({kKeyA}));
    EXPECT_TRUE(ButtonOf(a).down);
    // The pass on a does not reach b's runtime values or source records.
    EXPECT_FALSE(ButtonOf(b).down);
    EXPECT_FALSE(SourceOf(b).keyboardMouse);
}

TEST(SystemRebuild, UnavailableBindingIsResetDisabledOneKeepsItsCaches) {
    // A gamepad button first, then key A.
    ActionDesc fire = ButtonAction({Registry::GamepadButton("Fire", 0, -1), Key(kKeyA)});
    System s = MakeSystem({fire});
    RawInputFrame withPad;
    AddWindow(withPad, 1);
    AddGamepad(withPad, 0).gamepadButtons[0] = true;
    Pass(s, withPad);
    Binding& pad = s.registry.maps[0].actions[0].bindings[0];
    EXPECT_EQ(pad.rawState.pressCount, 1u);
    RawInputFrame noPad;
    AddWindow(noPad, 1);
    Pass(s, noPad);
    // Without the pad the binding is unavailable, so its raw state and tag are reset.
    EXPECT_EQ(pad.rawState.pressCount, 0u);
    EXPECT_EQ(pad.evalTag, 0u);

    Binding& key = s.registry.maps[0].actions[0].bindings[1];
    // A tag planted on a disabled binding survives the pass, as the test name says its caches do.
    key.evalTag = 1234;
    key.enabled = false;
    Pass(s, noPad);
    EXPECT_EQ(key.evalTag, 1234u);
}
