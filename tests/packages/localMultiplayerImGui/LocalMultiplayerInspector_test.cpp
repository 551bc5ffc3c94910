// The local-multiplayer page: its rows, its read-outs of the manager, and the application of
// its state, headless (the engine never ran, so no window exists to arrange). The inspector
// window is driven through a Dear ImGui context without a backend, as a user would edit it.
#include "packages/localMultiplayerImGui/LocalMultiplayerInspector.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "packages/inspectorImGui/Inspector.h"
#include "support/ImGuiHeadless.h"

namespace {

using Glimmerstack::Engine;
using Glimmerstack::packages::inspectorImGui::Inspector;
using Glimmerstack::packages::inspectorImGui::ItemKind;
using Glimmerstack::packages::localMultiplayer::JoinMode;
using Glimmerstack::packages::localMultiplayer::Manager;
using Glimmerstack::packages::localMultiplayer::Player;
using Glimmerstack::packages::localMultiplayer::SourceClaim;
using Glimmerstack::packages::localMultiplayer::SourceKind;
using namespace Glimmerstack::packages::localMultiplayerImGui;

Player MakePlayer(int id, std::string group, std::vector<SourceClaim> claims) {
    Player player;
    player.id = id;
    player.group = std::move(group);
    player.claims = std::move(claims);
    return player;
}

// Returns the text of the first category. The tests that use it register only the Multiplayer
// page, so that page is category 0.
std::string Copy(const Inspector& inspector) { return Inspector::CopyText(inspector.categories.at(0)); }

TEST(LocalMultiplayerPage, StartsFromTheGameDefaults) {
    const InspectorState state;
    EXPECT_FALSE(state.joinMulti);
    EXPECT_FALSE(state.autoArrangeWindows);
    EXPECT_FALSE(state.undecoratedWindows);
    EXPECT_EQ(state.layoutMode, 0);
    EXPECT_EQ(state.twoPlayerFill, 0);
    EXPECT_EQ(state.grid.mode, 0);
    EXPECT_EQ(state.grid.twoPlayerSplit, 0);
    EXPECT_EQ(state.grid.originX, 40);
    EXPECT_EQ(state.grid.originY, 40);
    EXPECT_EQ(state.grid.cellWidth, 640);
    EXPECT_EQ(state.grid.cellHeight, 360);
    EXPECT_EQ(state.grid.gap, 8);
    EXPECT_EQ(state.grid.columns, 0);
    EXPECT_FALSE(state.grid.undecorated);
}

TEST(LocalMultiplayerPage, RegistersFifteenRowsOverTheStateInOrder) {
    Inspector inspector;
    Manager manager;
    InspectorState state;
    // Because a category is added first, the page lands at index 1, which shows that registration
    // appends a new category.
    inspector.AddCategory("Players");
    RegisterInspector(inspector, manager, state, "Multiplayer");
    ASSERT_EQ(inspector.categories.size(), 2u);
    const auto& items = inspector.categories[1].items;
    struct Row {
        const char* label;
        ItemKind kind;
        void* target;
    };
    // The editable rows are bound to state fields by address. The four read-outs compute their
    // text and have no target.
    const Row rows[] = {
        {"Join Multi", ItemKind::Bool, &state.joinMulti},
        {"Auto Arrange Windows", ItemKind::Bool, &state.autoArrangeWindows},
        {"Undecorated Windows", ItemKind::Bool, &state.undecoratedWindows},
        {"Layout Mode", ItemKind::EnumCombo, &state.layoutMode},
        {"2 Player Fill", ItemKind::EnumCombo, &state.twoPlayerFill},
        {"Grid X", ItemKind::Int, &state.grid.originX},
        {"Grid Y", ItemKind::Int, &state.grid.originY},
        {"Grid Width", ItemKind::Int, &state.grid.cellWidth},
        {"Grid Height", ItemKind::Int, &state.grid.cellHeight},
        {"Grid Gap", ItemKind::Int, &state.grid.gap},
        {"Grid Columns", ItemKind::Int, &state.grid.columns},
        {"Join Mode", ItemKind::ReadonlyTextFunction, nullptr},
        {"Players", ItemKind::ReadonlyTextFunction, nullptr},
        {"Pending", ItemKind::ReadonlyTextFunction, nullptr},
        {"Claims", ItemKind::ReadonlyTextFunction, nullptr},
    };
    ASSERT_EQ(items.size(), std::size(rows));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].label, rows[i].label);
        EXPECT_EQ(items[i].kind, rows[i].kind) << rows[i].label;
        EXPECT_EQ(items[i].target, rows[i].target) << rows[i].label;
    }
    EXPECT_EQ(items[3].enumLabels, (std::vector<std::string>{"Windowed Grid", "Fill Screen"}));
    EXPECT_EQ(items[4].enumLabels, (std::vector<std::string>{"Side By Side", "Top Bottom"}));
}

