/*
 * Checks which raw devices a source filter admits, and whether a binding or an action has a device
 * in the frame that can drive it. Each test builds a frame with the inputtest helpers, mostly the
 * mixed frame below. It then compares the booleans from the SourceFilterAllows* functions,
 * IsBindingSourceAvailable and IsActionSourceAvailable against fixed expectations. A null filter
 * pointer means no filtering and is expected to admit every source.
 */
#include "engine/input/SourceAvailability.h"

#include <gtest/gtest.h>

#include "engine/input/Registry.h"
#include "tests/engine/input/InputTestFrames.h"

using namespace Glimmerstack::modules::inputCore;
using namespace inputtest;

namespace {

// One window (id 1), a mapped pad (joystick 2, position 0) and a raw joystick (joystick 5,
// position 1, 4 buttons, 4 axes).
RawInputFrame MixedFrame() {
    RawInputFrame f;
    AddWindow(f, 1);
    AddGamepad(f, 2, "030000005e040000e002000000000000", "Xpad");
    AddJoystick(f, 5, 4, 4, "03000000de280000ff11000000000000", "Wheel");
    return f;
}

}  // namespace

TEST(SourceFilter, ClassRule) {
    RawInputFrame f = MixedFrame();
    // These are references into the frame's vectors; nothing is added to f afterwards, so they
    // stay valid.
    const KeyboardMouseSource& window = f.keyboardMouseSources[0];
    const RawGamepadState& pad = f.gamepads[0];
    const RawGamepadState& stick = f.gamepads[1];

    // No allow flag is set, so no class is restricted and the id fields go unchecked: joystick 3
    // and window 2 match nothing in the frame, yet all three sources pass.
    InputSourceFilter noClass;
    noClass.joystickId = 3;
    noClass.keyboardMouseWindowId = 2;
    EXPECT_TRUE(SourceFilterAllowsKeyboardMouseSource(&noClass, window));
    EXPECT_TRUE(SourceFilterAllowsGamepadSource(&noClass, pad, 0));
    EXPECT_TRUE(SourceFilterAllowsJoystickSource(&noClass, stick));

    InputSourceFilter keyboardOnly;
    // Setting one allow flag makes the filter exclusive, so the pad and the raw joystick are
    // refused.
    keyboardOnly.allowKeyboardMouse = true;
    EXPECT_TRUE(SourceFilterAllowsKeyboardMouseSource(&keyboardOnly, window));
    EXPECT_FALSE(SourceFilterAllowsGamepadSource(&keyboardOnly, pad, 0));
    EXPECT_FALSE(SourceFilterAllowsJoystickSource(&keyboardOnly, stick));
    // Inside the allowed class, a window id other than the source's own (7 against 1) still
    // rejects it.
    keyboardOnly.keyboardMouseWindowId = 7;
    EXPECT_FALSE(SourceFilterAllowsKeyboardMouseSource(&keyboardOnly, window));

    InputSourceFilter pads;
    pads.allowGamepad = true;
    // The list holds the pad's joystick id 2, so the pad passes.
    pads.gamepadJoystickIds = {2};
    EXPECT_TRUE(SourceFilterAllowsGamepadSource(&pads, pad, 0));
    EXPECT_FALSE(SourceFilterAllowsKeyboardMouseSource(&pads, window));
    EXPECT_FALSE(SourceFilterAllowsJoystickSource(&pads, stick));
    // The last argument of the call is the pad's list position 0, which no longer matches index 1.
    pads.gamepadIndex = 1;
    EXPECT_FALSE(SourceFilterAllowsGamepadSource(&pads, pad, 0));
    // Index -1 lifts the position check, yet a GUID that differs from the pad's rejects it.
    pads.gamepadIndex = -1;
    pads.gamepadGuid = "other";
    EXPECT_FALSE(SourceFilterAllowsGamepadSource(&pads, pad, 0));

    InputSourceFilter sticks;
    sticks.allowJoystick = true;
    // The raw joystick's id 5 is in the list.
    sticks.joystickIds = {4, 5};
    EXPECT_TRUE(SourceFilterAllowsJoystickSource(&sticks, stick));
    sticks.joystickGuid = "other";
    EXPECT_FALSE(SourceFilterAllowsJoystickSource(&sticks, stick));

    // A null filter admits the pad.
    EXPECT_TRUE(SourceFilterAllowsGamepadSource(nullptr, pad, 0));
}

