#include "game/FlitterwingGame_Physics.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/GltfLoader.h"
#include "support/TestSupport.h"

using namespace Flitterwing;
using Slot = FlitterwingGame::DronePlayerState;

namespace {

// A game object that never saw OnInit: no window, no GL, a physics world and one debug slot.
struct HeadlessGame : ::testing::Test {
    Glimmerstack::Engine engine;  // never run: the fixed step does not use it
    FlitterwingGame game;
    void SetUp() override { game.InitPhysics(); }
    void TearDown() override { game.ShutdownPhysics(); }

    // A static floor box whose top face lies at y = 0.
    btRigidBody* AddFloor() {
        floorShape = std::make_unique<btBoxShape>(btVector3(50, 0.5f, 50));
        floorMotion = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        floor = std::make_unique<btRigidBody>(0.0f, floorMotion.get(), floorShape.get());
        game.flightWorld.physicsWorld()->addRigidBody(floor.get());
        return floor.get();
    }
    void RemoveFloor() {
        if (floor) game.flightWorld.physicsWorld()->removeRigidBody(floor.get());
    }
    // Engine-sized fixed calls: one call makes up a quarter second at most.
    void Fly(float seconds) {
        for (long i = std::lround(seconds / 0.02f); i > 0; --i) game.OnFixedUpdate(engine, 0.02);
    }
    std::unique_ptr<btBoxShape> floorShape;
    std::unique_ptr<btDefaultMotionState> floorMotion;
    std::unique_ptr<btRigidBody> floor;
};

}  // namespace

