// Rebinding a node of a binding tree by capture: starting the session for a node, feeding it
// every frame, and the modal popup "Rebind Input" that lists the candidates and writes one.

#include "packages/inputEditorImGui/InputEditor.h"

#include "engine/input/Registry.h"

#include <imgui.h>

namespace Glimmerstack::packages::inputEditorImGui {

using ic::ActionType;
using ic::RebindKind;

// Finds the indices of the first map with the given name that holds the action, then checks
// through FindAction that the action is rebindable. It starts the session variant for the node
// kind and asks DrawRebindPopup to open the modal.
void InputEditor::BeginRebindForNode(ic::System& system, const RebindableActionInfo& info, ActionType nodeKind,
                                     int rootIndex, std::vector<int> childPath) {
    // A running capture is never replaced or restarted.
    if (rebindSession.kind != RebindKind::None) return;
    const ic::Registry& registry = system.registry;
    std::uint32_t mapIndex = ic::kInvalidHandleIndex;
    std::uint32_t actionIndex = ic::kInvalidHandleIndex;
    // A map whose name matches but lacks the action does not stop the scan; later maps with the
    // same name are still searched.
    for (std::size_t m = 0; m < registry.maps.size() && mapIndex == ic::kInvalidHandleIndex; ++m) {
        if (registry.maps[m].name != info.map) continue;
        for (std::size_t a = 0; a < registry.maps[m].actions.size(); ++a)
            if (registry.maps[m].actions[a].name == info.action) {
                mapIndex = std::uint32_t(m);
                actionIndex = std::uint32_t(a);
                break;
            }
    }
    // An unknown map or action starts nothing and leaves the session idle.
    if (mapIndex == ic::kInvalidHandleIndex) return;
    const ic::ActionDesc* action = registry.FindAction(info.map, info.action);
    if (action == nullptr || !action->rebindable) return;
    // -2 asks for "the first root binding, or a new one when there is none".
    if (rootIndex == -2) rootIndex = action->bindings.empty() ? -1 : 0;

    // A rootIndex of -1 reaches the target as a new root binding, which DrawTargetLines shows as
    // "<new binding>".
    ic::RebindTarget target{mapIndex, actionIndex, rootIndex, std::move(childPath)};
    switch (nodeKind) {
        case ActionType::Button: rebindSession.BeginButton(std::move(target)); break;
        case ActionType::Axis1D: rebindSession.BeginAxis1D(std::move(target)); break;
        case ActionType::Axis2D: rebindSession.BeginAxis2D(std::move(target)); break;
        case ActionType::Axis3D: rebindSession.BeginAxis3D(std::move(target)); break;
        // The popup is not requested for a kind that starts no session.
        default: return;  // a whole toggle node is never captured
    }
    rebindPopupRequested = true;
}

void InputEditor::BeginRebindForAction(ic::System& system, const RebindableActionInfo& info, int rootIndex,
                                       std::vector<int> childPath) {
    BeginRebindForNode(system, info, info.type, rootIndex, std::move(childPath));
}

// Cancelled and Failed drop the popup request. Other results leave it as it is, so an ongoing
// capture keeps its modal.
void InputEditor::UpdateRebind(ic::System&, const ic::RawInputFrame& frame) {
    if (rebindSession.kind == RebindKind::None) return;
    const int result = rebindSession.Update(frame);
    if (result == int(ic::RebindResult::Cancelled) || result == int(ic::RebindResult::Failed))
        rebindPopupRequested = false;
}

// Returns the session's result unchanged. Only Applied marks the bindings changed and drops the
// popup request; other results let the user choose again.
int InputEditor::ChooseRebindCandidate(ic::System& system, int index) {
    const int result = rebindSession.ApplyCandidate(system, index);
    if (result == int(ic::RebindResult::Applied)) {
        MarkBindingsChanged(system);
        rebindPopupRequested = false;
    }
    return result;
}

namespace {

// Both indices are bounds-checked, so a stale target shows "<invalid>" instead of reading past the
// registry.
void DrawTargetLines(const ic::Registry& registry, const ic::RebindTarget& target) {
    const char* mapName = "<invalid>";
    const char* actionName = "<invalid>";
    if (target.mapIndex != ic::kInvalidHandleIndex && target.mapIndex < registry.maps.size()) {
        const ic::MapDesc& map = registry.maps[target.mapIndex];
        mapName = map.name.c_str();
        if (target.actionIndex != ic::kInvalidHandleIndex && target.actionIndex < map.actions.size())
            actionName = map.actions[target.actionIndex].name.c_str();
    }
    ImGui::Text("Map: %s", mapName);
    ImGui::Text("Action: %s", actionName);
    if (target.bindingIndex < 0)
        ImGui::Text("Root Binding Index: <new binding>");
    else
        ImGui::Text("Root Binding Index: %d", target.bindingIndex);
    if (target.childPath.empty()) return;
    ImGui::Text("Path:");
    // Example: childPath {0, 2} prints "Path: 0 > 2" on one line.
    for (std::size_t i = 0; i < target.childPath.size(); ++i) {
        if (i > 0) {
            ImGui::SameLine();
            ImGui::Text(">");
        }
        ImGui::SameLine();
        ImGui::Text("%d", target.childPath[i]);
    }
}

}  // namespace

void InputEditor::DrawRebindPopup(ic::System& system) {
    // A capture that lost its popup (the UI that held it was closed and made anew) gets it back:
    // the capture must stay visible and cancellable while it withholds the window's input.
    const bool capturing = rebindSession.kind != RebindKind::None;
    // The request flag is cleared once the popup is opened. After that, only a lost popup causes
    // another OpenPopup call.
    if (capturing && (rebindPopupRequested || !ImGui::IsPopupOpen("Rebind Input"))) {
        ImGui::OpenPopup("Rebind Input");
        rebindPopupRequested = false;
    }
    // Passing popupOpen gives the modal a close button in its title bar; that button sets the flag
    // to false.
    bool popupOpen = true;
    if (ImGui::BeginPopupModal("Rebind Input", &popupOpen, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Once a candidate is applied the session is idle, and only a Close button remains until
        // the popup closes.
        if (rebindSession.kind != RebindKind::None) {
            DrawTargetLines(system.registry, rebindSession.target);
            ImGui::Separator();
            ImGui::TextWrapped("Move a device or press a button. Then choose one of the detected candidates.");
            if (rebindSession.candidates.empty()) {
                ImGui::TextDisabled("(no candidates yet)");
            } else {
                for (std::size_t i = 0; i < rebindSession.candidates.size(); ++i) {
                    // Two candidates may share a label; the index keeps their buttons apart.
                    ImGui::PushID(int(i));
                    const bool clicked = ImGui::Button(rebindSession.candidates[i].label.c_str(), ImVec2(340.0f, 0.0f));
                    ImGui::PopID();
                    // The modal closes only when the choice is applied; any other result keeps it
                    // open for another pick.
                    if (clicked && ChooseRebindCandidate(system, int(i)) == int(ic::RebindResult::Applied))
                        ImGui::CloseCurrentPopup();
                }
            }
            if (ImGui::Button("Cancel")) {
                rebindSession.Cancel();
                rebindPopupRequested = false;
                ImGui::CloseCurrentPopup();
            }
        } else if (ImGui::Button("Close")) {
            rebindPopupRequested = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // Closing through the title bar must cancel the capture. Otherwise the reopen check above
    // would bring the modal back on the next frame.
    if (!popupOpen && rebindSession.kind != RebindKind::None) {
        rebindSession.Cancel();
        rebindPopupRequested = false;
    }
}

}  // namespace Glimmerstack::packages::inputEditorImGui
