/*
 * Checks the capture functions, which scan one RawInputFrame for freshly pressed buttons or moved
 * axes and return CaptureCandidates, each a display label with a ready-made Binding. Buttons count
 * only on a press edge (down now, up last frame). Mouse deltas are compared against the mouse
 * threshold and pad or joystick axes against the axis threshold, by magnitude, and 1D, paired 2D
 * or 3D bindings are then offered. Each device gives a generic candidate first, then a profile
 * candidate carrying GUID and name, with repeats dropped. Frames are built with the
 * InputTestFrames helpers.
 */
#include "engine/input/Capture.h"

#include "InputTestFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace Glimmerstack::modules::inputCore;
using namespace inputtest;

// Traced from the cases: a mouse delta of 0.5 qualifies and 0.4999 does not, and an axis at
// exactly 0.35 qualifies while -0.34 does not, so each limit is inclusive.
constexpr double kMouse = 0.5;
constexpr float kAxis = 0.35f;

// Reducing candidates to labels lets each test compare both content and order in one expectation.
std::vector<std::string> Labels(const std::vector<CaptureCandidate>& list) {
    std::vector<std::string> labels;
    for (const CaptureCandidate& c : list) labels.push_back(c.label);
    return labels;
}

// Sets the current state to down and the previous one to up, which is the press edge button
// capture looks for; a button down in both frames is skipped.
void PressGamepadButton(RawGamepadState& pad, int button) {
    pad.gamepadButtons[button] = true;
    pad.prevGamepadButtons[button] = false;
}

TEST(Capture, EmptyFrameGivesNoCandidates) {
    const RawInputFrame frame;
    // A default frame has no windows and no devices, so all four capture functions return nothing.
    EXPECT_TRUE(CaptureButtonCandidates(frame).empty());
    EXPECT_TRUE(CaptureAxis1DCandidates(frame, kMouse, kAxis).empty());
    EXPECT_TRUE(CaptureAxis2DCandidates(frame, kMouse, kAxis).empty());
    EXPECT_TRUE(CaptureAxis3DCandidates(frame, kMouse, kAxis).empty());
}

TEST(Capture, KeysAndMouseButtonsByWindowInKeyOrder) {
    RawInputFrame frame;
    KeyboardMouseSource& first = AddWindow(frame, 1);
    KeyboardMouseSource& second = AddWindow(frame, 7);
    SetKey(first, 65, true, false);
    // The scan code seen in the frame is copied into the captured binding's glfwScanCode.
    first.state.scancodes[65] = 38;
    SetKey(first, 32, true, false);
    // The key is down in both frames, so it is not a new press and gives no candidate.
    SetKey(first, 87, true, true);  // held since an earlier frame
    SetMouse(first, 1, true, false);
    SetKey(second, 65, true, false);  // same key elsewhere: the first window's candidate stays
    second.state.scancodes[65] = 99;
    SetKey(second, 66, true, false);
    SetMouse(second, 1, true, false);

    // Windows are scanned in the order they were added; within a window keys come in key-code
    // order (Space 32 before A 65), then mouse buttons. Window 7 adds only B, because its A (even
    // with another scan code) and its right button repeat window 1.
    const std::vector<CaptureCandidate> list = CaptureButtonCandidates(frame);
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"Keyboard [window 1]: Space", "Keyboard [window 1]: A",
                                                      "Mouse [window 1]: MouseRight", "Keyboard [window 7]: B"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].binding.type, BindingType::KeyButton);
    EXPECT_EQ(list[1].binding.glfwKey, 65);
    EXPECT_EQ(list[1].binding.glfwScanCode, 38);
    EXPECT_EQ(list[2].binding.type, BindingType::MouseButton);
    EXPECT_EQ(list[2].binding.glfwMouseButton, 1);
    // Captured bindings carry no action, no processors and no children, and they are enabled.
    for (const CaptureCandidate& c : list) {
        EXPECT_TRUE(c.binding.action.empty());
        EXPECT_TRUE(c.binding.enabled);
        EXPECT_TRUE(c.binding.processors.empty());
        EXPECT_TRUE(c.binding.children.empty());
    }
}

