/*
 * Builds and queries the action registry: maps of named actions, name-to-position lookup tables,
 * typed handle resolution, factories for actions and bindings, and per-action input groups (named
 * binding sets). Handles resolve only through mapIndexByName and actionIndexByName, which only
 * RebuildLookupTables fills, so they reflect the maps as of the last rebuild. Resolve checks
 * positions and type against the live lists. The registry-wide group functions visit only maps
 * flagged deviceGroupScoped, and most first call EnsureInputGroups so each action has a default
 * group. ActivateInputGroup copies a group's bindings into the active list and carries evaluation
 * state across for nodes that still match.
 */
#include "engine/input/Registry.h"

#include "engine/Input.h"
#include "engine/input/BindingUtils.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace Glimmerstack::modules::inputCore {

// --- Maps, lookups and handles ----------------------------------------------------------

std::uint32_t Registry::AddMap(std::string name) {
    // Duplicate names are accepted. The lookup tables are not touched, so Resolve cannot find the
    // map until RebuildLookupTables runs.
    MapDesc map;
    map.name = std::move(name);
    maps.push_back(std::move(map));
    // Index of the new map: the old size, since it was appended last.
    return std::uint32_t(maps.size() - 1);
}

MapDesc* Registry::FindMap(const std::string& name) {
    // Reuses the const search. Casting away const only restores what *this already is in this
    // overload.
    return const_cast<MapDesc*>(std::as_const(*this).FindMap(name));
}

const MapDesc* Registry::FindMap(const std::string& name) const {
    // Returns the first map of that name, while the lookup tables keep the last. With duplicate
    // map names, FindMap and Resolve can point at different maps.
    for (const MapDesc& map : maps)
        if (map.name == name) return &map;
    return nullptr;
}

ActionDesc* Registry::FindAction(const std::string& mapName, const std::string& actionName) {
    return const_cast<ActionDesc*>(std::as_const(*this).FindAction(mapName, actionName));
}

const ActionDesc* Registry::FindAction(const std::string& mapName, const std::string& actionName) const {
    // Searches only the first map of that name; an action in a later duplicate map is not found
    // here.
    const MapDesc* map = FindMap(mapName);
    if (!map) return nullptr;
    for (const ActionDesc& action : map->actions)
        if (action.name == actionName) return &action;
    return nullptr;
}

namespace {
template <ActionType Kind>
ActionHandle<Kind> Resolve(const Registry& registry, const std::string& mapName, const std::string& actionName) {
    const auto mapIt = registry.mapIndexByName.find(mapName);
    // Every failure returns a value-initialised handle.
    if (mapIt == registry.mapIndexByName.end()) return {};
    const std::uint32_t mapIndex = mapIt->second;
    // The two tables are separate public fields, so this guards a map index with no action table
    // of its own.
    if (mapIndex >= registry.actionIndexByName.size()) return {};
    const auto& actions = registry.actionIndexByName[mapIndex];
    const auto actionIt = actions.find(actionName);
    if (actionIt == actions.end()) return {};
    const std::uint32_t actionIndex = actionIt->second;
    // Stale tables must not lead outside the current lists: such a position is invalid.
    if (mapIndex >= registry.maps.size() || actionIndex >= registry.maps[mapIndex].actions.size()) return {};
    // A name found in the right place but of another type also fails. Example: ResolveButton on an
    // Axis1D action returns an empty handle.
    if (registry.maps[mapIndex].actions[actionIndex].type != Kind) return {};
    return {mapIndex, actionIndex};
}
}  // namespace

ButtonHandle Registry::ResolveButton(const std::string& m, const std::string& a) const {
    return Resolve<ActionType::Button>(*this, m, a);
}
ToggleHandle Registry::ResolveToggle(const std::string& m, const std::string& a) const {
    return Resolve<ActionType::Toggle>(*this, m, a);
}
Axis1DHandle Registry::ResolveAxis1D(const std::string& m, const std::string& a) const {
    return Resolve<ActionType::Axis1D>(*this, m, a);
}
Axis2DHandle Registry::ResolveAxis2D(const std::string& m, const std::string& a) const {
    return Resolve<ActionType::Axis2D>(*this, m, a);
}
Axis3DHandle Registry::ResolveAxis3D(const std::string& m, const std::string& a) const {
    return Resolve<ActionType::Axis3D>(*this, m, a);
}

