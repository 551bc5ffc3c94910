/*
 * Checks the debug step evaluator (dbg::Evaluate*) against the values a real pass leaves in the
 * runtime. The evaluator rebuilds, from a raw frame and one action, each binding's raw and
 * processed value, their total and the results after the action and game processor lists. Each
 * test builds actions with Registry helpers, wraps them in a one-map system, fills a synthetic
 * frame, runs Pass (new runtime frame, cleared source cache, Evaluate) and then asks the evaluator
 * about the same frame and the registry's own actions. Beyond agreement, the tests pin down where
 * the view departs from the pass (mouse summed over windows, game processors on buttons, disabled
 * maps), that it reads the bindings' caches without touching them or the evaluation tag, how it
 * keeps one toggle's state between calls, and that overflowing input still gives finite steps.
 */
#include "engine/input/Evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/System.h"
#include "tests/engine/input/InputTestFrames.h"

using namespace Glimmerstack::modules::inputCore;
using namespace inputtest;
namespace dbg = Glimmerstack::modules::inputCore::debug;

namespace {

constexpr int kKeyA = 65;
constexpr int kKeyD = 68;

// A frame holding one window (id 1, focused and hovered) with a frame time of 0.016. Each listed
// key is down and was not down before, so it counts as pressed this pass.
RawInputFrame OneWindow(std::initializer_list<int> pressed) {
    RawInputFrame f;
    f.dt = 0.016;
    KeyboardMouseSource& w = AddWindow(f, 1, true, true);
    for (int k : pressed) SetKey(w, k, true, false);
    return f;
}

// Compares the fields with exact equality, timings included. That holds because the view and the
// pass should reach these numbers through the same arithmetic.
bool SameButton(const ButtonState& a, const ButtonState& b) {
    return a.down == b.down && a.pressed == b.pressed && a.released == b.released && a.pressCount == b.pressCount &&
           a.releaseCount == b.releaseCount && a.heldTime == b.heldTime && a.timeSincePress == b.timeSincePress;
}

}  // namespace

TEST(StepEvaluator, AgreesWithARealPassOnOneWindowWithoutFilter) {
    // The offset of 0.25 goes on Move's action processor list, so both the view and the pass must
    // apply it after the key composite and the pad axis are summed.
    auto offset = std::make_shared<OffsetProcessor>();
    offset->offset = 0.25f;
    ActionDesc fire = Registry::Button("Fire", "", true);
    fire.bindings = {Key(kKeyA), Key(kKeyD)};
    ActionDesc move = Registry::Axis1D("Move", "", true);
    move.bindings.push_back(Registry::KeyCompositeAxis1D("Move", kKeyA, kKeyD, KeyboardLayoutMode::ByKeyCode));
    move.bindings.push_back(Registry::GamepadAxis1D("Move", 0, 2.0f, -1));
    move.processors.push_back(offset);
    ActionDesc look = Registry::Axis2D("Look", "", true);
    look.bindings.push_back(Registry::MouseDelta2D("Look"));
    ActionDesc twist = Registry::Axis3D("Twist", "", true);
    twist.bindings.push_back(Registry::JoystickAxis3D("Twist", 0, 1, 2, 1.0f, -1.0f, 1.0f, -1));
    System s = MakeSystem({fire, move, look, twist});

    // Only A is held, so Fire's first binding is pressed and its second is not.
    RawInputFrame f = OneWindow({kKeyA});
    f.keyboardMouseSources[0].state.mouseDeltaX = 5.0;
    // Pad 0 reports its first axis at 0.125, which feeds Move's gamepad binding. The joystick
    // added next has id 4, no buttons and three axes.
    AddGamepad(f, 0).gamepadAxes[0] = 0.125f;
    AddJoystick(f, 4, 0, 3).rawAxes = {0.1f, 0.2f, 0.3f};
    // The pass fills the bindings' caches and the runtime values. The evaluator calls below read
    // those caches, so they must come after it.
    Pass(s, f);
    // The references point into the system's registry, so the view sees the same binding objects
    // the pass evaluated.
    const auto& actions = s.registry.maps[0].actions;

    // Handles are {map index, action index}, so action i of map 0 is compared with the runtime
    // slot {0, i} for each of the four action types.
    const auto button = dbg::EvaluateActionButton(f, actions[0]);
    EXPECT_TRUE(SameButton(button.afterGame, *s.runtime.GetButton(ButtonHandle{0, 0})));
    EXPECT_TRUE(button.bindings[0].processed.pressed);
    // Move is compared with a tolerance of a few ulps, not exact equality.
    EXPECT_FLOAT_EQ(dbg::EvaluateAction1D(f, actions[1]).afterGame, *s.runtime.GetAxis1D(Axis1DHandle{0, 1}));
    EXPECT_EQ(dbg::EvaluateAction2D(f, actions[2]).afterGame, *s.runtime.GetAxis2D(Axis2DHandle{0, 2}));
    EXPECT_EQ(dbg::EvaluateAction3D(f, actions[3]).afterGame, *s.runtime.GetAxis3D(Axis3DHandle{0, 3}));

    // The view leaves the system alone: a second look changes neither the caches nor the tag.
    const std::uint64_t tag = PeekNextEvalTag();
    // The tag and Fire's cached press count are captured before a second view. If that view re-ran
    // the binding or drew a new tag, one of the two checks below would change.
    const std::uint32_t count = actions[0].bindings[0].rawState.pressCount;
    dbg::EvaluateActionButton(f, actions[0]);
    EXPECT_EQ(PeekNextEvalTag(), tag);
    EXPECT_EQ(actions[0].bindings[0].rawState.pressCount, count);
}

