// The slot list and the active player without a game: slots keep their addresses, the pushed
// slot nests and never dangles, the fallback choice of the active slot, the active test and the
// look-up by player id, a left slot made anew in place, and where each slot's drone starts.

#include "game/PlayerSlots.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace Flitterwing;

namespace {

// n slots whose slotIndex is their position, as the game numbers them.
void AppendSlots(PlayerSlots& slots, int n) {
    for (int i = 0; i < n; ++i) {
        const int index = static_cast<int>(slots.size());
        slots.Append().slotIndex = index;
    }
}

}  // namespace

TEST(PlayerSlots, SlotsKeepTheirAddressesWhileOthersComeAndGo) {
    PlayerSlots slots;
    EXPECT_TRUE(slots.empty());
    AppendSlots(slots, 3);
    std::vector<const DronePlayerState*> addresses;
    for (const DronePlayerState& slot : slots) addresses.push_back(&slot);
    AppendSlots(slots, 200);
    slots.RemoveLast();
    ASSERT_EQ(slots.size(), 202u);
    for (std::size_t i = 0; i < addresses.size(); ++i) EXPECT_EQ(&slots[i], addresses[i]) << i;
    EXPECT_EQ(&slots.front(), addresses[0]);
    EXPECT_EQ(slots.back().slotIndex, 201);

    slots.Clear();
    EXPECT_TRUE(slots.empty());
    slots.RemoveLast();  // nothing to remove
    EXPECT_TRUE(slots.empty());
}

TEST(PlayerSlots, PushAndPopNest) {
    PlayerSlots slots;
    AppendSlots(slots, 3);
    int inspected = 0;
    EXPECT_EQ(slots.Push(slots[1]), nullptr);
    DronePlayerState* outer = slots.Push(slots[2]);
    EXPECT_EQ(outer, &slots[1]);
    EXPECT_EQ(&slots.Active(inspected), &slots[2]);
    slots.Pop(outer);
    EXPECT_EQ(&slots.Active(inspected), &slots[1]);
    EXPECT_EQ(slots.Pushed(), &slots[1]);
    slots.Pop(nullptr);
    EXPECT_EQ(slots.Pushed(), nullptr);
}

TEST(PlayerSlots, ThePushedSlotNeverOutlivesItsSlot) {
    PlayerSlots slots;
    AppendSlots(slots, 3);
    int inspected = 0;

    slots.Push(slots[2]);
    slots.RemoveLast();  // the pushed slot goes: the choice falls back to the list
    EXPECT_EQ(slots.Pushed(), nullptr);
    EXPECT_EQ(&slots.Active(inspected), &slots[0]);

    slots.Push(slots[0]);
    slots.RemoveLast();  // another slot goes: the pushed one stays
    EXPECT_EQ(slots.Pushed(), &slots[0]);

    // Work on the last slot removes it, then hands back what was pushed before it.
    AppendSlots(slots, 1);
    DronePlayerState* previous = slots.Push(slots[1]);
    slots.RemoveLast();
    slots.Pop(previous);
    EXPECT_EQ(slots.Pushed(), &slots[0]);
    // A pushed slot that was removed while another was pushed is not restored.
    AppendSlots(slots, 1);
    previous = slots.Push(slots[1]);
    ASSERT_EQ(previous, &slots[0]);
    DronePlayerState* inner = slots.Push(slots[0]);
    slots.RemoveLast();
    slots.Pop(inner);
    EXPECT_EQ(slots.Pushed(), nullptr);

    slots.Push(slots[0]);
    slots.Clear();
    EXPECT_EQ(slots.Pushed(), nullptr);
}

TEST(PlayerSlots, ActiveFallsBackToTheInspectedThenTheFirstActiveThenTheFirstSlot) {
    PlayerSlots slots;
    int inspected = 0;
    try {
        slots.Active(inspected);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ActivePlayer requested with no player slots");
    }
    EXPECT_THROW(static_cast<const PlayerSlots&>(slots).Active(0), std::runtime_error);

    AppendSlots(slots, 4);
    slots[1].multiplayerId = 7;
    slots[3].multiplayerId = 9;
    const PlayerSlots& view = slots;
    struct Case {
        int inspected;
        int expectedSlot;
        int storedIndex;
    };
    const Case cases[] = {
        {3, 3, 3},   // the inspected slot is active
        {99, 3, 3},  // beyond the list: clamped to the last slot, which is active
        {-5, 1, 1},  // clamped to the first slot, inactive: the first active slot instead
        {2, 1, 1},   // inactive: the first active slot, its index stored
    };
    for (const Case& c : cases) {
        int index = c.inspected;
        EXPECT_EQ(&view.Active(index), &slots[static_cast<std::size_t>(c.expectedSlot)]) << c.inspected;
        EXPECT_EQ(index, c.inspected) << "the const choice stores nothing";
        EXPECT_EQ(&slots.Active(index), &slots[static_cast<std::size_t>(c.expectedSlot)]) << c.inspected;
        EXPECT_EQ(index, c.storedIndex) << c.inspected;
    }

    // No slot active: the first slot, the index only clamped.
    slots[1].multiplayerId = slots[3].multiplayerId = 0;
    int index = 7;
    EXPECT_EQ(&slots.Active(index), &slots[0]);
    EXPECT_EQ(index, 3);
}