TEST(Capture, GamepadButtonGivesGenericAndProfileCandidates) {
    struct Case {
        const char* guid;
        const char* name;
        std::vector<std::string> labels;
    };
    // The profile label uses the pad name, or "Gamepad Profile" when only a GUID is known; with no
    // GUID only the generic candidate remains.
    const Case cases[] = {
        {"0300guid", "Wireless Pad", {"Gamepad: A", "Wireless Pad: A"}},
        {"0300guid", "", {"Gamepad: A", "Gamepad Profile: A"}},
        {"", "Wireless Pad", {"Gamepad: A"}},  // without a GUID the profile copy equals the generic one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.back());
        RawInputFrame frame;
        RawGamepadState& pad = AddGamepad(frame, 3, c.guid, c.name);
        PressGamepadButton(pad, 0);
        // This button is held and not newly pressed, so it adds nothing.
        pad.gamepadButtons[1] = pad.prevGamepadButtons[1] = true;  // held: no edge
        const std::vector<CaptureCandidate> list = CaptureButtonCandidates(frame);
        EXPECT_EQ(Labels(list), c.labels);
        for (const CaptureCandidate& candidate : list) {
            EXPECT_EQ(candidate.binding.type, BindingType::GamepadButton);
            EXPECT_EQ(candidate.binding.gamepadButton, 0);
            // The pad sits in slot 3, yet every candidate uses index -1, so no capture is tied to
            // a slot.
            EXPECT_EQ(candidate.binding.gamepadIndex, -1);
        }
        // Only the profile candidate copies the pad's GUID and name; the generic one leaves both
        // empty.
        EXPECT_TRUE(list[0].binding.gamepadGuid.empty());
        EXPECT_TRUE(list[0].binding.gamepadName.empty());
        if (list.size() > 1) {
            EXPECT_EQ(list[1].binding.gamepadGuid, c.guid);
            EXPECT_EQ(list[1].binding.gamepadName, c.name);
        }
    }
}

// Button 2 is labelled X. The generic candidate appears once, and each GUID gives one profile
// candidate named after the first pad that has it, so "Second Pad" never appears.
TEST(Capture, SameButtonOnSeveralPadsIsListedOncePerGuid) {
    RawInputFrame frame;
    PressGamepadButton(AddGamepad(frame, 0, "guid-a", "First Pad"), 2);
    PressGamepadButton(AddGamepad(frame, 1, "guid-a", "Second Pad"), 2);
    PressGamepadButton(AddGamepad(frame, 2, "guid-b", "Other Pad"), 2);
    EXPECT_EQ(Labels(CaptureButtonCandidates(frame)),
              (std::vector<std::string>{"Gamepad: X", "First Pad: X", "Other Pad: X"}));
}

TEST(Capture, RawJoystickButtonsUseTheLabelProfile) {
    RawInputFrame frame;
    RawGamepadState& stick = AddJoystick(frame, 4, 2, 3, "0300stick", "Logitech Extreme 3D");
    stick.rawButtonCount = 6;  // more than the vectors hold: the rest is never read
    stick.rawButtons[0] = 1;
    stick.rawButtons[1] = stick.prevRawButtons[1] = 1;
    // Moved axes, pressed hats and a set gamepad button on this unmapped joystick give no button
    // candidates, so only raw buttons count here.
    stick.rawAxes[0] = 1.0f;       // axes and hats are never buttons
    stick.rawHatCount = 1;
    stick.rawHats.assign(1, 1);
    stick.gamepadButtons[0] = true;  // an unmapped joystick has no gamepad buttons
    const std::vector<CaptureCandidate> list = CaptureButtonCandidates(frame);
    // Raw button 0 has a press edge and is labelled "Trigger" in both candidates; button 1 is held
    // and is skipped.
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"Joystick: Trigger", "Logitech Extreme 3D: Trigger"}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].binding.type, BindingType::JoystickButton);
    EXPECT_EQ(list[1].binding.joystickButton, 0);
    // The joystick id is left at -1 while GUID and name are copied, just as for gamepads.
    EXPECT_EQ(list[1].binding.joystickId, -1);
    EXPECT_EQ(list[1].binding.joystickGuid, "0300stick");
    EXPECT_EQ(list[1].binding.joystickName, "Logitech Extreme 3D");

    // A mapped pad is read through its gamepad buttons only.
    RawInputFrame padFrame;
    RawGamepadState& pad = AddGamepad(padFrame, 0, "g");
    pad.rawButtonCount = 1;
    pad.rawButtons.assign(1, 1);
    pad.prevRawButtons.assign(1, 0);
    // A mapped pad's raw buttons are ignored even with a press edge.
    EXPECT_TRUE(CaptureButtonCandidates(padFrame).empty());
}

