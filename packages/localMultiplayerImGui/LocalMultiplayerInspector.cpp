/*
 * Builds the local-multiplayer inspector page and applies it. The edit rows bind straight to
 * InspectorState members, and the read-outs query the manager through lambdas on each draw.
 * ApplyInspectorState copies the edited state into the manager and the window grid config, then
 * arranges the windows if auto arrange is on.
 */
#include "packages/localMultiplayerImGui/LocalMultiplayerInspector.h"

#include <algorithm>

#include "engine/Engine.h"
#include "packages/inspectorImGui/Inspector.h"

namespace Glimmerstack::packages::localMultiplayerImGui {

using localMultiplayer::Manager;
using localMultiplayer::Player;

// A pending id of 0 means no join is waiting; otherwise the id and group are shown, e.g. player 3
// in group pads reads "player 3 / pads".
std::string PendingJoinText(const Manager& manager) {
    if (manager.pendingPlayerId == 0) return "none";
    return "player " + std::to_string(manager.pendingPlayerId) + " / " + manager.pendingGroup;
}

std::string ClaimsText(const Manager& manager) {
    if (manager.players.empty()) return "none";
    std::string text;
    for (const Player& player : manager.players) {
        // The line feed goes before each player but the first, so the text never ends with one.
        if (!text.empty()) text += '\n';
        text += "P" + std::to_string(player.id) + " [" + player.group + "] ";
        for (std::size_t i = 0; i < player.claims.size(); ++i) {
            if (i > 0) text += ", ";
            text += localMultiplayer::ClaimLabel(player.claims[i]);
        }
    }
    return text;
}

void RegisterInspector(inspectorImGui::Inspector& inspector, Manager& manager, InspectorState& state,
                       const std::string& category) {
    inspector.AddBool(category, "Join Multi", state.joinMulti);
    inspector.AddBool(category, "Auto Arrange Windows", state.autoArrangeWindows);
    inspector.AddBool(category, "Undecorated Windows", state.undecoratedWindows);
    inspector.AddEnumCombo(category, "Layout Mode", state.layoutMode, {"Windowed Grid", "Fill Screen"});
    inspector.AddEnumCombo(category, "2 Player Fill", state.twoPlayerFill, {"Side By Side", "Top Bottom"});
    inspector.AddInt(category, "Grid X", state.grid.originX);
    inspector.AddInt(category, "Grid Y", state.grid.originY);
    inspector.AddInt(category, "Grid Width", state.grid.cellWidth);
    inspector.AddInt(category, "Grid Height", state.grid.cellHeight);
    inspector.AddInt(category, "Grid Gap", state.grid.gap);
    inspector.AddInt(category, "Grid Columns", state.grid.columns);
    // The page's own switch, not the manager's mode: it reads "join-multi" in the very draw
    // that turned it on, one update before the manager follows.
    inspector.AddReadonlyText(category, "Join Mode", [&state] {
        return std::string(state.joinMulti ? "join-multi" : "join-solo");
    });
    // These lambdas capture the manager by reference and run at draw time, so the read-outs always
    // show the manager's current players.
    inspector.AddReadonlyText(category, "Players", [&manager] { return std::to_string(manager.players.size()); });
    inspector.AddReadonlyText(category, "Pending", [&manager] { return PendingJoinText(manager); });
    inspector.AddReadonlyText(category, "Claims", [&manager] { return ClaimsText(manager); });
}

void ApplyInspectorState(Engine& engine, Manager& manager, InspectorState& state) {
    manager.SetJoinMultiEnabled(state.joinMulti);
    // Out-of-range indices are pulled into 0..1 before they are copied into the grid, so a stored
    // 2 becomes 1: fill screen, or top and bottom.
    state.layoutMode = std::clamp(state.layoutMode, 0, 1);
    state.twoPlayerFill = std::clamp(state.twoPlayerFill, 0, 1);
    state.grid.mode = state.layoutMode;
    state.grid.twoPlayerSplit = state.twoPlayerFill;
    state.grid.undecorated = state.undecoratedWindows;
    // Engine goes through the template overload, which wraps it in an OutputWindowLookup adapter.
    // With auto arrange off, the undecorated and grid edits are not applied to the windows.
    if (state.autoArrangeWindows) localMultiplayer::ArrangePlayerWindowsInGrid(engine, manager.players, state.grid);
}

}  // namespace Glimmerstack::packages::localMultiplayerImGui
