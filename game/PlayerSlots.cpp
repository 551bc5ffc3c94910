#include "game/PlayerSlots.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Flitterwing {

namespace {

// The inspected slot when active, else the first active slot, else the first slot; `chosen`
// receives the index the choice stands for. `slots` is not empty.
template <class Slots>
auto& ChooseActive(Slots& slots, int inspectedIndex, int& chosen) {
    chosen = std::clamp(inspectedIndex, 0, static_cast<int>(slots.size()) - 1);
    auto& inspected = slots[static_cast<std::size_t>(chosen)];
    if (PlayerSlots::IsActive(inspected)) return inspected;
    for (auto& slot : slots) {
        if (PlayerSlots::IsActive(slot)) {
            chosen = slot.slotIndex;
            return slot;
        }
    }
    return slots.front();
}

}  // namespace

DronePlayerState& PlayerSlots::Append() { return slots.emplace_back(); }

void PlayerSlots::RemoveLast() {
    if (slots.empty()) return;
    if (activePlayer == &slots.back()) activePlayer = nullptr;
    slots.pop_back();
}

void PlayerSlots::Clear() {
    activePlayer = nullptr;
    slots.clear();
}

DronePlayerState* PlayerSlots::Push(DronePlayerState& slot) { return std::exchange(activePlayer, &slot); }

void PlayerSlots::Pop(DronePlayerState* previous) { activePlayer = Contains(previous) ? previous : nullptr; }

DronePlayerState& PlayerSlots::Active(int& inspectedIndex) {
    if (activePlayer) return *activePlayer;
    if (slots.empty()) throw std::runtime_error("ActivePlayer requested with no player slots");
    return ChooseActive(slots, inspectedIndex, inspectedIndex);
}

const DronePlayerState& PlayerSlots::Active(int inspectedIndex) const {
    if (activePlayer) return *activePlayer;
    if (slots.empty()) throw std::runtime_error("ActivePlayer requested with no player slots");
    int chosen = 0;
    return ChooseActive(slots, inspectedIndex, chosen);
}

bool PlayerSlots::IsActive(const DronePlayerState& slot) {
    return slot.multiplayerId != 0 || slot.drone.body() != nullptr;
}

int PlayerSlots::ActiveCount() const { return static_cast<int>(std::count_if(slots.begin(), slots.end(), IsActive)); }

DronePlayerState* PlayerSlots::FindByMultiplayerId(int id) {
    const auto found =
        std::find_if(slots.begin(), slots.end(), [id](const DronePlayerState& s) { return s.multiplayerId == id; });
    return found != slots.end() ? &*found : nullptr;
}

const DronePlayerState* PlayerSlots::FindByMultiplayerId(int id) const {
    return const_cast<PlayerSlots*>(this)->FindByMultiplayerId(id);
}

bool PlayerSlots::Contains(const DronePlayerState* slot) const {
    return std::any_of(slots.begin(), slots.end(), [slot](const DronePlayerState& s) { return &s == slot; });
}

}  // namespace Flitterwing
