// The main-menu bar driven through a real Dear ImGui context: menus and items are found where
// the mouse hovers them and clicked, so order and toggling are what a user would meet.
#include "packages/imguiMenuBar/MenuBar.h"

#include <gtest/gtest.h>

#include "support/ImGuiHeadless.h"

namespace {

using Glimmerstack::packages::imguiMenuBar::MenuBar;
using testsupport::ImGuiHeadless;

class MenuBarUi : public ::testing::Test {
protected:
    ImGuiHeadless ui;
    MenuBar bar;
    ImGuiHeadless::Body draw = [this] { bar.Draw(); };

    ImGuiWindow* BarWindow() { return ImGui::FindWindowByName("##MainMenuBar"); }

    // The menus of the bar, left to right.
    std::vector<ImGuiHeadless::Hit> Menus() {
        ui.Frames(2, draw);
        ImGuiWindow* window = BarWindow();
        const float y = window->Pos.y + window->MenuBarHeight() * 0.5f;
        return ui.Scan(ImVec2(0.0f, y), ImVec2(800.0f, y), draw);
    }

    // Opens a menu and returns its items, top to bottom.
    std::vector<ImGuiHeadless::Hit> OpenMenu(const ImGuiHeadless::Hit& menu) {
        ui.Click(menu.at, draw);
        ui.Frame(draw);
        if (ui.context->OpenPopupStack.empty()) return {};
        ImGuiWindow* popup = ui.context->OpenPopupStack.back().Window;
        if (popup == nullptr) return {};
        const float x = popup->Pos.x + popup->Size.x * 0.5f;
        return ui.Scan(ImVec2(x, popup->Pos.y + 1.0f), ImVec2(x, popup->Pos.y + popup->Size.y - 1.0f), draw);
    }

    // A click where no window is closes any open menu.
    void CloseMenus() {
        ui.Click(ImVec2(1000.0f, 700.0f), draw);
        ui.Frame(draw);
    }

    float OpenMenuHeight() {
        if (ui.context->OpenPopupStack.empty() || ui.context->OpenPopupStack.back().Window == nullptr) return 0.0f;
        return ui.context->OpenPopupStack.back().Window->Size.y;
    }

    // Clicks item `index` of menu `menu` (opened afresh).
    void ClickItem(std::size_t menu, std::size_t index) {
        const auto menus = Menus();
        ASSERT_GT(menus.size(), menu);
        const auto items = OpenMenu(menus[menu]);
        ASSERT_GT(items.size(), index);
        ui.Click(items[index].at, draw);
        CloseMenus();
    }
};

TEST_F(MenuBarUi, MenusInFirstRegistrationOrderAndItemsInRegistrationOrderToggleTheirOwnFlag) {
    bool editor = false, view = false, devices = false, inspector = true, lower = false;
    bar.AddWindow("Input Editor", &editor, "Tools");
    bar.AddWindow("Scene", &view, "Debug");  // after "Tools", though it sorts before it
    bar.AddWindow("Input Devices", &devices, "Tools");
    bar.AddWindow("Inspector", &inspector, "Tools");
    bar.AddWindow("Lower", &lower, "tools");  // not the same menu as "Tools"

    const auto menus = Menus();
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_LT(menus[0].at.x, menus[1].at.x);
    EXPECT_LT(menus[1].at.x, menus[2].at.x);
    EXPECT_EQ(OpenMenu(menus[0]).size(), 3u);
    CloseMenus();

    struct Case {
        std::size_t menu, item;
        bool* flag;
    };
    bool* all[] = {&editor, &view, &devices, &inspector, &lower};
    for (const Case& c : {Case{0, 0, &editor}, Case{0, 1, &devices}, Case{0, 2, &inspector}, Case{1, 0, &view},
                          Case{2, 0, &lower}}) {
        bool before[5];
        for (int i = 0; i < 5; ++i) before[i] = *all[i];
        ClickItem(c.menu, c.item);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(*all[i], all[i] == c.flag ? !before[i] : before[i])
                << "menu " << c.menu << " item " << c.item << " flag " << i;
    }
    // Clicking again unchecks.
    ClickItem(0, 2);
    EXPECT_TRUE(inspector);
    ClickItem(0, 0);
    EXPECT_FALSE(editor);
}

TEST_F(MenuBarUi, EmptyBarAndMenusOfNullFlagsStillShow) {
    ui.Frames(2, draw);
    ASSERT_NE(BarWindow(), nullptr);
    EXPECT_TRUE(BarWindow()->WasActive);
    EXPECT_TRUE(Menus().empty());

    bool flag = false;
    bar.AddWindow("Nothing", nullptr, "Empty");
    bar.AddWindow("Something", &flag, "Tools");
    const auto menus = Menus();
    ASSERT_EQ(menus.size(), 2u);  // "Empty" comes first and is a menu of its own
    EXPECT_TRUE(OpenMenu(menus[0]).empty());
    CloseMenus();
    ClickItem(1, 0);
    EXPECT_TRUE(flag);

    bar.Clear();
    EXPECT_TRUE(bar.entries.empty());
    EXPECT_TRUE(Menus().empty());
    EXPECT_TRUE(BarWindow()->WasActive);
    EXPECT_TRUE(flag);
}

TEST_F(MenuBarUi, TheSameWindowRegisteredTwiceGivesTwoItemsOnOneFlag) {
    bool flag = false;
    bar.AddWindow("Inspector", &flag, "Tools");
    bar.AddWindow("Inspector", &flag, "Tools");
    ASSERT_EQ(bar.entries.size(), 2u);
    ASSERT_EQ(bar.MenuNames(), std::vector<std::string>{"Tools"});
    // Both rows carry the label's id, so they are told apart by height: one row of the menu
    // is the height of the single-registration menu.
    const auto menus = Menus();
    ASSERT_EQ(menus.size(), 1u);
    ui.Click(menus[0].at, draw);
    ui.Frames(2, draw);
    const float twoRows = OpenMenuHeight();
    CloseMenus();
    bar.entries.pop_back();
    ui.Click(Menus()[0].at, draw);
    ui.Frames(2, draw);
    const float oneRow = OpenMenuHeight();
    ASSERT_GT(oneRow, 0.0f);
    EXPECT_GT(twoRows, oneRow + ImGui::GetFontSize() * 0.9f);
}

TEST(MenuBar, MenuNamesAreByteExactInFirstAppearanceOrder) {
    bool a = false;
    MenuBar bar;
    bar.AddWindow("A", &a, "Tools");
    bar.AddWindow("B", &a, "Tools ");
    bar.AddWindow("C", &a, "tools");
    bar.AddWindow("D", &a, "Tools");
    bar.AddWindow("E", &a, "Debug");
    EXPECT_EQ(bar.MenuNames(), (std::vector<std::string>{"Tools", "Tools ", "tools", "Debug"}));
    EXPECT_EQ(bar.entries[1].label, "B");
    EXPECT_EQ(bar.entries[1].menu, "Tools ");
    EXPECT_EQ(bar.entries[1].open, &a);
}

}  // namespace