TEST(Capture, MouseAxesQualifyByThresholdScrollByAnyMovement) {
    // NaN fails every comparison, so NaN deltas never pass the threshold.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double deltaX;
        double deltaY;
        double scroll;
        std::vector<std::string> oneAxis;
        std::vector<std::string> twoAxis;
    };
    // Scroll qualifies on any movement, even 0.001, and only as a 1D axis. MouseXY is offered when
    // either delta passes. The 1D order is Scroll Y, then Delta X, then Delta Y.
    const Case cases[] = {
        {0.5, 0.0, 0.0, {"Mouse [window 2]: Delta X"}, {"Mouse [window 2]: MouseXY"}},
        {0.4999, 0.0, 0.0, {}, {}},
        {0.0, -0.5, 0.0, {"Mouse [window 2]: Delta Y"}, {"Mouse [window 2]: MouseXY"}},
        {nan, nan, nan, {}, {}},
        {0.0, 0.0, 0.001, {"Mouse [window 2]: Scroll Y"}, {}},
        {3.0, 2.0, -1.0,
         {"Mouse [window 2]: Scroll Y", "Mouse [window 2]: Delta X", "Mouse [window 2]: Delta Y"},
         {"Mouse [window 2]: MouseXY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deltaX);
        RawInputFrame frame;
        KeyboardMouseSource& w = AddWindow(frame, 2);
        w.state.mouseDeltaX = c.deltaX;
        w.state.mouseDeltaY = c.deltaY;
        w.state.scrollDeltaY = c.scroll;
        EXPECT_EQ(Labels(CaptureAxis1DCandidates(frame, kMouse, kAxis)), c.oneAxis);
        EXPECT_EQ(Labels(CaptureAxis2DCandidates(frame, kMouse, kAxis)), c.twoAxis);
        // Even with a mouse threshold of 0, the mouse never gives 3D candidates.
        EXPECT_TRUE(CaptureAxis3DCandidates(frame, 0.0, kAxis).empty());
    }
}

// Window 1's 0.2 is below the threshold. Window 2 takes Delta X, so window 3 adds only Delta Y
// even though its X moved further.
TEST(Capture, MouseMovementInSeveralWindowsIsListedOnceUnderTheFirstThatQualifies) {
    RawInputFrame frame;
    AddWindow(frame, 1).state.mouseDeltaX = 0.2;
    AddWindow(frame, 2).state.mouseDeltaX = 4.0;
    KeyboardMouseSource& third = AddWindow(frame, 3);
    third.state.mouseDeltaX = 9.0;
    third.state.mouseDeltaY = 9.0;
    EXPECT_EQ(Labels(CaptureAxis1DCandidates(frame, kMouse, kAxis)),
              (std::vector<std::string>{"Mouse [window 2]: Delta X", "Mouse [window 3]: Delta Y"}));
}

TEST(Capture, GamepadAxesAsOneAxisAndStickCandidates) {
    RawInputFrame frame;
    RawGamepadState& pad = AddGamepad(frame, 0, "0300guid", "Wireless Pad");
    pad.gamepadAxes[0] = 0.5f;
    pad.gamepadAxes[3] = -0.34f;  // below the threshold
    pad.gamepadAxes[5] = 0.35f;   // exactly at it
    const std::vector<CaptureCandidate> oneAxis = CaptureAxis1DCandidates(frame, kMouse, kAxis);
    // Axis 0 (Left X) and axis 5 (Right Trigger, exactly at the threshold) qualify, each as a
    // generic and a profile candidate.
    EXPECT_EQ(Labels(oneAxis), (std::vector<std::string>{"Gamepad: Left X", "Wireless Pad: Left X",
                                                         "Gamepad: Right Trigger", "Wireless Pad: Right Trigger"}));
    ASSERT_EQ(oneAxis.size(), 4u);
    EXPECT_EQ(oneAxis[3].binding.type, BindingType::GamepadAxis1D);
    EXPECT_EQ(oneAxis[3].binding.gamepadAxis, 5);
    // The binding gets scale 1, index -1 and the pad's GUID.
    EXPECT_EQ(oneAxis[3].binding.scale, 1.0f);
    EXPECT_EQ(oneAxis[3].binding.gamepadIndex, -1);
    EXPECT_EQ(oneAxis[3].binding.gamepadGuid, "0300guid");

    // Triggers never pair; each stick pairs on its own.
    EXPECT_EQ(Labels(CaptureAxis2DCandidates(frame, kMouse, kAxis)),
              (std::vector<std::string>{"Gamepad: Left Stick XY (Left X / Left Y)",
                                        "Wireless Pad: Left Stick XY (Left X / Left Y)"}));
    // Only Right Y moves now; the right stick pair is offered as axes 2 and 3 even though Right X
    // is at rest, while axis 5 is still at the threshold and never pairs.
    pad.gamepadAxes[0] = 0.0f;
    pad.gamepadAxes[3] = 0.9f;
    const std::vector<CaptureCandidate> right = CaptureAxis2DCandidates(frame, kMouse, kAxis);
    EXPECT_EQ(Labels(right), (std::vector<std::string>{"Gamepad: Right Stick XY (Right X / Right Y)",
                                                       "Wireless Pad: Right Stick XY (Right X / Right Y)"}));
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0].binding.type, BindingType::GamepadAxis2D);
    EXPECT_EQ(right[0].binding.gamepadAxisX, 2);
    EXPECT_EQ(right[0].binding.gamepadAxisY, 3);
    // Gamepads never give 3D candidates.
    EXPECT_TRUE(CaptureAxis3DCandidates(frame, kMouse, kAxis).empty());
}

