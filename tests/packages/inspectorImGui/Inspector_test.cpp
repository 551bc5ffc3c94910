// The inspector's model (categories, items, change-flag queries), its copy text, and its window
// driven through a real Dear ImGui context without a backend: rows are found where the mouse
// hovers them, then clicked or dragged as a user would.
#include "packages/inspectorImGui/Inspector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "packages/imguiMenuBar/MenuBar.h"
#include "support/ImGuiHeadless.h"

namespace {

using Glimmerstack::packages::imguiMenuBar::MenuBar;
using Glimmerstack::packages::inspectorImGui::Inspector;
using Glimmerstack::packages::inspectorImGui::ItemKind;
using testsupport::ImGuiHeadless;

// [SECTION] Model

TEST(InspectorModel, AddsFindOrAppendTheFirstCategoryOfTheirName) {
    Inspector inspector;
    float mass = 1.0f;
    inspector.AddCategory("Sun");
    inspector.AddFloat("Camera", "Fov", mass, 0.1f, 1.0f, 2.0f, true);
    inspector.AddCategory("Camera");  // a second, empty category of the same name
    inspector.AddFloat("Camera", "Near", mass, 0.1f, 1.0f, 2.0f, true);
    // Expected order is Sun, then the Camera created by the first AddFloat, then the empty Camera
    // from AddCategory, which appends even though the name exists. The second AddFloat finds the
    // older Camera at index 1, so index 1 holds two items and index 2 stays empty.
    ASSERT_EQ(inspector.categories.size(), 3u);
    EXPECT_EQ(inspector.categories[0].name, "Sun");
    EXPECT_EQ(inspector.categories[1].name, "Camera");
    EXPECT_EQ(inspector.categories[1].items.size(), 2u);
    EXPECT_TRUE(inspector.categories[2].items.empty());
    EXPECT_EQ(inspector.FindCategory("Camera"), &inspector.categories[1]);
    EXPECT_EQ(&inspector.GetOrAddCategory("Camera"), &inspector.categories[1]);
    // Names compare case-sensitively, so "camera" is not found and GetOrAddCategory appends it as
    // a fourth category.
    EXPECT_EQ(inspector.FindCategory("camera"), nullptr);
    EXPECT_EQ(inspector.GetOrAddCategory("camera").name, "camera");
    EXPECT_EQ(inspector.categories.size(), 4u);
}

TEST(InspectorModel, EveryAddStoresItsKindTargetAndOnlyItsOwnMembers) {
    Inspector inspector;
    int i = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    glm::vec2 v2{};
    glm::vec3 v3{}, c3{};
    glm::vec4 c4{};
    char buffer[16] = "abc";
    int index = 0;
    inspector.AddInt("C", "int", i);
    inspector.AddFloat("C", "float", f, 0.5f, -1.0f, 3.0f, false);
    inspector.AddDouble("C", "double", d, 0.25f, -2.0, 4.0, true);
    inspector.AddBool("C", "bool", b);
    inspector.AddVec2("C", "vec2", v2);
    inspector.AddVec3("C", "vec3", v3);
    inspector.AddColor3("C", "color3", c3);
    inspector.AddColor4("C", "color4", c4);
    inspector.AddText("C", "text", buffer, sizeof buffer);
    inspector.AddButton("C", "button", [] {});
    inspector.AddSeparator("C");
    inspector.AddReadonlyText("C", "readonly", std::string("fixed"));
    inspector.AddReadonlyText("C", "function", [] { return std::string("made"); });
    inspector.AddEnumCombo("C", "enum", index, {"A", "B"});

    // One row per Add call above, in call order. The loop also checks that each kind's stored
    // number equals its position here, so reordering ItemKind or this table breaks the test.
    struct Expect {
        ItemKind kind;
        const char* label;
        void* target;
    };
    const Expect expected[] = {
        {ItemKind::Int, "int", &i},           {ItemKind::Float, "float", &f},
        {ItemKind::Double, "double", &d},     {ItemKind::Bool, "bool", &b},
        {ItemKind::Vec2, "vec2", &v2},        {ItemKind::Vec3, "vec3", &v3},
        {ItemKind::Color3, "color3", &c3},    {ItemKind::Color4, "color4", &c4},
        {ItemKind::Text, "text", buffer},     {ItemKind::Button, "button", nullptr},
        {ItemKind::Separator, "", nullptr},   {ItemKind::ReadonlyText, "readonly", nullptr},
        {ItemKind::ReadonlyTextFunction, "function", nullptr}, {ItemKind::EnumCombo, "enum", &index},
    };
    const auto& items = inspector.categories.at(0).items;
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t n = 0; n < items.size(); ++n) {
        const auto& item = items[n];
        SCOPED_TRACE(expected[n].label);
        EXPECT_EQ(item.kind, expected[n].kind);
        EXPECT_EQ(static_cast<int>(item.kind), static_cast<int>(n));  // the stored numbers are the kinds' order
        EXPECT_EQ(item.label, expected[n].label);
        EXPECT_EQ(item.target, expected[n].target);
        EXPECT_FALSE(item.changed);
        // Only Float and Double take speed, bounds and useRange from the caller. Every other kind
        // must keep the defaults 0.01, 0, 0 and false.
        const bool drag = item.kind == ItemKind::Float || item.kind == ItemKind::Double;
        if (!drag) {
            EXPECT_EQ(item.speed, 0.01f);
            EXPECT_EQ(item.min, 0.0);
            EXPECT_EQ(item.max, 0.0);
            EXPECT_FALSE(item.useRange);
        }
        // textCapacity is the byte count given to AddText (16 here) and zero for every other kind.
        EXPECT_EQ(item.textCapacity, item.kind == ItemKind::Text ? sizeof buffer : 0u);
        EXPECT_EQ(static_cast<bool>(item.onClick), item.kind == ItemKind::Button);
        EXPECT_EQ(static_cast<bool>(item.textSource), item.kind == ItemKind::ReadonlyTextFunction);
        // Only ReadonlyText stores its string in text. A function-driven row keeps text empty and
        // gets its value from textSource.
        EXPECT_EQ(item.text, item.kind == ItemKind::ReadonlyText ? "fixed" : "");
        EXPECT_EQ(item.enumLabels.size(), item.kind == ItemKind::EnumCombo ? 2u : 0u);
    }
    // The range is stored even when it is not used.
    EXPECT_EQ(items[1].speed, 0.5f);
    EXPECT_EQ(items[1].min, -1.0);
    EXPECT_EQ(items[1].max, 3.0);
    EXPECT_FALSE(items[1].useRange);
    // AddDouble takes a float speed but double bounds. 0.25 is exact as a float, so the equality
    // holds.
    EXPECT_EQ(items[2].speed, 0.25f);
    EXPECT_EQ(items[2].min, -2.0);
    EXPECT_EQ(items[2].max, 4.0);
    EXPECT_TRUE(items[2].useRange);
}