TEST(PlayerSlots, ActiveTestCountAndLookUpByPlayerId) {
    PlayerSlots slots;
    AppendSlots(slots, 4);
    EXPECT_EQ(slots.ActiveCount(), 0);
    FlightWorld noWorld;  // never started: the body stays outside any world
    auto compound = std::make_unique<btCompoundShape>();
    DroneBody::BodyPtr body(new btRigidBody(0.0f, nullptr, compound.get()));
    slots[0].drone.Adopt(noWorld, std::move(compound), {}, std::move(body));  // a debug slot: a body, no player
    slots[2].multiplayerId = 5;  // a joined player
    EXPECT_TRUE(PlayerSlots::IsActive(slots[0]));
    EXPECT_FALSE(PlayerSlots::IsActive(slots[1]));
    EXPECT_TRUE(PlayerSlots::IsActive(slots[2]));
    EXPECT_EQ(slots.ActiveCount(), 2);

    EXPECT_EQ(slots.FindByMultiplayerId(5), &slots[2]);
    EXPECT_EQ(slots.FindByMultiplayerId(0), &slots[0]) << "the first slot without a player";
    EXPECT_EQ(static_cast<const PlayerSlots&>(slots).FindByMultiplayerId(5), &slots[2]);
    EXPECT_EQ(slots.FindByMultiplayerId(6), nullptr);
}

TEST(PlayerSlots, TheFirstInactiveSlotIsMadeAnewInItsPlace) {
    PlayerSlots slots;
    EXPECT_EQ(slots.FirstInactive(), nullptr);
    AppendSlots(slots, 3);
    for (DronePlayerState& slot : slots) slot.multiplayerId = slot.slotIndex + 1;
    EXPECT_EQ(slots.FirstInactive(), nullptr) << "every slot has a player";

    FlightWorld world;
    world.Init();
    DronePlayerState& left = slots[1];
    auto compound = std::make_unique<btCompoundShape>();
    DroneBody::BodyPtr body(new btRigidBody(1.0f, new btDefaultMotionState(), compound.get()));
    left.drone.Adopt(world, std::move(compound), {}, std::move(body));
    left.multiplayerId = 0;
    EXPECT_EQ(slots.FirstInactive(), nullptr) << "a slot with a body is no left player's";
    left.drone.DestroyBody();
    slots[2].multiplayerId = 0;
    ASSERT_EQ(slots.FirstInactive(), &left) << "the lowest-index left slot";

    // What the old player left in it goes; the slot stays where it is, with its index.
    left.cameraMode = DebugFly;
    left.goals.boxes.resize(3);
    left.hudTextCache[0] = "a text of the player who left";
    left.colliderWireParts.resize(2);
    Glimmerstack::MeshRendererComponent* renderer =
        left.rotors[0].object.AddComponent<Glimmerstack::MeshRendererComponent>();
    left.rotors[0].renderer = renderer;
    int inspected = 0;
    slots.Push(left);
    DronePlayerState& renewed = slots.Renew(left);
    EXPECT_EQ(&renewed, &slots[1]);
    EXPECT_EQ(renewed.slotIndex, 1);
    EXPECT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots.Pushed(), nullptr) << "the pushed slot was made anew";
    EXPECT_EQ(&slots.Active(inspected), &slots[0]);
    const DronePlayerState fresh;
    EXPECT_EQ(renewed.cameraMode, fresh.cameraMode);
    EXPECT_TRUE(renewed.goals.boxes.empty());
    EXPECT_TRUE(renewed.hudTextCache[0].empty());
    EXPECT_TRUE(renewed.colliderWireParts.empty());
    EXPECT_TRUE(renewed.rotors[0].object.components.empty());
    EXPECT_EQ(renewed.rotors[0].renderer, nullptr);
    EXPECT_EQ(renewed.rotors[0].object.name, "RotorLF");
    EXPECT_EQ(renewed.drone.collisionShape(), nullptr);
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 0);

    PlayerSlots others;
    AppendSlots(others, 1);
    EXPECT_THROW(slots.Renew(others[0]), std::runtime_error);
    world.Shutdown();
}