TEST_F(HeadlessGame, DebugSlotsGetFallbackBodiesAndSpawnAlongX) {
    Slot& first = game.AddDronePlayerForDebug();
    Slot& second = game.AddDronePlayerForDebug();
    ASSERT_NE(first.drone.body(), nullptr);
    ASSERT_NE(second.drone.body(), nullptr);
    EXPECT_EQ(first.drone.collisionShape()->getNumChildShapes(), 5);
    EXPECT_EQ(std::vector<int>(first.rotorChildIndex, first.rotorChildIndex + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(second.cachedPosition.x - first.cachedPosition.x, 3.0f);
    EXPECT_EQ(game.spawnPosition, glm::vec3(-16.0f, 0.1f, -63.0f));
    EXPECT_EQ(first.goals.boxes.size(), 7u);
    EXPECT_EQ(game.tuningPage.InspectedPlayerIndex(), 1);

    game.PushActivePlayer(second);
    game.ResetDroneToSpawn();
    EXPECT_FLOAT_EQ(second.cachedPosition.x, -16.0f);
    game.PopActivePlayer(nullptr);

    game.RemoveLastDebugDronePlayer();
    EXPECT_EQ(game.playerSlots.size(), 1u);
    game.RemoveLastDebugDronePlayer();  // the last slot stays
    EXPECT_EQ(game.playerSlots.size(), 1u);
}

// A debug slot has a body, so it is no left player's slot. A player who joins after another has
// left takes that player's slot, made anew where it stands: nothing of the player who left stays
// in it, and the new drone starts at that slot's place as the slot's first drone did.
TEST_F(HeadlessGame, AJoinAfterALeaveTakesTheLeftSlotAsIfItWereNew) {
    namespace lm = Glimmerstack::packages::localMultiplayer;
    const auto player = [](int id) { return lm::Player{id, "default", {}, 0}; };
    Slot& debug = game.AddDronePlayerForDebug();
    const btRigidBody* debugBody = debug.drone.body();
    Slot& first = game.EnsureDronePlayerForMultiplayerPlayer(player(1));
    ASSERT_EQ(game.EnsureDronePlayerForMultiplayerPlayer(player(2)).slotIndex, 2);
    ASSERT_EQ(first.slotIndex, 1);
    first.cameraMode = DebugFly;
    first.hoverMode = HoverWorld;
    first.balanceMode = BalanceNone;
    first.orbitDistance = 3.0f;
    first.endState = 2;
    first.goals.boxes.pop_back();
    first.goals.boxes.front().state = GoalState::Completed;
    first.lostBelowMapPose = btTransform::getIdentity();
    first.hudTextCache[1] = "a text of the player who left";
    first.rotors[2].spinAngleDeg = 120.0f;
    game.multiplayer.PushEvent(lm::EventType::PlayerDisconnected, player(1), {});
    testsupport::CaptureStdout([&] { game.HandleMultiplayerEvents(engine); });
    ASSERT_FALSE(PlayerSlots::IsActive(first));

    Slot& third = game.EnsureDronePlayerForMultiplayerPlayer(player(3));
    EXPECT_EQ(&third, &first) << "the left slot, where it stands";
    EXPECT_EQ(third.slotIndex, 1);
    EXPECT_EQ(game.playerSlots.size(), 3u);
    EXPECT_EQ(debug.drone.body(), debugBody);
    EXPECT_EQ(game.flightWorld.physicsWorld()->getNumCollisionObjects(), 3) << "one body a slot";

    // The slot as a game where nobody left gives the third player: its second slot.
    FlitterwingGame other;
    other.InitPhysics();
    other.AddDronePlayerForDebug();
    const Slot& fresh = other.EnsureDronePlayerForMultiplayerPlayer(player(3));
    EXPECT_EQ(third.multiplayerId, 3);
    EXPECT_EQ(third.window, fresh.window);
    EXPECT_EQ(third.color, fresh.color);
    EXPECT_EQ(third.cameraMode, fresh.cameraMode);
    EXPECT_EQ(third.hoverMode, fresh.hoverMode);
    EXPECT_EQ(third.balanceMode, fresh.balanceMode);
    EXPECT_EQ(third.orbitDistance, fresh.orbitDistance);
    EXPECT_EQ(third.endState, 0);
    ASSERT_EQ(third.goals.boxes.size(), fresh.goals.boxes.size());
    EXPECT_EQ(third.goals.boxes.front().state, fresh.goals.boxes.front().state);
    EXPECT_FALSE(third.lostBelowMapPose.has_value());
    EXPECT_TRUE(third.hudTextCache[1].empty());
    EXPECT_EQ(third.rotors[2].spinAngleDeg, 0.0f);
    EXPECT_EQ(third.cachedPosition, fresh.cachedPosition);
    EXPECT_EQ(third.cachedPosition, game.spawnPosition + glm::vec3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(third.drone.body(), nullptr);
    EXPECT_EQ(third.drone.body()->getWorldTransform().getOrigin(), fresh.drone.body()->getWorldTransform().getOrigin());
    other.ShutdownPhysics();
}

// A rebuild deletes the slot's body before it clears the shapes; without the slot held as the
// active player, the shape clean-up would fall to the next slot and delete shapes its body uses.
TEST_F(HeadlessGame, RebuildKeepsToItsOwnSlotWhileItHasNoBody) {
    game.AddDronePlayerForDebug();
    Slot& second = game.AddDronePlayerForDebug();
    Slot& first = game.playerSlots.front();
    const btCollisionShape* secondShape = second.drone.collisionShape();
    game.tuningPage.InspectPlayer(0);
    game.massKg = 2.0f;
    game.RebuildDroneRigidBody();
    ASSERT_NE(first.drone.body(), nullptr);
    EXPECT_EQ(first.drone.body()->getCollisionShape(), first.drone.collisionShape());
    EXPECT_FLOAT_EQ(first.drone.body()->getInvMass(), 0.5f);
    EXPECT_EQ(second.drone.collisionShape(), secondShape);
    EXPECT_EQ(second.drone.body()->getCollisionShape(), secondShape);
}

TEST_F(HeadlessGame, ActivePlayerChoice) {
    EXPECT_THROW(game.ActivePlayer(), std::runtime_error);
    game.AddDronePlayerForDebug();
    game.tuningPage.InspectPlayer(7);
    const FlitterwingGame& constGame = game;
    EXPECT_EQ(&constGame.ActivePlayer(), &game.playerSlots.front());
    EXPECT_EQ(game.tuningPage.InspectedPlayerIndex(), 7);
    EXPECT_EQ(&game.ActivePlayer(), &game.playerSlots.front());
    EXPECT_EQ(game.tuningPage.InspectedPlayerIndex(), 0);
    EXPECT_EQ(game.FindDronePlayerByMultiplayerId(0), &game.playerSlots.front());
}

TEST_F(HeadlessGame, FixedStepCountsWholeStepsAndCarriesTheRest) {
    game.AddDronePlayerForDebug();
    game.OnFixedUpdate(engine, 0.02);
    EXPECT_EQ(game.fixedStepCounter, 4u);
    EXPECT_NEAR(game.fixedStepAccumulator, 0.02f - 4 * game.fixedStepSeconds, 1e-6f);
    game.fixedStepCounter = 0;
    game.OnFixedUpdate(engine, 0.2);
    EXPECT_NEAR(static_cast<double>(game.fixedStepCounter), 48.0, 1.0);
    const float carried = game.fixedStepAccumulator;
    for (double bad : {-1.0, std::nan("")}) {
        game.fixedStepCounter = 0;
        game.OnFixedUpdate(engine, bad);
        EXPECT_EQ(game.fixedStepCounter, 0u);
        EXPECT_FLOAT_EQ(game.fixedStepAccumulator, carried);
    }
    game.paused = true;
    game.OnFixedUpdate(engine, 1.0);
    EXPECT_EQ(game.fixedStepCounter, 0u);
    EXPECT_FLOAT_EQ(game.fixedStepAccumulator, carried);
}

// Owed time is capped at a quarter second per call, and a step length that could never work it
// off (or that would stop the world without a word) runs no step at all.
TEST_F(HeadlessGame, FixedStepNeverHangs) {
    game.AddDronePlayerForDebug();
    const float step = game.fixedStepSeconds;
    // A process stopped for an hour, or a time step of no meaning.
    for (double stall : {3600.0, 1e300, std::numeric_limits<double>::infinity()}) {
        game.fixedStepCounter = 0;
        game.OnFixedUpdate(engine, stall);
        EXPECT_NEAR(static_cast<double>(game.fixedStepCounter), 60.0, 1.0) << stall;
        EXPECT_LT(game.fixedStepAccumulator, step);
        EXPECT_TRUE(std::isfinite(game.playerSlots.front().cachedPosition.y));
    }
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), 0.0009f, 0.0f, -0.004f}) {
        game.fixedStepSeconds = bad;
        game.fixedStepCounter = 0;
        game.OnFixedUpdate(engine, 0.02);
        game.OnFixedUpdate(engine, 10.0);
        EXPECT_EQ(game.fixedStepCounter, 0u) << bad;
        EXPECT_LE(game.fixedStepAccumulator, 0.25f) << bad;
    }
    // Back to a usable step: the owed quarter second runs, and the next call is a normal one.
    game.fixedStepSeconds = step;
    game.OnFixedUpdate(engine, 0.0);
    EXPECT_NEAR(static_cast<double>(game.fixedStepCounter), 60.0, 1.0);
    game.fixedStepCounter = 0;
    game.OnFixedUpdate(engine, 0.02);
    EXPECT_NEAR(static_cast<double>(game.fixedStepCounter), 4.0, 1.0);
}

TEST_F(HeadlessGame, DroneFallsWithoutThrottleAndHoversOnHoverWorld) {
    AddFloor();
    Slot& slot = game.AddDronePlayerForDebug();
    // Lift it 2 m above the floor and let it fall with the motors idle.
    game.PushActivePlayer(slot);
    btTransform pose = slot.drone.body()->getWorldTransform();
    pose.setOrigin(btVector3(0, 2, 0));
    slot.drone.body()->setWorldTransform(pose);
    slot.drone.body()->getMotionState()->setWorldTransform(pose);
    game.PopActivePlayer(nullptr);
    Fly(0.3f);
    EXPECT_LT(slot.cachedPosition.y, 1.7f);
    EXPECT_LT(slot.drone.body()->getLinearVelocity().y(), -2.0f);
    Fly(2.0f);
    EXPECT_NEAR(slot.cachedPosition.y, 0.0f, 0.1f);  // resting on the floor

    // Hover World at 1 m: the height controller lifts it and holds it there.
    slot.hoverMode = FlitterwingGame::HoverWorld;
    slot.hoverWorldTarget = 1.0f;
    for (int i = 0; i < 200; ++i) game.OnFixedUpdate(engine, 0.02);
    EXPECT_NEAR(slot.cachedPosition.y, 1.0f, 0.1f);
    EXPECT_NEAR(slot.flightTelemetry.hoverThrottle, 0.3815f, 0.05f);
    RemoveFloor();
}