TEST(InspectorModel, ChangedQueryReadsTheFirstMatchOnlyAndCreatesNothing) {
    Inspector inspector;
    // A query for an absent category returns false and must not create it, as the next line
    // checks.
    EXPECT_FALSE(inspector.WasChangedThisFrame("Drone Physics", "Mass Kg"));
    EXPECT_TRUE(inspector.categories.empty());

    float first = 1, second = 2;
    inspector.AddFloat("Drone Physics", "Mass Kg", first, 0.1f, 0, 10, true);
    inspector.AddFloat("Drone Physics", "Mass Kg", second, 0.1f, 0, 10, true);
    // A second "Drone Physics" category, built by hand, holds a flagged "Arm" item. The query must
    // stop at the first category with the name and never look here.
    inspector.AddCategory("Drone Physics").items.emplace_back();
    auto& later = inspector.categories[1].items[0];
    later.label = "Arm";
    later.changed = true;
    ASSERT_EQ(inspector.categories[0].items.size(), 2u);

    // Only the second of two items labelled "Mass Kg" is flagged. The query reads the first match
    // only, so it still returns false.
    inspector.categories[0].items[1].changed = true;
    EXPECT_FALSE(inspector.WasChangedThisFrame("Drone Physics", "Mass Kg"));
    inspector.categories[0].items[0].changed = true;
    EXPECT_TRUE(inspector.WasChangedThisFrame("Drone Physics", "Mass Kg"));
    EXPECT_FALSE(inspector.WasChangedThisFrame("Drone Physics", "Arm"));  // only in the second category
    // Category names match whole, not by prefix.
    EXPECT_FALSE(inspector.WasChangedThisFrame("Drone", "Mass Kg"));
    EXPECT_EQ(inspector.categories.size(), 2u);
}

