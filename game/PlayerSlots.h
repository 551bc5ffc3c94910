#pragma once
// The player slots in creation order and the active player, the slot that per-slot work
// applies to. Slots are created only at the end (Append) and removed only from the end
// (RemoveLast) or all at once (Clear), so a slot never moves while it exists and a reference
// to it stays valid until it is removed. A left player's slot (inactive: no player, no body)
// may be made a new slot in its place (Renew), so joins take the slots of those who left rather
// than growing the list. The pushed active pointer never outlives its slot: removing or renewing
// the pushed slot resets it, and Pop does not restore a slot that was removed in the meantime.
// The game destroys a slot's physics before removing it; a slot removed with its drone body
// still in the world takes it out as it goes (game/DroneBody.h).
// Main thread only.

#include <glm/vec3.hpp>

#include <cstddef>
#include <deque>
#include <optional>

#include "game/DronePlayerState.h"
#include "game/FlightWorld.h"

namespace Flitterwing {

class PlayerSlots {
public:
    using iterator = std::deque<DronePlayerState>::iterator;
    using const_iterator = std::deque<DronePlayerState>::const_iterator;

    // Reading and indexing, in creation order.
    std::size_t size() const { return slots.size(); }
    bool empty() const { return slots.empty(); }
    DronePlayerState& operator[](std::size_t index) { return slots[index]; }
    const DronePlayerState& operator[](std::size_t index) const { return slots[index]; }
    DronePlayerState& front() { return slots.front(); }
    const DronePlayerState& front() const { return slots.front(); }
    DronePlayerState& back() { return slots.back(); }
    const DronePlayerState& back() const { return slots.back(); }
    iterator begin() { return slots.begin(); }
    iterator end() { return slots.end(); }
    const_iterator begin() const { return slots.begin(); }
    const_iterator end() const { return slots.end(); }

    // A default slot at the end of the list.
    DronePlayerState& Append();
    // Removes the last slot (none when empty); resets the active player when it was that slot.
    void RemoveLast();
    // Removes every slot and resets the active player.
    void Clear();
    // The lowest-index inactive slot (a left player's), or null.
    DronePlayerState* FirstInactive();
    // Makes `slot` a default slot again where it stands, keeping only its slotIndex: whatever it
    // held is freed first. Resets the active player when it was that slot. Throws
    // std::runtime_error when `slot` is not one of these slots.
    DronePlayerState& Renew(DronePlayerState& slot);

    // Makes `slot` (one of these slots) the active player; returns the previous one, maybe null.
    DronePlayerState* Push(DronePlayerState& slot);
    // Restores what Push returned; a slot removed since then is not restored (null instead).
    void Pop(DronePlayerState* previous);
    // The slot made active by Push, or null.
    DronePlayerState* Pushed() const { return activePlayer; }

    // The slot per-slot work applies to: the pushed slot; else the inspected slot (index
    // clamped and stored) when it is active; else the first active slot (its index stored);
    // else the first slot. Throws std::runtime_error on an empty list.
    DronePlayerState& Active(int& inspectedIndex);
    // The same choice, storing nothing.
    const DronePlayerState& Active(int inspectedIndex) const;

    // A slot is active while a player owns it or it has a body.
    static bool IsActive(const DronePlayerState& slot);
    int ActiveCount() const;
    // The first slot whose multiplayerId is `id`, or null.
    DronePlayerState* FindByMultiplayerId(int id);
    const DronePlayerState* FindByMultiplayerId(int id) const;

private:
    bool Contains(const DronePlayerState* slot) const;

    std::deque<DronePlayerState> slots;
    DronePlayerState* activePlayer = nullptr;
};

// Where the drone of slot `slotIndex` starts: `spawn` moved 3 m along x per index while that
// place lies on `ground` (the map's footprint, kept half a metre inside its edge); the indices
// beyond take the free places of a 3 m grid through `spawn` on the ground instead, the rows
// nearest the spawn first, and once the grid is full the same places again 3 m higher, so no
// two indices share a place. A spawn off the ground is first brought onto it. Without a
// footprint every index keeps the line along x.
glm::vec3 SlotSpawnPlace(const glm::vec3& spawn, int slotIndex,
                         const std::optional<FlightWorld::Footprint>& ground);

}  // namespace Flitterwing