// The look action mixes a mouse delta binding with a composite whose Y half is empty. Fire carries
// a modifier on its game list whose button is D, which is never held here.
TEST(StepEvaluator, DiffersWhereItsViewDiffers) {
    ActionDesc look = Registry::Axis2D("Look", "", true);
    look.bindings.push_back(Registry::MouseDelta2D("Look"));
    // The composite's X comes from pad 0's first axis and its Y from an empty axis. An offset
    // processor with default settings sits on the composite itself.
    Binding half = Registry::CompositeAxis2D("Look", Registry::GamepadAxis1D("Look", 0, 1.0f, -1),
                                             Registry::EmptyAxis1D("Look"));
    half.processors.push_back(std::make_shared<OffsetProcessor>());
    look.bindings.push_back(half);
    auto blockButton = std::make_shared<ModifierProcessor>();
    blockButton->button = Key(kKeyD);
    ActionDesc fire = Registry::Button("Fire", "", true);
    fire.bindings.push_back(Key(kKeyA));
    fire.gameProcessors.push_back(blockButton);
    System s = MakeSystem({look, fire});

    RawInputFrame f = OneWindow({kKeyA});
    // A second window (id 2, neither focused nor hovered) also moves the mouse. Both windows
    // report (5, 3), so a sum over windows gives (10, 6) while one window gives (5, 3).
    AddWindow(f, 2).state.mouseDeltaX = 5.0;
    f.keyboardMouseSources[0].state.mouseDeltaX = 5.0;
    f.keyboardMouseSources[0].state.mouseDeltaY = 3.0;
    f.keyboardMouseSources[1].state.mouseDeltaY = 3.0;
    AddGamepad(f, 0).gamepadAxes[0] = 0.5f;
    Pass(s, f);
    const auto& actions = s.registry.maps[0].actions;

    const auto view = dbg::EvaluateAction2D(f, actions[0]);
    // The view sums the mouse over every window: 5 + 5 = 10 and 3 + 3 = 6. The runtime holds only
    // one window's (5, 3), as checked four lines down.
    EXPECT_EQ(view.bindings[0].raw, glm::vec2(10.0f, 6.0f)) << "mouse summed over every window";
    // The composite is reported unavailable, so its processed value is its raw (0.5, 0) with the
    // offset skipped. The total then adds (10, 6) and (0.5, 0) to give (10.5, 6).
    EXPECT_EQ(view.bindings[1].processed, glm::vec2(0.5f, 0.0f)) << "unavailable: raw value, no processors";
    EXPECT_EQ(view.total, glm::vec2(10.5f, 6.0f));
    EXPECT_EQ(*s.runtime.GetAxis2D(Axis2DHandle{0, 0}), glm::vec2(5.0f, 3.0f));

    // Fire is pressed after its action list. In the view the game-list modifier, whose D key is
    // up, then turns it off. The runtime never ran that list for the button, so it still reports a
    // press.
    const auto button = dbg::EvaluateActionButton(f, actions[1]);
    EXPECT_TRUE(button.afterAction.pressed);
    EXPECT_FALSE(button.afterGame.pressed) << "the game list runs for buttons in the view only";
    EXPECT_TRUE(s.runtime.GetButton(ButtonHandle{0, 1})->pressed);

    // With the map disabled and the same frame passed again, the view still reports Fire pressed.
    // It evaluates the action without consulting the map's enabled flag.
    s.SetMapEnabled("Game", false);
    Pass(s, f);
    EXPECT_TRUE(dbg::EvaluateActionButton(f, actions[1]).merged.pressed) << "a disabled map is not looked at";
}

