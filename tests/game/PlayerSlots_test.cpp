// The slot list and the active player without a game: slots keep their addresses, the pushed
// slot nests and never dangles, the fallback choice of the active slot, the active test and the
// look-up by player id.

#include "game/PlayerSlots.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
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
