/*
 * These tests drive RebindSession through a whole rebind and check how a captured binding is
 * written into a System's registry. A Begin call sets the kind and target. Each Update reads one
 * raw input frame and returns a code saying whether candidates were added, the rebind was
 * cancelled or nothing happened. ApplyCandidate hands the chosen candidate's binding to
 * ApplyBindingToTarget, which edits the registry tree and rebuilds the runtime. Axis movement is
 * measured from rest values that Begin and Cancel reset, so a stick or trigger parked away from
 * zero is offered only once it moves.
 */
#include "engine/input/RebindSession.h"

#include "engine/input/Json.h"
#include "engine/input/Scale.h"
#include "InputTestFrames.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Glimmerstack::modules::inputCore;
using namespace inputtest;

// These are the codes that Update and ApplyCandidate return in these tests: kAdded means new
// candidates this frame, kApplied means a write succeeded, and kFailed means a bad index or a
// rejected write.
constexpr int kNoChange = 0, kAdded = 1, kApplied = 2, kCancelled = 3, kFailed = 4;
// An idle session holds this value as its map and action index, which ExpectIdle checks.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The labels keep the candidate order, so the comparisons check both which inputs were captured
// and the order they arrived in.
std::vector<std::string> Labels(const RebindSession& session) {
    std::vector<std::string> labels;
    for (const CaptureCandidate& c : session.candidates) labels.push_back(c.label);
    return labels;
}

// The frame holds a single window with the given key set in that window's state; no gamepad and no
// combined keyboard state are filled.
RawInputFrame KeyFrame(std::uint32_t windowId, int key) {
    RawInputFrame frame;
    SetKey(AddWindow(frame, windowId), key, true, false);
    return frame;
}

// Key 256 is the key that cancels, as the tests show.
RawInputFrame EscapeFrame() {
    RawInputFrame frame = KeyFrame(1, 256);
    frame.keyboardMouse = frame.keyboardMouseSources[0].state;  // window 1 is the preferred one
    return frame;
}

// Idle means kind None, both indices kNone, binding index -1, an empty child path and no
// candidates; Cancel and every ApplyCandidate, whether it succeeds or fails, must leave this
// state.
void ExpectIdle(const RebindSession& s) {
    EXPECT_EQ(s.kind, RebindKind::None);
    EXPECT_EQ(s.target.mapIndex, kNone);
    EXPECT_EQ(s.target.actionIndex, kNone);
    EXPECT_EQ(s.target.bindingIndex, -1);
    EXPECT_TRUE(s.target.childPath.empty());
    EXPECT_TRUE(s.candidates.empty());
}

// Without a Begin, frames are not read and even index 0 is not applied; both return kNoChange
// rather than kFailed.
TEST(RebindSession, IdleSessionIgnoresFramesAndApplies) {
    RebindSession session;
    ExpectIdle(session);
    EXPECT_EQ(session.Update(EscapeFrame()), kNoChange);
    EXPECT_EQ(session.Update(KeyFrame(1, 65)), kNoChange);
    System system;
    EXPECT_EQ(session.ApplyCandidate(system, 0), kNoChange);
    ExpectIdle(session);
}

TEST(RebindSession, EscapeInThePreferredWindowCancels) {
    RebindSession session;
    // The target fields are map, action, binding index and child path, in that order; Cancel must
    // clear every one of them, not only the kind.
    session.BeginButton({0, 0, 2, {1}});
    EXPECT_EQ(session.Update(KeyFrame(1, 65)), kAdded);
    EXPECT_EQ(session.Update(EscapeFrame()), kCancelled);
    ExpectIdle(session);

    // Escape in a window that is not the preferred one is just a key.
    session.BeginButton({0, 0, -1, {}});
    // A frame from KeyFrame leaves the combined keyboardMouse state unset, so Escape here is
    // offered as a candidate instead of cancelling.
    EXPECT_EQ(session.Update(KeyFrame(2, 256)), kAdded);
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"Keyboard [window 2]: Escape"}));
}

