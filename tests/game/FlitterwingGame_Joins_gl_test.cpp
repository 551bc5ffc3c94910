// Players joining and leaving a hundred times through the local-multiplayer manager, as the
// game's update drives it: a join is a player the manager adds, a leave the disconnect that a
// player's Disconnect action makes (its window closes). Every join must start on the map at a
// place no joined drone holds, and what the left players leave behind must not grow: slots,
// tuning-page labels, culling rows and the heap.

#include "game/FlitterwingGame.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"
#include "tests/game/GameTestRun.h"

using namespace Flitterwing;
namespace lm = Glimmerstack::packages::localMultiplayer;

namespace {

// `together` players at once: the oldest leaves and a new one joins on its source in the same
// frame, one such cycle a frame, until `kCycles` cycles have run.
class ComingAndGoingGame : public FlitterwingGame {
public:
    static constexpr int kCycles = 100;
    static constexpr int kEarlyCycles = 10;

    explicit ComingAndGoingGame(std::size_t together) : together(together) {}

    const std::size_t together;
    int cycles = 0;
    int joins = 0;
    std::vector<std::string> faults;  // joins that started off the map, on another's place or in a new slot
    std::size_t mostSlots = 0, mostPlayerLabels = 0, mostCullingRows = 0;
    // The C++ heap: the GL driver's caches (C, through malloc) grow and shrink by megabytes as
    // windows come and go, which would hide what the game keeps.
    long long heapEarly = 0, heapLate = 0;

    void OnUpdate(Glimmerstack::Engine& engine, double dt) override {
        FlitterwingGame::OnUpdate(engine, dt);
        Observe();
        if (multiplayer.players.size() < together) {
            const lm::SourceClaim sources[] = {{lm::SourceKind::KeyboardMouse, 0}, {lm::SourceKind::Gamepad, 0}};
            Join(engine, sources[multiplayer.players.size() % 2], -1);
            return;
        }
        const lm::Player leaving = multiplayer.players.front();
        const Slot* left = FindDronePlayerByMultiplayerId(leaving.id);
        const int leftSlot = left ? left->slotIndex : -1;
        DisconnectPlayer(engine, leaving.id, true);
        Join(engine, leaving.claims.front(), leftSlot);
        ++cycles;
        if (cycles == kEarlyCycles) heapEarly = testsupport::LiveCppHeapBytes();
        if (cycles == kCycles) {
            heapLate = testsupport::LiveCppHeapBytes();
            engine.RequestQuit();
        }
    }

private:
    using Slot = FlitterwingGame::DronePlayerState;

    // `expectedSlot`: the slot the player who just left had (-1: none left).
    void Join(Glimmerstack::Engine& engine, const lm::SourceClaim& source, int expectedSlot) {
        const int id = multiplayer.AddPlayer("default", source);
        HandleMultiplayerEvents(engine);
        ++joins;
        const Slot* slot = FindDronePlayerByMultiplayerId(id);
        if (!slot || !slot->drone.body()) return Fault("has no drone");
        const btVector3 place = slot->drone.body()->getWorldTransform().getOrigin();
        std::ostringstream at;
        at << " at (" << place.x() << ", " << place.y() << ", " << place.z() << ") in slot " << slot->slotIndex;
        if (expectedSlot >= 0 && slot->slotIndex != expectedSlot)
            Fault("did not take the left slot " + std::to_string(expectedSlot) + at.str());
        // Ground under it: the drone stands on the map rather than beside it.
        const glm::vec3 above(place.x(), place.y() + 0.5f, place.z());
        if (flightWorld.RaycastDown(above, 20.0f, slot->drone.body()) < 0.0f) Fault("starts off the map" + at.str());
        for (const Slot& other : playerSlots) {
            if (&other == slot || other.multiplayerId == 0 || !other.drone.body()) continue;
            const btVector3 d = other.drone.body()->getWorldTransform().getOrigin() - place;
            if (btVector3(d.x(), 0.0f, d.z()).length() < 1.0f)
                Fault("starts where slot " + std::to_string(other.slotIndex) + "'s drone is" + at.str());
        }
    }
    void Fault(const std::string& what) { faults.push_back("join " + std::to_string(joins) + " " + what); }

    void Observe() {
        mostSlots = std::max(mostSlots, playerSlots.size());
        mostCullingRows = std::max(mostCullingRows, renderer.frustumCullingStats().size());
        if (const auto* players = tuningPage.inspector().FindCategory("Players")) {
            for (const auto& item : players->items) {
                if (item.label == "Inspected Player") mostPlayerLabels = std::max(mostPlayerLabels, item.enumLabels.size());
            }
        }
    }
};

std::string FirstFaults(const std::vector<std::string>& faults) {
    std::string text;
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i) text += faults[i] + "\n";
    return text;
}

void ComeAndGo(std::size_t together) {
    ComingAndGoingGame game(together);
    const std::string out = gametest::RunInTempDir(game, 160, 90);
    ASSERT_EQ(game.cycles, ComingAndGoingGame::kCycles) << out;
    EXPECT_EQ(game.joins, ComingAndGoingGame::kCycles + static_cast<int>(together));
    EXPECT_TRUE(game.faults.empty()) << game.faults.size() << " faults, the first:\n" << FirstFaults(game.faults);
    // A join takes a left player's slot: never more slots than players at once.
    EXPECT_LE(game.mostSlots, together);
    EXPECT_LE(game.mostPlayerLabels, together);
    EXPECT_LE(game.mostCullingRows, together + 1);  // the lobby's row and one per slot
    EXPECT_LT(game.heapLate - game.heapEarly, 1ll << 20)
        << "the heap grew from " << game.heapEarly << " to " << game.heapLate << " bytes over "
        << ComingAndGoingGame::kCycles - ComingAndGoingGame::kEarlyCycles << " cycles";
}

}  // namespace

TEST(FlitterwingGameJoins, OnePlayerComingAndGoingAHundredTimesLeavesNothingBehind) { ComeAndGo(1); }

TEST(FlitterwingGameJoins, TwoPlayersLeavingAndJoiningInTurnLeaveNothingBehind) { ComeAndGo(2); }