TEST_F(HeadlessGame, GroundRayIgnoresOwnDrone) {
    AddFloor();
    Slot& slot = game.AddDronePlayerForDebug();
    game.PushActivePlayer(slot);
    EXPECT_NEAR(game.RaycastGroundDistance({0, 0.3f, 0}, 10.0f), 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(game.RaycastGroundDistance({0, 0.3f, 0}, 0.2f), -1.0f);
    EXPECT_FLOAT_EQ(game.RaycastGroundDistance({0, 0.3f, 0}, 0.0f), -1.0f);
    // From inside its own body the drone still sees the floor, not itself.
    const btTransform pose(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0));
    slot.drone.body()->setWorldTransform(pose);
    slot.drone.body()->getMotionState()->setWorldTransform(pose);
    game.flightWorld.physicsWorld()->updateSingleAabb(slot.drone.body());
    EXPECT_NEAR(game.RaycastGroundDistance({0, 0.5f, 0}, 200.0f), 0.5f, 1e-3f);
    game.PopActivePlayer(nullptr);
    RemoveFloor();
}

TEST_F(HeadlessGame, MixingYawAndPitch) {
    Slot& slot = game.AddDronePlayerForDebug();
    slot.balanceMode = FlitterwingGame::BalanceNone;
    game.PushActivePlayer(slot);
    struct Case {
        float throttle, pitch, yaw;
        float lf, rf, lb, rb;
    } cases[] = {{0.5f, 0.0f, 1.0f, 0.4f, 0.6f, 0.6f, 0.4f}, {0.5f, 1.0f, 0.0f, 0.4f, 0.4f, 0.6f, 0.6f}};
    for (const Case& c : cases) {
        slot.throttle = c.throttle;
        slot.pitch = c.pitch;
        slot.yaw = c.yaw;
        slot.drone.body()->clearForces();
        game.ApplyDronePhysics(0.0f);
        EXPECT_NEAR(slot.rotorThrusts[0], c.lf, 1e-5f);
        EXPECT_NEAR(slot.rotorThrusts[1], c.rf, 1e-5f);
        EXPECT_NEAR(slot.rotorThrusts[2], c.lb, 1e-5f);
        EXPECT_NEAR(slot.rotorThrusts[3], c.rb, 1e-5f);
    }
    // Balance mode 2 keeps a full stick within 0.4.
    slot.balanceMode = FlitterwingGame::AlphaFloor;
    slot.pitch = 1.0f;
    slot.yaw = 0.0f;
    game.ApplyDronePhysics(0.0f);
    EXPECT_LE(slot.flightTelemetry.appliedPitch, 0.4f);
    game.PopActivePlayer(nullptr);
}

TEST_F(HeadlessGame, HoverWorldLandingCutsMotors) {
    AddFloor();
    Slot& slot = game.AddDronePlayerForDebug();
    game.PushActivePlayer(slot);
    btTransform pose(btQuaternion::getIdentity(), btVector3(0, 0.04f, 0));  // 0.04 above the floor
    slot.drone.body()->setWorldTransform(pose);
    slot.drone.body()->getMotionState()->setWorldTransform(pose);
    slot.hoverMode = FlitterwingGame::HoverWorld;
    slot.hoverWorldTarget = 0.0f;
    game.ApplyDronePhysics(0.0f);
    EXPECT_NEAR(slot.hoverWorldTarget, 0.01f, 1e-5f);
    for (float t : slot.rotorThrusts) EXPECT_EQ(t, 0.0f);
    game.PopActivePlayer(nullptr);
    RemoveFloor();
}

// The height shift is an action's value: finite, but as large as a bindings file's numbers make
// it. However long it is held, in either direction, the hover targets stay finite.
TEST_F(HeadlessGame, HoverTargetsStayFiniteWhateverTheHeightShift) {
    Slot& slot = game.AddDronePlayerForDebug();
    game.PushActivePlayer(slot);
    for (const int mode : {FlitterwingGame::HoverGround, FlitterwingGame::HoverWorld}) {
        slot.hoverMode = mode;
        for (const float shift : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1e30f}) {
            slot.hoverHeightShift = shift;
            for (int frame = 0; frame < 200; ++frame) game.ApplyDronePhysics(1.0f / 60.0f);
            EXPECT_TRUE(std::isfinite(slot.hoverGroundTarget)) << mode << " " << shift;
            EXPECT_TRUE(std::isfinite(slot.hoverWorldTarget)) << mode << " " << shift;
            for (float t : slot.rotorThrusts) EXPECT_TRUE(std::isfinite(t));
        }
    }
    game.PopActivePlayer(nullptr);
}

// The heading comes from where the nose points: headings beyond 90 degrees are not folded back,
// and a drone on its back or its side keeps the heading it had.
TEST_F(HeadlessGame, FlipKeepsHeadingAndFallingSpeed) {
    Slot& slot = game.AddDronePlayerForDebug();
    game.PushActivePlayer(slot);
    const btQuaternion upright = btQuaternion::getIdentity();
    const btQuaternion onItsBack(btVector3(0, 0, 1), 3.1415927f);
    const btQuaternion rolledAndPitched =
        btQuaternion(btVector3(1, 0, 0), 0.6f) * btQuaternion(btVector3(0, 0, 1), 2.5f);
    const btQuaternion noseDown(btVector3(1, 0, 0), 1.5707964f);
    const btQuaternion noseUp(btVector3(1, 0, 0), -1.5707964f);
    const btQuaternion pitchedOver(btVector3(1, 0, 0), 2.5f);  // the nose points back: it turns round
    struct Case {
        float heading;
        btQuaternion tilt;
        float expected;
    } cases[] = {{30.0f, upright, 30.0f},        {120.0f, upright, 120.0f},         {-150.0f, upright, -150.0f},
                 {66.0f, onItsBack, 66.0f},      {120.0f, rolledAndPitched, 120.0f}, {170.0f, noseDown, 170.0f},
                 {-100.0f, noseUp, -100.0f}, {30.0f, pitchedOver, -150.0f}};
    for (const Case& c : cases) {
        btTransform pose(btQuaternion(btVector3(0, 1, 0), c.heading * 0.017453292f) * c.tilt, btVector3(1, 2, 3));
        slot.drone.body()->setWorldTransform(pose);
        slot.drone.body()->getMotionState()->setWorldTransform(pose);
        slot.drone.body()->setLinearVelocity(btVector3(0, -5, 0));
        game.FlipDroneUprightCurrentPosition();
        const glm::vec3 up = slot.cachedRotation * glm::vec3(0, 1, 0);
        EXPECT_NEAR(up.y, 1.0f, 1e-4f);
        const glm::vec3 fwd = slot.cachedRotation * glm::vec3(0, 0, 1);
        EXPECT_NEAR(std::atan2(fwd.x, fwd.z) / 0.017453292f, c.expected, 0.05f) << c.heading;
        EXPECT_FLOAT_EQ(slot.drone.body()->getLinearVelocity().y(), -5.0f);
        EXPECT_EQ(slot.cachedPosition, glm::vec3(1, 2, 3));
    }
    game.PopActivePlayer(nullptr);
}

