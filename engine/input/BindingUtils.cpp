/*
 * Implements the binding-tree utilities. Equality is split into a per-node field comparison
 * (NodeFieldsEqual) and, for composite kinds only, a recursive child-by-child comparison;
 * SameBindingNode uses the node comparison alone with device names switched on. Path lookup is one
 * template shared by the const and non-const overloads. Emptiness and state reset recurse through
 * the children. Nothing here keeps state between calls.
 */
#include "engine/input/BindingUtils.h"

namespace Glimmerstack::modules::inputCore {

namespace {
bool IsKnownType(BindingType type) {
    // Works on the integer value so that a value cast into the enum from outside its enumerators
    // is caught before any switch reads it.
    const auto value = std::int32_t(type);
    return value >= 0 && value < kBindingTypeCount;
}

bool ChildrenEqual(const Binding& a, const Binding& b) {
    // Children compare by position, so the same children in a different order are not equal.
    if (a.children.size() != b.children.size()) return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!BindingsEqual(a.children[i], b.children[i])) return false;
    return true;
}

// One template serves both overloads: Node deduces as Binding or as const Binding, and the
// returned pointer keeps that constness.
template <class Node>
Node* FollowPath(Node* root, const std::vector<int>& path) {
    Node* node = root;
    if (!node) return nullptr;
    for (const int index : path) {
        // Bounds are checked before indexing. For example, path {1, 0} on a root with one child
        // stops at index 1 and returns null.
        if (index < 0 || std::size_t(index) >= node->children.size()) return nullptr;
        node = &node->children[std::size_t(index)];
    }
    return node;
}
}  // namespace

namespace {
// The device fields of the node's kind; names only where they select a device.
bool NodeFieldsEqual(const Binding& a, const Binding& b, bool compareNames) {
    // Testing only a.type is enough for the known-kind check, because the two types have already
    // been found equal.
    if (a.type != b.type || !IsKnownType(a.type)) return false;
    // With compareNames false both flags are true, so device names drop out of every check below.
    const bool gamepadName = !compareNames || a.gamepadName == b.gamepadName;
    const bool joystickName = !compareNames || a.joystickName == b.joystickName;
    switch (a.type) {
    case BindingType::KeyButton:
        return a.glfwKey == b.glfwKey;
    case BindingType::MouseButton:
        return a.glfwMouseButton == b.glfwMouseButton;
    case BindingType::MouseScrollY:
    case BindingType::MouseDeltaX:
    case BindingType::MouseDeltaY:
    case BindingType::MouseDelta2D:
        // Mouse axis kinds carry no device fields, so any two nodes of the same such kind are
        // equal.
        return true;
    case BindingType::GamepadButton:
        // The slot index, the GUID and the name must all match. A binding for slot 0 therefore
        // differs from one for slot -1, even when both point at the same pad.
        return a.gamepadIndex == b.gamepadIndex && a.gamepadGuid == b.gamepadGuid && gamepadName &&
               a.gamepadButton == b.gamepadButton;
    case BindingType::GamepadAxis1D:
        return a.gamepadIndex == b.gamepadIndex && a.gamepadGuid == b.gamepadGuid && gamepadName &&
               a.gamepadAxis == b.gamepadAxis && a.scale == b.scale;
    case BindingType::GamepadAxis2D:
        return a.gamepadIndex == b.gamepadIndex && a.gamepadGuid == b.gamepadGuid && gamepadName &&
               a.gamepadAxisX == b.gamepadAxisX && a.gamepadAxisY == b.gamepadAxisY && a.scaleX == b.scaleX &&
               a.scaleY == b.scaleY;
    case BindingType::JoystickButton:
        return a.joystickId == b.joystickId && a.joystickGuid == b.joystickGuid && joystickName &&
               a.joystickButton == b.joystickButton;
    case BindingType::JoystickAxis1D:
        return a.joystickId == b.joystickId && a.joystickGuid == b.joystickGuid && joystickName &&
               a.joystickAxis == b.joystickAxis && a.joystickScale == b.joystickScale;
    case BindingType::JoystickAxis2D:
        return a.joystickId == b.joystickId && a.joystickGuid == b.joystickGuid && joystickName &&
               a.joystickAxisX == b.joystickAxisX && a.joystickAxisY == b.joystickAxisY &&
               a.joystickScaleX == b.joystickScaleX && a.joystickScaleY == b.joystickScaleY;
    case BindingType::JoystickAxis3D:
        return a.joystickId == b.joystickId && a.joystickGuid == b.joystickGuid && joystickName &&
               a.joystickAxisX == b.joystickAxisX && a.joystickAxisY == b.joystickAxisY &&
               a.joystickAxisZ == b.joystickAxisZ && a.joystickScaleX == b.joystickScaleX &&
               a.joystickScaleY == b.joystickScaleY && a.joystickScaleZ == b.joystickScaleZ;
    case BindingType::ButtonFromAxis1D:
        // Thresholds use exact float equality, so 0.5 and 0.5000001 make different conditions.
        return a.axisToButtonEnabled == b.axisToButtonEnabled && a.axisToButtonUseMin == b.axisToButtonUseMin &&
               a.axisToButtonUseMax == b.axisToButtonUseMax && a.axisToButtonMin == b.axisToButtonMin &&
               a.axisToButtonMax == b.axisToButtonMax;
    case BindingType::CompositeKeyAxis1D:
    case BindingType::CompositeAxis2D:
    case BindingType::CompositeAxis3D:
        // A composite node carries nothing compared here; BindingsEqual adds the children.
        return true;
    }
    return false;
}

// ButtonFromAxis1D counts as a composite because its input comes from its first child, not from
// fields of its own.
bool IsComposite(BindingType type) {
    return type == BindingType::ButtonFromAxis1D || type == BindingType::CompositeKeyAxis1D ||
           type == BindingType::CompositeAxis2D || type == BindingType::CompositeAxis3D;
}
}  // namespace

