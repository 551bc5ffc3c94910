// The "Processors / Values" column: the selected node with its options and own processors, the
// action's player processors, the game's processors (read-only) and the value-flow views. Every
// processor is a card with a one-line heading, move and remove buttons and its parameters.
//
// Edits are detected by comparing a processor's canonical text before and after its card, so a
// change of the text raises `bindingsChanged`; a modifier's enabled flag and factors are not part
// of its text and change the shared processor without a rebuild (but do count as unsaved changes).

#include "packages/inputEditorImGui/InputEditor.h"

#include "engine/input/BindingUtils.h"
#include "engine/input/AxisCalibration.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/Map.h"
#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/Scale.h"
#include "engine/input/SphericalClamp.h"
#include "engine/input/SourceAvailability.h"
#include "packages/inputEditorImGui/InputEditorProcessorUi.h"

#include <imgui.h>

#include <string>
#include <tuple>
#include <utility>

// Index
// [SECTION] Small widgets
// [SECTION] Column
// [SECTION] Cards
// [SECTION] Add menu and channels

namespace Glimmerstack::packages::inputEditorImGui {

using ic::ActionType;
using ic::Binding;
using ic::BindingType;
using ic::Channels;

// [SECTION] Small widgets

namespace {

// ImGui's short hover delay; 1.86 has no delayed hover flag, so the start of the hover is kept
// in ImGui's own state storage under the given key of the current ID scope.
constexpr float kShortHoverDelay = 0.15f;

// Returns true only once the last submitted item has been hovered without a break for
// kShortHoverDelay seconds, so it must be called right after that item. The key is hashed in the
// current ID scope, so the same key inside each card's PushID keeps a separate timer. Example:
// hover begins at t=10.00 and stores 10.00; at 10.10 the gap 0.10 is below 0.15 and gives false;
// at 10.15 it gives true.
bool IsItemHoveredShortDelay(const char* key) {
    const ImGuiID id = ImGui::GetID(key);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (!ImGui::IsItemHovered()) {
        // Writing -1 on every frame without hover restarts the timer, so leaving the item and
        // coming back waits the full delay again.
        storage->SetFloat(id, -1.0f);
        return false;
    }
    const float now = float(ImGui::GetTime());
    const float start = storage->GetFloat(id, -1.0f);
    // GetTime never goes below zero, so a negative stored value can only be the "no hover running"
    // mark. The first hovered frame records the start and still returns false.
    if (start < 0.0f) {
        storage->SetFloat(id, now);
        return false;
    }
    return now - start >= kShortHoverDelay;
}

// Draws a colored word for a slot's availability. Only the "unavailable" word gets a tooltip, and
// the hover check follows TextColored directly so it tests that word.
void AvailabilityText(bool available, const char* hoverKey) {
    if (available) {
        ImGui::TextColored(ImVec4(0.35f, 0.85f, 0.45f, 1.0f), "available");
        return;
    }
    ImGui::TextColored(ImVec4(0.95f, 0.55f, 0.35f, 1.0f), "unavailable");
    if (IsItemHoveredShortDelay(hoverKey)) ImGui::SetTooltip("This slot is ignored before processors run.");
}

// Frames the group of a card.
void EndCard() {
    ImGui::EndGroup();
    // After EndGroup the last item rect is the whole card group, so the border wraps every widget
    // of the card. It is drawn 6 px outside the group with 6 px rounding. This pairs with the
    // BeginGroup in DrawProcessorEditor, and every exit path there must reach it.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 6.0f, min.y - 6.0f), ImVec2(max.x + 6.0f, max.y + 6.0f),
                                        ImGui::GetColorU32(ImGuiCol_Border, 1.0f), 6.0f, 0, 1.0f);
    // Leaves 6 px below the frame so the next card's frame, which also reaches 6 px out, does not
    // touch this one.
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

// Returns a pointer to the processor's own channels field when its dynamic type is P or derives
// from it, otherwise null. The pointer is valid as long as the processor is.
template <class P>
Channels* ChannelsIf(ic::Processor& p) {
    auto* typed = dynamic_cast<P*>(&p);
    return typed != nullptr ? &typed->channels : nullptr;
}

// The channels of the kinds whose card shows the channel checkboxes (the modifier draws its own).
Channels* CardChannels(ic::Processor& p) {
    // The first matching kind wins. Any kind not listed here gives null, and its card shows no
    // channel checkboxes.
    Channels* channels = ChannelsIf<ic::ScaleProcessor>(p);
    if (!channels) channels = ChannelsIf<ic::OffsetProcessor>(p);
    if (!channels) channels = ChannelsIf<ic::MapProcessor>(p);
    if (!channels) channels = ChannelsIf<ic::ClampProcessor>(p);
    if (!channels) channels = ChannelsIf<ic::SphericalClampProcessor>(p);
    if (!channels) channels = ChannelsIf<ic::AxisCalibrationProcessor>(p);
    if (!channels) channels = ChannelsIf<ic::DeadzoneProcessor>(p);
    return channels;
}

// Shows a factor as a checkbox that is on above 0.5. Clicking writes exactly 1 or 0. Example: a
// stored 0.3 shows unchecked, and one click stores 1.0.
void DrawPassThroughCheckbox(const char* label, float& factor) {
    bool passes = factor > 0.5f;
    if (ImGui::Checkbox(label, &passes)) factor = passes ? 1.0f : 0.0f;
}

}  // namespace

// [SECTION] Column

void InputEditor::DrawProcessorList(std::vector<std::shared_ptr<ic::Processor>>& list, ActionType type,
                                    Channels visible, bool readOnly) {
    // Read-only game lists also land here when empty.
    if (list.empty()) {
        ImGui::TextDisabled("(none)");
        return;
    }
    // A keyboard activation stays live for the whole frame: after a card moved or removed a
    // processor, the card drawn next at its place would take the same ID and fire again. One
    // activation makes one edit, so the rest of the list waits for the next frame.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The copy keeps the identity of the processor at i. A swap leaves the size unchanged, so
        // comparing pointers is the only way to notice it.
        const std::shared_ptr<ic::Processor> drawn = list[i];
        const std::size_t before = list.size();
        DrawProcessorEditor(list, i, type, visible, readOnly);
        // Example: "Up" on card 2 swaps entries 1 and 2, the size stays the same, list[2] differs
        // from drawn, and the loop stops. After a removal of the last entry the size test is true
        // first, so list[i] is never read out of range.
        if (list.size() != before || list[i] != drawn) return;
    }
}