TEST(StepEvaluator, BindingsReadButtonCaches) {
    Binding key = Key(kKeyA);
    RawInputFrame f = OneWindow({kKeyA});
    // A is held in the frame, yet the view reports the binding at rest. It reads the binding's
    // cache, and nothing has filled that cache yet.
    EXPECT_FALSE(dbg::EvaluateBindingButton(f, key).raw.down) << "never evaluated: at rest";
    // Evaluates the binding for real, with a tag well past the next one handed out, so the cache
    // holds A down for the view to read.
    EvalButtonBinding(f, key, nullptr, PeekNextEvalTag() + 1000);
    EXPECT_TRUE(dbg::EvaluateBindingButton(f, key).processed.down);
    key.enabled = false;
    // Once the binding is switched off, the view reports it disabled with a raw state at rest,
    // although the cache was filled before.
    const auto disabled = dbg::EvaluateBindingButton(f, key);
    EXPECT_FALSE(disabled.enabled || disabled.raw.down);

    Binding fromAxis = Registry::ButtonFromAxis1D("A");
    // The button's child is pad 0's first axis at scale 1. A value of 0.7 sits between the default
    // thresholds 0.5 and 1.0, so the button is down.
    fromAxis.children[0] = Registry::GamepadAxis1D("A", 0, 1.0f, -1);
    AddGamepad(f, 0).gamepadAxes[0] = 0.7f;
    EvalButtonBinding(f, fromAxis, nullptr, PeekNextEvalTag() + 1001);
    const auto viaAxis = dbg::EvaluateButtonFromAxis(f, fromAxis);
    EXPECT_FLOAT_EQ(viaAxis.axisValue, 0.7f);
    EXPECT_TRUE(viaAxis.processed.down);
    // Only the axis-specific view reports the child's value. The general button view leaves
    // axisValue at 0 for this binding.
    EXPECT_EQ(dbg::EvaluateBindingButton(f, fromAxis).axisValue, 0.0f);

    Binding second = Registry::GamepadAxis1D("A", 0, 1.0f, 1);
    // Never evaluated, this axis binding has a cache at rest, so the view reads 0 even though pad
    // 0 moves its first axis.
    EXPECT_EQ(dbg::EvaluateBinding1D(f, second).raw, 0.0f);
}

// A toggle's view keeps state between calls in a debug cache for one action at a time. Two calls
// for the same frame must agree, and switching to another action starts from off.
TEST(StepEvaluator, ToggleRemembersOneActionAndAnswersTwiceAlikeWithinAFrame) {
    ActionDesc lights = Registry::Toggle("Lights", "", true);
    // Child 0 is the set key (A) and child 1 the reset key (D). The copy below gives a second
    // action with identical bindings.
    lights.bindings.push_back(Registry::ToggleSetReset("Lights"));
    lights.bindings[0].children[0].glfwKey = kKeyA;
    lights.bindings[0].children[1].glfwKey = kKeyD;
    ActionDesc other = lights;
    System s = MakeSystem({lights, other});
    const auto& actions = s.registry.maps[0].actions;

    // Pressing set and reset in the same pass flips the toggle. Every view below is given an empty
    // frame, so it shows only what the pass left in the caches.
    Pass(s, OneWindow({kKeyA, kKeyD}));  // set and reset together flip
    const auto first = dbg::EvaluateActionToggle(OneWindow({}), actions[0]);
    EXPECT_TRUE(first.afterGame.on && first.afterGame.turnedOn);
    // The second view of the same frame must not flip again. The debug cache remembers that this
    // frame was already applied.
    const auto again = dbg::EvaluateActionToggle(OneWindow({}), actions[0]);
    EXPECT_TRUE(again.afterGame.on) << "the second view of one frame does not flip it back";

    Pass(s, OneWindow({}));
    EXPECT_TRUE(dbg::EvaluateActionToggle(OneWindow({}), actions[0]).afterGame.on) << "remembered";
    // Viewing the other action and then resetting the cache leaves no remembered state for either
    // action.
    dbg::EvaluateActionToggle(OneWindow({}), actions[1]);
    dbg::ResetEvaluateDebugCache();
    Pass(s, OneWindow({kKeyA, kKeyD}));
    // After the second flip, the view of actions[1] claims the cache. Viewing actions[0] then
    // starts again from off, so the flip shows as turning on, not off.
    dbg::EvaluateActionToggle(OneWindow({}), actions[1]);
    const auto back = dbg::EvaluateActionToggle(OneWindow({}), actions[0]);
    EXPECT_TRUE(back.merged.on && back.merged.turnedOn) << "switching actions starts again from off";
}

