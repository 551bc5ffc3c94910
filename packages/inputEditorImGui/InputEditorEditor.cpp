// The "Input Editor" window: the map and action list with the device-group selector, the
// bindings column (header, file controls, binding tree rows, splitter, description) and the
// processors column.

#include "packages/inputEditorImGui/InputEditor.h"

#include "engine/DearImGui.h"
#include "engine/input/BindingUtils.h"
#include "engine/input/Registry.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <string>

// Index
// [SECTION] Small widgets
// [SECTION] Window and columns
// [SECTION] Map list and device groups
// [SECTION] Row edits
// [SECTION] Binding rows

namespace Glimmerstack::packages::inputEditorImGui {

using ic::ActionType;
using ic::Binding;
using ic::BindingType;
using ic::Registry;

// [SECTION] Small widgets

namespace {

// 1.86 has no SeparatorText: a separator with the text under it.
void SeparatorText(const char* label) {
    ImGui::Separator();
    ImGui::TextUnformatted(label);
}

// Width ImGui gives a SmallButton with this label: the text width plus the frame padding on both
// sides.
float SmallButtonWidth(const char* text) {
    return ImGui::CalcTextSize(text).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// Width of a right-aligned strip of small buttons, with item spacing between neighbours.
float StripWidth(std::initializer_list<const char*> shown) {
    // Example: for three buttons of widths 50, 60 and 55 with an item spacing of 8, the strip is
    // 165 plus two gaps, so 181.
    float width = 0.0f;
    for (const char* text : shown) width += SmallButtonWidth(text);
    if (shown.size() > 1) width += ImGui::GetStyle().ItemSpacing.x * float(shown.size() - 1);
    return width;
}

// Gap kept between a button strip and the content region's right edge.
constexpr float kStripRightMargin = 18.0f;

// Moves the cursor to where a strip of this width ends 18 pixels before the right edge.
void BeginStrip(float strip) {
    // Stays on the row just drawn. The max keeps the strip from moving left over the text when the
    // text already reaches past the right-aligned position; the strip then starts just after the
    // text.
    ImGui::SameLine(0.0f, -1.0f);
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - strip - kStripRightMargin));
}

// A leaf row's text as a selectable, then the cursor placed for its button strip. The text is
// never cut: when it does not fit beside the strip, the strip goes on the line below it, and a
// text wider than the pane widens the pane's content (the pane scrolls sideways).
bool LeafRowSelectable(const std::string& text, bool selected, float strip) {
    // Passing true hides any text after "##", so the measured width matches what the selectable
    // shows.
    const float textWidth = ImGui::CalcTextSize(text.c_str(), nullptr, true).x;
    // Space left for the text between the cursor and the right-aligned strip. The selectable is
    // never narrower than 60 pixels, even when this is smaller or negative.
    const float beside = ImGui::GetContentRegionMax().x - ImGui::GetCursorPosX() - strip - kStripRightMargin;
    const bool fits = textWidth <= std::max(60.0f, beside);
    // A fitting row stretches the selectable up to the strip. An overlong row is at least as wide
    // as the text, so the text shows in full and the pane's content grows.
    const float width = fits ? std::max(60.0f, beside) : std::max(textWidth, ImGui::GetContentRegionAvail().x);
    const bool clicked = ImGui::Selectable(text.c_str(), selected, 0, ImVec2(width, 0.0f));
    // A fitting row keeps the strip on the same line. Otherwise no SameLine is issued, so the
    // cursor is already on the next line and only its x is right-aligned.
    if (fits) {
        BeginStrip(strip);
    } else {
        ImGui::SetCursorPosX(
            std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - strip - kStripRightMargin));
    }
    return clicked;
}

bool StripButton(const char* text, bool first) {
    // The first button is placed by BeginStrip or LeafRowSelectable; each later one follows on the
    // same line.
    if (!first) ImGui::SameLine(0.0f, -1.0f);
    return ImGui::SmallButton(text);
}

ImGuiTreeNodeFlags NodeFlags(bool selected) {
    // Trees start expanded, so a new composite shows its child rows without a click.
    return ImGuiTreeNodeFlags_DefaultOpen | (selected ? ImGuiTreeNodeFlags_Selected : 0);
}

