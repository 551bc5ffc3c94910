/*
 * Builds the one-line text for a single binding node by switching on its kind. Keys and buttons
 * take their names from the label helpers. Device-backed kinds are prefixed with a label that
 * DeviceLabel picks from the stored name, the GUID and the slot. Composites and mouse axes return
 * fixed words. The one-argument form forwards to the layout form with the GLFW layout.
 */
#include "engine/input/BindingText.h"

#include "engine/input/Labels.h"

namespace Glimmerstack::modules::inputCore {

namespace {

// Rules in order: the device's stored name, the class word with "Profile" for a GUID-only
// binding, the bare class word for any device, then the class word with the slot number.
std::string DeviceLabel(const std::string& name, const std::string& guid, int index, const char* classWord) {
    // A stored name wins even when a GUID or slot is also set, so a binding tied to a named device
    // reads as that name with no slot number.
    if (!name.empty()) return name;
    if (!guid.empty()) return std::string(classWord) + " Profile";
    // A negative slot means any device. For example, index -1 with no name or GUID gives just
    // "Gamepad", while index 2 gives "Gamepad 2".
    if (index < 0) return classWord;
    return std::string(classWord) + " " + std::to_string(index);
}

std::string GamepadLabel(const Binding& b) {
    return DeviceLabel(b.gamepadName, b.gamepadGuid, b.gamepadIndex, "Gamepad");
}

std::string JoystickLabel(const Binding& b) {
    return DeviceLabel(b.joystickName, b.joystickGuid, b.joystickId, "Joystick");
}

std::string AxisToButtonText(const Binding& b) {
    std::string text = "Axis -> Button";
    // With neither bound in use the text has no brackets. With both, say min 0.5 and max 0.9, it
    // reads "Axis -> Button [>= 0.500000, <= 0.900000]", because std::to_string prints six
    // decimals.
    if (!b.axisToButtonUseMin && !b.axisToButtonUseMax) return text;
    text += " [";
    if (b.axisToButtonUseMin) text += ">= " + std::to_string(b.axisToButtonMin);
    if (b.axisToButtonUseMin && b.axisToButtonUseMax) text += ", ";
    if (b.axisToButtonUseMax) text += "<= " + std::to_string(b.axisToButtonMax);
    return text + "]";
}

}  // namespace

std::string BindingToString(const Binding& binding) { return BindingToString(binding, GlfwKeyboardLayout()); }

std::string BindingToString(const Binding& b, const KeyboardLayout& layout) {
    using std::to_string;
    switch (b.type) {
        // Every enumerator returns from its own case, so control reaches the end of the function
        // only for a type value outside the listed enumerators.
        case BindingType::KeyButton: return "Key " + KeyName(b.glfwKey, b.glfwScanCode, layout);
        case BindingType::MouseButton: return "Mouse " + MouseButtonName(b.glfwMouseButton);
        case BindingType::MouseScrollY: return "Mouse Scroll Y";
        case BindingType::MouseDeltaX: return "Mouse Delta X";
        case BindingType::MouseDeltaY: return "Mouse Delta Y";
        case BindingType::MouseDelta2D: return "Mouse Delta 2D";
        case BindingType::GamepadButton: return GamepadLabel(b) + " Button " + GamepadButtonName(b.gamepadButton);
        case BindingType::GamepadAxis1D: return GamepadLabel(b) + " Axis " + GamepadAxisName(b.gamepadAxis);
        case BindingType::GamepadAxis2D:
            return GamepadLabel(b) + " Axes (" + GamepadAxisName(b.gamepadAxisX) + ", " +
                   GamepadAxisName(b.gamepadAxisY) + ")";
        // Joystick buttons and axes print as bare indices, since no name table is consulted for
        // them, unlike gamepad buttons and axes.
        case BindingType::JoystickButton: return JoystickLabel(b) + " Button " + to_string(b.joystickButton);
        case BindingType::JoystickAxis1D: return JoystickLabel(b) + " Axis " + to_string(b.joystickAxis);
        case BindingType::JoystickAxis2D:
            return JoystickLabel(b) + " Axes (" + to_string(b.joystickAxisX) + ", " + to_string(b.joystickAxisY) + ")";
        case BindingType::JoystickAxis3D:
            return JoystickLabel(b) + " Axes (" + to_string(b.joystickAxisX) + ", " + to_string(b.joystickAxisY) +
                   ", " + to_string(b.joystickAxisZ) + ")";
        case BindingType::ButtonFromAxis1D: return AxisToButtonText(b);
        case BindingType::CompositeKeyAxis1D: return "Button Composite 1D";
        case BindingType::CompositeAxis2D: return "Composite Axis2D";
        case BindingType::CompositeAxis3D: return "Composite Axis3D";
    }
    // The result for a type value cast in from outside the enumeration.
    return "<unknown>";
}

}  // namespace Glimmerstack::modules::inputCore