TEST(InspectorModel, ClearKeepsTitleAndOpenAndRegistrationPointsTheBarAtOpen) {
    MenuBar bar;
    bool editor = false;
    // The bar already holds one entry, so the inspector's registration must append at index 1.
    bar.AddWindow("Input Editor", &editor, "Tools");
    Inspector inspector;
    EXPECT_EQ(inspector.title, "Inspector");
    EXPECT_FALSE(inspector.open);
    // Passing true opens the inspector on registration. The entry keeps a pointer to
    // inspector.open, so the menu bar toggles the same flag the window reads.
    inspector.RegisterToMenuBar(bar, true, "Tools");
    ASSERT_EQ(bar.entries.size(), 2u);
    EXPECT_EQ(bar.entries[1].label, "Inspector");
    EXPECT_EQ(bar.entries[1].menu, "Tools");
    EXPECT_EQ(bar.entries[1].open, &inspector.open);
    EXPECT_TRUE(inspector.open);

    int value = 0;
    inspector.AddInt("A", "x", value);
    inspector.AddInt("B", "x", value);
    // The selection is set past the two categories to show that Clear resets it to 0 whatever its
    // value.
    inspector.selectedCategory = 3;
    inspector.Clear();
    EXPECT_TRUE(inspector.categories.empty());
    EXPECT_EQ(inspector.selectedCategory, 0);
    EXPECT_TRUE(inspector.open);
    EXPECT_EQ(inspector.title, "Inspector");
}

// [SECTION] Copy text

TEST(InspectorCopy, ButtonsSeparatorsAndUnlabelledItemsAreSkipped) {
    // CopyText writes "[name]" and then one "label = value" line per item. It skips buttons,
    // separators and items with an empty label, even when they carry text.
    Inspector inspector;
    float mass = 1.5f;
    inspector.AddButton("Drone Physics", "Reset", [] {});
    inspector.AddSeparator("Drone Physics");
    inspector.AddFloat("Drone Physics", "Mass Kg", mass, 0.1f, 0, 10, true);
    inspector.AddReadonlyText("Drone Physics", "", std::string("hidden"));
    EXPECT_EQ(Inspector::CopyText(inspector.categories[0]), "[Drone Physics]\nMass Kg = 1.5\n");
}