bool BindingsEqual(const Binding& a, const Binding& b) {
    // A leaf's children play no part; a composite is its children.
    return NodeFieldsEqual(a, b, false) && (!IsComposite(a.type) || ChildrenEqual(a, b));
}

bool SameBindingNode(const Binding& a, const Binding& b) { return NodeFieldsEqual(a, b, true); }

// Only evaluation fields are reset; the configuration and the children list stay as they are.
// Recursion goes as deep as the tree.
void ResetEvaluationState(Binding& root) {
    root.axisToButtonWasActive = false;
    root.rawState = ButtonState{};
    root.processedState = ButtonState{};
    root.evalTag = 0;
    root.evalSource = ActionSourceInfo{};
    root.evalSourceValid = false;
    for (Binding& child : root.children) ResetEvaluationState(child);
}

Binding* GetBindingByPath(Binding* root, const std::vector<int>& path) { return FollowPath(root, path); }
const Binding* GetBindingByPath(const Binding* root, const std::vector<int>& path) { return FollowPath(root, path); }

bool IsBindingEmpty(const Binding& b) {
    switch (b.type) {
    case BindingType::KeyButton:
        // A negative index marks a slot not yet captured; 0 is a real key or button.
        return b.glfwKey < 0;
    case BindingType::MouseButton:
        return b.glfwMouseButton < 0;
    case BindingType::MouseScrollY:
    case BindingType::MouseDeltaX:
    case BindingType::MouseDeltaY:
    case BindingType::MouseDelta2D:
        return false;
    case BindingType::GamepadButton:
        return b.gamepadButton < 0;
    case BindingType::GamepadAxis1D:
        return b.gamepadAxis < 0;
    case BindingType::GamepadAxis2D:
        // A 2D axis binding is empty only when both axes are unset; one assigned axis makes it
        // non-empty.
        return b.gamepadAxisX < 0 && b.gamepadAxisY < 0;
    case BindingType::JoystickButton:
        return b.joystickButton < 0;
    case BindingType::JoystickAxis1D:
        return b.joystickAxis < 0;
    case BindingType::JoystickAxis2D:
        return b.joystickAxisX < 0 && b.joystickAxisY < 0;
    case BindingType::JoystickAxis3D:
        return b.joystickAxisX < 0 && b.joystickAxisY < 0 && b.joystickAxisZ < 0;
    case BindingType::ButtonFromAxis1D:
        // Only the first child decides; any further children are not looked at.
        return b.children.empty() || IsBindingEmpty(b.children[0]);
    case BindingType::CompositeKeyAxis1D:
        // Fewer than two children counts as empty even when the one child present is assigned.
        return b.children.size() < 2 || (IsBindingEmpty(b.children[0]) && IsBindingEmpty(b.children[1]));
    case BindingType::CompositeAxis2D:
    case BindingType::CompositeAxis3D:
        // Any assigned child makes the composite non-empty, and an empty child list leaves it
        // empty.
        for (const Binding& child : b.children)
            if (!IsBindingEmpty(child)) return false;
        return true;
    }
    return false;  // a type outside 0..16 is never empty
}

}  // namespace Glimmerstack::modules::inputCore