TEST(Capture, ReleasedTriggersAreListedByTheCaptureItself) {
    // The capture reads values as they are; resting values are the rebind session's concern.
    RawInputFrame frame;
    RawGamepadState& pad = AddGamepad(frame, 0);
    // A released trigger reads -1, a full-size value, so both triggers are offered.
    pad.gamepadAxes[4] = pad.gamepadAxes[5] = -1.0f;
    EXPECT_EQ(Labels(CaptureAxis1DCandidates(frame, kMouse, kAxis)),
              (std::vector<std::string>{"Gamepad: Left Trigger", "Gamepad: Right Trigger"}));
}

TEST(Capture, RawJoystickAxesByAxisCount) {
    struct Case {
        int axes;
        int moved;
        std::vector<std::string> oneAxis;
        std::vector<std::string> twoAxis;
        std::vector<std::string> threeAxis;
    };
    // The generic label is "Joystick" and this device's profile label is "Stick". Two axes give
    // only XY. Three axes give all three pairs and the triple, even when only axis 2 moved. With
    // four axes, moving axis 3 gives no pair and no triple, and a single axis gives only a 1D
    // candidate.
    const Case cases[] = {
        {2, 1, {"Joystick: Axis 1", "Stick: Axis 1"}, {"Joystick: XY (Axis 0 / Axis 1)", "Stick: XY (Axis 0 / Axis 1)"},
         {}},
        {3, 2, {"Joystick: Axis 2", "Stick: Axis 2"},
         {"Joystick: XY (Axis 0 / Axis 1)", "Stick: XY (Axis 0 / Axis 1)", "Joystick: XZ (Axis 0 / Axis 2)",
          "Stick: XZ (Axis 0 / Axis 2)", "Joystick: YZ (Axis 1 / Axis 2)", "Stick: YZ (Axis 1 / Axis 2)"},
         {"Joystick: Axis 0 / Axis 1 / Axis 2", "Stick: Axis 0 / Axis 1 / Axis 2"}},
        {4, 3, {"Joystick: Axis 3", "Stick: Axis 3"}, {}, {}},
        {1, 0, {"Joystick: Axis 0", "Stick: Axis 0"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axes);
        RawInputFrame frame;
        RawGamepadState& stick = AddJoystick(frame, 0, 0, c.axes, "0300stick");
        stick.rawAxes[std::size_t(c.moved)] = -0.8f;
        EXPECT_EQ(Labels(CaptureAxis1DCandidates(frame, kMouse, kAxis)), c.oneAxis);
        EXPECT_EQ(Labels(CaptureAxis2DCandidates(frame, kMouse, kAxis)), c.twoAxis);
        EXPECT_EQ(Labels(CaptureAxis3DCandidates(frame, kMouse, kAxis)), c.threeAxis);
    }
}

TEST(Capture, RawJoystickBindingsAndProfileAxisNames) {
    RawInputFrame frame;
    RawGamepadState& stick = AddJoystick(frame, 5, 0, 4, "0300stick", "Logitech Extreme 3D");
    stick.rawAxes[1] = 0.6f;
    const std::vector<CaptureCandidate> three = CaptureAxis3DCandidates(frame, kMouse, kAxis);
    // With this profile name the axes read Stick X, Stick Y, Twist and Throttle in both labels.
    // Moving axis 1 offers the triple 0, 1, 2.
    EXPECT_EQ(Labels(three), (std::vector<std::string>{"Joystick: Stick X / Stick Y / Twist",
                                                       "Logitech Extreme 3D: Stick X / Stick Y / Twist"}));
    ASSERT_EQ(three.size(), 2u);
    const Binding& b = three[1].binding;
    EXPECT_EQ(b.type, BindingType::JoystickAxis3D);
    EXPECT_EQ(b.joystickAxisX, 0);
    EXPECT_EQ(b.joystickAxisY, 1);
    EXPECT_EQ(b.joystickAxisZ, 2);
    // As with buttons, the id is -1 and the GUID and name are copied.
    EXPECT_EQ(b.joystickId, -1);
    EXPECT_EQ(b.joystickGuid, "0300stick");
    EXPECT_EQ(b.joystickName, "Logitech Extreme 3D");

    stick.rawAxes[1] = 0.0f;
    // Moving only axis 3 gives the 1D "Throttle" candidate with scale 1.
    stick.rawAxes[3] = 1.0f;
    const std::vector<CaptureCandidate> one = CaptureAxis1DCandidates(frame, kMouse, kAxis);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].label, "Joystick: Throttle");
    EXPECT_EQ(one[0].binding.type, BindingType::JoystickAxis1D);
    EXPECT_EQ(one[0].binding.joystickAxis, 3);
    EXPECT_EQ(one[0].binding.joystickScale, 1.0f);
}

TEST(Capture, RawAxisCountBeyondTheStoredAxesIsIgnored) {
    RawInputFrame frame;
    RawGamepadState& stick = AddJoystick(frame, 0, 0, 2, "0300stick");
    // The count says four axes but only two values are stored, and the results match a two-axis
    // stick: one 1D candidate, one XY pair in two labels, and no triple.
    stick.rawAxisCount = 4;  // only two values stored
    stick.rawAxes[1] = 1.0f;
    EXPECT_EQ(Labels(CaptureAxis1DCandidates(frame, kMouse, kAxis)),
              (std::vector<std::string>{"Joystick: Axis 1", "Stick: Axis 1"}));
    EXPECT_EQ(CaptureAxis2DCandidates(frame, kMouse, kAxis).size(), 2u);  // one XY pair
    EXPECT_TRUE(CaptureAxis3DCandidates(frame, kMouse, kAxis).empty());
}

}  // namespace