TEST(InspectorCopy, EveryKindHasItsValueText) {
    Inspector inspector;
    int negative = -12, inRange = 1, beyond = 5, below = -1, noLabels = 0;
    float tenth = 0.1f;
    bool yes = true, no = false;
    glm::vec2 v2{0.5f, -2.0f};
    glm::vec3 v3{1.0f, 2.5f, -0.25f};
    glm::vec4 c4{1.0f, 0.5f, 0.0f, 0.75f};
    // The buffer holds "abc", a NUL, then "def". The copy stops at the first NUL and gives "abc".
    char text[8] = "abc\0def";
    // There is no NUL in this buffer. The copy reads at most its capacity of 3 bytes and gives
    // "xyz".
    char unterminated[3] = {'x', 'y', 'z'};
    inspector.AddInt("C", "Int", negative);
    inspector.AddFloat("C", "Float", tenth, 0.1f, 0, 1, true);
    inspector.AddBool("C", "Yes", yes);
    inspector.AddBool("C", "No", no);
    inspector.AddVec2("C", "Vec2", v2);
    inspector.AddVec3("C", "Vec3", v3);
    inspector.AddColor3("C", "Color3", v3);
    inspector.AddColor4("C", "Color4", c4);
    inspector.AddText("C", "Text", text, sizeof text);
    inspector.AddText("C", "Unterminated", unterminated, sizeof unterminated);
    inspector.AddText("C", "Null", nullptr, 16);
    inspector.AddReadonlyText("C", "Fixed", std::string("as given"));
    inspector.AddReadonlyText("C", "Made", [] { return std::string("made now"); });
    // An empty std::function yields an empty value instead of being called.
    inspector.AddReadonlyText("C", "Empty source", std::function<std::string()>());
    // An index inside the labels prints the label and then the index in brackets. An index of 5 or
    // -1, or an empty label list, prints only the number.
    inspector.AddEnumCombo("C", "In range", inRange, {"Windowed Grid", "Fill Screen"});
    inspector.AddEnumCombo("C", "Beyond", beyond, {"A", "B"});
    inspector.AddEnumCombo("C", "Below", below, {"A", "B"});
    inspector.AddEnumCombo("C", "No labels", noLabels, {});
    // A default item with only a label set has no target, so its value is empty.
    inspector.categories[0].items.push_back({});  // an Int row edited to have no value
    inspector.categories[0].items.back().label = "No target";
    EXPECT_EQ(Inspector::CopyText(inspector.categories[0]),
              "[C]\n"
              "Int = -12\n"
              "Float = 0.1\n"
              "Yes = true\n"
              "No = false\n"
              "Vec2 = (0.5, -2)\n"
              "Vec3 = (1, 2.5, -0.25)\n"
              "Color3 = (1, 2.5, -0.25)\n"
              "Color4 = (1, 0.5, 0, 0.75)\n"
              "Text = abc\n"
              "Unterminated = xyz\n"
              "Null = \n"
              "Fixed = as given\n"
              "Made = made now\n"
              "Empty source = \n"
              "In range = Fill Screen (1)\n"
              "Beyond = 5\n"
              "Below = -1\n"
              "No labels = 0\n"
              "No target = \n");
}

