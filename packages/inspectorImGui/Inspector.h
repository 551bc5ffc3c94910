#pragma once
// The developer "Inspector" window: named categories of rows, each row editing a value that its
// caller owns (an int, float, double, bool, 2- or 3-vector, colour, text buffer or an index into
// labels), showing a text, running an action, or separating rows.
//
// Ownership and lifetime: an item keeps only the address of its value; the caller keeps the
// value alive and in place until the next Clear or the inspector's destruction. Values inside
// containers that can move are registered only while the container is stable, and the page is
// rebuilt (Clear, then every add again) when it changes. Function objects handed to AddButton
// and AddReadonlyText belong to the item.
//
// Nothing is de-duplicated and items are only appended; every lookup is a linear scan in order
// and the first match wins. Changes are reported by polling: DrawWindow raises an item's
// `changed` in the frame its widget changed the value, and the owner asks WasChangedThisFrame.
// The item list must not change while DrawWindow runs: a button that needs another page sets a
// request of its own and rebuilds in the next update. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace Glimmerstack::packages::imguiMenuBar {
class MenuBar;
}

namespace Glimmerstack::packages::inspectorImGui {

enum class ItemKind : std::int32_t {
    Int = 0,
    Float = 1,
    Double = 2,
    Bool = 3,
    Vec2 = 4,
    Vec3 = 5,
    Color3 = 6,
    Color4 = 7,
    Text = 8,
    Button = 9,
    Separator = 10,
    ReadonlyText = 11,
    ReadonlyTextFunction = 12,
    EnumCombo = 13,
};

class Inspector {
public:
    struct Item {
        ItemKind kind = ItemKind::Int;
        std::string label;              // empty for separators; such rows are never copied
        void* target = nullptr;         // the caller's value; null for buttons, separators, read-only texts
        std::size_t textCapacity = 0;   // Text: buffer size including the terminating zero
        float speed = 0.01f;            // Float and Double: value change per pixel dragged
        double min = 0.0;
        double max = 0.0;
        bool useRange = false;          // without it the drag is unbounded
        std::function<void()> onClick;  // Button
        std::string text;               // ReadonlyText
        std::function<std::string()> textSource;  // ReadonlyTextFunction: called at every draw and copy
        std::vector<std::string> enumLabels;      // EnumCombo
        bool changed = false;           // the widget's result in the last frame the window was drawn
    };

    struct Category {
        std::string name;  // compared byte for byte
        std::vector<Item> items;
    };

    std::string title = "Inspector";
    bool open = false;  // the menu bar holds its address: the inspector must not move once registered
    std::int32_t selectedCategory = 0;  // may be out of range between draws; DrawWindow clamps it
    std::vector<Category> categories;

    void RegisterToMenuBar(imguiMenuBar::MenuBar& menuBar, bool startOpen, const std::string& menu);

    // Always appends, even when the name exists; the reference lives until the next category is
    // appended or the inspector is cleared.
    Category& AddCategory(const std::string& name);
    Category* FindCategory(std::string_view name);
    const Category* FindCategory(std::string_view name) const;
    Category& GetOrAddCategory(const std::string& name);
    // Keeps `title` and `open`; the selection returns to the first category.
    void Clear();
    // The flag of the first item with that label in the first category of that name.
    // Views, so that asking every frame with literal names builds no strings.
    bool WasChangedThisFrame(std::string_view category, std::string_view label) const;

    // Each add appends one item to the first category of that name (created when missing).
    // Nothing is validated: null buffers, empty label lists and empty functions are stored as
    // given and drawn harmlessly.
    void AddInt(const std::string& category, const std::string& label, int& value);
    void AddFloat(const std::string& category, const std::string& label, float& value, float speed, float min,
                  float max, bool useRange);
    void AddDouble(const std::string& category, const std::string& label, double& value, float speed, double min,
                   double max, bool useRange);
    void AddBool(const std::string& category, const std::string& label, bool& value);
    void AddVec2(const std::string& category, const std::string& label, glm::vec2& value);
    void AddVec3(const std::string& category, const std::string& label, glm::vec3& value);
    void AddColor3(const std::string& category, const std::string& label, glm::vec3& color);
    void AddColor4(const std::string& category, const std::string& label, glm::vec4& color);
    void AddText(const std::string& category, const std::string& label, char* buffer, unsigned long capacity);
    void AddButton(const std::string& category, const std::string& label, std::function<void()> onClick);
    void AddSeparator(const std::string& category);
    void AddReadonlyText(const std::string& category, const std::string& label, std::string text);
    void AddReadonlyText(const std::string& category, const std::string& label,
                         std::function<std::string()> textSource);
    void AddEnumCombo(const std::string& category, const std::string& label, int& index,
                      std::vector<std::string> labels);

    // Once per UI frame, inside a Dear ImGui frame. Does nothing at all while closed, so the
    // change flags keep what the last drawn frame left in them.
    void DrawWindow();

    // The text "Copy Values" puts on the clipboard: "[name]" then "label = value" per item with
    // a label (buttons and separators skipped), every line ended by a line feed.
    static std::string CopyText(const Category& category);

private:
    Item& AppendItem(const std::string& category, ItemKind kind, const std::string& label, void* target);
    void DrawCategoryList();
    void DrawValuePane(Category& category);
};

}  // namespace Glimmerstack::packages::inspectorImGui