// A missing or non-rebindable action shows only a message; the action sections below are skipped
// as well. A root index out of range still draws the action sections.
void InputEditor::DrawSelectedActionProcessorsUi(ic::System& system) {
    ic::ActionDesc* action = system.registry.FindAction(selectedMap, selectedAction);
    if (action == nullptr || !action->rebindable) {
        ImGui::TextDisabled("No rebindable action selected.");
        return;
    }
    if (selectedRootIndex < 0 || selectedRootIndex >= int(action->bindings.size())) {
        if (ImGui::CollapsingHeader("Selected Node", ImGuiTreeNodeFlags_DefaultOpen))
            ImGui::TextDisabled("No binding selected.");
    } else {
        Binding& root = action->bindings[std::size_t(selectedRootIndex)];
        // A child path that does not resolve falls back to the root. isRoot then compares
        // addresses, so that fallback counts as the root.
        Binding* found = ic::GetBindingByPath(&root, selectedChildPath);
        Binding& node = found != nullptr ? *found : root;
        const bool isRoot = &node == &root;
        // Only a toggle action's root is shown as Toggle. Its children, and every node of other
        // action types, take their type from the binding itself.
        const ActionType nodeType = action->type == ActionType::Toggle && selectedChildPath.empty()
                                        ? ActionType::Toggle
                                        : NodeTypeFromBinding(node);
        const Channels visible = VisibleChannelsForSelectedPath(action->type, selectedChildPath, &node);
        if (ImGui::CollapsingHeader("Selected Node", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::TextDisabled("Type:");
            ImGui::SameLine();
            ImGui::TextUnformatted(ActionTypeLabel(nodeType));
            ImGui::TextWrapped("%s", BindingToStringOrEmpty(node).c_str());
            // Without a captured frame there is nothing to test availability against, so these
            // lines and the node value flow are left out.
            if (lastFrame != nullptr) {
                ImGui::TextDisabled("Slot:");
                ImGui::SameLine();
                // The slot line always tests the root, even when a child is selected. The two
                // hover keys differ so each "unavailable" word keeps its own tooltip timer.
                AvailabilityText(ic::IsBindingSourceAvailable(*lastFrame, root, nullptr), "##slot_hover");
                if (!isRoot) {
                    ImGui::TextDisabled("Node:");
                    ImGui::SameLine();
                    AvailabilityText(ic::IsBindingSourceAvailable(*lastFrame, node, nullptr), "##node_hover");
                }
            }
            // Node switches reach the players' copies only through a rebuild.
            if (ImGui::Checkbox("Enabled##selected_node_enabled", &node.enabled)) bindingsChanged = true;
            DrawNodeOptions(*action, node, isRoot);
            if (ImGui::CollapsingHeader("Node Processors", ImGuiTreeNodeFlags_DefaultOpen)) {
                DrawAddProcessorButtons(node.processors, nodeType, "SelectedInput");
                // Cards push their index as an ID. Without these distinct scopes, card 0 of the
                // node list and card 0 of the action list would share widget IDs.
                ImGui::PushID("SelectedNodeProcessors");
                DrawProcessorList(node.processors, nodeType, visible, false);
                ImGui::PopID();
            }
            if (lastFrame != nullptr && ImGui::CollapsingHeader("Node Value Flow", ImGuiTreeNodeFlags_DefaultOpen))
                DrawSelectedNodeValueSteps(*action, &root, &node, nodeType);
        }
    }

    if (!ImGui::CollapsingHeader("Selected Action", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::TextDisabled("Action:");
    ImGui::SameLine();
    ImGui::TextUnformatted(action->name.c_str());
    ImGui::TextDisabled("Type:");
    ImGui::SameLine();
    ImGui::TextUnformatted(ActionTypeLabel(action->type));
    // Action processors work on the channels of the action's type, not on those of the selected
    // node.
    const Channels actionChannels = ChannelsForActionType(action->type);
    if (ImGui::CollapsingHeader("Action Processors", ImGuiTreeNodeFlags_DefaultOpen)) {
        DrawAddProcessorButtons(action->processors, action->type, "ActionProcessors");
        ImGui::PushID("ActionProcessors");
        DrawProcessorList(action->processors, action->type, actionChannels, false);
        ImGui::PopID();
    }
    if (ImGui::CollapsingHeader("Game Output Processors", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::TextDisabled("Configured by game code. These are not saved with player bindings.");
        ImGui::PushID("GameOutputProcessors");
        // Passing readOnly draws these cards disabled with no add button, so game processors are
        // never edited here.
        DrawProcessorList(action->gameProcessors, action->type, actionChannels, true);
        ImGui::PopID();
    }
    if (lastFrame != nullptr && ImGui::CollapsingHeader("Action Value Flow", ImGuiTreeNodeFlags_DefaultOpen))
        DrawActionValueSteps(*action);
}

// Draws only for a toggle action's root or for a ButtonFromAxis1D node whose axis-to-button switch
// is on. Both groups appear when both hold.
void InputEditor::DrawNodeOptions(ic::ActionDesc& action, Binding& node, bool isRoot) {
    const bool toggleRoot = action.type == ActionType::Toggle && isRoot;
    const bool axisOptions = node.type == BindingType::ButtonFromAxis1D && node.axisToButtonEnabled;
    if (!toggleRoot && !axisOptions) return;
    if (!ImGui::CollapsingHeader("Node Options", ImGuiTreeNodeFlags_DefaultOpen)) return;
    bool changed = false;
    if (toggleRoot) {
        // The combo index is stored as is, so 0 means Pressed and 1 means Released.
        static const char* const kTriggers[] = {"Pressed", "Released"};
        int setOn = action.toggleSetOn;
        // Combo also reports picking the item that is already selected. The inequality keeps that
        // from counting as an edit.
        if (ImGui::Combo("Set On##toggle_set_on", &setOn, kTriggers, 2) && setOn != action.toggleSetOn) {
            action.toggleSetOn = setOn;
            changed = true;
        }
        int resetOn = action.toggleResetOn;
        if (ImGui::Combo("Reset On##toggle_reset_on", &resetOn, kTriggers, 2) && resetOn != action.toggleResetOn) {
            action.toggleResetOn = resetOn;
            changed = true;
        }
        if (axisOptions) ImGui::Separator();
    }
    if (axisOptions) {
        // The "|=" form always calls each widget, so every checkbox is drawn each frame. Rewriting
        // it with "||" would stop drawing the remaining widgets after the first change.
        changed |= ImGui::Checkbox("Axis To Button Enabled##axis_to_button_enabled", &node.axisToButtonEnabled);
        changed |= ImGui::Checkbox("Lower Limit##axis_to_button_use_min", &node.axisToButtonUseMin);
        changed |= ImGui::Checkbox("Upper Limit##axis_to_button_use_max", &node.axisToButtonUseMax);
        // A limit's value is editable only while that limit is ticked; the stored value stays when
        // the limit is off.
        if (node.axisToButtonUseMin)
            changed |= DragFiniteFloat("Active Above##axis_to_button_min", node.axisToButtonMin);
        if (node.axisToButtonUseMax)
            changed |= DragFiniteFloat("Active Below##axis_to_button_max", node.axisToButtonMax);
    }
    // Node options live in the binding copies, so any change asks for a rebuild.
    if (changed) bindingsChanged = true;
}

// [SECTION] Cards

void InputEditor::DrawProcessorEditor(std::vector<std::shared_ptr<ic::Processor>>& list, std::size_t index,
                                      ActionType type, Channels visible, bool readOnly) {
    // Out-of-range indexes and null entries draw nothing, so a null processor stays in the list
    // unseen.
    if (index >= list.size() || !list[index]) return;
    const std::shared_ptr<ic::Processor> processor = list[index];  // kept alive through a removal
    const ProcessorUiEntry* entry = FindEntry(processor);
    std::string before;
    if (!readOnly) {
        // fitChannels runs before the "before" snapshot. Channel adjustments it makes for the
        // current view therefore never count as an edit on their own. Read-only cards skip both
        // steps.
        if (entry != nullptr && entry->fitChannels) entry->fitChannels(*processor, visible, type);
        before = ProcessorToString(processor);
    }
    // Every widget of the card, including the tree node and the hover key, is scoped by list
    // position. This is why DrawProcessorList stops after a move.
    ImGui::PushID(int(index));
    ImGui::BeginGroup();
    const std::string title = entry != nullptr ? entry->describe(*processor, visible, type) : "Custom Processor";
    const bool open = ImGui::TreeNodeEx("processor_node", ImGuiTreeNodeFlags_DefaultOpen, "%s", title.c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("[i]");
    if (IsItemHoveredShortDelay("##info_hover")) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
        ImGui::TextUnformatted(readOnly ? "Game-owned processor. It is configured by code and shown here for inspection."
                                        : "Processor editor card. Reordering and removal affect execution order.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }

    auto channelEditor = [&] {
        if (Channels* channels = CardChannels(*processor)) DrawChannelsEditor("Channels", *channels, visible);
    };

    // Read-only cards draw their widgets inside a disabled block with no move or remove buttons.
    // They return before the text comparison, so they never raise bindingsChanged.
    if (readOnly) {
        ImGui::SameLine();
        ImGui::TextDisabled("code");
        if (open) {
            ImGui::BeginDisabled(true);
            if (entry != nullptr)
                entry->drawEditor(*processor, visible, type);
            else
                ImGui::TextDisabled("Custom processor editor not implemented.");
            channelEditor();
            ImGui::EndDisabled();
            ImGui::TextDisabled("Game-owned processor configured by code.");
            ImGui::TreePop();
        }
        EndCard();
        ImGui::PopID();
        return;
    }

    // A move or removal ends the card early but repeats the normal closing steps, so the tree,
    // group and ID stacks stay balanced. The card body is not drawn on that frame.
    auto structural = [&](auto&& change) {
        if (open) ImGui::TreePop();
        change();
        bindingsChanged = true;
        EndCard();
        ImGui::PopID();
    };
    // "Up" exists only past the first card and "Down" only before the last, so both swaps stay in
    // range.
    if (index > 0) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Up")) return structural([&] { std::swap(list[index], list[index - 1]); });
    }
    if (index + 1 < list.size()) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Down")) return structural([&] { std::swap(list[index], list[index + 1]); });
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Remove")) return structural([&] { list.erase(list.begin() + std::ptrdiff_t(index)); });

    if (open) {
        if (auto* modifier = dynamic_cast<ic::ModifierProcessor*>(processor.get())) {
            // The snapshot covers the enabled flag and both factors, which the canonical text does
            // not include. It is compared after the widgets to notice their edits.
            const auto factors = [modifier] {
                return std::tuple(modifier->enabled, modifier->inactive, modifier->active);
            };
            const auto factorsBefore = factors();
            ImGui::Checkbox("Enabled##modifier_processor_enabled", &modifier->enabled);
            ImGui::SameLine();
            if (ImGui::SmallButton("Rebind##modifier_btn")) BeginModifierButtonRebind(modifier->button);
            ImGui::Text("Button: %s", BindingToStringOrEmpty(modifier->button).c_str());
            // For button and toggle values the factors act as on/off pass-through switches.
            // Channels are forced to X on every frame the card is open.
            if (type == ActionType::Button || type == ActionType::Toggle) {
                DrawPassThroughCheckbox("Off = pass through##modifier_button_off", modifier->inactive);
                DrawPassThroughCheckbox("On = pass through##modifier_button_on", modifier->active);
                modifier->channels = ic::kChannelX;
                ImGui::TextDisabled("Button/toggle modifier uses boolean pass-through.");
            } else {
                // Axis values take free factors and the usual channel checkboxes.
                DragFiniteFloat("Inactive", modifier->inactive);
                DragFiniteFloat("Active", modifier->active);
                DrawChannelsEditor("Channels", modifier->channels, visible);
            }
            // The runtime shares this processor, so no rebuild is needed; the file holds them all the same.
            if (factors() != factorsBefore) NoteUnsavedChanges();
        } else if (entry != nullptr) {
            entry->drawEditor(*processor, visible, type);
            channelEditor();
        } else {
            ImGui::TextDisabled("Custom processor editor not implemented.");
        }
        ImGui::TreePop();
    }
    EndCard();
    ImGui::PopID();
    // Example: dragging a scale factor changes the processor's description, so the texts differ
    // and a rebuild is requested.
    if (ProcessorToString(processor) != before) bindingsChanged = true;
}

// Describes with all channels and Axis3D, so the text does not depend on where the processor is
// shown. Unknown kinds all give "Custom Processor", so their edits cannot be seen by text.
std::string InputEditor::ProcessorToString(const std::shared_ptr<ic::Processor>& p) {
    if (!p) return "<null>";
    const ProcessorUiEntry* entry = FindEntry(p);
    return entry != nullptr ? entry->describe(*p, ic::kChannelsAll, ActionType::Axis3D) : "Custom Processor";
}

std::string InputEditor::ChannelsToString(Channels channels) { return ChannelsToStringLocal(channels); }
const char* InputEditor::AxisChannelName(ic::AxisChannel channel) { return AxisChannelNameLocal(channel); }

// [SECTION] Add menu and channels

void InputEditor::DrawAddProcessorButtons(std::vector<std::shared_ptr<ic::Processor>>& list, ActionType type,
                                          const char* idSuffix) {
    // A null suffix falls back to "Default". The suffix keeps the popups of the node list and the
    // action list apart.
    const std::string suffix = idSuffix != nullptr ? idSuffix : "Default";
    const std::string popup = "AddProcessorPopup##" + suffix;
    if (ImGui::Button(("+ Add##AddProcessorButton_" + suffix).c_str())) ImGui::OpenPopup(popup.c_str());
    if (!ImGui::BeginPopup(popup.c_str())) return;
    ImGui::TextDisabled("Add processor to %s", ActionTypeLabel(type));
    ImGui::Separator();
    for (const ProcessorUiEntry& row : ProcessorUiRegistry()) {
        // A row without a supports test is offered for every action type.
        if (row.supports && !row.supports(type)) continue;
        if (ImGui::MenuItem(row.label)) {
            // New processors go to the end of the list, so they run after the existing ones.
            list.push_back(row.create());
            bindingsChanged = true;
        }
    }
    ImGui::EndPopup();
}

void InputEditor::DrawChannelsEditor(const char* label, Channels& channels, Channels visible) {
    // Masking happens on every call, so bits outside the visible set are cleared even when nothing
    // is clicked.
    const bool single = visible == ic::kChannelX || visible == ic::kChannelY || visible == ic::kChannelZ;
    if (single) {
        // A one-axis value is always processed on X, whatever channel it stands for.
        channels = MaskChannels(channels, ic::kChannelX);
        ImGui::Text("%s", label);
        ImGui::PushID(label);
        bool x = (channels & ic::kChannelX) != 0;
        if (ImGui::Checkbox(SingleVisibleChannelLabel(visible), &x)) channels = x ? ic::kChannelX : Channels(0);
        ImGui::PopID();
        return;
    }
    // Example: visible X|Y with channels X|Z leaves X.
    channels = MaskChannels(channels, visible);
    ImGui::Text("%s", label);
    ImGui::PushID(label);
    static const char* const kNames[] = {"X", "Y", "Z"};
    bool first = true;
    // Bit i is labelled kNames[i], and only the visible bits get a checkbox. They are kept on one
    // row.
    for (int bit = 0; bit < 3; ++bit) {
        const Channels mask = Channels(1u << bit);
        if (!(visible & mask)) continue;
        if (!first) ImGui::SameLine();
        first = false;
        bool on = (channels & mask) != 0;
        if (ImGui::Checkbox(kNames[bit], &on)) channels = on ? Channels(channels | mask) : Channels(channels & ~mask);
    }
    ImGui::PopID();
}

void InputEditor::DrawAxisChannelCombo(const char* label, ic::AxisChannel& channel, bool allowZ) {
    DrawAxisChannelComboLocal(label, channel, allowZ);
}

}  // namespace Glimmerstack::packages::inputEditorImGui