// Root rows start with their index, child rows with their role.
std::string RowText(int rootIndex, const std::vector<int>& childPath, const char* rowLabel, const char* fallback,
                    const std::string& content) {
    // Example: root 3 with content "Space" gives "3: Space"; child {0} labelled "Set" gives "Set:
    // Space". The fallback applies only to child rows without a label.
    const std::string head = childPath.empty() ? std::to_string(rootIndex) : std::string(rowLabel ? rowLabel : fallback);
    return head + ": " + content;
}

// The ID scope of a node row: root index, each child index, then the role.
class RowIdScope {
public:
    // One push for the root, one for each child index and one for the role. Path {1,0} gives a
    // depth of 4, and the destructor pops exactly that many, so the ID stack stays balanced on
    // every return path.
    RowIdScope(int rootIndex, const std::vector<int>& childPath, const char* role) : depth_(2 + int(childPath.size())) {
        ImGui::PushID(rootIndex);
        for (int i : childPath) ImGui::PushID(i);
        ImGui::PushID(role);
    }
    ~RowIdScope() {
        for (int i = 0; i < depth_; ++i) ImGui::PopID();
    }
    // Copying is disabled, so a copy can never pop the same IDs a second time.
    RowIdScope(const RowIdScope&) = delete;
    RowIdScope& operator=(const RowIdScope&) = delete;

private:
    int depth_;
};

// Returns a copy of path with index appended: {1} and 0 give {1,0}. The parent's path is left
// unchanged.
std::vector<int> ChildPath(const std::vector<int>& path, int index) {
    std::vector<int> child = path;
    child.push_back(index);
    return child;
}

// Pads the children with make(node.action) until there are at least count of them. Extra children
// are kept. This is what makes indexing children[0..count-1] safe in the row drawers.
void CompleteChildren(Binding& node, std::size_t count, Binding (*make)(std::string)) {
    while (node.children.size() < count) node.children.push_back(make(node.action));
}

bool HasRebindableAction(const ic::MapDesc& map) {
    // Maps for which this returns false are left out of the map list entirely.
    return std::any_of(map.actions.begin(), map.actions.end(), [](const ic::ActionDesc& a) { return a.rebindable; });
}