TEST(LocalMultiplayerPage, ReadOutsFollowTheManagerAndTheSwitch) {
    Inspector inspector;
    Manager manager;
    InspectorState state;
    RegisterInspector(inspector, manager, state, "Multiplayer");
    // Combo rows copy as their label followed by the index in parentheses.
    const std::string settings =
        "[Multiplayer]\nJoin Multi = false\nAuto Arrange Windows = false\nUndecorated Windows = false\n"
        "Layout Mode = Windowed Grid (0)\n2 Player Fill = Side By Side (0)\nGrid X = 40\nGrid Y = 40\n"
        "Grid Width = 640\nGrid Height = 360\nGrid Gap = 8\nGrid Columns = 0\n";
    EXPECT_EQ(Copy(inspector), settings + "Join Mode = join-solo\nPlayers = 0\nPending = none\nClaims = none\n");

    // Player 3 is the pending one, so the players listed are 1, 2 and 4.
    manager.players.push_back(MakePlayer(1, "default", {{SourceKind::KeyboardMouse, 0}}));
    manager.players.push_back(
        MakePlayer(2, "default", {{SourceKind::Gamepad, 0}, {SourceKind::Joystick, 3}}));
    manager.players.push_back(MakePlayer(4, "right", {}));
    manager.pendingPlayerId = 3;
    manager.pendingGroup = "default";
    state.joinMulti = true;  // the read-out follows the switch before the manager does
    const std::string copy = Copy(inspector);
    // P4 has no claims, so its line ends in a space after the group.
    EXPECT_NE(copy.find("Join Mode = join-multi\nPlayers = 3\nPending = player 3 / default\n"
                        "Claims = P1 [default] keyboard/mouse\nP2 [default] gamepad 0, joystick 3\nP4 [right] \n"),
              std::string::npos)
        << copy;
    // Reading out applies nothing, so the manager stays in solo.
    EXPECT_EQ(manager.joinMode, JoinMode::Solo);
}

