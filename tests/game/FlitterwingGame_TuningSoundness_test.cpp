// What a developer can type into the tuning page never makes the drone non-finite: typed
// infinities and NaNs take the row's previous value, rows with only a lower limit have an upper
// one, and a reset or a rebuild always leaves a finite body at the spawn that lands on the map.

#include "game/FlitterwingGame.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/GltfLoader.h"
#include "support/TestSupport.h"

using namespace Flitterwing;
using Slot = FlitterwingGame::DronePlayerState;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// What ImGui 1.86's text field makes of a typed 1e39.
const float kTyped1e39 = std::strtof("1e39", nullptr);

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

bool BodyIsFinite(const btRigidBody& body) {
    const btTransform& t = body.getWorldTransform();
    return Finite(t.getOrigin()) && Finite(t.getBasis()[0]) && Finite(t.getBasis()[1]) && Finite(t.getBasis()[2]) &&
           Finite(body.getLinearVelocity()) && Finite(body.getAngularVelocity());
}

// A game without windows or GL: a physics world and an engine that never runs.
struct SoundnessGame : ::testing::Test {
    Glimmerstack::Engine engine;
    FlitterwingGame game;
    void SetUp() override { game.InitPhysics(); }
    void TearDown() override { game.ShutdownPhysics(); }
    std::string Apply() {
        return testsupport::CaptureStdout([&] { game.ApplyInspectorEdits(engine); });
    }
    void OnSlot(Slot& slot, void (FlitterwingGame::*action)()) {
        Slot* previous = game.PushActivePlayer(slot);
        (game.*action)();
        game.PopActivePlayer(previous);
    }
    // Turns the body non-finite the way a non-finite heading used to: a NaN rotation, then steps.
    void BreakBody(Slot& slot) {
        const btTransform broken(btQuaternion(0.0f, kNaN, 0.0f, kNaN),
                                 slot.drone.body()->getWorldTransform().getOrigin());
        slot.drone.body()->setWorldTransform(broken);
        slot.drone.body()->getMotionState()->setWorldTransform(broken);
        game.OnFixedUpdate(engine, 0.2);
        ASSERT_FALSE(BodyIsFinite(*slot.drone.body()));
    }
};

// The same on the generated map, whose collision the drone must land on.
struct SoundnessOnMap : SoundnessGame {
    void SetUp() override {
        SoundnessGame::SetUp();
        game.map.AdoptAsset(Glimmerstack::GltfLoader::Load(GLIMMERSTACK_SOURCE_DIR "/game/assets/models/MapDynamic.glb"));
        testsupport::CaptureStdout([&] { game.RebuildMapRigidBody(nullptr); });
        ASSERT_NE(game.flightWorld.mapRigidBody(), nullptr);
    }
    void ExpectLandsOnTheMap(Slot& slot) {
        for (int i = 0; i < 15; ++i) game.OnFixedUpdate(engine, 0.2);
        ASSERT_TRUE(BodyIsFinite(*slot.drone.body()));
        EXPECT_LT(std::fabs(slot.drone.body()->getLinearVelocity().y()), 0.5f);
        Slot* previous = game.PushActivePlayer(slot);
        const float below = game.RaycastGroundDistance(slot.cachedPosition + glm::vec3(0, 0.5f, 0), 5.0f);
        game.PopActivePlayer(previous);
        EXPECT_GE(below, 0.0f);
        EXPECT_LT(below, 0.7f);
    }
};

}  // namespace

TEST_F(SoundnessOnMap, AResetRightAfterATypedHeadingOf1e39StaysAtTheSpawn) {
    Slot& slot = game.AddDronePlayerForDebug();
    game.OnFixedUpdate(engine, 1.0);
    game.spawnHeadingDeg = kTyped1e39;
    ASSERT_TRUE(std::isinf(game.spawnHeadingDeg));
    OnSlot(slot, &FlitterwingGame::ResetDroneToSpawn);  // the button, before any edit pass ran
    EXPECT_EQ(game.spawnHeadingDeg, 66.0f);
    ASSERT_TRUE(BodyIsFinite(*slot.drone.body()));
    EXPECT_EQ(slot.cachedPosition, game.spawnPosition);
    ExpectLandsOnTheMap(slot);
}

TEST_F(SoundnessOnMap, AResetOrARebuildRecoversABodyThatWentNonFinite) {
    Slot& slot = game.AddDronePlayerForDebug();
    game.OnFixedUpdate(engine, 1.0);
    BreakBody(slot);
    OnSlot(slot, &FlitterwingGame::ResetDroneToSpawn);
    ASSERT_TRUE(BodyIsFinite(*slot.drone.body()));
    ExpectLandsOnTheMap(slot);

    BreakBody(slot);
    OnSlot(slot, &FlitterwingGame::RebuildDroneRigidBody);
    ASSERT_TRUE(BodyIsFinite(*slot.drone.body()));
    EXPECT_EQ(slot.cachedPosition, game.spawnPosition);
    EXPECT_EQ(slot.drone.body()->getLinearVelocity(), btVector3(0, 0, 0));
    ExpectLandsOnTheMap(slot);
}