namespace {

// Overloads so one template can check results whose values are 1D or 2D.
bool Finite(float v) { return std::isfinite(v); }
bool Finite(const glm::vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Every step the view shows: each binding's raw and processed value, the sum and both lists.
template <typename Result>
bool EveryStepFinite(const Result& r) {
    // Folds every value the view reports into one flag: the total, both list results, and each
    // binding's raw and processed value.
    bool finite = Finite(r.total) && Finite(r.afterAction) && Finite(r.afterGame);
    for (const auto& b : r.bindings) finite = finite && Finite(b.raw) && Finite(b.processed);
    return finite;
}

}  // namespace

// A file whose numbers are each in range but leave it together: every step the editor shows is
// finite, at rest as with the keys, pads and mouse far out, and the view ends where the pass did.
TEST(StepEvaluator, NumbersThatOverflowTogetherGiveFiniteSteps) {
    // W and E join D as keys the overflowing file binds.
    constexpr int kKeyW = 87, kKeyE = 69;
    // Reads the file through the game's own reader. Its numbers are each in range, but the tests
    // below drive them together past the float range.
    System s = SystemFromBindingsFile("overflowing.json");
    const auto& actions = s.registry.maps[0].actions;
    for (const bool far : {false, true}) {
        SCOPED_TRACE(far ? "keys, pads and mouse far out" : "at rest");
        RawInputFrame f = far ? OneWindow({kKeyD, kKeyW, kKeyE}) : OneWindow({});
        // The frame's mouse deltas are doubles. 1e39 already lies beyond the largest float, and
        // -1e300 far beyond.
        f.keyboardMouseSources[0].state.mouseDeltaX = far ? 1e39 : 0.0;
        f.keyboardMouseSources[0].state.mouseDeltaY = far ? -1e300 : 0.0;
        // Two pads push their first axis to full and their sixth to 0.75, so bindings on either
        // pad see extreme values.
        for (int id : {0, 1}) {
            RawGamepadState& pad = AddGamepad(f, id);
            pad.gamepadAxes[0] = far ? 1.0f : 0.0f;
            pad.gamepadAxes[5] = far ? 0.75f : 0.0f;
        }
        Pass(s, f);
        const auto pitchRoll = dbg::EvaluateAction2D(f, actions[0]);
        const auto throttle = dbg::EvaluateAction1D(f, actions[1]);
        const auto yaw = dbg::EvaluateAction1D(f, actions[2]);
        const auto look = dbg::EvaluateAction2D(f, actions[3]);
        EXPECT_TRUE(EveryStepFinite(pitchRoll));
        EXPECT_TRUE(EveryStepFinite(throttle));
        EXPECT_TRUE(EveryStepFinite(yaw));
        EXPECT_TRUE(EveryStepFinite(look));
        // Beyond finiteness, each view must end exactly where the pass left the runtime value for
        // the same action.
        EXPECT_EQ(pitchRoll.afterGame, *s.runtime.GetAxis2D(Axis2DHandle{0, 0}));
        EXPECT_EQ(throttle.afterGame, *s.runtime.GetAxis1D(Axis1DHandle{0, 1}));
        EXPECT_EQ(yaw.afterGame, *s.runtime.GetAxis1D(Axis1DHandle{0, 2}));
        EXPECT_EQ(look.afterGame, *s.runtime.GetAxis2D(Axis2DHandle{0, 3}));
    }
}