void Registry::RebuildLookupTables() {
    mapIndexByName.clear();
    actionIndexByName.clear();
    // One action table per map, index for index, so actionIndexByName stays parallel to maps after
    // the rebuild.
    actionIndexByName.resize(maps.size());
    for (std::uint32_t i = 0; i < maps.size(); ++i) {
        // Assigning in ascending order lets a later duplicate name win.
        mapIndexByName[maps[i].name] = i;
        const auto& actions = maps[i].actions;
        // Within a map, a later action of the same name also overwrites the earlier entry.
        for (std::uint32_t j = 0; j < actions.size(); ++j) actionIndexByName[i][actions[j].name] = j;
    }
}

// --- Action factories --------------------------------------------------------------------

namespace {
ActionDesc MakeAction(std::string name, std::string display, bool rebindable, ActionType type) {
    ActionDesc action;
    // display is decided before name is moved from, so an empty display takes a copy of the name's
    // real value.
    action.display = display.empty() ? name : std::move(display);
    action.name = std::move(name);
    action.type = type;
    action.rebindable = rebindable;
    return action;
}
}  // namespace

ActionDesc Registry::Button(std::string name, std::string display, bool rebindable) {
    return MakeAction(std::move(name), std::move(display), rebindable, ActionType::Button);
}
ActionDesc Registry::Toggle(std::string name, std::string display, bool rebindable) {
    ActionDesc action = MakeAction(std::move(name), std::move(display), rebindable, ActionType::Toggle);
    // Both triggers default to Pressed. Other action kinds leave these fields at ActionDesc's
    // defaults.
    action.toggleSetOn = std::int32_t(ToggleTrigger::Pressed);
    action.toggleResetOn = std::int32_t(ToggleTrigger::Pressed);
    return action;
}
ActionDesc Registry::Axis1D(std::string name, std::string display, bool rebindable) {
    return MakeAction(std::move(name), std::move(display), rebindable, ActionType::Axis1D);
}
ActionDesc Registry::Axis2D(std::string name, std::string display, bool rebindable) {
    return MakeAction(std::move(name), std::move(display), rebindable, ActionType::Axis2D);
}
ActionDesc Registry::Axis3D(std::string name, std::string display, bool rebindable) {
    return MakeAction(std::move(name), std::move(display), rebindable, ActionType::Axis3D);
}

// --- Leaf binding factories --------------------------------------------------------------

namespace {
Binding MakeBinding(std::string action, BindingType type) {
    Binding binding;
    binding.action = std::move(action);
    binding.type = type;
    // enabled is set explicitly, so every factory-made binding starts enabled whatever Binding's
    // own default is.
    binding.enabled = true;
    return binding;
}

// The key codes that equal the code of the character they type.
bool IsPrintableKey(int key) {
    return key == Key::Space || key == Key::Apostrophe || (key >= Key::Comma && key <= Key::Digit9) ||
           key == Key::Semicolon || key == Key::Equal || (key >= Key::A && key <= Key::RightBracket) ||
           key == Key::GraveAccent;
}

std::string UpperCased(const char* text) {
    std::string result(text);
    // The cast to unsigned char keeps std::toupper defined for bytes above 127 where char is
    // signed.
    for (char& c : result) c = char(std::toupper(static_cast<unsigned char>(c)));
    return result;
}
}  // namespace

int GlfwKeyboardLayout::Scancode(int key) const { return KeyScancode(key); }
const char* GlfwKeyboardLayout::KeyName(int key, int scancode) const { return glfwGetKeyName(key, scancode); }

Binding Registry::EmptyKeyButton(std::string action) { return MakeBinding(std::move(action), BindingType::KeyButton); }

Binding Registry::KeyButton(std::string action, int key, KeyboardLayoutMode mode) {
    return KeyButton(std::move(action), key, mode, GlfwKeyboardLayout());
}