TEST_F(HeadlessGame, AssistsWithDefaultGeometry) {
    Slot& slot = game.AddDronePlayerForDebug();
    FlightStep step(game, slot);
    // Effectiveness a = 0.3152 and d = -0.3148: unit torques give 1/a and 1/d.
    glm::vec2 pr = step.SolvePitchRollForTorque({0.3152f, 0.0f, 0.0f});
    EXPECT_NEAR(pr.x, 1.0f, 1e-4f);
    EXPECT_NEAR(pr.y, 0.0f, 1e-6f);
    pr = step.SolvePitchRollForTorque({0.0f, 0.0f, -0.3148f});
    EXPECT_NEAR(pr.y, 1.0f, 1e-4f);
    EXPECT_EQ(step.LevelingCorrection({0, 1, 0}, {0, 1, 0}), glm::vec2(0.0f));

    // Fade: full at 0.05, half at 0.2, none from 0.35.
    for (auto [magnitude, fraction] : {std::pair{0.05f, 1.0f}, std::pair{0.2f, 0.5f}, std::pair{0.35f, 0.0f}}) {
        slot.pitchInputMagnitude = magnitude;
        step.ApplyAssistCorrection(0.2f, 0.0f, true, -1.0f);
        EXPECT_NEAR(step.pitchAssist, 0.2f * fraction, 1e-5f) << magnitude;
    }
    // Limit -1 selects "Assist Max Pitch/Roll".
    slot.pitchInputMagnitude = 0.0f;
    step.ApplyAssistCorrection(1.0f, -1.0f, false, -1.0f);
    EXPECT_FLOAT_EQ(step.pitch, 0.45f);
    EXPECT_FLOAT_EQ(step.roll, -0.45f);

    // Singular effectiveness: every assist is zero.
    game.pitchRotorMix = game.rollRotorMix = 0.0f;
    EXPECT_EQ(step.SolvePitchRollForTorque({1, 0, 1}), glm::vec2(0.0f));

    // Height controller floor with the defaults: 4.867 / Vmax while diving far below.
    game.pitchRotorMix = game.rollRotorMix = 0.1f;
    EXPECT_NEAR(step.HoverThrottle(100.0f, 0.0f), 4.867f / 18.0f, 1e-4f);
    EXPECT_NEAR(step.HoverThrottle(1.0f, 1.0f), 6.867f / 18.0f, 1e-4f);
    step.u = {0.0f, 0.02f, 1.0f};
    EXPECT_NEAR(step.HoverThrottle(1.0f, 1.0f), 1.0f, 1e-6f);  // Vmax 0.9 < W
}

TEST_F(HeadlessGame, PanicBrakeLeansAgainstMotion) {
    Slot& slot = game.AddDronePlayerForDebug();
    FlightStep step(game, slot);
    step.v = {4.0f, 0.0f, 0.0f};  // lean 1.3 rad back, against +x
    step.PanicBrakeTarget();
    EXPECT_NE(step.roll, 0.0f);
    EXPECT_LE(std::fabs(step.roll), 0.95f);
    FlightStep slow(game, slot);
    slow.v = {0.1f, 0.0f, 0.0f};
    slow.PanicBrakeTarget();
    EXPECT_EQ(slow.roll, 0.0f);  // already level, slow: nothing to do
}

TEST_F(HeadlessGame, MapCollisionFromGeneratedMap) {
    game.map.AdoptAsset(Glimmerstack::GltfLoader::Load(GLIMMERSTACK_SOURCE_DIR "/game/assets/models/MapDynamic.glb"));
    const std::string out = testsupport::CaptureStdout([&] { game.RebuildMapRigidBody(nullptr); });
    ASSERT_NE(game.flightWorld.mapRigidBody(), nullptr);
    EXPECT_FLOAT_EQ(game.flightWorld.mapRigidBody()->getFriction(), 1.0f);
    EXPECT_GT(game.flightWorld.mapTriangleMesh()->getNumTriangles(), 1000);
    EXPECT_NE(out.find("[Physics] Map rigid body added."), std::string::npos);
    EXPECT_EQ(out.find(" | nodes "), std::string::npos);  // no engine: no progress lines
    EXPECT_EQ(game.loadingDetailText, "Map collision ready");
    EXPECT_FALSE(game.mapBuildActive);
    EXPECT_FLOAT_EQ(game.mapBuildProgress, 1.0f);

    // A drone dropped at the spawn lands on the map.
    Slot& slot = game.AddDronePlayerForDebug();
    Fly(3.0f);
    EXPECT_LT(std::fabs(slot.drone.body()->getLinearVelocity().y()), 0.5f);
    game.PushActivePlayer(slot);
    const float below = game.RaycastGroundDistance(slot.cachedPosition + glm::vec3(0, 0.5f, 0), 5.0f);
    game.PopActivePlayer(nullptr);
    EXPECT_GE(below, 0.0f);
    EXPECT_LT(below, 0.7f);
}

namespace {

// The generated map with the game's own drone and rotor models: what a player flies in.
struct MapFlight : HeadlessGame {
    void SetUp() override {
        HeadlessGame::SetUp();
        const std::string models = GLIMMERSTACK_SOURCE_DIR "/game/assets/models/";
        game.map.AdoptAsset(Glimmerstack::GltfLoader::Load(models + "MapDynamic.glb"));
        game.droneModel.SetModelData(Glimmerstack::GltfLoader::Load(models + "Drone.glb"),
                                     Glimmerstack::GltfLoader::Load(models + "Rotor.glb"));
        testsupport::CaptureStdout([&] { game.RebuildMapRigidBody(nullptr); });
    }