TEST(RebindSession, CandidatesGatherOverFramesOncePerBinding) {
    RebindSession session;
    session.BeginButton({0, 0, -1, {}});
    EXPECT_EQ(session.Update(KeyFrame(2, 65)), kAdded);
    // Candidates are deduplicated by binding, not by window, so the label from the first window
    // stays.
    EXPECT_EQ(session.Update(KeyFrame(1, 65)), kNoChange);  // same key from another window: label kept
    RawInputFrame both = KeyFrame(1, 65);
    SetMouse(both.keyboardMouseSources[0], 0, true, false);
    // This frame has A again plus mouse button 0; only the mouse binding is new, and one kAdded
    // covers the whole frame.
    EXPECT_EQ(session.Update(both), kAdded);
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"Keyboard [window 2]: A", "Mouse [window 1]: MouseLeft"}));

    System system;
    // With two candidates, only 0 and 1 are valid; -1 and 2 both fail without ending the rebind.
    EXPECT_EQ(session.ApplyCandidate(system, -1), kFailed);
    EXPECT_EQ(session.ApplyCandidate(system, 2), kFailed);
    EXPECT_EQ(session.kind, RebindKind::Button);  // a bad index keeps the rebind listening
    EXPECT_EQ(session.candidates.size(), 2u);

    // Another Begin restarts with the new kind and no candidates.
    session.BeginAxis2D({0, 1, 0, {}});
    // Begin replaces the whole target, so the action index comes from the new target.
    EXPECT_EQ(session.kind, RebindKind::Axis2D);
    EXPECT_EQ(session.target.actionIndex, 1u);
    EXPECT_TRUE(session.candidates.empty());
}

// A pad whose triggers rest released, as GLFW reports them.
RawInputFrame PadFrame(float leftTrigger, float rightTrigger, float leftX = 0.0f) {
    RawInputFrame frame;
    RawGamepadState& pad = AddGamepad(frame, 0, "0300pad", "Wireless Pad");
    // Index 0 is labelled Left X; indices 4 and 5 are labelled as the triggers.
    pad.gamepadAxes[0] = leftX;
    pad.gamepadAxes[4] = leftTrigger;
    pad.gamepadAxes[5] = rightTrigger;
    return frame;
}

TEST(RebindSession, ReleasedTriggersAreNotOfferedUntilTheyMove) {
    RebindSession session;
    session.BeginAxis1D({0, 0, -1, {}});
    // The first frame records -1 as each trigger's rest value, so resting there again changes
    // nothing.
    EXPECT_EQ(session.Update(PadFrame(-1.0f, -1.0f)), kNoChange);
    EXPECT_EQ(session.Update(PadFrame(-1.0f, -1.0f)), kNoChange);
    EXPECT_EQ(session.Update(PadFrame(-0.7f, -1.0f)), kNoChange);  // moved 0.3: not yet
    // Here the trigger has moved 0.4 from -1, which crosses the threshold that 0.3 did not. It is
    // offered twice, once as the generic gamepad and once under the device's name.
    EXPECT_EQ(session.Update(PadFrame(-0.6f, -1.0f)), kAdded);
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"Gamepad: Left Trigger", "Wireless Pad: Left Trigger"}));
    ASSERT_EQ(session.candidates.size(), 2u);
    EXPECT_EQ(session.candidates[0].binding.gamepadAxis, 4);
    // Only the axis and its scale are stored; the rest offset stays inside the session.
    EXPECT_EQ(session.candidates[0].binding.scale, 1.0f);  // the offset never reaches the binding
}

