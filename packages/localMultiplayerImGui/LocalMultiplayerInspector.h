#pragma once
// The local-multiplayer page of the inspector: solo or multi join, the arrangement of the
// players' windows, and read-outs of the manager's players, pending join and claimed devices.
//
// The owner keeps one InspectorState for the program's life (it survives page rebuilds), calls
// RegisterInspector whenever it builds its page, and ApplyInspectorState once per update, so an
// edit drawn in one frame reaches the manager in the next. The rows keep the addresses of the
// state's members and of the manager: both must outlive the inspector's current page.
// Main thread only.

#include <string>

#include "packages/localMultiplayer/LocalMultiplayer.h"
#include "packages/localMultiplayer/WindowTools.h"

namespace Glimmerstack {
class Engine;
}

namespace Glimmerstack::packages::inspectorImGui {
class Inspector;
}

namespace Glimmerstack::packages::localMultiplayerImGui {

struct InspectorState {
    bool joinMulti = false;
    bool autoArrangeWindows = false;  // arrange every frame while set; clearing it leaves windows alone
    bool undecoratedWindows = false;  // reaches the windows only through the arrangement
    int layoutMode = 0;               // 0 windowed grid, 1 fill screen
    int twoPlayerFill = 0;            // fill screen with two windows: 0 side by side, 1 top and bottom
    // Origin, cell size, gap and columns are edited here directly; mode, split and undecorated
    // are copied from the members above by ApplyInspectorState.
    localMultiplayer::WindowGridConfig grid{0, 0, 40, 40, 640, 360, 8, 0, false};
};

// Appends the page's fifteen rows to `category` (created when missing).
void RegisterInspector(inspectorImGui::Inspector& inspector, localMultiplayer::Manager& manager,
                       InspectorState& state, const std::string& category);

// Runs every frame: the page's join switch always wins over join modes set elsewhere.
void ApplyInspectorState(Engine& engine, localMultiplayer::Manager& manager, InspectorState& state);

// The read-outs: "none" or "player <id> / <group>", and one line per player
// "P<id> [<group>] <claims>" (lines joined by a line feed, none after the last) or "none".
std::string PendingJoinText(const localMultiplayer::Manager& manager);
std::string ClaimsText(const localMultiplayer::Manager& manager);

}  // namespace Glimmerstack::packages::localMultiplayerImGui