    // The one drone, rebuilt at `bodyScale`, put at `position`, turned by `rotation`, moving at
    // `velocity`, motors idle, without assists.
    Slot& Launch(glm::vec3 bodyScale, glm::vec3 position, const btQuaternion& rotation, glm::vec3 velocity) {
        game.bodyScale = bodyScale;
        if (game.playerSlots.empty()) game.AddDronePlayerForDebug();
        Slot& slot = game.playerSlots.front();
        game.RebuildDroneRigidBody();
        Place(slot, position, rotation, velocity);
        return slot;
    }

    // Puts a slot's drone at `position`, turned by `rotation`, moving at `velocity`, motors idle,
    // without assists.
    void Place(Slot& slot, glm::vec3 position, const btQuaternion& rotation, glm::vec3 velocity) {
        slot.throttle = 0.0f;
        slot.balanceMode = FlitterwingGame::BalanceNone;
        const btTransform pose(rotation, btVector3(position.x, position.y, position.z));
        slot.drone.body()->setWorldTransform(pose);
        slot.drone.body()->setInterpolationWorldTransform(pose);
        slot.drone.body()->getMotionState()->setWorldTransform(pose);
        slot.drone.body()->setLinearVelocity(btVector3(velocity.x, velocity.y, velocity.z));
        slot.drone.body()->setAngularVelocity(btVector3(0, 0, 0));
        game.flightWorld.physicsWorld()->updateSingleAabb(slot.drone.body());
        Slot* previous = game.PushActivePlayer(slot);
        game.SyncDroneBodyFromPhysics();
        game.PopActivePlayer(previous);
    }

    // What the game does with the tuning page's edits once per frame.
    void ApplyEdits() {
        testsupport::CaptureStdout([&] { game.ApplyInspectorEdits(engine); });
    }

    // The slot's drone lies still on the map: ground right below it.
    void ExpectRestsOnTheMap(Slot& slot) {
        EXPECT_LT(slot.drone.body()->getLinearVelocity().length(), 0.5f);
        Slot* previous = game.PushActivePlayer(slot);
        const float below = game.RaycastGroundDistance(slot.cachedPosition + glm::vec3(0, 0.5f, 0), 5.0f);
        game.PopActivePlayer(previous);
        EXPECT_GE(below, 0.0f);
        EXPECT_LT(below, 0.7f);
    }

    // Height of the map's surface under (x, z), the drones ignored.
    float SurfaceY(const Slot& slot, float x, float z) {
        game.PushActivePlayer(const_cast<Slot&>(slot));
        const float d = game.RaycastGroundDistance({x, 200.0f, z}, 400.0f);
        game.PopActivePlayer(nullptr);
        return d < 0.0f ? -1e9f : 200.0f - d;
    }

    bool MapBetween(glm::vec3 from, glm::vec3 to) {
        btCollisionWorld::ClosestRayResultCallback hit(btVector3(from.x, from.y, from.z), btVector3(to.x, to.y, to.z));
        game.flightWorld.physicsWorld()->rayTest(hit.m_rayFromWorld, hit.m_rayToWorld, hit);
        return hit.hasHit() && hit.m_collisionObject == game.flightWorld.mapRigidBody();
    }
};

// Body scales from the smallest the tuning page allows (0.01) to the largest (10): the default,
// flat and thin ones and large ones.
const glm::vec3 kBodyScales[] = {glm::vec3(0.01f),      {0.1f, 0.030000001f, 0.1f}, {0.1f, 0.01f, 0.1f},
                                 glm::vec3(1.0f),       glm::vec3(10.0f),           {10.0f, 0.01f, 10.0f},
                                 {0.01f, 10.0f, 0.01f}};

}  // namespace

// The drone's compound body is not convex, so Bullet's own motion clamping never acts on it:
// without a sweep of the game's own, a fast drone passes the map's surface within one step.
TEST_F(MapFlight, FastDronesStayAboveTheMap) {
    const btQuaternion upright = btQuaternion::getIdentity();
    const btQuaternion upsideDown(btVector3(0, 0, 1), 3.14159265f);
    for (const glm::vec3& scale : kBodyScales) {
        SCOPED_TRACE(::testing::Message() << "body scale " << scale.x << " " << scale.y << " " << scale.z);
        // Motors idle from 150 m: about 50 m/s at the ground.
        Slot* slot = &Launch(scale, {-16.0f, 150.0f, -63.0f}, upright, {0, 0, 0});
        Fly(7.0f);
        EXPECT_GT(slot->cachedPosition.y, SurfaceY(*slot, slot->cachedPosition.x, slot->cachedPosition.z));
        EXPECT_LT(slot->cachedPosition.y, 20.0f);  // down, not held up in the air

        // Upside down at full throttle into open ground, 60 m/s and still pushing.
        slot = &Launch(scale, {10.0f, 40.0f, 0.0f}, upsideDown, {0, -60, 0});
        slot->throttle = 1.0f;
        Fly(2.0f);
        EXPECT_GT(slot->cachedPosition.y, SurfaceY(*slot, slot->cachedPosition.x, slot->cachedPosition.z));
    }
}

// Straight at a house: the drone may glance off or slide along a wall, but it never gets inside.
TEST_F(MapFlight, FlightIntoAHouseStaysOutside) {
    const glm::vec3 house(-78.0f, 0.0f, -22.0f);  // walls 3.2 m high, 3 m or more from the centre, no floor
    int flown = 0;
    for (const glm::vec3& scale : kBodyScales) {
        SCOPED_TRACE(::testing::Message() << "body scale " << scale.x << " " << scale.y << " " << scale.z);
        // At 1.8 m, or as low as a taller body goes without touching the ground; one taller than the
        // walls goes over the house.
        Slot* built = &Launch(scale, house, btQuaternion::getIdentity(), {0, 0, 0});
        btVector3 low, high;
        built->drone.collisionShape()->getAabb(btTransform::getIdentity(), low, high);
        if (high.y() - low.y() > 3.0f) continue;
        const float height = std::max(1.8f, 0.3f - low.y());
        Slot& slot = Launch(scale, house + glm::vec3(-16.0f, height, 0.0f), btQuaternion::getIdentity(), {40, 0, 0});
        float nearest = 1e9f;
        for (int i = 0; i < 75; ++i) {
            Fly(0.02f);
            const glm::vec3 offset = slot.cachedPosition - house;
            nearest = std::min(nearest, glm::length(glm::vec2(offset.x, offset.z)));
        }
        EXPECT_GT(nearest, 2.9f);
        const glm::vec3 p = slot.cachedPosition;
        EXPECT_TRUE(MapBetween(p, {house.x, p.y, house.z})) << p.x << " " << p.y << " " << p.z;
        game.PushActivePlayer(slot);
        EXPECT_GE(game.RaycastGroundDistance(p, 100.0f), 0.0f);  // ground below, the roof may be above
        game.PopActivePlayer(nullptr);
        ++flown;
    }
    EXPECT_EQ(flown, 5);  // all but the two bodies taller than the walls
}