Binding Registry::KeyButton(std::string action, int key, KeyboardLayoutMode mode, const KeyboardLayout& layout) {
    Binding binding = MakeBinding(std::move(action), BindingType::KeyButton);
    if (key < 0) return binding;  // key and scancode stay -1, GLFW not asked
    // Key-code mode, or a key outside the printable set, skips the layout search and falls through
    // to bind the given code.
    if (mode != KeyboardLayoutMode::ByKeyCode && IsPrintableKey(key)) {
        // For printable keys the code equals the character, so this is the upper-case character
        // the key's layout name must match.
        const std::string target(1, char(std::toupper(key)));
        // The lowest key code that types the character wins, keypad keys included.
        for (int candidate = 32; candidate <= 348; ++candidate) {
            const int scancode = layout.Scancode(candidate);
            // Codes with a negative scancode, and keys whose name is null or empty, can never
            // match.
            if (scancode < 0) continue;
            const char* name = layout.KeyName(candidate, scancode);
            if (!name || !*name) continue;
            // Names are upper-cased before comparing, so a layout that reports a lower-case letter
            // still matches. A name of more than one character never equals the one-character
            // target.
            if (UpperCased(name) == target) {
                binding.glfwKey = candidate;
                binding.glfwScanCode = scancode;
                return binding;
            }
        }
    }
    // No match, or no search: the requested code is kept and the scancode is whatever the layout
    // reports for it, which may be negative.
    binding.glfwKey = key;
    binding.glfwScanCode = layout.Scancode(key);
    return binding;
}

Binding Registry::MouseButton(std::string action, int button) {
    Binding binding = MakeBinding(std::move(action), BindingType::MouseButton);
    // The button number is stored as given, with no range check.
    binding.glfwMouseButton = button;
    return binding;
}
Binding Registry::MouseScrollY(std::string action) { return MakeBinding(std::move(action), BindingType::MouseScrollY); }
Binding Registry::MouseDeltaX(std::string action) { return MakeBinding(std::move(action), BindingType::MouseDeltaX); }
Binding Registry::MouseDeltaY(std::string action) { return MakeBinding(std::move(action), BindingType::MouseDeltaY); }
Binding Registry::MouseDelta2D(std::string action) { return MakeBinding(std::move(action), BindingType::MouseDelta2D); }

Binding Registry::GamepadButton(std::string action, int button, int gamepadIndex) {
    Binding binding = MakeBinding(std::move(action), BindingType::GamepadButton);
    binding.gamepadButton = button;
    binding.gamepadIndex = gamepadIndex;
    return binding;
}
Binding Registry::GamepadAxis1D(std::string action, int axis, float scale, int gamepadIndex) {
    Binding binding = MakeBinding(std::move(action), BindingType::GamepadAxis1D);
    binding.gamepadAxis = axis;
    binding.scale = scale;
    binding.gamepadIndex = gamepadIndex;
    return binding;
}
// Same binding type as GamepadAxis1D, but axis, scale and gamepad index stay at Binding's
// defaults.
Binding Registry::EmptyAxis1D(std::string action) { return MakeBinding(std::move(action), BindingType::GamepadAxis1D); }
Binding Registry::GamepadAxis2D(std::string action, int axisX, int axisY, float scaleX, float scaleY,
                                int gamepadIndex) {
    Binding binding = MakeBinding(std::move(action), BindingType::GamepadAxis2D);
    binding.gamepadAxisX = axisX;
    binding.gamepadAxisY = axisY;
    binding.scaleX = scaleX;
    binding.scaleY = scaleY;
    binding.gamepadIndex = gamepadIndex;
    return binding;
}
Binding Registry::JoystickButton(std::string action, int button, int joystickId) {
    Binding binding = MakeBinding(std::move(action), BindingType::JoystickButton);
    binding.joystickButton = button;
    binding.joystickId = joystickId;
    return binding;
}
Binding Registry::JoystickAxis1D(std::string action, int axis, float scale, int joystickId) {
    Binding binding = MakeBinding(std::move(action), BindingType::JoystickAxis1D);
    binding.joystickAxis = axis;
    binding.joystickScale = scale;
    binding.joystickId = joystickId;
    return binding;
}
Binding Registry::JoystickAxis2D(std::string action, int axisX, int axisY, float scaleX, float scaleY,
                                 int joystickId) {
    Binding binding = MakeBinding(std::move(action), BindingType::JoystickAxis2D);
    binding.joystickAxisX = axisX;
    binding.joystickAxisY = axisY;
    binding.joystickScaleX = scaleX;
    binding.joystickScaleY = scaleY;
    binding.joystickId = joystickId;
    return binding;
}
Binding Registry::JoystickAxis3D(std::string action, int axisX, int axisY, int axisZ, float scaleX, float scaleY,
                                 float scaleZ, int joystickId) {
    Binding binding = MakeBinding(std::move(action), BindingType::JoystickAxis3D);
    binding.joystickAxisX = axisX;
    binding.joystickAxisY = axisY;
    binding.joystickAxisZ = axisZ;
    binding.joystickScaleX = scaleX;
    binding.joystickScaleY = scaleY;
    binding.joystickScaleZ = scaleZ;
    binding.joystickId = joystickId;
    return binding;
}

