// The editor's selection (map, action, device group, root binding, child path) and its repair
// against the registry, the device-group switches, and the marking of changed bindings.

#include "packages/inputEditorImGui/InputEditor.h"

#include "engine/input/BindingUtils.h"
#include "engine/input/Registry.h"

#include <algorithm>

namespace Glimmerstack::packages::inputEditorImGui {

namespace {

// Resets the whole selection to "nothing chosen". The group falls back to the default group rather
// than staying empty, and a root index of -1 means that no binding is selected.
void ClearSelection(InputEditor& editor) {
    editor.selectedMap.clear();
    editor.selectedAction.clear();
    editor.selectedInputGroup = ic::kDefaultInputGroup;
    editor.selectedRootIndex = -1;
    editor.selectedChildPath.clear();
}

// The first rebindable action of the first map that has one, global and device-group maps alike.
bool FindFirstRebindable(const ic::Registry& registry, std::string& map, std::string& action) {
    for (const ic::MapDesc& m : registry.maps)
        for (const ic::ActionDesc& a : m.actions)
            if (a.rebindable) {
                map = m.name;
                action = a.name;
                return true;
            }
    return false;
}

}  // namespace

// Replaces an empty or unregistered group name with the default group. Each method below calls
// this before it passes selectedInputGroup to the registry.
void InputEditor::FallBackToDefaultGroup(const ic::Registry& registry) {
    if (selectedInputGroup.empty() || !ic::HasInputGroup(registry, selectedInputGroup))
        selectedInputGroup = ic::kDefaultInputGroup;
}

// Called before the action or the group changes, while selectedInputGroup still names the group
// being left, so the sync writes to that group and not to the one about to be selected.
void InputEditor::SyncSelectedInputGroup(ic::Registry& registry) {
    FallBackToDefaultGroup(registry);
    ic::SyncInputGroupFromActiveBindings(registry, selectedInputGroup);
}

// Activating a group can change how many bindings the selected action has, so the root index is
// fitted to the new count and the child path, which indexes into the old tree, is cleared. If the
// action is not found, the root index stays as it was.
void InputEditor::ActivateSelectedInputGroup(ic::System& system) {
    FallBackToDefaultGroup(system.registry);
    ic::ActivateInputGroup(system.registry, selectedInputGroup);
    if (const ic::ActionDesc* action = system.registry.FindAction(selectedMap, selectedAction)) {
        const int count = int(action->bindings.size());
        // For example, root 3 with 2 bindings becomes 1, and any root with 0 bindings becomes -1.
        selectedRootIndex = count == 0 ? -1 : std::clamp(selectedRootIndex, 0, count - 1);
    }
    selectedChildPath.clear();
    system.RebuildRuntime();
}

// Repairs the selection against the registry after any change. A rebindable selected action is
// kept, and only its group, root and path are corrected. Anything else is replaced by the first
// rebindable action, or cleared when there is none.
void InputEditor::EnsureValidSelection(ic::System& system) {
    ic::Registry& registry = system.registry;
    ic::EnsureInputGroups(registry);
    if (registry.maps.empty()) {
        ClearSelection(*this);
        return;
    }
    // FindMap is checked first, so a missing map and a missing action both leave action null.
    const ic::ActionDesc* action =
        registry.FindMap(selectedMap) != nullptr ? registry.FindAction(selectedMap, selectedAction) : nullptr;
    if (action != nullptr && action->rebindable) {
        if (selectedInputGroup.empty() || !ic::HasInputGroup(registry, selectedInputGroup)) {
            selectedInputGroup = ic::kDefaultInputGroup;
            ActivateSelectedInputGroup(system);
            // Looked up again because activation changed the registry that the earlier pointer
            // came from.
            action = registry.FindAction(selectedMap, selectedAction);
        }
        const int count = int(action->bindings.size());
        if (count == 0) {
            selectedRootIndex = -1;
            selectedChildPath.clear();
            return;
        }
        // An out-of-range root moves to the first binding and drops the path, which belonged to
        // another root.
        if (selectedRootIndex < 0 || selectedRootIndex >= count) {
            selectedRootIndex = 0;
            selectedChildPath.clear();
        }
        // A path that no longer resolves inside its root is dropped, but the root stays selected.
        if (ic::GetBindingByPath(&action->bindings[std::size_t(selectedRootIndex)], selectedChildPath) == nullptr)
            selectedChildPath.clear();
        return;
    }
    std::string map;
    std::string name;
    if (!FindFirstRebindable(registry, map, name)) {
        ClearSelection(*this);
        return;
    }
    selectedMap = std::move(map);
    selectedAction = std::move(name);
    FallBackToDefaultGroup(registry);
    ActivateSelectedInputGroup(system);
    const ic::ActionDesc* chosen = registry.FindAction(selectedMap, selectedAction);
    selectedRootIndex = chosen != nullptr && !chosen->bindings.empty() ? 0 : -1;
    selectedChildPath.clear();
}

// The order matters. Bindings are synced into the group and the runtime is rebuilt before the
// selection is repaired against the new state; the flag is raised last.
void InputEditor::MarkBindingsChanged(ic::System& system) {
    FallBackToDefaultGroup(system.registry);
    ic::SyncInputGroupFromActiveBindings(system.registry, selectedInputGroup);
    system.RebuildRuntime();
    EnsureValidSelection(system);
    bindingsChanged = true;
}

void InputEditor::SelectAction(ic::System& system, const std::string& map, const std::string& action) {
    SyncSelectedInputGroup(system.registry);
    selectedMap = map;
    selectedAction = action;
    ActivateSelectedInputGroup(system);
    const ic::ActionDesc* chosen = system.registry.FindAction(selectedMap, selectedAction);
    // Overrides the clamped index left by ActivateSelectedInputGroup, so a new action always
    // starts at its first binding.
    selectedRootIndex = chosen != nullptr && !chosen->bindings.empty() ? 0 : -1;
    selectedChildPath.clear();
}

void InputEditor::SelectInputGroup(ic::System& system, const std::string& name) {
    SyncSelectedInputGroup(system.registry);
    // The name is not checked here: ActivateSelectedInputGroup turns an unknown name into the
    // default group.
    selectedInputGroup = name;
    ActivateSelectedInputGroup(system);
}

void InputEditor::AddInputGroupNamed(ic::System& system, const std::string& candidate) {
    SyncSelectedInputGroup(system.registry);
    ic::AddInputGroup(system.registry, candidate);
    // Selected even if AddInputGroup did not register it; activation then falls back to the
    // default group.
    selectedInputGroup = candidate;
    ActivateSelectedInputGroup(system);
    // The groups are part of the file, though the host hears of them only through later edits.
    NoteUnsavedChanges();
}

void InputEditor::DeleteSelectedInputGroup(ic::System& system) {
    // The active bindings are deliberately not stored first: they belong to the group going away.
    if (ic::RemoveInputGroup(system.registry, selectedInputGroup)) NoteUnsavedChanges();
    // The default group is selected whether or not the removal succeeded.
    selectedInputGroup = ic::kDefaultInputGroup;
    ActivateSelectedInputGroup(system);
}

}  // namespace Glimmerstack::packages::inputEditorImGui