// Slot n starts 3 m further along x than slot n - 1 while that stays on the map; past its edge
// the further slots take the free places of a 3 m grid on the map, nearest rows first.
TEST(SlotSpawnPlace, KeepsTheLineAlongXOnTheMapAndLaysFurtherSlotsOnFreePlacesOfIt) {
    const glm::vec3 spawn(-16.0f, 0.1f, -63.0f);
    const FlightWorld::Footprint map{-108.0f, 108.0f, -100.0f, 140.0f};  // the shipped map's ground
    struct Case {
        int index;
        std::optional<FlightWorld::Footprint> ground;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {0, map, spawn},
        {1, map, spawn + glm::vec3(3.0f, 0.0f, 0.0f)},
        {41, map, spawn + glm::vec3(123.0f, 0.0f, 0.0f)},  // x 107: the last place along x on the ground
        {42, map, spawn + glm::vec3(-3.0f, 0.0f, 0.0f)},   // then behind the spawn
        {71, map, spawn + glm::vec3(-90.0f, 0.0f, 0.0f)},  // x -106
        {72, map, spawn + glm::vec3(0.0f, 0.0f, 3.0f)},    // then the row beside it, from the spawn's column
        {113, map, spawn + glm::vec3(123.0f, 0.0f, 3.0f)},
        {114, map, spawn + glm::vec3(-3.0f, 0.0f, 3.0f)},
        {144, map, spawn + glm::vec3(0.0f, 0.0f, -3.0f)},  // and the row on the other side
        // Without a known map every slot keeps the line.
        {200, std::nullopt, spawn + glm::vec3(600.0f, 0.0f, 0.0f)},
        // A spawn beyond the map's edge is brought onto it first.
        {0, FlightWorld::Footprint{-30.0f, -20.0f, -70.0f, -60.0f}, glm::vec3(-20.5f, 0.1f, -63.0f)},
        {1, FlightWorld::Footprint{-30.0f, -20.0f, -70.0f, -60.0f}, glm::vec3(-23.5f, 0.1f, -63.0f)},
        // A map too small for a second place stacks the starts 3 m apart above its middle.
        {2, FlightWorld::Footprint{0.0f, 0.5f, 0.0f, 0.5f}, glm::vec3(0.25f, 6.1f, 0.25f)},
    };
    for (const Case& c : cases) {
        const glm::vec3 place = SlotSpawnPlace(spawn, c.index, c.ground);
        EXPECT_NEAR(place.x, c.expected.x, 1e-4f) << c.index;
        EXPECT_NEAR(place.y, c.expected.y, 1e-4f) << c.index;
        EXPECT_NEAR(place.z, c.expected.z, 1e-4f) << c.index;
    }
    // Where the line stays on the map the places are exactly those of the line.
    for (int index = 0; index <= 41; ++index)
        EXPECT_EQ(SlotSpawnPlace(spawn, index, map), spawn + glm::vec3(3.0f * static_cast<float>(index), 0.0f, 0.0f));

    // Every place of thousands of slots is on the map and held by no other slot, from spawns in
    // the middle, at a corner and beside the map, also once the grid is full (6000 > 72 x 80).
    for (const glm::vec3& from : {spawn, glm::vec3(107.0f, 0.1f, 139.0f), glm::vec3(-500.0f, 2.0f, 0.0f)}) {
        std::set<std::tuple<long, long, long>> taken;
        for (int index = 0; index < 6000; ++index) {
            const glm::vec3 place = SlotSpawnPlace(from, index, map);
            ASSERT_TRUE(place.x >= map.minX && place.x <= map.maxX && place.z >= map.minZ && place.z <= map.maxZ)
                << index << " from x " << from.x << ": " << place.x << ", " << place.z;
            ASSERT_GE(place.y, from.y) << index;
            const auto key = std::make_tuple(std::lround(place.x), std::lround(place.y), std::lround(place.z));
            ASSERT_TRUE(taken.insert(key).second) << index << " from x " << from.x << " shares a place";
        }
    }
}
