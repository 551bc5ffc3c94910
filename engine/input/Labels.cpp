#include "engine/input/Labels.h"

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

const RawDeviceLabelProfile* FindProfile(const RawGamepadState& device) {
    for (const RawDeviceLabelProfile& profile : Profiles()) {
        if (profile.match.empty() || device.name.size() < profile.match.size()) continue;
        if (device.name.find(profile.match) != std::string::npos) return &profile;
    }
    return nullptr;
}

std::string ProfileName(const RawGamepadState& device, std::vector<std::string> RawDeviceLabelProfile::*names,
                        int index, const char* fallbackWord) {
    if (const RawDeviceLabelProfile* profile = FindProfile(device)) {
        const std::vector<std::string>& list = profile->*names;
        if (index >= 0 && std::size_t(index) < list.size()) return list[std::size_t(index)];
    }
    return std::string(fallbackWord) + " " + std::to_string(index);
}

const char* FixedKeyName(int key) {
    switch (key) {
        case 32: return "Space";
        case 256: return "Escape";
        case 257: return "Enter";
        case 258: return "Tab";
        case 259: return "Backspace";
        case 260: return "Insert";
        case 261: return "Delete";
        case 262: return "Right";
        case 263: return "Left";
        case 264: return "Down";
        case 265: return "Up";
        case 266: return "PageUp";
        case 267: return "PageDown";
        case 268: return "Home";
        case 269: return "End";
        case 280: return "CapsLock";
        case 281: return "ScrollLock";
        case 282: return "NumLock";
        case 283: return "PrintScreen";
        case 284: return "Pause";
        case 340: return "LeftShift";
        case 341: return "LeftControl";
        case 342: return "LeftAlt";
        case 343: return "LeftSuper";
        case 344: return "RightShift";
        case 345: return "RightControl";
        case 346: return "RightAlt";
        case 347: return "RightSuper";
        default: return nullptr;
    }
}

template <std::size_t N>
std::string TableName(const char* const (&table)[N], int index, const char* fallbackWord) {
    if (index >= 0 && std::size_t(index) < N) return table[index];
    return std::string(fallbackWord) + "(" + std::to_string(index) + ")";
}

}  // namespace

std::string KeyName(int key, int scancode, const KeyboardLayout& layout) {
    const char* layoutName = layout.KeyName(key, scancode);
    if (layoutName && layoutName[0] != '\0') {
        std::string name(layoutName);
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        return name;
    }
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
    if (const char* fixed = FixedKeyName(key)) return fixed;
    if (key >= 290 && key <= 301) return "F" + std::to_string(key - 289);
    return "Key(" + std::to_string(key) + ")";
}

std::string KeyName(int key, int scancode) { return KeyName(key, scancode, GlfwKeyboardLayout()); }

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
