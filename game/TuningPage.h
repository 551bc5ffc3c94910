#pragma once
// The game's tuning page: the one inspector the lobby window shows, the rows it is built from, and
// the once-per-frame pass that makes what the inspector window wrote safe and applies it.
//
// Owns the inspector, the page's selection of the inspected slot, the Euler copies behind the goal
// "Rotation (deg)" rows, the requests its buttons raise (a rebuild, a debug-slot removal) and the
// last finite value of every tuning float. The tuning values themselves stay with the game.
//
// Invariants:
// - The rows hold addresses of game members, of the inspected slot and of this page's own members,
//   valid until the next Build: every change of the slot list, of the inspected slot or of the goal
//   list raises a rebuild request, and the edit pass rebuilds before the window draws again. The
//   page and the game therefore never move (no copy, no move).
// - A rebuild request and a removal request are each taken once: the edit pass consumes them.
// - The inspected index is kept within the slot list (0 when there is none) by one clamp.
// - The remembered table holds only finite values, and none for the floats of a slot that has
//   gone or was made anew (the game forgets them first).
// Main thread only; Build never runs while the window draws (buttons only raise requests).

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "packages/inspectorImGui/Inspector.h"

namespace Glimmerstack {
class Engine;
}

namespace Flitterwing {

class FlitterwingGame;

class TuningPage {
public:
    TuningPage() = default;
    TuningPage(const TuningPage&) = delete;
    TuningPage& operator=(const TuningPage&) = delete;

    // Clears the inspector and registers every row again from `game` (its ActivePlayer for the
    // per-slot rows).
    void Build(FlitterwingGame& game);
    // The per-frame edit pass: pending requests, rebuild, multiplayer page, finite check, clamps,
    // mode copies and the applies that need more work.
    void ApplyEdits(FlitterwingGame& game, Glimmerstack::Engine& engine);
    // Draws the inspector window (inside the lobby window's UI frame).
    void Draw();

    Glimmerstack::packages::inspectorImGui::Inspector& inspector() { return inspector_; }
    const Glimmerstack::packages::inspectorImGui::Inspector& inspector() const { return inspector_; }

    // Raised by the page's buttons and by the game's slot changes (join, leave, removal); the edit
    // pass takes it and rebuilds before the window draws again.
    void RequestRebuild() { inspectorRebuildRequested = true; }
    bool RebuildRequested() const { return inspectorRebuildRequested; }
    // True once per request: clears it.
    bool TakeRebuildRequest();
    // "Remove Debug Player" only asks: the removal releases GL objects of the hidden context, which
    // is current in the edit pass but not while the page draws in the lobby window.
    void RequestDebugPlayerRemoval() { debugPlayerRemovalRequested = true; }
    bool DebugPlayerRemovalRequested() const { return debugPlayerRemovalRequested; }

    int InspectedPlayerIndex() const { return inspectedPlayerIndex; }
    void InspectPlayer(int slotIndex) { inspectedPlayerIndex = slotIndex; }
    // The inspected index within 0 .. slotCount - 1 (0 without slots), stored and returned.
    int ClampInspectedPlayerIndex(std::size_t slotCount);
    // An index into a list of `count` entries: 0 .. count - 1, and 0 for an empty list.
    static int ClampedIndex(int index, std::size_t count);

    // The remembered-value table, by address: Remember keeps a finite value as the last sound one;
    // Restore gives a non-finite value its last sound value, or `fallback` when none was kept.
    void Remember(const float& value);
    void Restore(float& value, float fallback) const;
    // Drops what is remembered for `value`, whose storage is about to go.
    void Forget(const float& value);

private:
    void AddPlayerRows(FlitterwingGame& game);
    void AddGoalRows(FlitterwingGame& game);

    // The game's `inspector` (reached through inspector()). The menu bar holds the address of its
    // open flag and the rows hold addresses into this page: it must not move once registered.
    Glimmerstack::packages::inspectorImGui::Inspector inspector_;
    int inspectedPlayerIndex = 0;  // "Inspected Player"
    bool inspectorRebuildRequested = false;
    bool debugPlayerRemovalRequested = false;
    std::unordered_map<const float*, float> soundTuningValues;
    std::vector<float> checkedValues;  // the edit pass's values tested for finiteness, storage kept
    std::vector<glm::vec3> goalRotationDegreesCopies;  // "Rotation (deg)" rows, one per goal
};

// "x, y, z", each in fixed notation with three decimals, no brackets: "-16.000, 0.100, -63.000".
std::string FormatInspectorVec3(const glm::vec3& value);

// printf's "%f": "0.500000", "-1.250000".
std::string FormatInspectorFixed6(float value);

// Pitch, yaw, roll of the rotation in degrees, as glm::degrees(glm::eulerAngles(q)) gives them
// (with the float-epsilon fallbacks for the pitch and roll singularities).
glm::vec3 QuaternionToEulerDegrees(const glm::quat& q);

}  // namespace Flitterwing