// Every case is checked against the mixed frame with no filter, pairing each binding kind with a
// device that has or lacks the input it names.
TEST(SourceAvailability, EveryBindingKindOnEveryDevice) {
    RawInputFrame f = MixedFrame();
    Binding emptyKey = Registry::EmptyKeyButton("A");
    Binding farKey = Key(349);
    Binding mouse = Registry::MouseButton("A", 1);
    Binding farMouse = Registry::MouseButton("A", 8);
    Binding padButton = Registry::GamepadButton("A", 0, -1);
    // As the case table below expects, a mapped pad has button 0 and axis 5 but not button 15 or
    // axis 6.
    Binding padButton15 = Registry::GamepadButton("A", 15, -1);
    // Position 2 lies past the frame's two gamepad entries, positions 0 and 1.
    Binding padAtTwo = Registry::GamepadButton("A", 0, 2);
    Binding padAxis = Registry::GamepadAxis1D("A", 5, 1.0f, 0);
    Binding padAxis6 = Registry::GamepadAxis1D("A", 6, 1.0f, 0);
    Binding padAxis2D = Registry::GamepadAxis2D("A", 0, 1, 1.0f, 1.0f, -1);
    Binding stickButton = Registry::JoystickButton("A", 3, -1);
    Binding stickButton4 = Registry::JoystickButton("A", 4, -1);
    // Here the last argument is matched as a joystick id: id 2 is the mapped pad, which a joystick
    // binding may not use. Position 1 in the next line is the raw joystick, which a gamepad
    // binding may not use.
    Binding stickOnPad = Registry::JoystickButton("A", 0, 2);
    Binding padOnStick = Registry::GamepadButton("A", 0, 1);
    // Axis indices start at 0, so on the four-axis joystick index 4 is out of range and the 2D
    // binding is unavailable, while 0, 1 and 3 for the 3D binding are all in range.
    Binding stickAxis2D = Registry::JoystickAxis2D("A", 1, 4, 1.0f, 1.0f, 5);
    Binding stickAxis3D = Registry::JoystickAxis3D("A", 0, 1, 3, 1.0f, 1.0f, 1.0f, 5);
    // A profile name that differs from the pad's makes the binding unavailable. Once the binding
    // also carries the pad's GUID it is available, so the name is no longer compared.
    Binding wrongName = Registry::GamepadButton("A", 0, -1);
    wrongName.gamepadName = "Nope";
    Binding guidWins = wrongName;
    guidWins.gamepadGuid = "030000005e040000e002000000000000";
    Binding composite = Registry::KeyCompositeAxis1D("A", 65, 68, KeyboardLayoutMode::ByKeyCode);
    Binding oneDisabled = Registry::CompositeAxis2D("A", Registry::MouseDeltaX("A"), Registry::MouseDeltaY("A"));
    // One disabled child is enough to make the composite unavailable.
    oneDisabled.children[1].enabled = false;
    Binding childless = Registry::CompositeAxis2D("A", Registry::MouseDeltaX("A"), Registry::MouseDeltaY("A"));
    childless.children.clear();
    Binding fromAxis = Registry::ButtonFromAxis1D("A");
    // The child reads axis 0 of any pad, which the mixed frame provides.
    fromAxis.children[0] = Registry::GamepadAxis1D("A", 0, 1.0f, -1);
    Binding fromAxisOff = fromAxis;
    fromAxisOff.axisToButtonEnabled = false;
    Binding outOfRangeKind = Key(65);
    // Kind 17 lies outside 0..16 and is expected to be unavailable.
    outOfRangeKind.type = static_cast<BindingType>(17);

    struct Case {
        const char* what;
        // This binds named bindings and temporaries without copying them; a temporary bound to a
        // reference member in brace aggregate initialization lives as long as the array.
        const Binding& binding;
        bool available;
    } cases[] = {
        {"key", Key(65), true},
        {"empty key slot", emptyKey, false},
        {"key code past the table", farKey, false},
        {"mouse button", mouse, true},
        {"mouse button past the table", farMouse, false},
        {"scroll", Registry::MouseScrollY("A"), true},
        {"mouse delta", Registry::MouseDelta2D("A"), true},
        {"gamepad button any pad", padButton, true},
        {"gamepad button 15", padButton15, false},
        {"gamepad index past the list", padAtTwo, false},
        {"gamepad axis 5", padAxis, true},
        {"gamepad axis 6", padAxis6, false},
        {"gamepad 2D", padAxis2D, true},
        {"joystick button 3 of 4", stickButton, true},
        {"joystick button 4 of 4", stickButton4, false},
        {"joystick binding on a mapped pad", stickOnPad, false},
        {"gamepad binding on a raw joystick", padOnStick, false},
        {"joystick 2D axis 4 of 4", stickAxis2D, false},
        {"joystick 3D", stickAxis3D, true},
        {"wrong profile name", wrongName, false},
        {"GUID decides alone", guidWins, true},
        {"key composite", composite, true},
        {"composite with a disabled child", oneDisabled, false},
        {"composite without children", childless, false},
        {"button from axis", fromAxis, true},
        {"button from axis switched off", fromAxisOff, false},
        {"kind outside 0..16", outOfRangeKind, false},
    };
    // Streaming c.what names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(IsBindingSourceAvailable(f, c.binding, nullptr), c.available) << c.what;

    Binding disabledKey = Key(65);
    disabledKey.enabled = false;
    // A disabled binding is unavailable even with its window present.
    EXPECT_FALSE(IsBindingSourceAvailable(f, disabledKey, nullptr));
    // An empty frame has no window, so even a plain key has no source.
    EXPECT_FALSE(IsBindingSourceAvailable(RawInputFrame{}, Key(65), nullptr)) << "no window in the frame";
}

TEST(SourceAvailability, FilterRestrictsDevicesAndActionsTakeAnyBinding) {
    RawInputFrame f = MixedFrame();
    InputSourceFilter keyboardOnly;
    keyboardOnly.allowKeyboardMouse = true;
    EXPECT_TRUE(IsBindingSourceAvailable(f, Key(65), &keyboardOnly));
    EXPECT_FALSE(IsBindingSourceAvailable(f, Registry::GamepadButton("A", 0, -1), &keyboardOnly));
    EXPECT_FALSE(IsBindingSourceAvailable(f, Registry::JoystickButton("A", 0, -1), &keyboardOnly));

    ActionDesc action = Registry::Button("A", "", true);
    // An action with no bindings has no source.
    EXPECT_FALSE(IsActionSourceAvailable(f, action, nullptr)) << "no bindings";
    action.bindings.push_back(Registry::EmptyKeyButton("A"));
    action.bindings.push_back(Registry::GamepadButton("A", 0, -1));
    // One available binding is enough: the empty key slot is unavailable but the gamepad button is
    // available.
    EXPECT_TRUE(IsActionSourceAvailable(f, action, nullptr));
    // The filter hides the pad and the empty key slot stays unavailable, so no binding is left.
    EXPECT_FALSE(IsActionSourceAvailable(f, action, &keyboardOnly));
}