TEST(RebindSession, AxesAreMeasuredFromWhereTheyRestedWhenFirstSeen) {
    RebindSession session;
    session.BeginAxis1D({0, 0, -1, {}});
    // A stick held over at the start is offered only once it moves from there.
    EXPECT_EQ(session.Update(PadFrame(-1.0f, -1.0f, 0.9f)), kNoChange);
    EXPECT_EQ(session.Update(PadFrame(-1.0f, -1.0f, 0.6f)), kNoChange);
    EXPECT_EQ(session.Update(PadFrame(-1.0f, -1.0f, 0.5f)), kAdded);
    EXPECT_EQ(session.candidates[0].label, "Gamepad: Left X");

    // A device that appears later rests where it is first seen; a throttle parked at its end.
    RawInputFrame later = PadFrame(-1.0f, -1.0f, 0.5f);
    RawGamepadState& stick = AddJoystick(later, 3, 0, 2, "0300stick", "Logitech Extreme 3D");
    stick.rawAxes[1] = 1.0f;
    // The joystick's axis 1 is first seen at 1.0 and rests there, so this unchanged frame adds
    // nothing.
    EXPECT_EQ(session.Update(later), kNoChange);
    // Axes beyond the stored rest values take theirs when they first show up.
    stick.rawAxisCount = 4;
    stick.rawAxes = {0.0f, 1.0f, 0.0f, -1.0f};
    // Axis 3 is first seen at -1.0 and takes that as its rest value, even though the device was
    // already known.
    EXPECT_EQ(session.Update(later), kNoChange);
    stick.rawAxes[3] = 0.0f;
    // Axis 3 moving from -1.0 to 0.0 is a 1.0 change, so it is offered under its Throttle label.
    EXPECT_EQ(session.Update(later), kAdded);
    EXPECT_EQ(session.candidates.back().label, "Logitech Extreme 3D: Throttle");

    // Mouse movement has no rest value: it is read as it is.
    RawInputFrame mouse;
    AddWindow(mouse, 1).state.mouseDeltaX = 0.6;
    session.BeginAxis1D({0, 0, -1, {}});
    // Delta X of 0.6 is offered on the first frame, with no rest frame needed before it.
    EXPECT_EQ(session.Update(mouse), kAdded);
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"Mouse [window 1]: Delta X"}));
}

TEST(RebindSession, AnAxisFirstReadAsNaNIsMeasuredFromZero) {
    RebindSession session;
    session.BeginAxis1D({0, 0, -1, {}});
    // NaN gives no usable rest value, so the axis rests at 0; the later 0.5 counts as a full 0.5
    // movement.
    EXPECT_EQ(session.Update(PadFrame(-1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN())), kNoChange);
    EXPECT_EQ(session.Update(PadFrame(-1.0f, -1.0f, 0.5f)), kAdded);
    EXPECT_EQ(session.candidates[0].label, "Gamepad: Left X");
}

TEST(RebindSession, RestValuesApplyToJoystickPairsAndTriplesAndRestartWithBegin) {
    RawInputFrame frame;
    RawGamepadState& stick = AddJoystick(frame, 0, 0, 3, "0300stick");
    stick.rawAxes[2] = -1.0f;  // parked rudder
    RebindSession session;
    // The same rest logic must hold when the axis is part of a pair or triple candidate.
    for (const RebindKind kind : {RebindKind::Axis2D, RebindKind::Axis3D}) {
        session.Begin(kind, {0, 0, -1, {}});
        stick.rawAxes[2] = -1.0f;
        EXPECT_EQ(session.Update(frame), kNoChange);
        stick.rawAxes[2] = 0.0f;
        EXPECT_EQ(session.Update(frame), kAdded);
        EXPECT_EQ(session.candidates[0].label, kind == RebindKind::Axis2D ? "Joystick: XY (Axis 0 / Axis 1)"
                                                                           : "Joystick: Axis 0 / Axis 1 / Axis 2");
    }
    // Another Begin takes new rest values: the rudder now rests at 0.
    session.BeginAxis3D({0, 0, -1, {}});
    // This Begin records the rudder at 0, so 0 is now its rest value and no candidate appears.
    EXPECT_EQ(session.Update(frame), kNoChange);
    // Cancel drops them too.
    session.Cancel();
    stick.rawAxes[2] = 1.0f;
    session.BeginAxis3D({0, 0, -1, {}});
    // After Cancel, the first frame seen records the rudder at 1.0 as its new rest value.
    EXPECT_EQ(session.Update(frame), kNoChange);
}

// --- Writing a binding into an action's tree -------------------------------------------------

