#include "game/PlayerSlots.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <type_traits>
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

DronePlayerState* PlayerSlots::FirstInactive() {
    const auto found = std::find_if(slots.begin(), slots.end(), [](const DronePlayerState& s) { return !IsActive(s); });
    return found != slots.end() ? &*found : nullptr;
}

DronePlayerState& PlayerSlots::Renew(DronePlayerState& slot) {
    // Made anew where it stands, every reference to the slot stays a reference to a slot; since
    // a slot is made without throwing, no half-made one can be left in the list.
    static_assert(std::is_nothrow_default_constructible_v<DronePlayerState>);
    if (!Contains(&slot)) throw std::runtime_error("Renew requested for a slot that is not in the list");
    if (activePlayer == &slot) activePlayer = nullptr;
    const int index = slot.slotIndex;
    std::destroy_at(&slot);
    DronePlayerState& renewed = *std::construct_at(&slot);
    renewed.slotIndex = index;
    return renewed;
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

namespace {

constexpr float kSlotSpacing = 3.0f;  // between the starts of neighbouring slots
constexpr float kEdgeMargin = 0.5f;   // a start keeps this far inside the map's edge
// Grid steps counted from the spawn in each direction at most: 3000 km, far beyond any map.
constexpr float kMostSteps = static_cast<float>(1 << 20);

struct Span {
    float low, high;
};

// The part of [low, high] a start may take; a footprint narrower than two margins by its middle.
Span Inset(float low, float high) {
    if (high - low >= 2.0f * kEdgeMargin) return {low + kEdgeMargin, high - kEdgeMargin};
    const float middle = low + 0.5f * (high - low);
    return {middle, middle};
}

// The grid steps from `origin` (within `span`) whose places stay within `span`: lowest .. highest.
struct Steps {
    long long lowest, highest;
    long long Count() const { return highest - lowest + 1; }
};
Steps StepsWithin(float origin, Span span) {
    const auto steps = [](float distance) { return std::clamp(distance / kSlotSpacing, -kMostSteps, kMostSteps); };
    return {static_cast<long long>(std::ceil(steps(span.low - origin))),
            static_cast<long long>(std::floor(steps(span.high - origin)))};
}

// Row `rank` (0-based) of the rows beside row 0, nearest first and +z before -z at equal distance,
// with `above` rows on the +z side and `below` on the -z side.
long long RowBeside(long long rank, long long above, long long below) {
    const long long paired = std::min(above, below);
    if (rank < 2 * paired) return (rank / 2 + 1) * (rank % 2 == 0 ? 1 : -1);
    const long long distance = paired + 1 + (rank - 2 * paired);
    return above > below ? distance : -distance;
}

}  // namespace

glm::vec3 SlotSpawnPlace(const glm::vec3& spawn, int slotIndex, const std::optional<FlightWorld::Footprint>& ground) {
    const auto alongX = [](const glm::vec3& from, long long index) {
        return from + glm::vec3(kSlotSpacing * static_cast<float>(index), 0.0f, 0.0f);
    };
    if (!ground || !std::isfinite(ground->minX + ground->maxX + ground->minZ + ground->maxZ) ||
        !(ground->minX <= ground->maxX && ground->minZ <= ground->maxZ))
        return alongX(spawn, slotIndex);
    const Span xs = Inset(ground->minX, ground->maxX);
    const Span zs = Inset(ground->minZ, ground->maxZ);
    const glm::vec3 origin(std::clamp(spawn.x, xs.low, xs.high), spawn.y, std::clamp(spawn.z, zs.low, zs.high));
    const Steps columns = StepsWithin(origin.x, xs);
    const Steps rows = StepsWithin(origin.z, zs);
    const auto at = [&](long long column, long long lift, long long row) {
        return origin + kSlotSpacing * glm::vec3(static_cast<float>(column), static_cast<float>(lift),
                                                 static_cast<float>(row));
    };
    // The line along x while it stays on the ground (for a spawn on the ground, through the spawn).
    const long long index = std::max(slotIndex, 0);
    if (index <= columns.highest) return alongX(origin, index);

    // The other grid places: row 0 behind the spawn (-x), then the rows beside it, each from the
    // spawn's column towards +x, then towards -x. When every place is taken, the next layer lies
    // 3 m above the last (the drone drops onto the ground).
    const long long behind = -columns.lowest;
    const long long places = behind + (rows.Count() - 1) * columns.Count();
    const long long k = index - (columns.highest + 1);
    if (places == 0) return at(0, k + 1, 0);
    const long long lift = k / places;
    long long t = k % places;
    if (t < behind) return at(-1 - t, lift, 0);
    t -= behind;
    const long long inRow = t % columns.Count();
    const long long column = inRow <= columns.highest ? inRow : columns.highest - inRow;
    return at(column, lift, RowBeside(t / columns.Count(), rows.highest, -rows.lowest));
}

}  // namespace Flitterwing