// --- Composite binding factories ---------------------------------------------------------

Binding Registry::ButtonFromAxis1D(std::string action) {
    Binding binding = MakeBinding(std::move(action), BindingType::ButtonFromAxis1D);
    binding.axisToButtonEnabled = true;
    binding.axisToButtonUseMin = true;
    binding.axisToButtonUseMax = false;
    // Defaults turn the axis-to-button test on with only its minimum bound enabled, at 0.5; the
    // maximum bound starts off.
    binding.axisToButtonMin = 0.5f;
    binding.axisToButtonMax = 1.0f;
    binding.axisToButtonWasActive = false;
    // The child is named from binding.action because the parameter was moved from above and is now
    // valid but unspecified.
    binding.children.push_back(EmptyAxis1D(binding.action));
    return binding;
}

Binding Registry::ToggleSetReset(std::string action) {
    // The set/reset pair uses the CompositeKeyAxis1D layout: exactly two empty key children, at
    // indices 0 and 1.
    Binding binding = MakeBinding(std::move(action), BindingType::CompositeKeyAxis1D);
    binding.children.push_back(EmptyKeyButton(binding.action));
    binding.children.push_back(EmptyKeyButton(binding.action));
    return binding;
}

Binding Registry::CompositeKeyAxis1D(std::string action) { return ToggleSetReset(std::move(action)); }

Binding Registry::CompositeAxis2D(std::string action, const Binding& x, const Binding& y) {
    Binding binding = MakeBinding(std::move(action), BindingType::CompositeAxis2D);
    // The children are copies; the caller's bindings are left as they are.
    binding.children = {x, y};
    return binding;
}

Binding Registry::CompositeAxis3D(std::string action, const Binding& x, const Binding& y, const Binding& z) {
    Binding binding = MakeBinding(std::move(action), BindingType::CompositeAxis3D);
    binding.children = {x, y, z};
    return binding;
}

Binding Registry::KeyCompositeAxis1D(std::string action, int negativeKey, int positiveKey, KeyboardLayoutMode mode) {
    Binding binding = CompositeKeyAxis1D(std::move(action));
    // Replaces the two placeholder children in place: index 0 takes the negative key and index 1
    // the positive key, each resolved against the default GLFW layout.
    binding.children[0] = KeyButton(binding.action, negativeKey, mode);
    binding.children[1] = KeyButton(binding.action, positiveKey, mode);
    return binding;
}

Binding Registry::KeyCompositeAxis2D(std::string action, int xNegative, int xPositive, int yNegative, int yPositive,
                                     KeyboardLayoutMode mode) {
    // action is copied into each axis and moved only into the last call, so the parent and every
    // child share the same name.
    const Binding x = KeyCompositeAxis1D(action, xNegative, xPositive, mode);
    const Binding y = KeyCompositeAxis1D(action, yNegative, yPositive, mode);
    return CompositeAxis2D(std::move(action), x, y);
}

Binding Registry::KeyCompositeAxis3D(std::string action, int xNegative, int xPositive, int yNegative, int yPositive,
                                     int zNegative, int zPositive, KeyboardLayoutMode mode) {
    const Binding x = KeyCompositeAxis1D(action, xNegative, xPositive, mode);
    const Binding y = KeyCompositeAxis1D(action, yNegative, yPositive, mode);
    const Binding z = KeyCompositeAxis1D(action, zNegative, zPositive, mode);
    return CompositeAxis3D(std::move(action), x, y, z);
}

}  // namespace Glimmerstack::modules::inputCore