class ApplyBindingTest : public ::testing::Test {
protected:
    // Map "Flight": "Throttle" with [key composite (processor on root and on child 1), pad
    // trigger (disabled)], "Fire" with no bindings. The runtime is not built yet.
    void SetUp() override {
        system_.registry.AddMap("Flight");
        ActionDesc throttle = Registry::Axis1D("Throttle", "", true);
        Binding keys = Registry::KeyCompositeAxis1D("Throttle", 83, 87, KeyboardLayoutMode::ByKeyCode);
        keys.processors.push_back(rootProcessor_);
        keys.children[1].processors.push_back(childProcessor_);
        Binding trigger = Registry::GamepadAxis1D("Throttle", 5, 1.0f, -1);
        trigger.enabled = false;
        throttle.bindings = {keys, trigger};
        // Throttle is action 0 and Fire is action 1. The runtime is left empty, so a non-empty
        // runtime.maps proves a successful write rebuilt it.
        system_.registry.maps[0].actions = {throttle, Registry::Button("Fire", "", true)};
    }

    // This returns a reference into the registry, so later checks see what ApplyBindingToTarget
    // wrote.
    std::vector<Binding>& Bindings(int action) { return system_.registry.maps[0].actions[std::size_t(action)].bindings; }

    System system_;
    std::shared_ptr<Processor> rootProcessor_ = std::make_shared<ScaleProcessor>();
    std::shared_ptr<Processor> childProcessor_ = std::make_shared<ScaleProcessor>();
};

TEST_F(ApplyBindingTest, AppendsWholeAndRebuildsTheRuntime) {
    // Binding index -1 appends the binding, and the empty action name is filled with the target
    // action's name.
    EXPECT_TRUE(ApplyBindingToTarget(system_, {0, 1, -1, {}}, Registry::KeyButton("", 32, KeyboardLayoutMode::ByKeyCode)));
    ASSERT_EQ(Bindings(1).size(), 1u);
    EXPECT_EQ(Bindings(1)[0].action, "Fire");
    EXPECT_EQ(Bindings(1)[0].glfwKey, 32);
    ASSERT_EQ(system_.runtime.maps.size(), 1u);
    EXPECT_EQ(system_.runtime.maps[0].actions.size(), 2u);
    EXPECT_TRUE(system_.registry.ResolveButton("Flight", "Fire").IsValid());

    // An appended composite keeps its children and processors.
    Binding composite = Registry::KeyCompositeAxis1D("", 1, 2, KeyboardLayoutMode::ByKeyCode);
    composite.processors.push_back(childProcessor_);
    EXPECT_TRUE(ApplyBindingToTarget(system_, {0, 0, -1, {}}, composite));
    ASSERT_EQ(Bindings(0).size(), 3u);
    EXPECT_EQ(Bindings(0)[2].action, "Throttle");
    EXPECT_EQ(Bindings(0)[2].children.size(), 2u);
    EXPECT_EQ(Bindings(0)[2].processors, std::vector<std::shared_ptr<Processor>>{childProcessor_});
}

TEST_F(ApplyBindingTest, ReplacesANodeKeepingItsProcessorsAndDroppingItsChildren) {
    Binding captured = Registry::KeyButton("", 65, KeyboardLayoutMode::ByKeyCode);
    captured.processors.push_back(childProcessor_);  // processors that come with the binding are dropped
    // Replacing a node takes the type and key from the captured binding, but keeps the old node's
    // action and processors and clears its children.
    EXPECT_TRUE(ApplyBindingToTarget(system_, {0, 0, 0, {}}, captured));
    const Binding& root = Bindings(0)[0];
    EXPECT_EQ(root.type, BindingType::KeyButton);
    EXPECT_EQ(root.glfwKey, 65);
    EXPECT_EQ(root.action, "Throttle");
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(root.processors, std::vector<std::shared_ptr<Processor>>{rootProcessor_});
    EXPECT_EQ(Bindings(0)[1].gamepadAxis, 5);  // the sibling root is untouched

    // A composite written over a node arrives without its children; a disabled node comes back enabled.
    const Binding composite = Registry::KeyCompositeAxis1D("", 1, 2, KeyboardLayoutMode::ByKeyCode);
    // Binding 1 is the disabled pad trigger; writing over it must reset enabled to true.
    EXPECT_TRUE(ApplyBindingToTarget(system_, {0, 0, 1, {}}, composite));
    EXPECT_EQ(Bindings(0)[1].type, BindingType::CompositeKeyAxis1D);
    EXPECT_TRUE(Bindings(0)[1].children.empty());
    EXPECT_TRUE(Bindings(0)[1].enabled);
}