TEST_F(SoundnessGame, NonFiniteTypedValuesTakeTheRowsPreviousValue) {
    Slot& slot = game.AddDronePlayerForDebug();
    struct Case {
        const char* row;
        float* value;
        float edited;  // a finite edit applied first: the previous value is not the default
        float typed;
    };
    const Case cases[] = {
        {"Drone Physics / Mass Kg", &game.massKg, 2.0f, kTyped1e39},
        {"Drone Physics / Body Scale z", &game.bodyScale.z, 0.2f, kInf},
        {"Drone Physics / Force / Rotor", &game.forcePerRotor, 5.0f, kTyped1e39},
        {"Drone Physics / Fixed Step Seconds", &game.fixedStepSeconds, 0.002f, kNaN},
        {"Drone Placement / Spawn Position x", &game.spawnPosition.x, 5.0f, kNaN},
        {"Drone Placement / Spawn Heading Deg", &game.spawnHeadingDeg, 90.0f, kTyped1e39},
        {"Rotors / Rotor Scale x", &game.rotorScale.x, 0.2f, -kInf},
        {"Rotors / Spin Multiplier", &game.spinMultiplier, 100.0f, kTyped1e39},
        {"Rotors / LF Offset y", &slot.rotors[0].localOffset.y, 1.0f, -kInf},
        {"Drone Hover / Height Strength", &game.heightStrength, 20.0f, kTyped1e39},
        {"Drone Panic / Brake Min Speed", &game.brakeMinSpeed, 1.0f, kNaN},
        {"Camera / Mounted Offset x", &game.mountedOffset.x, 0.5f, kNaN},
        {"Camera / Orbit Distance", &slot.orbitDistance, 2.0f, kNaN},
        {"Sun / Distance", &game.sunDistance, 300.0f, kInf},
        {"Marker Lights / Local Offset y", &game.markerLocalOffset.y, -1.0f, kNaN},
        {"Goal 1 / Center x", &slot.goals.boxes.front().center.x, 3.0f, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        *c.value = c.edited;
        EXPECT_EQ(Apply(), "");
        *c.value = c.typed;
        Apply();
        EXPECT_EQ(*c.value, c.edited);
        EXPECT_EQ(Apply(), "");  // nothing is left to report again
    }
    // Body values typed in, then rebuilt and flown: the drone stays finite.
    slot.throttle = 1.0f;
    game.OnFixedUpdate(engine, 1.0);
    EXPECT_TRUE(BodyIsFinite(*slot.drone.body()));
    EXPECT_TRUE(FlitterwingGame::IsFiniteVec3(slot.cachedPosition));
}

// The rows whose clamp had only a lower limit keep a finite value at the row's own top (or, for
// the two vector rows without a drag range, at 10).
TEST_F(SoundnessGame, RowsWithOnlyALowerLimitHaveAnUpperOne) {
    Slot& slot = game.AddDronePlayerForDebug();
    struct Case {
        const char* row;
        float* value;
        float top;
    };
    const Case cases[] = {
        {"Drone Physics / Mass Kg", &game.massKg, 50.0f},
        {"Drone Physics / Force / Rotor", &game.forcePerRotor, 100.0f},
        {"Drone Physics / Body Scale x", &game.bodyScale.x, 10.0f},
        {"Rotors / Rotor Scale y", &game.rotorScale.y, 10.0f},
        {"Rotors / Spin Multiplier", &game.spinMultiplier, 100000.0f},
        {"Drone Hover / Ground Ray", &game.groundRay, 500.0f},
        {"Drone Hover / Height Strength", &game.heightStrength, 200.0f},
        {"Drone Hover / Max Desired Force", &game.maxDesiredForce, 500.0f},
        {"Drone Hover / Landing Target Below Current", &game.landingTargetBelowCurrent, 1.0f},
        {"Drone Panic / Panic Brake Lean / Speed", &game.panicBrakeLeanPerSpeed, 20.0f},
        {"Drone Panic / Panic Brake Settle Speed", &game.panicBrakeSettleSpeed, 10.0f},
        {"Shadows Cascades / Cascade 2 Far", &game.cascadeFar[2], 10000.0f},
        {"Shadows Cascades / Cascade 1 Bias Max", &game.cascadeBiasMax[1], 5.0f},
        {"Marker Lights / Top Range", &game.markerTopRange, 100.0f},
        {"Camera / Debug Move Speed", &game.debugMoveSpeed, 100.0f},
        {"Splash / Pan Down Seconds", &game.panDownSeconds, 120.0f},
    };
    // Rows without any limit still keep the drone near enough to the map to fly.
    const Case unlimited[] = {
        {"Drone Placement / Spawn Position x", &game.spawnPosition.x, 10000.0f},
        {"Drone Placement / Spawn Position y", &game.spawnPosition.y, -10000.0f},
        {"Rotors / LF Offset z", &slot.rotors[0].localOffset.z, 100.0f},
        {"Rotors / RB Offset x", &slot.rotors[3].localOffset.x, -100.0f},
    };
    for (const Case& c : cases) *c.value = std::numeric_limits<float>::max();
    for (const Case& c : unlimited) *c.value = std::copysign(std::numeric_limits<float>::max(), c.top);
    EXPECT_EQ(Apply(), "");  // the largest float is finite: nothing to report
    for (const Case& c : cases) EXPECT_EQ(*c.value, c.top) << c.row;
    for (const Case& c : unlimited) EXPECT_EQ(*c.value, c.top) << c.row;
    game.spawnPosition = glm::vec3(-16.0f, 0.1f, -63.0f);
    game.ResetDroneToSpawn();

    // The heaviest, strongest drone the page allows, at full throttle with the assists on.
    slot.throttle = 1.0f;
    slot.hoverMode = FlitterwingGame::HoverGround;
    game.OnFixedUpdate(engine, 2.0);
    EXPECT_TRUE(BodyIsFinite(*slot.drone.body()));
}
