/*
 * Turns input codes into readable names. Keys try the keyboard layout first, then letters and
 * digits, then a fixed table, then F1..F12, and last a numbered fallback. Mouse buttons and
 * gamepad buttons and axes index static tables through TableName, which falls back to "Word(n)".
 * Raw joystick controls look up the first label profile whose match text appears in the device
 * name, and fall back to "Word n". Nothing is cached between calls.
 */
#include "engine/input/Labels.h"

#include "engine/Key.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace Glimmerstack::modules::inputCore {

namespace {

// The names one joystick model gives its raw controls, by GLFW index.
struct RawDeviceLabelProfile {
    std::string match;  // searched for in the device name; empty never matches
    std::vector<std::string> buttons;
    std::vector<std::string> axes;
    std::vector<std::string> hats;
};

// Built once, on the first call. Order matters, since FindProfile returns the first profile that
// matches.
const std::vector<RawDeviceLabelProfile>& Profiles() {
    // Raw index i carries the number i + 1 printed on the stick; index 0 is the trigger.
    static const std::vector<RawDeviceLabelProfile> profiles = {
        {"Logitech Extreme 3D",
         {"Trigger", "Button 2", "Button 3", "Button 4", "Button 5", "Button 6", "Button 7", "Button 8", "Button 9",
          "Button 10", "Button 11", "Button 12"},
         {"Stick X", "Stick Y", "Twist", "Throttle"},
         {"Hat"}},
    };
    return profiles;
}

// Case-sensitive substring search over the device name. The size test only skips names too short
// to contain the match. The returned pointer points into the static table, so it stays valid for
// the program's life.
const RawDeviceLabelProfile* FindProfile(const RawGamepadState& device) {
    for (const RawDeviceLabelProfile& profile : Profiles()) {
        if (profile.match.empty() || device.name.size() < profile.match.size()) continue;
        if (device.name.find(profile.match) != std::string::npos) return &profile;
    }
    return nullptr;
}

// `names` is a pointer to member that picks buttons, axes or hats, so one function serves all
// three. For example, on a matching device axis 3 gives "Throttle" while axis 4 is past the list
// and gives "Axis 4". An unmatched device gives "Button 0" for button 0.
std::string ProfileName(const RawGamepadState& device, std::vector<std::string> RawDeviceLabelProfile::*names,
                        int index, const char* fallbackWord) {
    if (const RawDeviceLabelProfile* profile = FindProfile(device)) {
        const std::vector<std::string>& list = profile->*names;
        if (index >= 0 && std::size_t(index) < list.size()) return list[std::size_t(index)];
    }
    return std::string(fallbackWord) + " " + std::to_string(index);
}

// Returns nullptr for keys without a fixed name, so KeyName moves on to its next rule. The
// returned literals have static storage.
const char* FixedKeyName(int key) {
    switch (key) {
        case Key::Space: return "Space";
        case Key::Escape: return "Escape";
        case Key::Enter: return "Enter";
        case Key::Tab: return "Tab";
        case Key::Backspace: return "Backspace";
        case Key::Insert: return "Insert";
        case Key::Delete: return "Delete";
        case Key::Right: return "Right";
        case Key::Left: return "Left";
        case Key::Down: return "Down";
        case Key::Up: return "Up";
        case Key::PageUp: return "PageUp";
        case Key::PageDown: return "PageDown";
        case Key::Home: return "Home";
        case Key::End: return "End";
        case Key::CapsLock: return "CapsLock";
        case Key::ScrollLock: return "ScrollLock";
        case Key::NumLock: return "NumLock";
        case Key::PrintScreen: return "PrintScreen";
        case Key::Pause: return "Pause";
        case Key::LeftShift: return "LeftShift";
        case Key::LeftControl: return "LeftControl";
        case Key::LeftAlt: return "LeftAlt";
        case Key::LeftSuper: return "LeftSuper";
        case Key::RightShift: return "RightShift";
        case Key::RightControl: return "RightControl";
        case Key::RightAlt: return "RightAlt";
        case Key::RightSuper: return "RightSuper";
        default: return nullptr;
    }
}

// N is deduced from the array, so each table bounds itself. A negative or too-large index yields
// the fallback; for example, MouseButtonName(3) gives "MouseButton(3)".
template <std::size_t N>
std::string TableName(const char* const (&table)[N], int index, const char* fallbackWord) {
    if (index >= 0 && std::size_t(index) < N) return table[index];
    return std::string(fallbackWord) + "(" + std::to_string(index) + ")";
}

}  // namespace

// A null or empty layout name falls through to the code-based rules. Only the first byte is
// upper-cased, and it is cast to unsigned char so bytes above 127 stay valid for toupper.
std::string KeyName(int key, int scancode, const KeyboardLayout& layout) {
    const char* layoutName = layout.KeyName(key, scancode);
    if (layoutName && layoutName[0] != '\0') {
        std::string name(layoutName);
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        return name;
    }
    // Key codes in these ranges are used as their own characters.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
    if (const char* fixed = FixedKeyName(key)) return fixed;
    // Relies on F1..F12 being consecutive codes: Key::F1 + 4 gives "F5".
    if (key >= Key::F1 && key <= Key::F12) return "F" + std::to_string(key - Key::F1 + 1);
    return "Key(" + std::to_string(key) + ")";
}

std::string KeyName(int key, int scancode) { return KeyName(key, scancode, GlfwKeyboardLayout()); }

// Passes scancode -1 on to the layout.
std::string KeyName(int key) { return KeyName(key, -1); }

std::string MouseButtonName(int button) {
    static const char* const names[] = {"MouseLeft", "MouseRight", "MouseMiddle"};
    return TableName(names, button, "MouseButton");
}

std::string GamepadButtonName(int button) {
    static const char* const names[] = {"A",          "B",           "X",         "Y",          "Left Bumper",
                                        "Right Bumper", "Back",      "Start",     "Guide",      "Left Thumb",
                                        "Right Thumb", "DPad Up",    "DPad Right", "DPad Down", "DPad Left"};
    return TableName(names, button, "Button");
}

std::string GamepadAxisName(int axis) {
    static const char* const names[] = {"Left X", "Left Y", "Right X", "Right Y", "Left Trigger", "Right Trigger"};
    return TableName(names, axis, "Axis");
}

std::string RawJoystickButtonName(const RawGamepadState& device, int index) {
    return ProfileName(device, &RawDeviceLabelProfile::buttons, index, "Button");
}

std::string RawJoystickAxisName(const RawGamepadState& device, int index) {
    return ProfileName(device, &RawDeviceLabelProfile::axes, index, "Axis");
}

std::string RawJoystickHatName(const RawGamepadState& device, int index) {
    return ProfileName(device, &RawDeviceLabelProfile::hats, index, "Hat");
}

}  // namespace Glimmerstack::modules::inputCore