std::string Trimmed(const std::string& text) {
    const char* const kSpace = " \t\n\v\f\r";
    // A string that is empty or all whitespace trims to empty. "  pad " becomes "pad".
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

// [SECTION] Window and columns

float InputEditor::UpperPaneHeight(float ratio, float h) {
    // Both bounds are kept only when the column is at least 228 pixels high (120 for the top plus
    // 108 for the bottom). Example: h=400 with ratio 0.2 gives 80, which is raised to 120; ratio
    // 0.85 gives 340, which is lowered to 292. Below 228 the raw ratio is used.
    float top = ratio * h;
    if (h >= 228.0f) {
        if (top < 120.0f)
            top = 120.0f;
        else if (top > h - 108.0f)
            top = h - 108.0f;
    }
    return top;
}

float InputEditor::DraggedSplitRatio(float ratio, float mouseDeltaY, float h) {
    // A column without height gives no ratio; dividing by it would leave NaN for good.
    if (!(h > 0.0f)) return ratio;
    // Example: ratio 0.5, a drag of 40 pixels down and h=400 give 0.6. The result is kept between
    // 0.2 and 0.85.
    return std::clamp(ratio + mouseDeltaY / h, 0.2f, 0.85f);
}

void InputEditor::DrawEditorWindow(ic::System& system) {
    // The lobby window may be smaller than the window's wanted first size: it is fitted inside.
    debug::SetNextWindowFirstUseInside(ImVec2(20.0f, 40.0f), ImVec2(1100.0f, 720.0f));
    // Begin returns false when the window is collapsed, but ImGui still needs End, which is why
    // End sits outside the if.
    if (ImGui::Begin(editorWindowTitle.c_str(), &editorOpen, 0)) {
        ImGui::TextUnformatted("inputCore editor");
        ImGui::Separator();
        const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                                      ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersInnerV |
                                      ImGuiTableFlags_BordersOuterV;
        // The three columns stretch by the weights 0.24, 0.36 and 0.40 until the user resizes
        // them.
        if (ImGui::BeginTable("rebind_editor_table", 3, flags, ImVec2(0.0f, 0.0f), 0.0f)) {
            ImGui::TableSetupColumn("Maps / Actions", ImGuiTableColumnFlags_WidthStretch, 0.24f);
            ImGui::TableSetupColumn("Bindings", ImGuiTableColumnFlags_WidthStretch, 0.36f);
            ImGui::TableSetupColumn("Processors / Values", ImGuiTableColumnFlags_WidthStretch, 0.40f);
            ImGui::TableHeadersRow();
            ImGui::TableNextRow(0, 0.0f);

            ImGui::TableSetColumnIndex(0);
            // The map column: global maps first, then the device-group selector, then the maps
            // scoped to device groups.
            ImGui::BeginChild("maps_actions_child", ImVec2(0.0f, 0.0f), false);
            SeparatorText("Global Maps");
            DrawMapList(system, false);
            DrawInputGroupSelector(system);
            SeparatorText("Device-Group Maps");
            DrawMapList(system, true);
            ImGui::EndChild();

            ImGui::TableSetColumnIndex(1);
            ic::ActionDesc* action = system.registry.FindAction(selectedMap, selectedAction);
            // The split layout is shown only for a selected action that exists and is rebindable.
            // Any other case shows the placeholder.
            if (action != nullptr && action->rebindable) {
                const RebindableActionInfo info{selectedMap, selectedAction, action->display, action->type};
                // The available height is read once, so the top pane, the 8-pixel splitter and the
                // bottom pane together fill exactly h.
                const float h = ImGui::GetContentRegionAvail().y;
                const float top = UpperPaneHeight(splitRatio, h);
                // Sideways scrolling keeps a binding text wider than the pane readable.
                ImGui::BeginChild("bindings_top_child", ImVec2(0.0f, top), true, ImGuiWindowFlags_HorizontalScrollbar);
                DrawBindingsColumnTop(system, *action, info);
                ImGui::EndChild();

                // An invisible 8-pixel-high button is the drag handle, and -FLT_MIN makes it full
                // width. It is painted by hand with the separator colour that matches its state.
                ImGui::InvisibleButton("bindings_splitter", ImVec2(-FLT_MIN, 8.0f));
                const bool held = ImGui::IsItemActive();
                const bool hovered = ImGui::IsItemHovered();
                const ImGuiCol colour = held ? ImGuiCol_SeparatorActive
                                             : (hovered ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator);
                ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                          ImGui::GetColorU32(colour), 0.0f);
                if (held || hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
                // Only while the handle is held does the vertical mouse motion of this frame move
                // the ratio. The new ratio takes effect on the next frame.
                if (held) splitRatio = DraggedSplitRatio(splitRatio, ImGui::GetIO().MouseDelta.y, h);

                // The action may be gone if a row edit repaired the selection; look it up again.
                action = system.registry.FindAction(selectedMap, selectedAction);
                // Height h - top - 8 takes what remains below the top pane and the splitter.
                ImGui::BeginChild("bindings_bottom_child", ImVec2(0.0f, h - top - 8.0f), true);
                if (action != nullptr) DrawBindingsColumnBottom(*action);
                ImGui::EndChild();
            } else {
                ImGui::BeginChild("bindings_child", ImVec2(0.0f, 0.0f), false);
                ImGui::TextDisabled("No rebindable action selected.");
                ImGui::EndChild();
            }

            ImGui::TableSetColumnIndex(2);
            ImGui::BeginChild("processors_child", ImVec2(0.0f, 0.0f), false);
            DrawSelectedActionProcessorsUi(system);
            // Runs after the processors UI, in the same frame.
            SyncSelectedInputGroup(system.registry);
            ImGui::EndChild();
            ImGui::EndTable();
        }
    }
    ImGui::End();
}

void InputEditor::DrawBindingsColumnBottom(ic::ActionDesc& action) {
    SeparatorText("Description");
    if (!action.description.empty()) {
        // Disabled and read-only, so the description can be selected and scrolled but not edited.
        ImGui::BeginDisabled(true);
        // Read-only: ImGui never writes the buffer, which std::string keeps NUL-terminated.
        ImGui::InputTextMultiline("##action_description", action.description.data(), action.description.size() + 1,
                                  ImVec2(-FLT_MIN, -FLT_MIN), ImGuiInputTextFlags_ReadOnly);
        ImGui::EndDisabled();
    } else {
        ImGui::TextDisabled("(no description)");
    }
}

// [SECTION] Map list and device groups

void InputEditor::DrawMapList(ic::System& system, bool deviceGroupMaps) {
    // Runs twice per frame: deviceGroupMaps false lists global maps, true lists device-group maps.
    // A map is listed only in the pass that matches its scope.
    for (std::size_t m = 0; m < system.registry.maps.size(); ++m) {
        const ic::MapDesc& map = system.registry.maps[m];
        if (map.deviceGroupScoped != deviceGroupMaps || !HasRebindableAction(map)) continue;
        const std::string label = deviceGroupMaps ? map.name : map.name + "  [global]";
        // When TreeNode returns false the node is closed and TreePop must not be called, so the
        // loop skips to the next map.
        if (!ImGui::TreeNode(label.c_str())) continue;
        for (std::size_t a = 0; a < system.registry.maps[m].actions.size(); ++a) {
            const ic::ActionDesc& action = system.registry.maps[m].actions[a];
            if (!action.rebindable) continue;
            // An empty display falls back to the action's name.
            const std::string& text = action.display.empty() ? action.name : action.display;
            const bool selected = selectedMap == system.registry.maps[m].name && selectedAction == action.name;
            if (ImGui::Selectable(text.c_str(), selected, 0, ImVec2(0.0f, 0.0f))) {
                // The map and action names are passed to SelectAction as copies, not as references
                // into the registry it receives.
                const std::string mapName = system.registry.maps[m].name;
                const std::string actionName = action.name;
                SelectAction(system, mapName, actionName);
            }
        }
        ImGui::TreePop();
    }
}

void InputEditor::DrawInputGroupSelector(ic::System& system) {
    ic::Registry& registry = system.registry;
    // Ensures the input groups exist before any group lookup below.
    ic::EnsureInputGroups(registry);
    // An empty or unknown selection falls back to the default group, and that group is activated
    // at once.
    if (selectedInputGroup.empty() || !ic::HasInputGroup(registry, selectedInputGroup)) {
        selectedInputGroup = ic::kDefaultInputGroup;
        ActivateSelectedInputGroup(system);
    }
    SeparatorText("Device Group");
    // The names are gathered only while the list is open, once in its frame.
    if (ImGui::BeginCombo("Active##global_input_group", selectedInputGroup.c_str(), 0)) {
        for (const std::string& name : ic::ListInputGroupNames(registry)) {
            const bool selected = name == selectedInputGroup;
            if (ImGui::Selectable(name.c_str(), selected, 0, ImVec2(0.0f, 0.0f))) SelectInputGroup(system, name);
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // Editing goes through a fixed 128-byte buffer, so a name longer than 127 characters is cut at
    // that point when copied in.
    char buffer[128];
    const std::size_t length = std::min(newInputGroupName.size(), sizeof buffer - 1);
    newInputGroupName.copy(buffer, length);
    buffer[length] = '\0';
    // InputText returns true only on a frame where the text changed, so the stored name is
    // replaced only by an edit.
    if (ImGui::InputText("New##global_input_group_name", buffer, sizeof buffer, 0)) newInputGroupName = buffer;

    const std::string candidate = Trimmed(newInputGroupName);
    // A name can be added only when, after trimming, it is not empty and no group already has it.
    // Example: "  pad " is added as "pad".
    const bool canAdd = !candidate.empty() && !ic::HasInputGroup(registry, candidate);
    ImGui::BeginDisabled(!canAdd);
    // The button is disabled when the name cannot be added, and canAdd is also checked before
    // acting.
    if (ImGui::Button("Add##global_input_group_add") && canAdd) AddInputGroupNamed(system, candidate);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Another group than "default" exists exactly when a selected one other than "default" does.
    const bool canDelete =
        selectedInputGroup != ic::kDefaultInputGroup && ic::HasInputGroup(registry, selectedInputGroup);
    ImGui::BeginDisabled(!canDelete);
    if (ImGui::Button("Delete##global_input_group_delete") && canDelete) DeleteSelectedInputGroup(system);
    ImGui::EndDisabled();
    ImGui::TextWrapped("The selected device group applies only to device-group maps/actions.");
}

// [SECTION] Row edits

void InputEditor::AddInputSlot(ic::System& system, ic::ActionDesc& action) {
    // The new slot's shape follows the action type and is appended after the existing bindings.
    action.bindings.push_back(MakeEmptySlotForActionType(action.name, action.type));
    MarkBindingsChanged(system);
    // The new slot becomes the selected root. Its index is size minus one after the push.
    selectedRootIndex = int(action.bindings.size()) - 1;
    selectedChildPath.clear();
}

bool InputEditor::EditNode(ic::System& system, ic::ActionDesc& action, int rootIndex, const std::vector<int>& childPath,
                           NodeEdit edit, ActionType nodeKind) {
    // A root index out of range changes nothing and returns false.
    if (rootIndex < 0 || rootIndex >= int(action.bindings.size())) return false;
    // Removing a root erases the whole binding, so every later root index moves down by one.
    if (edit == NodeEdit::Remove && childPath.empty()) {
        action.bindings.erase(action.bindings.begin() + rootIndex);
        MarkBindingsChanged(system);
        return true;
    }
    // Walks childPath from the root binding; a path that leads nowhere returns false with nothing
    // changed.
    Binding* node = ic::GetBindingByPath(&action.bindings[std::size_t(rootIndex)], childPath);
    if (node == nullptr) return false;
    // The action name is copied before the node is overwritten, since every case below replaces
    // *node.
    const std::string name = node->action;
    switch (edit) {
        case NodeEdit::ResetToggleShape: *node = Registry::ToggleSetReset(name); break;
        // A child keeps its place: it becomes the empty slot of its row's kind.
        case NodeEdit::Remove: *node = MakeEmptySlotForActionType(name, nodeKind); break;
        case NodeEdit::AxisButton: {
            // Builds a button driven by an axis with exactly one child, an empty 1D axis. The old
            // node's processors are moved onto it, and its other contents are dropped.
            Binding converted = Registry::ButtonFromAxis1D(name);
            converted.children.clear();
            converted.children.push_back(Registry::EmptyAxis1D(name));
            converted.processors = std::move(node->processors);
            *node = std::move(converted);
            break;
        }
        // The composite shape depends on nodeKind: the row's axis kind, not necessarily the
        // action's type.
        case NodeEdit::Composite: *node = MakeCompositeForActionType(name, nodeKind); break;
    }
    MarkBindingsChanged(system);
    return true;
}

// [SECTION] Binding rows

void InputEditor::DrawBindingsColumnTop(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info) {
    // Top pane order: names, file controls, active group, the Add Input Slot button, then the
    // rows.
    ImGui::Text("Map: %s", selectedMap.c_str());
    ImGui::Text("Action: %s", action.display.c_str());
    ImGui::Separator();
    DrawFileControls(system);
    ImGui::Separator();
    ImGui::TextDisabled("Active device group: %s", selectedInputGroup.c_str());
    if (ImGui::Button("Add Input Slot")) AddInputSlot(system, action);
    ImGui::Separator();
    DrawBindingList(system, action, info);
}

void InputEditor::DrawBindingList(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info) {
    if (action.bindings.empty()) {
        ImGui::TextDisabled("(no bindings)");
        return;
    }
    // Re-read the count after every row: a row may remove its own binding.
    for (int i = 0; i < int(action.bindings.size()); ++i)
        DrawRootBindingRow(system, action, info, i, action.bindings[std::size_t(i)]);
}

void InputEditor::DrawRootBindingRow(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info,
                                     int rootIndex, Binding& root) {
    // Button and axis actions draw their root as an ordinary row, with isRootRow true. Axis roots
    // also offer Composite. Toggle roots continue below, and any other type draws nothing.
    switch (action.type) {
        case ActionType::Button: DrawButtonNodeRow(system, action, info, rootIndex, root, {}, nullptr, true); return;
        case ActionType::Axis1D:
        case ActionType::Axis2D:
        case ActionType::Axis3D:
            DrawAxisNodeRow(system, action, info, rootIndex, root, {}, nullptr, action.type, true, true, 0.0f);
            return;
        case ActionType::Toggle: break;
        default: return;
    }

    // The toggle root: a set/reset pair shown as a tree of two button rows.
    const bool selected = rootIndex == selectedRootIndex && selectedChildPath.empty();
    ImGui::PushID(rootIndex);
    // A toggle counts as set/reset only when its root is CompositeKeyAxis1D with at least two
    // children; otherwise the label reads "<empty toggle>".
    const bool setReset = root.type == BindingType::CompositeKeyAxis1D && root.children.size() >= 2;
    const std::string text = std::to_string(rootIndex) + (setReset ? ": Toggle Set/Reset" : ": <empty toggle>");
    const bool open = ImGui::TreeNodeEx("toggle_root", NodeFlags(selected), "%s", text.c_str());
    // Clicking the tree node selects the root, with an empty child path.
    if (ImGui::IsItemClicked(0)) SelectBinding(rootIndex, {});
    BeginStrip(StripWidth({"Reset Shape", "Remove"}));
    const bool reset = StripButton("Reset Shape", true);
    const bool remove = StripButton("Remove", false);
    // On a button press the tree and the ID are popped before EditNode, so the ImGui stacks stay
    // balanced. Returning at once keeps the children of a binding that may have just been erased
    // or reshaped from being drawn.
    if (reset || remove) {
        if (open) ImGui::TreePop();
        ImGui::PopID();
        EditNode(system, action, rootIndex, {}, reset ? NodeEdit::ResetToggleShape : NodeEdit::Remove, ActionType::Toggle);
        return;
    }
    if (open) {
        if (root.type == BindingType::CompositeKeyAxis1D) {
            // Pads to two children, so the Set row ({0}) and the Reset row ({1}) always have a
            // node to draw.
            CompleteChildren(root, 2, &Registry::EmptyKeyButton);
            DrawButtonNodeRow(system, action, info, rootIndex, root.children[0], {0}, "Set", false);
            DrawButtonNodeRow(system, action, info, rootIndex, root.children[1], {1}, "Reset", false);
        }
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void InputEditor::DrawButtonNodeRow(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info,
                                    int rootIndex, Binding& node, const std::vector<int>& childPath,
                                    const char* rowLabel, bool isRootRow) {
    // The axis child row is drawn only for an axis-driven button whose axis-to-button flag is set.
    const bool axisTest = node.type == BindingType::ButtonFromAxis1D && node.axisToButtonEnabled;
    const bool offerAxisButton =
        !(node.type == BindingType::ButtonFromAxis1D && (node.axisToButtonEnabled || node.children.size() == 1));
    NodeEdit edit{};
    bool edited = false;
    {
        RowIdScope scope(rootIndex, childPath, rowLabel ? rowLabel : "ButtonNode");
        const bool selected = rootIndex == selectedRootIndex && childPath == selectedChildPath;
        const std::string text = RowText(rootIndex, childPath, rowLabel, "Button", BindingToStringOrEmpty(node));
        const float strip = offerAxisButton ? StripWidth({"Rebind", "Axis Btn", "Remove"}) : StripWidth({"Rebind", "Remove"});
        if (LeafRowSelectable(text, selected, strip)) SelectBinding(rootIndex, childPath);
        if (StripButton("Rebind", true)) BeginRebindForNode(system, info, ActionType::Button, rootIndex, childPath);
        if (offerAxisButton && StripButton("Axis Btn", false)) {
            edit = NodeEdit::AxisButton;
            edited = true;
        }
        // When Axis Btn and Remove are both reported in one frame, the Axis Btn edit wins.
        if (StripButton("Remove", false) && !edited) {
            edit = NodeEdit::Remove;
            edited = true;
        }
    }
    if (edited) {
        // On a root row the edit targets the root itself, so Remove erases the whole binding. A
        // child row's Remove resets that child to an empty button slot.
        EditNode(system, action, rootIndex, isRootRow ? std::vector<int>{} : childPath, edit, ActionType::Button);
        return;
    }
    if (axisTest) {
        // Ensures the axis child exists before it is drawn one level deeper, indented by 18 pixels
        // and without a Composite button.
        CompleteChildren(node, 1, &Registry::EmptyAxis1D);
        DrawAxisNodeRow(system, action, info, rootIndex, node.children[0], ChildPath(childPath, 0), "Axis",
                        ActionType::Axis1D, false, false, 18.0f);
    }
}

void InputEditor::DrawAxisNodeRow(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info,
                                  int rootIndex, Binding& node, const std::vector<int>& childPath, const char* rowLabel,
                                  ActionType nodeKind, bool isRootRow, bool offerComposite, float indent) {
    // A row counts as composite only when the node's type is the composite that matches nodeKind.
    // A composite of another kind is drawn as a leaf with its binding text.
    const bool composite = (nodeKind == ActionType::Axis1D && node.type == BindingType::CompositeKeyAxis1D) ||
                           (nodeKind == ActionType::Axis2D && node.type == BindingType::CompositeAxis2D) ||
                           (nodeKind == ActionType::Axis3D && node.type == BindingType::CompositeAxis3D);
    const char* compositeText = nodeKind == ActionType::Axis1D   ? "Composite 1D"
                                : nodeKind == ActionType::Axis2D ? "Composite 2D"
                                                                 : "Composite 3D";
    bool compositeClicked = false;
    bool removeClicked = false;
    {
        RowIdScope scope(rootIndex, childPath, rowLabel ? rowLabel : "AxisNode");
        if (indent > 0.0f) ImGui::Indent(indent);
        const bool selected = rootIndex == selectedRootIndex && childPath == selectedChildPath;
        const std::string text =
            RowText(rootIndex, childPath, rowLabel, "Axis", composite ? compositeText : BindingToStringOrEmpty(node));
        const float strip =
            offerComposite ? StripWidth({"Rebind", "Composite", "Remove"}) : StripWidth({"Rebind", "Remove"});
        bool open = false;
        // Composite rows are tree nodes with their children under them; leaf rows are selectables
        // with the strip after them.
        if (composite) {
            open = ImGui::TreeNodeEx("node", NodeFlags(selected), "%s", text.c_str());
            if (ImGui::IsItemClicked(0)) SelectBinding(rootIndex, childPath);
            BeginStrip(strip);
        } else if (LeafRowSelectable(text, selected, strip)) {
            SelectBinding(rootIndex, childPath);
        }
        if (StripButton("Rebind", true)) BeginRebindForNode(system, info, nodeKind, rootIndex, childPath);
        // The && skips the Composite button entirely when it is not offered, so only Rebind and
        // Remove appear.
        compositeClicked = offerComposite && StripButton("Composite", false);
        removeClicked = StripButton("Remove", false);
        if (open) {
            // When Remove was pressed the children are not drawn, since the node is about to be
            // replaced.
            if (!removeClicked) {
                if (nodeKind == ActionType::Axis1D) {
                    // A 1D composite is a pair of key buttons: child 0 is Negative and child 1 is
                    // Positive.
                    CompleteChildren(node, 2, &Registry::EmptyKeyButton);
                    DrawButtonNodeRow(system, action, info, rootIndex, node.children[0], ChildPath(childPath, 0),
                                      "Negative", false);
                    DrawButtonNodeRow(system, action, info, rootIndex, node.children[1], ChildPath(childPath, 1),
                                      "Positive", false);
                } else {
                    static const char* const kAxisLabels[] = {"X", "Y", "Z"};
                    // 2D has X and Y children and 3D adds Z. Each child is a 1D axis row that
                    // offers its own Composite and is indented by 18 pixels.
                    const int count = nodeKind == ActionType::Axis2D ? 2 : 3;
                    CompleteChildren(node, std::size_t(count), &Registry::EmptyAxis1D);
                    for (int i = 0; i < count; ++i)
                        DrawAxisNodeRow(system, action, info, rootIndex, node.children[std::size_t(i)],
                                        ChildPath(childPath, i), kAxisLabels[i], ActionType::Axis1D, false, true, 18.0f);
                }
            }
            // TreePop runs only when the node was opened, whether or not its children were drawn.
            ImGui::TreePop();
        }
        if (indent > 0.0f) ImGui::Unindent(indent);
    }
    // Composite and Remove are applied after the scope ends, with Composite taking precedence. A
    // root row targets the empty path, so Remove erases the whole binding.
    if (compositeClicked || removeClicked) {
        const std::vector<int> target = isRootRow ? std::vector<int>{} : childPath;
        EditNode(system, action, rootIndex, target, compositeClicked ? NodeEdit::Composite : NodeEdit::Remove, nodeKind);
    }
}

}  // namespace Glimmerstack::packages::inputEditorImGui