TEST(LocalMultiplayerPage, ApplyDrivesTheJoinModeAndCopiesTheLayoutIntoTheGrid) {
    Engine engine;  // never ran: no window is valid, so arranging places nothing
    Manager manager;
    InspectorState state;
    state.joinMulti = true;
    state.autoArrangeWindows = true;
    state.undecoratedWindows = true;
    state.twoPlayerFill = 1;
    struct Case {
        int layout, expected;
    };
    // Layout mode is clamped to the two combo entries, so 5 becomes 1 and -2 becomes 0. The result
    // is written back into the state and copied into grid.mode.
    for (const Case& c : {Case{5, 1}, Case{-2, 0}, Case{1, 1}, Case{0, 0}}) {
        state.layoutMode = c.layout;
        ApplyInspectorState(engine, manager, state);
        EXPECT_EQ(state.layoutMode, c.expected);
        EXPECT_EQ(state.grid.mode, c.expected);
    }
    EXPECT_EQ(manager.joinMode, JoinMode::Multi);
    // twoPlayerFill 1 becomes the grid's split, and undecorated is copied the same way.
    EXPECT_EQ(state.grid.twoPlayerSplit, 1);
    EXPECT_TRUE(state.grid.undecorated);

    // The page's switch wins every frame, and switching it off ends a pending join.
    manager.pendingPlayerId = 3;
    manager.pendingGroup = "default";
    state.joinMulti = false;
    state.twoPlayerFill = 9;
    state.undecoratedWindows = false;
    ApplyInspectorState(engine, manager, state);
    EXPECT_EQ(manager.joinMode, JoinMode::Solo);
    // Switching multi off clears the pending player to 0 and its group to empty.
    EXPECT_EQ(manager.pendingPlayerId, 0);
    EXPECT_EQ(manager.pendingGroup, "");
    // The out-of-range 9 clamps to 1.
    EXPECT_EQ(state.twoPlayerFill, 1);
    EXPECT_FALSE(state.grid.undecorated);
    // A mode set on the manager from elsewhere lasts only until the next apply, because the page's
    // switch is written every time.
    manager.SetJoinMode(JoinMode::Multi);
    ApplyInspectorState(engine, manager, state);
    EXPECT_EQ(manager.joinMode, JoinMode::Solo);
}

TEST(LocalMultiplayerPage, EditsInTheInspectorWindowReachTheManagerOnTheNextApply) {
    testsupport::ImGuiHeadless ui;
    Engine engine;
    Inspector inspector;
    Manager manager;
    InspectorState state;
    RegisterInspector(inspector, manager, state, "Multiplayer");
    inspector.open = true;
    const testsupport::ImGuiHeadless::Body draw = [&] { inspector.DrawWindow(); };
    // Draws a few frames first so the inspector window is laid out before scanning.
    ui.Frames(3, draw);
    // A vertical scan at x 1514 down the window. The hits follow registration order: switches at 0
    // to 2, combos at 3 and 4, then Grid X, Y, Width, Height, Gap and Columns at 5 to 10, so Grid
    // Width is rows[7].
    const auto rows = ui.Scan(ImVec2(1514.0f, 60.0f), ImVec2(1514.0f, 760.0f), draw);
    ASSERT_EQ(rows.size(), 11u);  // three switches, two combos, six numbers

    ui.Click(rows[0].at, draw);  // "Join Multi"
    EXPECT_TRUE(state.joinMulti);
    EXPECT_TRUE(inspector.WasChangedThisFrame("Multiplayer", "Join Multi"));
    // A click changes only the state, and the manager follows on the next apply.
    EXPECT_EQ(manager.joinMode, JoinMode::Solo);
    ApplyInspectorState(engine, manager, state);
    EXPECT_EQ(manager.joinMode, JoinMode::Multi);

    // "Grid Width": its "+" button is the last item of the row.
    const float y = rows[7].at.y;
    // Scans across the Grid Width row. One click on the "+" takes the width from 640 to 641.
    const auto parts = ui.Scan(ImVec2(1514.0f, y), ImVec2(1860.0f, y), draw);
    ASSERT_EQ(parts.size(), 3u);
    ui.Click(parts[2].at, draw);
    EXPECT_EQ(state.grid.cellWidth, 641);
    EXPECT_TRUE(inspector.WasChangedThisFrame("Multiplayer", "Grid Width"));

    ui.Click(rows[0].at, draw);  // off again: the pending join ends with the next apply
    // The pending player is set after the click but before the apply, and the apply still clears
    // it.
    manager.pendingPlayerId = 2;
    ApplyInspectorState(engine, manager, state);
    EXPECT_EQ(manager.joinMode, JoinMode::Solo);
    EXPECT_EQ(manager.pendingPlayerId, 0);
}

}  // namespace
