#pragma once
// Slots for render and light tests: placed by hand, active without a body.

#include <glm/vec3.hpp>

#include "game/FlitterwingGame.h"

namespace gametest {

inline Flitterwing::FlitterwingGame::DronePlayerState& AddSlotAt(Flitterwing::FlitterwingGame& game,
                                                                 const glm::vec3& position) {
    auto& slot = game.playerSlots.Append();
    slot.slotIndex = static_cast<int>(game.playerSlots.size()) - 1;
    slot.multiplayerId = slot.slotIndex + 1;  // a player owns it, so it counts as active
    slot.cachedPosition = position;
    return slot;
}

}  // namespace gametest
