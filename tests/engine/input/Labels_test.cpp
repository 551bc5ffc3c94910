/*
 * Checks the text labels given to keyboard keys, mouse buttons, gamepad buttons and axes, and raw
 * joystick controls. Key names are checked first against a fake layout passed in directly. They
 * are checked again through the default lookup with GLFW never initialised, where only letters,
 * digits and fixed names remain. Raw joystick names come from a per-model profile, matched as a
 * case-sensitive substring of the device name, and fall back to plain numbered names when no
 * profile matches.
 */
#include "engine/input/Labels.h"

#include "FakeKeyboardLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Glimmerstack::modules::inputCore;

// The order under test is: a non-empty layout name with its first byte upper-cased, then the key's
// own letter or digit, then a fixed name, and finally "Key(n)" for anything left.
TEST(Labels, KeyNamePrefersTheLayoutThenLettersAndDigitsThenFixedNames) {
    inputtest::FakeKeyboardLayout layout;
    // Each pair maps a key code to the name the fake layout reports. Code 66 maps to an empty
    // string so that row can show the letter rule taking over, and 90 has a two-byte name so only
    // its first byte is raised.
    layout.names = {{65, "q"}, {59, ";"}, {87, "w"}, {39, "\xC3\xA4"}, {90, "yz"}, {66, ""}};
    struct Case {
        int key;
        const char* expected;
    };
    const Case cases[] = {
        {65, "Q"},             // the layout's name, first byte upper-cased
        {90, "Yz"},            // only the first byte changes
        {39, "\xC3\xA4"},      // a multi-byte first character stays as the layout gave it
        {59, ";"},             // punctuation only ever comes from the layout
        {66, "B"},             // an empty layout name counts as none
        {67, "C"},             // letters and digits without a layout name
        {48, "0"},
        {57, "9"},
        {44, "Key(44)"},       // punctuation without a layout name
        {32, "Space"},
        {256, "Escape"},
        {269, "End"},
        {280, "CapsLock"},
        {284, "Pause"},
        {290, "F1"},
        {298, "F9"},
        {299, "F10"},
        {301, "F12"},
        {302, "Key(302)"},     // F13 and above have no fixed name
        {320, "Key(320)"},     // keypad keys neither
        {340, "LeftShift"},
        {345, "RightControl"},
        {347, "RightSuper"},
        {348, "Key(348)"},
        {-1, "Key(-1)"},
        {1000, "Key(1000)"},
    };
    // A scancode of -1 keeps the lookup on the key code alone, and SCOPED_TRACE prints the code so
    // a failing row can be found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(KeyName(c.key, -1, layout), c.expected);
    }
}

// No layout is available here, so punctuation such as 59 drops straight to "Key(59)". Passing a
// scancode beside a letter key still yields the letter.
TEST(Labels, KeyNameWithoutGlfwFallsBackToFixedNames) {
    // GLFW is not initialised in this binary: it gives no layout names.
    EXPECT_EQ(KeyName(65), "A");
    EXPECT_EQ(KeyName(65, 38), "A");
    EXPECT_EQ(KeyName(59), "Key(59)");
    EXPECT_EQ(KeyName(-1, -1), "Key(-1)");
}

// One table drives all three namers through a plain function pointer. Each namer has its own
// fallback format: "MouseButton(n)", "Button(n)" or "Axis(n)", negatives included.
TEST(Labels, MouseAndGamepadNamesWithFallbacks) {
    struct Case {
        std::string (*name)(int);
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {MouseButtonName, 0, "MouseLeft"},       {MouseButtonName, 1, "MouseRight"},
        {MouseButtonName, 2, "MouseMiddle"},     {MouseButtonName, 3, "MouseButton(3)"},
        {MouseButtonName, -1, "MouseButton(-1)"},
        {GamepadButtonName, 0, "A"},             {GamepadButtonName, 3, "Y"},
        {GamepadButtonName, 4, "Left Bumper"},   {GamepadButtonName, 5, "Right Bumper"},
        {GamepadButtonName, 6, "Back"},          {GamepadButtonName, 7, "Start"},
        {GamepadButtonName, 8, "Guide"},         {GamepadButtonName, 9, "Left Thumb"},
        {GamepadButtonName, 10, "Right Thumb"},  {GamepadButtonName, 11, "DPad Up"},
        {GamepadButtonName, 12, "DPad Right"},   {GamepadButtonName, 13, "DPad Down"},
        {GamepadButtonName, 14, "DPad Left"},    {GamepadButtonName, 15, "Button(15)"},
        {GamepadButtonName, -1, "Button(-1)"},
        {GamepadAxisName, 0, "Left X"},          {GamepadAxisName, 1, "Left Y"},
        {GamepadAxisName, 2, "Right X"},         {GamepadAxisName, 3, "Right Y"},
        {GamepadAxisName, 4, "Left Trigger"},    {GamepadAxisName, 5, "Right Trigger"},
        {GamepadAxisName, 6, "Axis(6)"},         {GamepadAxisName, -2, "Axis(-2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.name(c.index), c.expected);
    }
}

// For a profiled model, button 0 gets the profile's own name and the rest read one-based, so index
// 1 is "Button 2". Past the profile the raw index is shown instead, which makes indices 11 and 12
// both read "Button 12". Hat 0 is just "Hat", while later hats keep their number.
TEST(Labels, JoystickProfileNamesTheControlsOfItsModel) {
    RawGamepadState stick;
    stick.name = "Logitech Extreme 3D Pro";
    EXPECT_EQ(RawJoystickButtonName(stick, 0), "Trigger");
    EXPECT_EQ(RawJoystickButtonName(stick, 1), "Button 2");
    EXPECT_EQ(RawJoystickButtonName(stick, 11), "Button 12");
    EXPECT_EQ(RawJoystickButtonName(stick, 12), "Button 12");  // past the profile: the raw index
    EXPECT_EQ(RawJoystickButtonName(stick, -1), "Button -1");
    EXPECT_EQ(RawJoystickAxisName(stick, 0), "Stick X");
    EXPECT_EQ(RawJoystickAxisName(stick, 2), "Twist");
    EXPECT_EQ(RawJoystickAxisName(stick, 3), "Throttle");
    EXPECT_EQ(RawJoystickAxisName(stick, 4), "Axis 4");
    EXPECT_EQ(RawJoystickAxisName(stick, -1), "Axis -1");
    EXPECT_EQ(RawJoystickHatName(stick, 0), "Hat");
    EXPECT_EQ(RawJoystickHatName(stick, 1), "Hat 1");

    // The match is a case-sensitive substring anywhere in the name.
    stick.name = "USB Logitech Extreme 3D";
    // The profile still matches with a prefix before the model name, because the lookup is a
    // substring search.
    EXPECT_EQ(RawJoystickButtonName(stick, 0), "Trigger");
}

// A lower-case name, a name cut short before the model's full text, an empty name and an
// unprofiled model all miss the profile. All of them get zero-based numbered names, and hat 0
// reads "Hat 0" instead of "Hat".
TEST(Labels, JoysticksWithoutAProfileGetNumberedNames) {
    for (const char* name : {"", "logitech extreme 3d", "Logitech Extreme", "Thrustmaster T.16000M"}) {
        SCOPED_TRACE(name);
        RawGamepadState stick;
        stick.name = name;
        EXPECT_EQ(RawJoystickButtonName(stick, 0), "Button 0");
        EXPECT_EQ(RawJoystickAxisName(stick, 3), "Axis 3");
        EXPECT_EQ(RawJoystickHatName(stick, 0), "Hat 0");
    }
}

}  // namespace
