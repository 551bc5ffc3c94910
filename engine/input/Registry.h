#pragma once
// The declaration side of one input system: the action maps, name lookups, resolution of
// names to typed handles, the factories that build actions and bindings, and the input group
// operations over a registry.
//
// Lookups by name (`FindMap`, `FindAction`) scan `maps` and are always current. Resolution
// goes through the lookup tables, which only `RebuildLookupTables` writes: after any change of
// maps or actions (added, removed, reordered, renamed) the owner rebuilds before resolving.
// With duplicate names, `Find*` name the first and `Resolve*` the last map or action.
// Pointers from `Find*` are invalidated by `AddMap` and by adding or removing actions.
// Main thread only; nothing here reports or throws except on memory exhaustion.

#include "engine/input/InputCore.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Glimmerstack::modules::inputCore {

// What the key factories ask of the keyboard layout. The default answers through GLFW (after
// glfwInit); tests answer for a layout of their own.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // Scancode of a key code, -1 when there is none.
    virtual int Scancode(int key) const = 0;
    // The layout's name for a key, null or empty when it has none.
    virtual const char* KeyName(int key, int scancode) const = 0;
};

// The current layout of the running GLFW.
class GlfwKeyboardLayout final : public KeyboardLayout {
public:
    int Scancode(int key) const override;
    const char* KeyName(int key, int scancode) const override;
};

class Registry {
public:
    std::vector<MapDesc> maps;
    std::unordered_map<std::string, std::uint32_t> mapIndexByName;
    std::vector<std::unordered_map<std::string, std::uint32_t>> actionIndexByName;

    // Appends an enabled, device-group-scoped map without actions; returns its position.
    // Does not touch the lookup tables.
    std::uint32_t AddMap(std::string name);

    MapDesc* FindMap(const std::string& name);
    const MapDesc* FindMap(const std::string& name) const;
    // The action in the first map of that name (null when that map lacks it, even if a later
    // map of the same name has it).
    ActionDesc* FindAction(const std::string& mapName, const std::string& actionName);
    const ActionDesc* FindAction(const std::string& mapName, const std::string& actionName) const;

    ButtonHandle ResolveButton(const std::string& mapName, const std::string& actionName) const;
    ToggleHandle ResolveToggle(const std::string& mapName, const std::string& actionName) const;
    Axis1DHandle ResolveAxis1D(const std::string& mapName, const std::string& actionName) const;
    Axis2DHandle ResolveAxis2D(const std::string& mapName, const std::string& actionName) const;
    Axis3DHandle ResolveAxis3D(const std::string& mapName, const std::string& actionName) const;

    void RebuildLookupTables();

    // --- Action factories: `display` falls back to `name` when empty. ---
    static ActionDesc Button(std::string name, std::string display, bool rebindable);
    static ActionDesc Toggle(std::string name, std::string display, bool rebindable);
    static ActionDesc Axis1D(std::string name, std::string display, bool rebindable);
    static ActionDesc Axis2D(std::string name, std::string display, bool rebindable);
    static ActionDesc Axis3D(std::string name, std::string display, bool rebindable);

    // --- Leaf binding factories: every field not named stays at the Binding default. ---
    static Binding EmptyKeyButton(std::string action);
    // ByCharacter reads a printable key code as its character and picks the lowest key code
    // that produces that character on the current layout; ByKeyCode keeps the code. The
    // scancode stored is a snapshot of the layout at this call.
    static Binding KeyButton(std::string action, int key, KeyboardLayoutMode mode);
    static Binding KeyButton(std::string action, int key, KeyboardLayoutMode mode, const KeyboardLayout& layout);
    static Binding MouseButton(std::string action, int button);
    static Binding MouseScrollY(std::string action);
    static Binding MouseDeltaX(std::string action);
    static Binding MouseDeltaY(std::string action);
    static Binding MouseDelta2D(std::string action);
    static Binding GamepadButton(std::string action, int button, int gamepadIndex);
    static Binding GamepadAxis1D(std::string action, int axis, float scale, int gamepadIndex);
    static Binding EmptyAxis1D(std::string action);
    static Binding GamepadAxis2D(std::string action, int axisX, int axisY, float scaleX, float scaleY, int gamepadIndex);
    static Binding JoystickButton(std::string action, int button, int joystickId);
    static Binding JoystickAxis1D(std::string action, int axis, float scale, int joystickId);
    static Binding JoystickAxis2D(std::string action, int axisX, int axisY, float scaleX, float scaleY, int joystickId);
    static Binding JoystickAxis3D(std::string action, int axisX, int axisY, int axisZ, float scaleX, float scaleY,
                                  float scaleZ, int joystickId);