// --- Input groups ------------------------------------------------------------------------

namespace Glimmerstack::modules::inputCore {

namespace {
// An empty group name always means the default group.
std::string Normalised(const std::string& name) { return name.empty() ? std::string(kDefaultInputGroup) : name; }

template <class Group>
Group* FirstGroup(std::vector<Group>& groups, const std::string& name) {
    for (Group& group : groups)
        if (group.name == name) return &group;
    return nullptr;
}

template <class Fn>
void ForEachScopedAction(Registry& registry, Fn&& fn) {
    for (MapDesc& map : registry.maps)
        if (map.deviceGroupScoped)
            for (ActionDesc& action : map.actions) fn(action);
}

// Erases the first group of that name unless it is the action's only group.
bool EraseGroup(ActionDesc& action, const std::string& name) {
    // An action with one group or none is left alone, so removal never empties an action's group
    // list.
    if (action.inputGroups.size() <= 1) return false;
    for (auto it = action.inputGroups.begin(); it != action.inputGroups.end(); ++it) {
        if (it->name == name) {
            action.inputGroups.erase(it);
            return true;
        }
    }
    return false;
}

void CopyEvaluationState(const Binding& from, Binding& to) {
    // Only evaluation caches move across; the configuration fields of `to` are kept as they are.
    to.axisToButtonWasActive = from.axisToButtonWasActive;
    to.rawState = from.rawState;
    to.processedState = from.processedState;
    to.evalTag = from.evalTag;
    to.evalSource = from.evalSource;
    to.evalSourceValid = from.evalSourceValid;
}

// Walks both trees position by position: a node that still names the same input keeps the
// state it had; anything new or changed starts at rest.
void CarryEvaluationState(const std::vector<Binding>& previous, std::vector<Binding>& current) {
    for (std::size_t i = 0; i < current.size(); ++i) {
        Binding& node = current[i];
        // Matching is by position. Inserting a node shifts every later node, and each of those
        // starts at rest unless SameBindingNode still matches it against what was there before.
        if (i < previous.size() && SameBindingNode(previous[i], node)) {
            CopyEvaluationState(previous[i], node);
            // Children are carried only beneath a matched node, and again by position.
            CarryEvaluationState(previous[i].children, node.children);
        } else {
            ResetEvaluationState(node);
        }
    }
}
}  // namespace

// This overload cannot normalise the action. An unnamed group is found only by the empty name, and
// an action without groups yields null for every name.
const InputGroupDesc* FindInputGroup(const ActionDesc& action, const std::string& name) {
    for (const InputGroupDesc& group : action.inputGroups)
        if (group.name == name) return &group;
    return nullptr;
}

InputGroupDesc* FindInputGroup(ActionDesc& action, const std::string& name) {
    // Normalising may insert a default group at the front, which invalidates earlier pointers into
    // inputGroups.
    EnsureInputGroups(action);
    return FirstGroup(action.inputGroups, name);
}

void EnsureInputGroups(ActionDesc& action) {
    bool hasDefault = false;
    for (InputGroupDesc& group : action.inputGroups) {
        // Empty names are renamed first, so an unnamed group counts as the default and no second
        // default is created.
        if (group.name.empty()) group.name = kDefaultInputGroup;
        hasDefault = hasDefault || group.name == kDefaultInputGroup;
    }
    if (hasDefault) return;
    InputGroupDesc group;
    group.name = kDefaultInputGroup;
    group.bindings = action.bindings;
    // The missing default group starts as a copy of the active bindings and is placed first.
    action.inputGroups.insert(action.inputGroups.begin(), std::move(group));
}

void EnsureInputGroups(Registry& registry) {
    ForEachScopedAction(registry, [](ActionDesc& action) { EnsureInputGroups(action); });
}

std::vector<std::string> ListInputGroupNames(const Registry& registry) {
    // A file may give every action a group of its own: the names seen so far are a hash set
    // (views of the registry's own strings), so the walk stays linear in the number of groups.
    std::vector<std::string> names{kDefaultInputGroup};
    std::unordered_set<std::string_view> seen{std::string_view(kDefaultInputGroup)};
    for (const MapDesc& map : registry.maps) {
        if (!map.deviceGroupScoped) continue;
        for (const ActionDesc& action : map.actions) {
            for (const InputGroupDesc& group : action.inputGroups) {
                // Empty-named groups are skipped because they count as the default, which is
                // already listed first. Each other name keeps the position of its first sighting.
                if (!group.name.empty() && seen.insert(group.name).second) names.push_back(group.name);
            }
        }
    }
    return names;
}

bool HasInputGroup(const Registry& registry, const std::string& name) {
    // Asked several times in an editor frame: it stops at the first group of that name and
    // copies no name.
    if (name.empty() || name == kDefaultInputGroup) return true;
    for (const MapDesc& map : registry.maps) {
        if (!map.deviceGroupScoped) continue;
        // Uses the const FindInputGroup, so this query leaves every action's groups as they were.
        for (const ActionDesc& action : map.actions)
            if (FindInputGroup(action, name) != nullptr) return true;
    }
    return false;
}

void AddInputGroup(Registry& registry, const std::string& name) {
    const std::string group = Normalised(name);
    ForEachScopedAction(registry, [&group](ActionDesc& action) {
        EnsureInputGroups(action);
        // A group that is missing is created empty, not as a copy of the active bindings. Example:
        // AddInputGroup("") adds nothing, because EnsureInputGroups has already made the default
        // group.
        if (!FirstGroup(action.inputGroups, group)) action.inputGroups.push_back(InputGroupDesc{group, {}});
    });
}

InputGroupDesc& GetOrCreateInputGroup(ActionDesc& action, const std::string& name) {
    EnsureInputGroups(action);
    const std::string group = Normalised(name);
    // The returned reference points into inputGroups and is invalidated by any later insertion
    // into that vector.
    if (InputGroupDesc* existing = FirstGroup(action.inputGroups, group)) return *existing;
    // Unlike AddInputGroup, a group created here starts as a copy of the action's active bindings.
    action.inputGroups.push_back(InputGroupDesc{group, action.bindings});
    return action.inputGroups.back();
}

bool RemoveInputGroup(ActionDesc& action, const std::string& name) {
    EnsureInputGroups(action);
    // Normalisation above still happens even when the default or empty name is refused.
    if (name.empty() || name == kDefaultInputGroup) return false;
    return EraseGroup(action, name);
}

bool RemoveInputGroup(Registry& registry, const std::string& name) {
    if (name.empty() || name == kDefaultInputGroup) return false;
    bool removed = false;
    ForEachScopedAction(registry, [&](ActionDesc& action) {
        EnsureInputGroups(action);
        // EraseGroup runs before the ||, so every scoped action is still visited after the first
        // removal.
        removed = EraseGroup(action, name) || removed;
    });
    return removed;
}

void SyncInputGroupFromActiveBindings(Registry& registry, const std::string& name) {
    const std::string group = Normalised(name);
    // Adding first guarantees that FirstGroup below finds the group in every scoped action.
    AddInputGroup(registry, group);
    ForEachScopedAction(registry, [&group](ActionDesc& action) {
        EnsureInputGroups(action);
        // The group's stored bindings are overwritten by the active ones, including any evaluation
        // caches they hold.
        FirstGroup(action.inputGroups, group)->bindings = action.bindings;
    });
}

bool ActivateInputGroup(Registry& registry, const std::string& name) {
    const std::string group = Normalised(name);
    AddInputGroup(registry, group);
    bool activated = false;
    std::vector<Binding> previous;
    ForEachScopedAction(registry, [&](ActionDesc& action) {
        EnsureInputGroups(action);
        // The swap moves the active bindings into previous and the last action's leftovers into
        // action.bindings, which the next line overwrites. One vector's storage serves every
        // action.
        previous.swap(action.bindings);
        // The group's stored bindings are copied, not moved, so the group keeps them for later
        // activations.
        action.bindings = FirstGroup(action.inputGroups, group)->bindings;
        CarryEvaluationState(previous, action.bindings);
        // true as soon as any scoped action exists. false means the registry has no scoped action,
        // not that the group was missing, since AddInputGroup created it.
        activated = true;
    });
    return activated;
}

}  // namespace Glimmerstack::modules::inputCore