// Every rebuild keeps the drone clear of the map, whatever is edited and however soon the next
// edit follows (0 to 10 frames), and the drone comes to rest on the ground. Typing 10 and then 0.1
// into Body Scale x rebuilds the body for 1, 10, 0 (raised to 0.01), 0 and 0.1: the wide body rests
// a little into the ground, and a narrow one rebuilt at its pose lay wholly below the surface,
// where nothing pushed it back up, and fell through the map.
TEST_F(MapFlight, RebuiltDronesStayOnTheMapAndComeToRest) {
    using Edit = void (*)(FlitterwingGame&, float);
    struct Case {
        const char* typed;
        Edit edit;
        std::vector<float> values;
    } cases[] = {
        {"Body Scale x: 10, then 0.1", [](FlitterwingGame& g, float v) { g.bodyScale.x = v; }, {1, 10, 0, 0, 0.1f}},
        {"Body Scale y: 5, then 0.03", [](FlitterwingGame& g, float v) { g.bodyScale.y = v; }, {5, 0, 0, 0, 0.03f}},
        {"Mass Kg: 50, then 0.7", [](FlitterwingGame& g, float v) { g.massKg = v; }, {5, 50, 0, 0, 0.7f}},
        {"Rotor Scale y: 3, then 0.3", [](FlitterwingGame& g, float v) { g.rotorScale.y = v; }, {3, 0, 0, 0.3f}},
        {"Rotor Scale x: 10, then 0.1", [](FlitterwingGame& g, float v) { g.rotorScale.x = v; }, {1, 10, 0, 0, 0.1f}},
    };
    Slot& slot = game.AddDronePlayerForDebug();
    const float ground = SurfaceY(slot, game.spawnPosition.x, game.spawnPosition.z);
    const FlitterwingGame defaults;
    for (const Case& c : cases) {
        for (int frames : {0, 2, 6, 10}) {
            SCOPED_TRACE(::testing::Message() << c.typed << ", " << frames << " frames apart");
            game.bodyScale = defaults.bodyScale;
            game.rotorScale = defaults.rotorScale;
            game.massKg = defaults.massKg;
            ApplyEdits();
            game.PushActivePlayer(slot);
            game.ResetDroneToSpawn();
            game.PopActivePlayer(nullptr);
            Fly(2.0f);
            float lowest = slot.cachedPosition.y;
            for (float value : c.values) {
                c.edit(game, value);
                ApplyEdits();
                lowest = std::min(lowest, slot.cachedPosition.y);
                for (int i = 0; i < frames; ++i) {
                    game.OnFixedUpdate(engine, 1.0 / 60.0);
                    lowest = std::min(lowest, slot.cachedPosition.y);
                }
            }
            Fly(3.0f);
            EXPECT_GT(lowest, ground - 0.01f);
            ExpectRestsOnTheMap(slot);
        }
    }
}

// Where neither the old shape nor the new one reaches into the map, a rebuild leaves the drone
// where it was and moving as it was: in the air, and resting on the ground.
TEST_F(MapFlight, ARebuildInTheClearKeepsPlaceAndMotion) {
    Slot& slot = Launch(FlitterwingGame().bodyScale, {-16.0f, 5.0f, -63.0f}, btQuaternion(btVector3(1, 2, 3), 0.7f),
                        {3.0f, 1.0f, -2.0f});
    slot.drone.body()->setAngularVelocity(btVector3(0.5f, 1.0f, 0.0f));
    const btTransform flying = slot.drone.body()->getWorldTransform();
    game.bodyScale = {0.5f, 0.05f, 0.5f};
    ApplyEdits();
    EXPECT_EQ(slot.drone.body()->getWorldTransform().getOrigin(), flying.getOrigin());
    EXPECT_EQ(slot.drone.body()->getWorldTransform().getBasis(), flying.getBasis());
    EXPECT_EQ(slot.drone.body()->getLinearVelocity(), btVector3(3.0f, 1.0f, -2.0f));
    EXPECT_EQ(slot.drone.body()->getAngularVelocity(), btVector3(0.5f, 1.0f, 0.0f));

    Fly(4.0f);
    ExpectRestsOnTheMap(slot);
    const btVector3 resting = slot.drone.body()->getWorldTransform().getOrigin();
    game.massKg = 5.0f;
    ApplyEdits();
    EXPECT_EQ(slot.drone.body()->getWorldTransform().getOrigin(), resting);
}

namespace {

// How deep two bodies reach into each other.
struct PairPenetration : btCollisionWorld::ContactResultCallback {
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        deepest = std::max(deepest, -point.getDistance());
        return 0.0f;
    }
    btScalar deepest = 0.0f;
};

bool IsFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

}  // namespace