TEST_F(ApplyBindingTest, ReplacesOnlyTheChildOnThePath) {
    const Binding pad = Registry::GamepadButton("", 3, -1);
    // Path {1} descends into root 0 and replaces only child 1. Child 0 and the root's own type and
    // processors stay as they were.
    EXPECT_TRUE(ApplyBindingToTarget(system_, {0, 0, 0, {1}}, pad));
    const Binding& root = Bindings(0)[0];
    EXPECT_EQ(root.type, BindingType::CompositeKeyAxis1D);
    EXPECT_EQ(root.processors, std::vector<std::shared_ptr<Processor>>{rootProcessor_});
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].glfwKey, 83);
    EXPECT_EQ(root.children[1].type, BindingType::GamepadButton);
    EXPECT_EQ(root.children[1].gamepadButton, 3);
    EXPECT_EQ(root.children[1].action, "Throttle");
    EXPECT_EQ(root.children[1].processors, std::vector<std::shared_ptr<Processor>>{childProcessor_});
}

TEST_F(ApplyBindingTest, BadTargetsWriteNothing) {
    const std::string before = io::SerializeRegistryToJson(system_.registry);
    // Each target is invalid in one way: an index of kNone, a map or action past the end, binding
    // 2 of two, child 2 of two, a negative child, a path deeper than the tree, or a child path
    // combined with an append.
    const RebindTarget targets[] = {
        {kNone, 0, -1, {}}, {0, kNone, -1, {}}, {1, 0, -1, {}},   {0, 2, -1, {}},
        {0, 0, 2, {}},      {0, 0, 0, {2}},     {0, 0, 0, {-1}},  {0, 0, 0, {0, 0}},
        {0, 0, -1, {0}},
    };
    const Binding key = Registry::KeyButton("", 65, KeyboardLayoutMode::ByKeyCode);
    for (const RebindTarget& t : targets) {
        SCOPED_TRACE(::testing::Message() << t.mapIndex << "/" << t.actionIndex << "/" << t.bindingIndex << "/"
                                          << t.childPath.size());
        EXPECT_FALSE(ApplyBindingToTarget(system_, t, key));
        // Comparing the serialized JSON shows a rejected target changes nothing in the registry,
        // not just the entry it named.
        EXPECT_EQ(io::SerializeRegistryToJson(system_.registry), before);
        // A rejected write must not rebuild the runtime either.
        EXPECT_TRUE(system_.runtime.maps.empty());
    }
}

TEST_F(ApplyBindingTest, ApplyingACandidateEndsTheRebindEitherWay) {
    RebindSession session;
    session.BeginButton({0, 1, -1, {}});
    ASSERT_EQ(session.Update(KeyFrame(1, 70)), kAdded);
    // A successful apply returns kApplied and also ends the rebind.
    EXPECT_EQ(session.ApplyCandidate(system_, 0), kApplied);
    ExpectIdle(session);
    ASSERT_EQ(Bindings(1).size(), 1u);
    EXPECT_EQ(Bindings(1)[0].glfwKey, 70);

    // A child path with binding index -1 is rejected on apply, just as ApplyBindingToTarget
    // rejects it directly.
    session.BeginButton({0, 1, -1, {3}});  // a path with an appended binding: not written
    ASSERT_EQ(session.Update(KeyFrame(1, 71)), kAdded);
    // A failed write still returns the session to idle, unlike a bad candidate index, which keeps
    // it listening.
    EXPECT_EQ(session.ApplyCandidate(system_, 0), kFailed);
    ExpectIdle(session);
    EXPECT_EQ(Bindings(1).size(), 1u);
}

}  // namespace
