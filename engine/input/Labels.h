#pragma once
// Readable names of single inputs: keys (through the keyboard layout), mouse buttons, the
// buttons and axes of GLFW's standard gamepad mapping, and the raw buttons, axes and hats of
// joysticks, with a label profile that gives known joystick models the names printed on them.
//
// Nothing here fails: an input without a name yields a fallback text that carries its number.
// Main thread only; `KeyName` asks GLFW and so needs it initialised to see the layout (before
// `glfwInit` every key falls to its fixed name).

#include "engine/input/RawInputFrame.h"
#include "engine/input/Registry.h"

#include <string>

namespace Glimmerstack::modules::inputCore {

// The layout's name with its first byte upper-cased, else "A".."Z" / "0".."9", else a fixed
// name ("Space", "Escape", "F1", ...), else "Key(<key>)". Nothing is cached, so a layout
// change shows at once.
std::string KeyName(int key, int scancode);
std::string KeyName(int key);
std::string KeyName(int key, int scancode, const KeyboardLayout& layout);

std::string MouseButtonName(int button);   // fallback "MouseButton(<n>)"
std::string GamepadButtonName(int button); // fallback "Button(<n>)"
std::string GamepadAxisName(int axis);     // fallback "Axis(<n>)"

// By the device's label profile when its name matches one; fallback "Button <n>", "Axis <n>",
// "Hat <n>" with the raw index itself.
std::string RawJoystickButtonName(const RawGamepadState& device, int index);
std::string RawJoystickAxisName(const RawGamepadState& device, int index);
std::string RawJoystickHatName(const RawGamepadState& device, int index);

}  // namespace Glimmerstack::modules::inputCore