// A drone that leaves the map falls until it is kLostBelowMapMeters below the lowest point of the
// map's collision, then counts as crashed and is held still there, however long the game runs. R
// brings it back to the spawn; V lets it go where it is, so it falls and is caught again.
TEST_F(MapFlight, ADroneLostBelowTheMapCrashesAndIsHeldUntilResetOrFlip) {
    ASSERT_TRUE(game.flightWorld.mapHeights());
    const float line = game.flightWorld.mapHeights()->lowest - FlitterwingGame::kLostBelowMapMeters;
    EXPECT_NEAR(game.flightWorld.mapHeights()->lowest, -2.5f, 0.1f);  // the lake's bed
    const glm::vec3 spawn = game.spawnPosition;
    const glm::vec3 farOff(5000.0f, 0.1f, -5000.0f);
    for (bool spawnFarOff : {false, true}) {
        SCOPED_TRACE(spawnFarOff ? "reset to a spawn typed far off the map" : "flown off the map's edge");
        Slot& slot = Launch(FlitterwingGame().bodyScale, {100.0f, 10.0f, 0.0f}, btQuaternion::getIdentity(),
                            {40.0f, 0.0f, 0.0f});
        game.PushActivePlayer(slot);
        if (spawnFarOff) {
            game.spawnPosition = farOff;
            game.ResetDroneToSpawn();
        }
        game.PopActivePlayer(nullptr);
        for (int second = 0; second < 20 && slot.endState == 0; ++second) Fly(1.0f);
        game.PushActivePlayer(slot);
        EXPECT_EQ(game.BuildEndMessageText(), "You Crashed!");
        game.PopActivePlayer(nullptr);
        EXPECT_LT(slot.cachedPosition.y, line);
        EXPECT_GT(slot.cachedPosition.y, line - 1.0f);  // caught in the step it crossed the line

        const glm::vec3 held = slot.cachedPosition;
        const glm::quat heldRotation = slot.cachedRotation;
        Fly(30.0f);
        EXPECT_EQ(slot.cachedPosition, held);
        EXPECT_EQ(slot.cachedRotation, heldRotation);
        EXPECT_EQ(slot.drone.body()->getLinearVelocity(), btVector3(0, 0, 0));
        game.PushActivePlayer(slot);
        game.EvaluateEndMessages();
        EXPECT_EQ(slot.endState, 2);

        // V: upright where it is, let go; it falls and is caught again, just below.
        game.FlipDroneUprightCurrentPosition();
        EXPECT_EQ(slot.endState, 0);
        game.PopActivePlayer(nullptr);
        Fly(0.1f);
        EXPECT_EQ(slot.endState, 2);
        EXPECT_LT(slot.cachedPosition.y, held.y);
        EXPECT_GT(slot.cachedPosition.y, held.y - 0.01f);
        EXPECT_NEAR((slot.cachedRotation * glm::vec3(0, 1, 0)).y, 1.0f, 1e-5f);
        const glm::vec3 caughtAgain = slot.cachedPosition;
        Fly(10.0f);
        EXPECT_EQ(slot.cachedPosition, caughtAgain);

        // R: back to the spawn, flying as ever.
        game.spawnPosition = spawn;
        game.PushActivePlayer(slot);
        game.ResetDroneToSpawn();
        game.PopActivePlayer(nullptr);
        EXPECT_EQ(slot.endState, 0);
        EXPECT_EQ(slot.cachedPosition, spawn);
        Fly(3.0f);
        ExpectRestsOnTheMap(slot);
        game.PushActivePlayer(slot);
        game.EvaluateEndMessages();
        game.PopActivePlayer(nullptr);
        EXPECT_EQ(slot.endState, 0);
    }
}

// Two drones flying head-on meet at every speed they reach, on one line or 5 cm apart sideways,
// along x and along z: afterwards each is still on its own side of the other, not inside it, and
// finite. From 40 m/s each they used to pass through each other within a step, or end a step deep
// inside each other and be parted up and down, past each other.
TEST_F(MapFlight, DronesMeetingHeadOnStayOnTheirOwnSides) {
    Slot& a = game.AddDronePlayerForDebug();
    Slot& b = game.AddDronePlayerForDebug();
    const glm::vec3 meeting(-16.0f, 6.0f, -40.0f);
    for (glm::vec3 along : {glm::vec3(1, 0, 0), glm::vec3(0, 0, 1)}) {
        const glm::vec3 across(along.z, 0.0f, along.x);
        for (float speed : {20.0f, 40.0f, 50.0f, 60.0f}) {
            for (float offset : {0.0f, 0.05f}) {
                SCOPED_TRACE(::testing::Message() << "along " << along.x << " " << along.z << ", " << speed
                                                  << " m/s each, " << offset * 100.0f << " cm apart sideways");
                Place(a, meeting - 3.0f * along, btQuaternion::getIdentity(), speed * along);
                Place(b, meeting + 3.0f * along + offset * across, btQuaternion::getIdentity(), -speed * along);
                Fly(0.4f);
                for (const Slot* slot : {&a, &b}) {
                    EXPECT_TRUE(IsFinite(slot->drone.body()->getWorldTransform().getOrigin()));
                    EXPECT_TRUE(IsFinite(slot->drone.body()->getLinearVelocity()));
                    EXPECT_TRUE(IsFinite(slot->drone.body()->getAngularVelocity()));
                }
                EXPECT_GT(glm::dot(b.cachedPosition - a.cachedPosition, along), 0.3f);
                PairPenetration inside;
                game.flightWorld.physicsWorld()->contactPairTest(a.drone.body(), b.drone.body(), inside);
                EXPECT_LT(inside.deepest, 0.01f);
            }
        }
    }
}

TEST_F(HeadlessGame, MapCollisionSkipsWaterDynamicAndBadTriangles) {
    Glimmerstack::GltfAsset asset;
    Glimmerstack::MeshData quad;
    for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 0, 1), glm::vec3(0, 0, 1)}) {
        Glimmerstack::Vertex v;
        v.position = p;
        quad.vertices.push_back(v);
    }
    quad.indices = {0, 1, 2, 0, 2, 3, 0, 1, 4, 2};  // one triangle out of range, one index left over
    asset.meshes.push_back(quad);
    const char* names[] = {"Ground", "Water", "Lake--water", "Fan --dynamic local+y", " Water"};
    for (const char* name : names) {
        Glimmerstack::NodeData node;
        node.name = name;
        node.mesh = 0;
        asset.nodes.push_back(node);
    }
    asset.nodes[1].children = {0};  // Ground under Water: collides at its rest pose
    game.map.AdoptAsset(std::move(asset));
    const std::string out = testsupport::CaptureStdout([&] { game.RebuildMapRigidBody(nullptr); });
    // Ground (child of Water) and " Water" (not trimmed here) add 2 triangles each.
    EXPECT_NE(out.find("4 triangles added, 2 triangles skipped"), std::string::npos) << out;
    EXPECT_NE(out.find("approx 3 raw triangles"), std::string::npos);
}

namespace {

// A unit quad of two triangles and a leftover index.
Glimmerstack::MeshData Quad() {
    Glimmerstack::MeshData quad;
    for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 0, 1), glm::vec3(0, 0, 1)}) {
        Glimmerstack::Vertex v;
        v.position = p;
        quad.vertices.push_back(v);
    }
    quad.indices = {0, 1, 2, 0, 2, 3, 1};
    return quad;
}