TEST(InspectorCopy, NumbersAreWrittenAsPercentGWithSixDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // Output follows printf's %g with six significant digits. It switches to exponent form when
    // the exponent is below -4 or at least 6: 1234567 has exponent 6 and becomes 1.23457e+06,
    // 100000 has exponent 5 and stays plain, and 0.00001 has exponent -5 and becomes 1e-05.
    // Negative zero keeps its sign.
    const Case cases[] = {
        {1.0, "1"},          {1234567.0, "1.23457e+06"}, {0.00001, "1e-05"},
        {100000.0, "100000"}, {-0.0, "-0"},              {1.0 / 3.0, "0.333333"},
        {1e300, "1e+300"},   {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        Inspector inspector;
        double value = c.value;
        // The range is unused here because only the copy text is under test.
        inspector.AddDouble("N", "v", value, 0.01f, 0, 0, false);
        EXPECT_EQ(Inspector::CopyText(inspector.categories[0]), std::string("[N]\nv = ") + c.text + "\n") << c.text;
    }
}

// [SECTION] Window

class InspectorUi : public ::testing::Test {
protected:
    // Declared first, so the headless context is built before the inspector and the draw body and
    // destroyed after them.
    ImGuiHeadless ui;
    Inspector inspector;
    // The frame body most tests pass to ui. It only draws the inspector window.
    ImGuiHeadless::Body draw = [this] { inspector.DrawWindow(); };

    // The window opens at (980, 40), 900 by 720; its editor column starts a little past 1505.
    static constexpr float kEditorX = 1514.0f;  // inside a checkbox's square
    // An x inside the category list column on the window's left, used to scan the category rows.
    static constexpr float kListX = 1000.0f;

    // An inspector starts closed, and a closed window draws nothing, so every window test opens it
    // first.
    void SetUp() override { inspector.open = true; }

    // Three frames let the window settle its layout. Scan then walks down a vertical line through
    // the editor column and returns one hit per interactive item, top to bottom.
    std::vector<ImGuiHeadless::Hit> EditorRows() {
        ui.Frames(3, draw);
        return ui.Scan(ImVec2(kEditorX, 60.0f), ImVec2(kEditorX, 760.0f), draw);
    }
    // Every window test puts its rows in the "Values" category.
    bool Changed(const std::string& label) { return inspector.WasChangedThisFrame("Values", label); }
};

TEST_F(InspectorUi, WidgetsRaiseTheirFlagOnlyInTheFrameOfTheChange) {
    bool flag = false;
    float speed = 1.0f;
    double precise = 0.1, untouched = 0.1;
    int presses = 0, count = 3;
    char name[16] = "ab";
    inspector.AddBool("Values", "Flag", flag);
    inspector.AddReadonlyText("Values", "Note", std::string("text rows are not interactive"));
    inspector.AddFloat("Values", "Speed", speed, 0.1f, 0.0f, 2.0f, true);
    inspector.AddSeparator("Values");
    inspector.AddDouble("Values", "Precise", precise, 0.01f, 0.0, 0.0, false);
    inspector.AddDouble("Values", "Untouched", untouched, 0.01f, 0.0, 0.0, false);
    inspector.AddButton("Values", "Press", [&] { ++presses; });
    inspector.AddText("Values", "Name", name, sizeof name);
    inspector.AddInt("Values", "Count", count);

    const auto rows = EditorRows();
    // The readonly text and the separator are not hit, so the rows are 0 Flag, 1 Speed, 2 Precise,
    // 3 Untouched, 4 Press, 5 Name and 6 Count.
    ASSERT_EQ(rows.size(), 7u);  // bool, float, two doubles, button, text, int

    ui.Click(rows[0].at, draw);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(Changed("Flag"));
    EXPECT_FALSE(Changed("Speed"));
    // Away moves the mouse off the window and runs a frame. The redraw clears the flag, so the
    // flag lasts only the frame of the change.
    ui.Away(draw);
    EXPECT_FALSE(Changed("Flag"));

    ui.Click(rows[4].at, draw);
    EXPECT_EQ(presses, 1);  // ran inside the draw
    EXPECT_TRUE(Changed("Press"));
    ui.Away(draw);
    EXPECT_FALSE(Changed("Press"));

    // A drag far past the range stops at the upper bound.
    bool sawChange = false;
    // The drag spans several frames and the flag lasts only one, so it is sampled inside every
    // frame. At a speed of 0.1 per pixel, 200 px would carry 1 well past 2, so ending at exactly 2
    // shows the range is enforced.
    ui.DragRight(rows[1].at, 200.0f, [&] {
        inspector.DrawWindow();
        sawChange = sawChange || Changed("Speed");
    });
    EXPECT_TRUE(sawChange);
    EXPECT_FLOAT_EQ(speed, 2.0f);

    // A dragged double comes back as the widened float; one left alone keeps every digit.
    ui.DragRight(rows[2].at, 40.0f, draw);
    EXPECT_NE(precise, 0.1);
    // The value equals its own float round trip, which shows the widget edited a float copy and
    // wrote it back widened.
    EXPECT_EQ(precise, static_cast<double>(static_cast<float>(precise)));
    EXPECT_EQ(untouched, 0.1);

    // This click lands inside the input field but right of its text. The field becomes active with
    // the cursor at the end, so the typed 'c' appends to give "abc".
    ui.Click(ImVec2(1800.0f, rows[5].at.y), draw);  // past the text: the cursor goes to its end
    ImGui::GetIO().AddInputCharacter('c');
    ui.Frame(draw);
    EXPECT_STREQ(name, "abc");
    EXPECT_TRUE(Changed("Name"));
    ui.Away(draw);
    ui.Away(draw);
    EXPECT_FALSE(Changed("Name"));

    // InputInt's "+" is the last item on its row (the window's resize border lies beyond 1860).
    const float y = rows[6].at.y;
    // A horizontal scan along the Count row, stopped at 1860 so the resize border is not hit.
    const auto parts = ui.Scan(ImVec2(kEditorX, y), ImVec2(1860.0f, y), draw);
    ASSERT_EQ(parts.size(), 3u);  // field, "-", "+"
    ui.Click(parts[2].at, draw);
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(Changed("Count"));
}

TEST_F(InspectorUi, FlagsOutliveAClosedWindowButNotACollapsedOne) {
    float speed = 1.0f;
    inspector.AddFloat("Values", "Speed", speed, 0.1f, 0.0f, 0.0f, false);
    const auto rows = EditorRows();
    ASSERT_EQ(rows.size(), 1u);

    // Dragging, then closed in the next frame (as the menu bar, drawn first, would).
    ui.Mouse(rows[0].at, false);
    ui.Frame(draw);
    ui.Mouse(rows[0].at, true);
    ui.Frame(draw);
    ui.Mouse(ImVec2(rows[0].at.x + 30.0f, rows[0].at.y), true);
    ui.Frame(draw);
    ASSERT_TRUE(Changed("Speed"));
    // The window closes mid-drag. Because it is no longer drawn, the flag raised in its last drawn
    // frame stays set through the three closed frames.
    inspector.open = false;
    ui.Mouse(ImVec2(rows[0].at.x + 30.0f, rows[0].at.y), false);
    ui.Frames(3, draw);
    EXPECT_TRUE(Changed("Speed"));
    EXPECT_NE(speed, 1.0f);

    inspector.open = true;
    // Once reopened, one drawn frame away from the row clears the flag.
    ui.Away(draw);
    EXPECT_FALSE(Changed("Speed"));

    // A flag is set by hand and the window is then drawn collapsed. The flag is cleared even
    // though no row is drawn, unlike the closed case above.
    inspector.categories[0].items[0].changed = true;
    ui.Frames(2, [this] {
        ImGui::SetNextWindowCollapsed(true);
        inspector.DrawWindow();
    });
    EXPECT_FALSE(Changed("Speed"));
}

TEST_F(InspectorUi, SelectionIsClampedAndAClickSwitchesThePaneInTheSameFrame) {
    int calls[3] = {0, 0, 0};
    for (int n = 0; n < 3; ++n)
        inspector.AddReadonlyText("Category " + std::to_string(n), "calls", [&calls, n] {
            ++calls[n];
            return std::to_string(calls[n]);
        });

    // Index 7 with three categories clamps to the last one, 2. Category 2's source runs once in
    // that same frame, and -4 then clamps to 0.
    inspector.selectedCategory = 7;
    ui.Frame(draw);
    EXPECT_EQ(inspector.selectedCategory, 2);
    EXPECT_EQ(calls[2], 1);
    inspector.selectedCategory = -4;
    ui.Frame(draw);
    EXPECT_EQ(inspector.selectedCategory, 0);

    ui.Frames(2, draw);
    const auto list = ui.Scan(ImVec2(kListX, 60.0f), ImVec2(kListX, 200.0f), draw);
    ASSERT_EQ(list.size(), 3u);
    // The count is reset so that only drawing after the click is counted.
    calls[1] = 0;
    ui.Click(list[1].at, draw);
    EXPECT_EQ(inspector.selectedCategory, 1);
    EXPECT_EQ(calls[1], 1);  // drawn in the frame of the click's release, not one later
}

TEST_F(InspectorUi, CopyValuesPutsTheSelectedCategoryOnTheClipboard) {
    float mass = 1.5f;
    int presses = 0;
    // "Other" comes first, so "Drone Physics" is index 1, the selected pane.
    inspector.AddReadonlyText("Other", "x", std::string("y"));
    inspector.AddButton("Drone Physics", "Reset", [&] { ++presses; });
    inspector.AddSeparator("Drone Physics");
    inspector.AddFloat("Drone Physics", "Mass Kg", mass, 0.1f, 0, 10, true);
    inspector.selectedCategory = 1;
    ui.Frames(3, draw);

    // The small button follows the category name on the pane's first line.
    std::vector<ImGuiHeadless::Hit> header;
    // Rows 2 px apart are scanned across the pane's header, left of the editor column, until one
    // line hits an item: the copy button.
    for (float y = 50.0f; y < 110.0f && header.empty(); y += 2.0f)
        header = ui.Scan(ImVec2(1225.0f, y), ImVec2(1495.0f, y), draw);
    ASSERT_EQ(header.size(), 1u);
    ui.Click(header[0].at, draw);
    // There is exactly one clipboard write, carrying the same text CopyText gives, and the
    // category's own Reset button did not run.
    EXPECT_EQ(ui.clipboardWrites, 1);
    EXPECT_EQ(ui.clipboard, "[Drone Physics]\nMass Kg = 1.5\n");
    EXPECT_EQ(presses, 0);
}

TEST_F(InspectorUi, EnumComboKeepsAnOutOfRangeIndexUntilAnEntryIsPicked) {
    int index = 5;
    int empty = 2;
    inspector.AddEnumCombo("Values", "Mode", index, {"Windowed Grid", "Fill Screen"});
    inspector.AddEnumCombo("Values", "Nothing", empty, {});
    const auto rows = EditorRows();
    // Only the Mode combo is hit. Drawing leaves both out-of-range indexes as they were.
    ASSERT_EQ(rows.size(), 1u);  // a combo without labels is a disabled text
    EXPECT_EQ(index, 5);
    EXPECT_EQ(empty, 2);

    ui.Click(rows[0].at, draw);
    // One more frame gives the opened popup its position and size. Its window is then taken from
    // the top of the context's open-popup stack.
    ui.Frame(draw);
    ASSERT_FALSE(ui.context->OpenPopupStack.empty());
    ImGuiWindow* popup = ui.context->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const float x = popup->Pos.x + popup->Size.x * 0.5f;
    // The scan runs down the popup's middle, 1 px inside its top and bottom edges, and hits its
    // two entries.
    const auto entries = ui.Scan(ImVec2(x, popup->Pos.y + 1.0f), ImVec2(x, popup->Pos.y + popup->Size.y - 1.0f), draw);
    ASSERT_EQ(entries.size(), 2u);
    ui.Click(entries[0].at, draw);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(Changed("Mode"));
    EXPECT_FALSE(Changed("Nothing"));
}

TEST_F(InspectorUi, AClosedWindowMakesNoImGuiCallAndKeepsItsFlags) {
    int value = 0;
    inspector.AddInt("Values", "x", value);
    inspector.categories[0].items[0].changed = true;
    inspector.open = false;
    ui.Frames(2, draw);
    // A closed window never begins, so the context has no window named "Inspector", and the flag
    // set before is not reset.
    EXPECT_EQ(ImGui::FindWindowByName("Inspector"), nullptr);
    EXPECT_TRUE(Changed("x"));

    inspector.open = true;
    inspector.Clear();
    ui.Frames(2, draw);  // an empty inspector still shows its window, with a note
    ASSERT_NE(ImGui::FindWindowByName("Inspector"), nullptr);
    // WasActive shows the window was submitted in the last frame even with no categories.
    EXPECT_TRUE(ImGui::FindWindowByName("Inspector")->WasActive);
}

}  // namespace