    // --- Composite binding factories. ---
    // A button that is down while its child (an empty gamepad-axis slot) reads 0.5 or more.
    static Binding ButtonFromAxis1D(std::string action);
    // Two empty key slots: set and reset of a Toggle action.
    static Binding ToggleSetReset(std::string action);
    // Two empty key slots: negative and positive of a one-axis action.
    static Binding CompositeKeyAxis1D(std::string action);
    // Children are copies (sharing processors); they keep their own `action`.
    static Binding CompositeAxis2D(std::string action, const Binding& x, const Binding& y);
    static Binding CompositeAxis3D(std::string action, const Binding& x, const Binding& y, const Binding& z);
    static Binding KeyCompositeAxis1D(std::string action, int negativeKey, int positiveKey, KeyboardLayoutMode mode);
    static Binding KeyCompositeAxis2D(std::string action, int xNegative, int xPositive, int yNegative, int yPositive,
                                      KeyboardLayoutMode mode);
    static Binding KeyCompositeAxis3D(std::string action, int xNegative, int xPositive, int yNegative, int yPositive,
                                      int zNegative, int zPositive, KeyboardLayoutMode mode);
};

// --- Input groups ------------------------------------------------------------------------
// A group is a named alternative binding set of one action. The registry-level operations
// visit only maps whose `deviceGroupScoped` is set; the action-level ones take the action
// given. An empty name given to the normalising operations stands for "default".
// References returned point into the action's group vector and die with the next operation
// that adds or removes a group of that action.

inline constexpr const char* kDefaultInputGroup = "default";

// No normalisation: "" finds only a group whose name is empty.
const InputGroupDesc* FindInputGroup(const ActionDesc& action, const std::string& name);
// Normalises the action first, so "" never finds anything.
InputGroupDesc* FindInputGroup(ActionDesc& action, const std::string& name);
// Afterwards the action has a group named "default" and no group with an empty name.
void EnsureInputGroups(ActionDesc& action);
void EnsureInputGroups(Registry& registry);
// "default" first, then every other name in order of first appearance.
std::vector<std::string> ListInputGroupNames(const Registry& registry);
bool HasInputGroup(const Registry& registry, const std::string& name);
// Gives every scoped action lacking the group a new, empty one.
void AddInputGroup(Registry& registry, const std::string& name);
// The first group of that name, or a new one holding a copy of the action's bindings.
InputGroupDesc& GetOrCreateInputGroup(ActionDesc& action, const std::string& name);
// Refuses "", "default" and an action with a single group.
bool RemoveInputGroup(ActionDesc& action, const std::string& name);
bool RemoveInputGroup(Registry& registry, const std::string& name);
// Copies every scoped action's active bindings into its group of that name.
void SyncInputGroupFromActiveBindings(Registry& registry, const std::string& name);
// Copies every scoped action's group of that name over its active bindings. Nodes that keep
// their place, kind and device keep their evaluation state, so activating the same group
// every frame does not restart held times, press counts or axis-to-button edges; new or
// changed nodes start at rest. True when at least one action received a group.
bool ActivateInputGroup(Registry& registry, const std::string& name);

}  // namespace Glimmerstack::modules::inputCore
