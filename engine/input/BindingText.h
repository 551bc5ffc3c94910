#pragma once
// One node of a binding tree as a line of text ("Key W", "Gamepad Button A", "Joystick Axes
// (0, 1)", "Axis -> Button [>= 0.500000]"). The node alone is described: composites read as a
// fixed text without their children, and processors, the enabled flag and the action name are
// never mentioned. The controls table cuts known leading words ("Mouse ", "Gamepad Button ",
// "Gamepad Axis ", "Gamepad ", "Joystick ") off these texts, so their starts are fixed.
// Never fails; main thread only (key names ask GLFW).

#include "engine/input/InputCore.h"
#include "engine/input/Registry.h"

#include <string>

namespace Glimmerstack::modules::inputCore {

std::string BindingToString(const Binding& binding);
// The same with key names from the given layout.
std::string BindingToString(const Binding& binding, const KeyboardLayout& layout);

}  // namespace Glimmerstack::modules::inputCore
