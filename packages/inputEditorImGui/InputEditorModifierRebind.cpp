// The modifier-button capture: the popup "Rebind Modifier Button" collects pressed buttons and
// writes the chosen one into a modifier processor's own button binding. The processor is shared
// by every copy of the registry, so the new button takes effect everywhere at once; the end of
// the frame rebuilds the runtime (which refreshes its scancode) through `bindingsChanged`.

#include "packages/inputEditorImGui/InputEditor.h"

#include "engine/input/BindingUtils.h"

#include <imgui.h>

namespace Glimmerstack::packages::inputEditorImGui {

void InputEditor::BeginModifierButtonRebind(ic::Binding& buttonBinding) {
    modifierTarget = &buttonBinding;
    modifierCandidates.clear();
    modifierRebindPopupRequested = true;
    modifierListening = true;
}

void InputEditor::StopModifierCapture() {
    modifierListening = false;
    modifierTarget = nullptr;
    modifierCandidates.clear();
}

void InputEditor::CollectModifierCandidates(const ic::RawInputFrame& frame) {
    for (ic::CaptureCandidate& candidate : ic::CaptureButtonCandidates(frame))
        if (!ic::ListsBinding(modifierCandidates, candidate.binding)) modifierCandidates.push_back(std::move(candidate));
}

bool InputEditor::ChooseModifierCandidate(std::size_t index) {
    if (modifierTarget == nullptr || index >= modifierCandidates.size()) return false;
    ic::Binding chosen = modifierCandidates[index].binding;
    chosen.action.clear();
    chosen.processors = modifierTarget->processors;
    chosen.children.clear();
    *modifierTarget = std::move(chosen);
    StopModifierCapture();
    bindingsChanged = true;
    return true;
}

void InputEditor::DrawModifierRebindPopup() {
    // As with the rebind popup: a running capture whose popup is gone opens it again.
    if (modifierListening && (modifierRebindPopupRequested || !ImGui::IsPopupOpen("Rebind Modifier Button"))) {
        ImGui::OpenPopup("Rebind Modifier Button");
        modifierRebindPopupRequested = false;
    }
    bool popupOpen = true;
    if (!ImGui::BeginPopupModal("Rebind Modifier Button", &popupOpen, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (!popupOpen && modifierListening) StopModifierCapture();
        return;
    }
    if (!modifierListening || modifierTarget == nullptr) {
        ImGui::TextDisabled("No modifier target.");
        if (ImGui::Button("Close")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::TextWrapped("Press a button (keyboard/mouse/gamepad/joystick).");
    ImGui::Separator();
    if (lastFrame == nullptr)
        ImGui::TextDisabled("(no raw input available)");
    else
        CollectModifierCandidates(*lastFrame);
    if (modifierCandidates.empty()) {
        ImGui::TextDisabled("(no candidates yet)");
    } else {
        for (std::size_t i = 0; i < modifierCandidates.size(); ++i) {
            ImGui::PushID(int(i));
            const bool clicked = ImGui::Button(modifierCandidates[i].label.c_str(), ImVec2(360.0f, 0.0f));
            ImGui::PopID();
            if (clicked && ChooseModifierCandidate(i)) ImGui::CloseCurrentPopup();
        }
    }
    if (ImGui::Button("Cancel")) {
        StopModifierCapture();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (!popupOpen && modifierListening) StopModifierCapture();
}

}  // namespace Glimmerstack::packages::inputEditorImGui