Glimmerstack::NodeData Node(const char* name, int mesh, std::vector<int> children = {}) {
    Glimmerstack::NodeData node;
    node.name = name;
    node.mesh = mesh;
    node.children = std::move(children);
    return node;
}

}  // namespace

TEST(MapCollisionSize, CountsEveryNodeThatUsesAMeshAsTheWalkReachesIt) {
    struct Case {
        const char* what;
        std::vector<Glimmerstack::NodeData> nodes;
        std::size_t triangles;
    } cases[] = {
        {"one mesh under three nodes", {Node("A", 0), Node("B", 0), Node("C", 0)}, 6},
        {"water and animated nodes add none, their children do",
         {Node("Water", 0, {2}), Node("Fan --dynamic local+y", 0, {3}), Node("Under water", 0), Node("Blade", 0)}, 4},
        {"a node listed by two parents is walked under each", {Node("P", -1, {2}), Node("Q", -1, {2}), Node("Leaf", 0)}, 4},
        {"a missing mesh or child adds nothing", {Node("X", 5, {9, -1}), Node("Y", -1)}, 0},
    };
    for (const Case& c : cases) {
        Glimmerstack::GltfAsset asset;
        asset.meshes.push_back(Quad());
        asset.nodes = c.nodes;
        const MapCollisionSize size = CountMapCollisionSize(asset);
        EXPECT_EQ(size.triangles, c.triangles) << c.what;
        EXPECT_EQ(size.vertices, c.triangles / 2 * 4) << c.what;
    }
}

TEST_F(HeadlessGame, MapCollisionBuildAddsEveryNodeOfASharedMeshAndDrawsItsWireFromTheMesh) {
    Glimmerstack::GltfAsset asset;
    asset.meshes.push_back(Quad());
    asset.nodes = {Node("A", 0), Node("B", 0), Node("C", 0)};
    for (int i = 0; i < 3; ++i) asset.nodes[static_cast<std::size_t>(i)].translation = {0, float(i), 0};
    game.map.AdoptAsset(std::move(asset));
    const std::string out = testsupport::CaptureStdout([&] { game.RebuildMapRigidBody(nullptr); });
    EXPECT_NE(out.find("6 triangles added, 0 triangles skipped"), std::string::npos) << out;
    EXPECT_EQ(CountMapCollisionSize(game.map.mapAsset()).triangles, 6u);  // the progress total matches

    // The wireframe is not made with the build, only when it is first shown; then it has the
    // world-space corners of every triangle in the order they were added.
    ASSERT_NE(game.flightWorld.mapTriangleMesh(), nullptr);
    EXPECT_TRUE(game.mapColliderWirePending);
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    MapColliderWireLines(*game.flightWorld.mapTriangleMesh(), positions, indices);
    std::vector<float> expected;
    for (int node = 0; node < 3; ++node) {
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) {
            const glm::vec3 p = game.map.mapAsset().meshes[0].vertices[k].position + glm::vec3(0, float(node), 0);
            expected.insert(expected.end(), {p.x, p.y, p.z});
        }
    }
    EXPECT_EQ(positions, expected);
    ASSERT_EQ(indices.size(), 36u);
    EXPECT_EQ(std::vector<std::uint32_t>(indices.begin() + 30, indices.end()),
              (std::vector<std::uint32_t>{15, 16, 16, 17, 17, 15}));
    game.BuildMapColliderWireMesh();
    EXPECT_FALSE(game.mapColliderWirePending);
}

TEST(MapBuildProgressLine, EndsWithALineBreakOnlyWhereTheStreamIsNoTerminal) {
    for (bool terminal : {false, true}) {
        std::ostringstream out;
        MapBuildProgressLine line(out, terminal);
        line.Show("[Physics] Loading 10%");
        line.Show("[Physics] Loading 50%");
        line.Finish();
        EXPECT_EQ(out.str(), std::string("\r[Physics] Loading 10%\r[Physics] Loading 50%") + (terminal ? "" : "\n"));
    }
    std::ostringstream quiet;
    MapBuildProgressLine never(quiet, false);
    never.Finish();  // nothing shown: nothing to end
    EXPECT_EQ(quiet.str(), "");
}

TEST(FlitterwingGame, DefaultsOfAFreshGameObject) {
    FlitterwingGame game;
    EXPECT_TRUE(game.playerSlots.empty());
    EXPECT_EQ(game.lobbyWindow, 0u);
    EXPECT_EQ(game.fixedStepSeconds, 1.0f / 240.0f);
    EXPECT_EQ(game.splashRedColor.r, 241.0f / 255.0f);
    EXPECT_EQ(game.splashRedColor.g, 72.0f / 255.0f);
    EXPECT_EQ(game.splashRedColor.b, 53.0f / 255.0f);
    EXPECT_EQ(game.zoomSpeed, std::nextafter(0.12f, 1.0f));
    EXPECT_EQ(game.cascadeHalf[0], std::nextafter(0.63f, 1.0f));
    EXPECT_EQ(game.bodyScale.y, std::nextafter(0.03f, 1.0f));
    EXPECT_EQ(game.map.scene().root.name, "SceneRoot");
    EXPECT_EQ(game.BuildLoadingProgressText(), "Loading 0%");
    game.previewActive = true;
    EXPECT_EQ(game.BuildLoadingProgressText(), "Loading 55%");
}

// The debug lines use four fixed decimals; lines written after them (warnings, map timings) must
// keep standard output's default number format.
TEST_F(HeadlessGame, DebugLinesLeaveTheOutputFormatAlone) {
    game.AddDronePlayerForDebug();
    game.frameLogEnabled = true;
    game.physicsLogEnabled = true;
    game.frameLogEvery = 1;
    game.physicsLogEvery = 1;
    const std::string out = testsupport::CaptureStdout([&] {
        game.DebugLogFrameState(0.5);
        game.DebugLogPhysicsState("Step");
        std::cout << 0.25 << "\n";
    });
    EXPECT_NE(out.find("[Frame] #1 dt=0.5000"), std::string::npos) << out;
    EXPECT_NE(out.find("[Physics][Step] #1 pos=("), std::string::npos) << out;
    EXPECT_NE(out.find("\n0.25\n"), std::string::npos) << out;
}
