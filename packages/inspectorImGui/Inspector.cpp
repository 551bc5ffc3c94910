/*
 * Builds and draws a two-pane Dear ImGui window of categories, whose items point at caller-owned
 * values, hold function objects, or carry fixed text. Every Add method goes through AppendItem,
 * which finds or creates the category by name and appends an Item whose kind decides how CopyValue
 * formats it and how DrawEditor edits the value behind target. DrawWindow clears every change
 * flag, clamps selectedCategory, and draws the category list before the value pane, so a click
 * switches the page in the same frame. Each row stores its widget's result in changed for
 * WasChangedThisFrame. CopyText turns one category into the clipboard text.
 */
#include "packages/inspectorImGui/Inspector.h"

#include <cfloat>
#include <cstring>
#include <locale>
#include <sstream>
#include <utility>

#include <imgui.h>

#include "engine/DearImGui.h"
#include "packages/imguiMenuBar/MenuBar.h"

namespace Glimmerstack::packages::inspectorImGui {

// Index
// [SECTION] Model
// [SECTION] Copy text
// [SECTION] Window

// ---------------------------------------------------------------------------------------------
// [SECTION] Model
// ---------------------------------------------------------------------------------------------

void Inspector::RegisterToMenuBar(imguiMenuBar::MenuBar& menuBar, bool startOpen, const std::string& menu) {
    // open is set before its address is handed to the menu bar, so the menu shows the starting
    // state from the first frame.
    open = startOpen;
    menuBar.AddWindow(title, &open, menu);
}

Inspector::Category& Inspector::AddCategory(const std::string& name) {
    categories.push_back(Category{name, {}});
    return categories.back();
}

Inspector::Category* Inspector::FindCategory(std::string_view name) {
    for (Category& category : categories)
        if (category.name == name) return &category;
    return nullptr;
}

const Inspector::Category* Inspector::FindCategory(std::string_view name) const {
    for (const Category& category : categories)
        if (category.name == name) return &category;
    return nullptr;
}

Inspector::Category& Inspector::GetOrAddCategory(const std::string& name) {
    // Adds that name the same category land together in its first occurrence, even if AddCategory
    // created duplicates.
    if (Category* found = FindCategory(name)) return *found;
    return AddCategory(name);
}

void Inspector::Clear() {
    categories.clear();
    // Reset to 0 even though no category is left; DrawWindow shows the empty message before it
    // ever indexes with it.
    selectedCategory = 0;
}

// False both when the category or label is missing and when the item did not change. With
// duplicate labels, only the first item is consulted.
bool Inspector::WasChangedThisFrame(std::string_view category, std::string_view label) const {
    const Category* found = FindCategory(category);
    if (found == nullptr) return false;
    for (const Item& item : found->items)
        if (item.label == label) return item.changed;
    return false;
}

// The returned reference stays valid only until the next append to that category's vector, and
// creating a new category can move every existing category.
Inspector::Item& Inspector::AppendItem(const std::string& category, ItemKind kind, const std::string& label,
                                       void* target) {
    Item item;
    item.kind = kind;
    item.label = label;
    item.target = target;
    auto& items = GetOrAddCategory(category).items;
    items.push_back(std::move(item));
    return items.back();
}

void Inspector::AddInt(const std::string& category, const std::string& label, int& value) {
    AppendItem(category, ItemKind::Int, label, &value);
}

void Inspector::AddFloat(const std::string& category, const std::string& label, float& value, float speed, float min,
                         float max, bool useRange) {
    // The float bounds are stored widened into the double fields; DrawDrag narrows them back.
    Item& item = AppendItem(category, ItemKind::Float, label, &value);
    item.speed = speed;
    item.min = min;
    item.max = max;
    item.useRange = useRange;
}

void Inspector::AddDouble(const std::string& category, const std::string& label, double& value, float speed,
                          double min, double max, bool useRange) {
    Item& item = AppendItem(category, ItemKind::Double, label, &value);
    item.speed = speed;
    item.min = min;
    item.max = max;
    item.useRange = useRange;
}

void Inspector::AddBool(const std::string& category, const std::string& label, bool& value) {
    AppendItem(category, ItemKind::Bool, label, &value);
}

void Inspector::AddVec2(const std::string& category, const std::string& label, glm::vec2& value) {
    AppendItem(category, ItemKind::Vec2, label, &value);
}

void Inspector::AddVec3(const std::string& category, const std::string& label, glm::vec3& value) {
    AppendItem(category, ItemKind::Vec3, label, &value);
}

void Inspector::AddColor3(const std::string& category, const std::string& label, glm::vec3& color) {
    AppendItem(category, ItemKind::Color3, label, &color);
}

void Inspector::AddColor4(const std::string& category, const std::string& label, glm::vec4& color) {
    AppendItem(category, ItemKind::Color4, label, &color);
}

void Inspector::AddText(const std::string& category, const std::string& label, char* buffer, unsigned long capacity) {
    // A capacity of 0 makes HasTextBuffer false, so the row draws as "(no value)" and copies as
    // empty.
    AppendItem(category, ItemKind::Text, label, buffer).textCapacity = capacity;
}

void Inspector::AddButton(const std::string& category, const std::string& label, std::function<void()> onClick) {
    AppendItem(category, ItemKind::Button, label, nullptr).onClick = std::move(onClick);
}

void Inspector::AddSeparator(const std::string& category) {
    AppendItem(category, ItemKind::Separator, std::string(), nullptr);
}

void Inspector::AddReadonlyText(const std::string& category, const std::string& label, std::string text) {
    AppendItem(category, ItemKind::ReadonlyText, label, nullptr).text = std::move(text);
}

void Inspector::AddReadonlyText(const std::string& category, const std::string& label,
                                std::function<std::string()> textSource) {
    AppendItem(category, ItemKind::ReadonlyTextFunction, label, nullptr).textSource = std::move(textSource);
}

void Inspector::AddEnumCombo(const std::string& category, const std::string& label, int& index,
                             std::vector<std::string> labels) {
    AppendItem(category, ItemKind::EnumCombo, label, &index).enumLabels = std::move(labels);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Copy text
// ---------------------------------------------------------------------------------------------

namespace {

// printf's %g at precision 6 in the C locale, whatever the program's global locale is.
std::string FormatInspectorFloat(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    out << value;
    return out.str();
}

std::string FormatInspectorVec3(const glm::vec3& v) {
    return "(" + FormatInspectorFloat(v.x) + ", " + FormatInspectorFloat(v.y) + ", " + FormatInspectorFloat(v.z) + ")";
}

std::string FormatInspectorVec4(const glm::vec4& v) {
    return "(" + FormatInspectorFloat(v.x) + ", " + FormatInspectorFloat(v.y) + ", " + FormatInspectorFloat(v.z) +
           ", " + FormatInspectorFloat(v.w) + ")";
}

bool HasTextBuffer(const Inspector::Item& item) { return item.target != nullptr && item.textCapacity > 0; }

std::string TextBufferContents(const Inspector::Item& item) {
    if (!HasTextBuffer(item)) return {};
    // Bounded by the capacity, so a buffer that lost its terminating zero is not read past its end.
    const char* buffer = static_cast<const char*>(item.target);
    // For example, with capacity 8 and no zero byte in the buffer, exactly 8 characters are
    // copied.
    return std::string(buffer, strnlen(buffer, item.textCapacity));
}

std::string SourcedText(const Inspector::Item& item) { return item.textSource ? item.textSource() : std::string(); }

bool EnumIndexInRange(const Inspector::Item& item, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < item.enumLabels.size();
}

// Read-only kinds are handled before the null check because their target is null by design. Floats
// are widened to double and share the Double formatting.
std::string CopyValue(const Inspector::Item& item) {
    if (item.kind == ItemKind::ReadonlyText) return item.text;
    if (item.kind == ItemKind::ReadonlyTextFunction) return SourcedText(item);
    if (item.target == nullptr) return {};
    switch (item.kind) {
    case ItemKind::Int: return std::to_string(*static_cast<const int*>(item.target));
    case ItemKind::Float: return FormatInspectorFloat(*static_cast<const float*>(item.target));
    case ItemKind::Double: return FormatInspectorFloat(*static_cast<const double*>(item.target));
    case ItemKind::Bool: return *static_cast<const bool*>(item.target) ? "true" : "false";
    case ItemKind::Vec2: {
        const auto& v = *static_cast<const glm::vec2*>(item.target);
        return "(" + FormatInspectorFloat(v.x) + ", " + FormatInspectorFloat(v.y) + ")";
    }
    case ItemKind::Vec3:
    case ItemKind::Color3: return FormatInspectorVec3(*static_cast<const glm::vec3*>(item.target));
    case ItemKind::Color4: return FormatInspectorVec4(*static_cast<const glm::vec4*>(item.target));
    case ItemKind::Text: return TextBufferContents(item);
    case ItemKind::EnumCombo: {
        const int index = *static_cast<const int*>(item.target);
        // An index outside the labels is copied as the bare number, e.g. 5 with three labels gives
        // "5". A valid index 1 with labels {"Low","High"} gives "High (1)".
        if (!EnumIndexInRange(item, index)) return std::to_string(index);
        return item.enumLabels[static_cast<std::size_t>(index)] + " (" + std::to_string(index) + ")";
    }
    // Button and Separator end here; CopyText skips them anyway.
    default: return {};
    }
}

}  // namespace

// For example, a category "Camera" with one int item "Fov" holding 60 yields "[Camera]\nFov =
// 60\n". Any item with an empty label is skipped, whatever its kind.
std::string Inspector::CopyText(const Category& category) {
    std::ostringstream out;
    out << "[" << category.name << "]\n";
    for (const Item& item : category.items) {
        if (item.kind == ItemKind::Button || item.kind == ItemKind::Separator || item.label.empty()) continue;
        out << item.label << " = " << CopyValue(item) << "\n";
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Window
// ---------------------------------------------------------------------------------------------

namespace {

constexpr ImGuiTableFlags kOuterTableFlags =
    ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchSame;
constexpr ImGuiTableFlags kValueTableFlags =
    ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchProp;
static_assert(kOuterTableFlags == 0x8201 && kValueTableFlags == 0x6240);

// Without a range both bounds are 0. Dear ImGui does not clamp a drag whose minimum is not below
// its maximum, so the value is unbounded. Ranged bounds are narrowed from double to float.
bool DrawDrag(float* value, float speed, const Inspector::Item& item) {
    const float lower = item.useRange ? static_cast<float>(item.min) : 0.0f;
    const float upper = item.useRange ? static_cast<float>(item.max) : 0.0f;
    return ImGui::DragFloat("##value", value, speed, lower, upper, "%.3f");
}

bool DrawEnumCombo(const Inspector::Item& item) {
    if (item.enumLabels.empty()) {
        ImGui::TextDisabled("(no enum labels)");
        return false;
    }
    // The pointers borrow enumLabels' storage and are used only within this call.
    std::vector<const char*> labels;
    labels.reserve(item.enumLabels.size());
    for (const std::string& label : item.enumLabels) labels.push_back(label.c_str());
    int& stored = *static_cast<int*>(item.target);
    const int count = static_cast<int>(labels.size());
    // For example, a stored 7 with three labels shows entry 2, and a stored -1 shows entry 0.
    int shown = stored < 0 ? 0 : (stored > count - 1 ? count - 1 : stored);
    // An index outside the labels is shown clamped but kept until the user picks an entry.
    if (!ImGui::Combo("##value", &shown, labels.data(), count, -1)) return false;
    // Written only when the user actually picks an entry.
    stored = shown;
    return true;
}

// The widget of a value row; its result is the item's change flag.
bool DrawEditor(Inspector::Item& item) {
    // Read-only kinds come first since they legitimately have no target.
    switch (item.kind) {
    case ItemKind::ReadonlyText: ImGui::TextUnformatted(item.text.c_str()); return false;
    case ItemKind::ReadonlyTextFunction: {
        // Called once per draw; the copy keeps the c_str pointer alive while the text is drawn.
        const std::string text = SourcedText(item);
        ImGui::TextUnformatted(text.c_str());
        return false;
    }
    default: break;
    }
    // Only a row edited through the public members can lack its value; drawing a widget over a
    // null address would crash.
    if (item.target == nullptr || (item.kind == ItemKind::Text && !HasTextBuffer(item))) {
        ImGui::TextDisabled("(no value)");
        return false;
    }
    switch (item.kind) {
    // Buttons step by 1, or by 100 in Dear ImGui's fast mode.
    case ItemKind::Int: return ImGui::InputInt("##value", static_cast<int*>(item.target), 1, 100, 0);
    case ItemKind::Float: return DrawDrag(static_cast<float*>(item.target), item.speed, item);
    case ItemKind::Double: {
        double& value = *static_cast<double*>(item.target);
        // The drag edits a float copy, and the double is written back only on a reported change,
        // so an untouched double keeps its exact value.
        float copy = static_cast<float>(value);
        if (!DrawDrag(&copy, item.speed, item)) return false;
        value = copy;
        return true;
    }
    case ItemKind::Bool: return ImGui::Checkbox("##value", static_cast<bool*>(item.target));
    case ItemKind::Vec2:
        // Vectors use a fixed speed of 0.01 and no bounds; item.speed and the range apply only to
        // Float and Double.
        return ImGui::DragFloat2("##value", &static_cast<glm::vec2*>(item.target)->x, 0.01f, 0.0f, 0.0f, "%.3f", 0);
    case ItemKind::Vec3:
        return ImGui::DragFloat3("##value", &static_cast<glm::vec3*>(item.target)->x, 0.01f, 0.0f, 0.0f, "%.3f", 0);
    // The widget edits the components in place through the address of x, the first of the vector's
    // contiguous components.
    case ItemKind::Color3: return ImGui::ColorEdit3("##value", &static_cast<glm::vec3*>(item.target)->x, 0);
    case ItemKind::Color4: return ImGui::ColorEdit4("##value", &static_cast<glm::vec4*>(item.target)->x, 0);
    case ItemKind::Text:
        // The capacity includes the terminating zero, so at most capacity - 1 characters can be
        // typed.
        return ImGui::InputText("##value", static_cast<char*>(item.target), item.textCapacity, 0, nullptr, nullptr);
    case ItemKind::EnumCombo: return DrawEnumCombo(item);
    default: return false;
    }
}

// Each item fills one table row, with the label in column 0 and the widget in column 1. Separators
// draw a line across both columns.
void DrawRow(Inspector::Item& item) {
    ImGui::TableNextRow(0, 0.0f);
    ImGui::TableSetColumnIndex(0);
    if (item.kind == ItemKind::Separator) {
        ImGui::Separator();
        ImGui::TableSetColumnIndex(1);
        ImGui::Separator();
        return;
    }
    if (item.kind == ItemKind::Button) {
        // A button shows its label on itself, so the label cell gets an empty text.
        ImGui::TextUnformatted("");
        ImGui::TableSetColumnIndex(1);
        item.changed = ImGui::Button(item.label.c_str(), ImVec2(0.0f, 0.0f));
        // The callback runs during drawing, only in the frame the click is reported and only when
        // a function was stored.
        if (item.changed && item.onClick) item.onClick();
        return;
    }
    // Lowers the label to the baseline of the framed widget in the next column.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(item.label.c_str());
    ImGui::TableSetColumnIndex(1);
    // -FLT_MIN stretches the widget to the right edge of its cell.
    ImGui::SetNextItemWidth(-FLT_MIN);
    item.changed = DrawEditor(item);
}

}  // namespace

void Inspector::DrawWindow() {
    if (!open) return;
    // Flags in every category are cleared, so only items on the visible page can report a change
    // this frame.
    for (Category& category : categories)
        for (Item& item : category.items) item.changed = false;

    debug::SetNextWindowFirstUseInside(ImVec2(980.0f, 40.0f), ImVec2(900.0f, 720.0f));
    if (ImGui::Begin(title.c_str(), &open, 0)) {
        if (categories.empty()) {
            ImGui::TextDisabled("(no inspector categories)");
        } else {
            // For example, with three categories a selection of 5 becomes 2. This also repairs an
            // index left stale by Clear or by removed categories.
            const auto last = static_cast<std::int32_t>(categories.size()) - 1;
            if (selectedCategory < 0) selectedCategory = 0;
            if (selectedCategory > last) selectedCategory = last;
            if (ImGui::BeginTable("inspector_table", 2, kOuterTableFlags, ImVec2(0.0f, 0.0f), 0.0f)) {
                // The list keeps a fixed 220-pixel column, and the values stretch over the rest.
                ImGui::TableSetupColumn("Categories", ImGuiTableColumnFlags_WidthFixed, 220.0f);
                ImGui::TableSetupColumn("Values", ImGuiTableColumnFlags_WidthStretch);
                ImGui::TableNextRow(0, 0.0f);
                ImGui::TableSetColumnIndex(0);
                DrawCategoryList();
                ImGui::TableSetColumnIndex(1);
                // A click in the list above has already moved the selection for this frame.
                DrawValuePane(categories[static_cast<std::size_t>(selectedCategory)]);
                ImGui::EndTable();
            }
        }
    }
    // Called whatever Begin returned, as Dear ImGui requires.
    ImGui::End();
}

void Inspector::DrawCategoryList() {
    // Dear ImGui wants EndChild whatever BeginChild returned.
    if (ImGui::BeginChild("inspector_categories", ImVec2(0.0f, 0.0f), false, 0)) {
        for (std::size_t i = 0; i < categories.size(); ++i) {
            // The selection is kept as an index, not a pointer, so it survives the category vector
            // growing.
            const bool selected = static_cast<std::int32_t>(i) == selectedCategory;
            if (ImGui::Selectable(categories[i].name.c_str(), selected, 0, ImVec2(0.0f, 0.0f)))
                selectedCategory = static_cast<std::int32_t>(i);
        }
    }
    ImGui::EndChild();
}

void Inspector::DrawValuePane(Category& category) {
    if (ImGui::BeginChild("inspector_values", ImVec2(0.0f, 0.0f), false, 0)) {
        ImGui::Text("%s", category.name.c_str());
        ImGui::SameLine();
        // Copies the values as they are at the moment of the click.
        if (ImGui::SmallButton("Copy Values")) ImGui::SetClipboardText(CopyText(category).c_str());
        ImGui::Separator();
        if (ImGui::BeginTable("inspector_value_table", 2, kValueTableFlags, ImVec2(0.0f, 0.0f), 0.0f)) {
            ImGui::TableSetupColumn("Label", ImGuiTableColumnFlags_WidthFixed, 280.0f);
            ImGui::TableSetupColumn("Editor", ImGuiTableColumnFlags_WidthStretch);
            for (std::size_t i = 0; i < category.items.size(); ++i) {
                // The row index scopes the "##value" ids, so equal labels in one category do not
                // clash. A row's widget state follows its position, not its label.
                ImGui::PushID(static_cast<int>(i));
                DrawRow(category.items[i]);
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    ImGui::EndChild();
}

}  // namespace Glimmerstack::packages::inspectorImGui
