/*
 * Checks BindingToString, which renders a Binding as a one-line text naming its device and
 * control, with a keyboard layout supplying key names. One table walks through each binding kind,
 * the device prefixes built from index, GUID and name, the unmapped-number fallbacks and the
 * axis-to-button limit brackets. A second test shows that processors, the enabled flag and the
 * threshold switch do not change the text.
 */
#include "engine/input/BindingText.h"

#include "engine/input/Registry.h"
#include "engine/input/Scale.h"
#include "FakeKeyboardLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace Glimmerstack::modules::inputCore;

// Makes gamepad button 0, which the text shows as "A", with a chosen index, GUID and name so that
// only the device prefix changes between cases.
Binding GamepadButtonA(int index, std::string guid, std::string name) {
    Binding b = Registry::GamepadButton("Fire", 0, index);
    b.gamepadGuid = std::move(guid);
    b.gamepadName = std::move(name);
    return b;
}

// Joystick button 4 with a chosen id, GUID and name; the text prints the raw button number.
Binding JoystickButton(int id, std::string guid, std::string name) {
    Binding b = Registry::JoystickButton("Fire", 4, id);
    b.joystickGuid = std::move(guid);
    b.joystickName = std::move(name);
    return b;
}

// Sets each limit and its use flag separately, so every combination of printed brackets can be
// reached.
Binding AxisToButton(bool useMin, float min, bool useMax, float max) {
    Binding b = Registry::ButtonFromAxis1D("Fire");
    b.axisToButtonUseMin = useMin;
    b.axisToButtonMin = min;
    b.axisToButtonUseMax = useMax;
    b.axisToButtonMax = max;
    return b;
}

// Casts any int, including 17 and -1, to a BindingType so the text for a kind outside the known
// set can be checked.
Binding OfType(int type) {
    Binding b;
    b.type = BindingType(type);
    return b;
}

TEST(BindingText, EveryKindReadsAsTheNodeAlone) {
    inputtest::FakeKeyboardLayout layout;
    // The layout names only key 87, as lowercase "w", and the expected text is "Key W". Key 32
    // still reads "Space" without a layout entry, and an unset key (-1) reads "Key(-1)".
    layout.names = {{87, "w"}};
    Binding mouseLeft = Registry::MouseButton("Fire", 0);
    Binding keyW = Registry::EmptyKeyButton("Up");
    keyW.glfwKey = 87;
    Binding space = Registry::EmptyKeyButton("Jump");
    space.glfwKey = 32;
    // These axes are only children for the composite cases; composite text names the composite
    // kind and never its children.
    const Binding x = Registry::GamepadAxis1D("", 0, 1.0f, -1);
    const Binding y = Registry::GamepadAxis1D("", 1, 1.0f, -1);
    struct Case {
        Binding binding;
        const char* expected;
    };
    // The gamepad prefix is traced as follows: no index and no GUID gives "Gamepad", an index adds
    // its number, a GUID without a name gives "Gamepad Profile", and a name replaces the whole
    // prefix even when an index is set. Unnamed buttons and axes read Button(15) or Axis(6), and
    // limits print with six decimals.
    const Case cases[] = {
        {Registry::EmptyKeyButton("Up"), "Key Key(-1)"},
        {keyW, "Key W"},
        {space, "Key Space"},
        {mouseLeft, "Mouse MouseLeft"},
        {Registry::MouseButton("Fire", 5), "Mouse MouseButton(5)"},
        {Registry::MouseScrollY("Zoom"), "Mouse Scroll Y"},
        {Registry::MouseDeltaX("Yaw"), "Mouse Delta X"},
        {Registry::MouseDeltaY("Pitch"), "Mouse Delta Y"},
        {Registry::MouseDelta2D("Look"), "Mouse Delta 2D"},
        {GamepadButtonA(-1, "", ""), "Gamepad Button A"},
        {GamepadButtonA(2, "", ""), "Gamepad 2 Button A"},
        {GamepadButtonA(-1, "03000000guid", ""), "Gamepad Profile Button A"},
        {GamepadButtonA(2, "03000000guid", "Wireless Pad"), "Wireless Pad Button A"},
        {Registry::GamepadButton("Fire", 15, -1), "Gamepad Button Button(15)"},
        {Registry::GamepadAxis1D("Throttle", 5, 1.0f, -1), "Gamepad Axis Right Trigger"},
        {Registry::GamepadAxis1D("Throttle", 6, 1.0f, 1), "Gamepad 1 Axis Axis(6)"},
        {Registry::GamepadAxis2D("Look", 2, 3, 1.0f, 1.0f, -1), "Gamepad Axes (Right X, Right Y)"},
        {JoystickButton(-1, "", ""), "Joystick Button 4"},
        {JoystickButton(0, "", ""), "Joystick 0 Button 4"},
        {JoystickButton(-1, "030000006d04", ""), "Joystick Profile Button 4"},
        {JoystickButton(-1, "030000006d04", "Logitech Extreme 3D"), "Logitech Extreme 3D Button 4"},
        {Registry::JoystickAxis1D("Throttle", 3, 1.0f, -1), "Joystick Axis 3"},
        {Registry::JoystickAxis2D("Stick", 0, 1, 1.0f, 1.0f, -1), "Joystick Axes (0, 1)"},
        {Registry::JoystickAxis3D("Stick", 0, 1, 2, 1.0f, 1.0f, 1.0f, 3), "Joystick 3 Axes (0, 1, 2)"},
        {AxisToButton(true, 0.5f, false, 1.0f), "Axis -> Button [>= 0.500000]"},
        {AxisToButton(true, 0.5f, true, 1.0f), "Axis -> Button [>= 0.500000, <= 1.000000]"},
        {AxisToButton(false, 0.5f, true, 1.0f), "Axis -> Button [<= 1.000000]"},
        {AxisToButton(false, 0.5f, false, 1.0f), "Axis -> Button"},
        {AxisToButton(true, -0.25f, false, 1.0f), "Axis -> Button [>= -0.250000]"},
        {Registry::CompositeKeyAxis1D("Throttle"), "Button Composite 1D"},
        {Registry::ToggleSetReset("Hover"), "Button Composite 1D"},
        {Registry::CompositeAxis2D("Look", x, y), "Composite Axis2D"},
        {Registry::CompositeAxis3D("Move", x, y, x), "Composite Axis3D"},
        {OfType(17), "<unknown>"},
        {OfType(-1), "<unknown>"},
    };
    // Several cases expect the same text, so the trace names the expected string to tell a failing
    // case apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(BindingToString(c.binding, layout), c.expected);
    }
}

TEST(BindingText, ProcessorsEnabledFlagAndThresholdSwitchAreNotMentioned) {
    Binding b = AxisToButton(true, 0.5f, false, 1.0f);
    // The child axis is not described; the text covers only the limits.
    b.children.push_back(Registry::GamepadAxis1D("Fire", 4, 1.0f, -1));
    b.enabled = false;
    // With the switch on the bracket still reads the same as in the table case, where the switch
    // stays at whatever the factory sets.
    b.axisToButtonEnabled = true;
    b.processors.push_back(std::make_shared<ScaleProcessor>());
    // This call passes no layout, unlike the table loop.
    EXPECT_EQ(BindingToString(b), "Axis -> Button [>= 0.500000]");
}

}  // namespace
