/*
 * Tests the goal boxes: whether a point lies in a possibly rotated box, how dependencies unlock
 * goals through Reset and Update, what a null body does, and when a landing counts. Goals move
 * from Locked to Active to Completed, and Reset puts each goal back to its starting state. Update
 * and the landing check take Bullet rigid bodies, built here on their own without any world.
 * RemoveGoal is checked for how it renumbers the dependencies of the goals that remain.
 */
#include "game/GoalSystem.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <memory>

using namespace Flitterwing;

namespace {

// Builds a goal with no dependencies and the FlyThrough kind unless they are given; rotation and
// the landing limits keep the GoalBox defaults.
GoalBox Box(glm::vec3 center, glm::vec3 half, std::vector<int> deps = {}, GoalKind kind = GoalKind::FlyThrough) {
    GoalBox goal;
    goal.center = center;
    goal.halfExtents = half;
    goal.dependencies = std::move(deps);
    goal.kind = kind;
    return goal;
}

// A free body of its own, not in a world: enough for the position and velocity reads.
struct FreeBody {
    // shape and motion are declared before body, so they are built first and destroyed after it,
    // while the body holds their addresses; mass 1 makes the body dynamic, so its velocities can
    // be set.
    btSphereShape shape{0.1f};
    btDefaultMotionState motion;
    std::unique_ptr<btRigidBody> body;
    explicit FreeBody(btVector3 position, btQuaternion rotation = btQuaternion::getIdentity())
        : motion(btTransform(rotation, position)) {
        body = std::make_unique<btRigidBody>(1.0f, &motion, &shape);
    }
};

}  // namespace

// Faces count as inside: x = 1 on a half-extent of 1 passes and 1.01 fails. The turned box sits at
// x = 5, 45° about y; a point 1.2 out along x has local components 1.2·0.707 ≈ 0.85, inside, while
// 1.5 out gives ≈ 1.06, outside. A zero half-extent rejects even the centre.
TEST(GoalSystem, PointInsideOrientedBoxIncludesFacesAndRejectsSingularBoxes) {
    GoalBox axis = Box({0, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(GoalSystem::IsPointInsideGoal(axis, {1.0f, 0.0f, 0.0f}));   // on the face
    EXPECT_FALSE(GoalSystem::IsPointInsideGoal(axis, {1.01f, 0.0f, 0.0f}));

    GoalBox turned = Box({5, 0, 0}, {1, 1, 1});
    turned.rotation = glm::angleAxis(glm::quarter_pi<float>(), glm::vec3(0, 1, 0));
    EXPECT_TRUE(GoalSystem::IsPointInsideGoal(turned, {6.2f, 0.0f, 0.0f}));
    EXPECT_FALSE(GoalSystem::IsPointInsideGoal(turned, {6.5f, 0.0f, 0.0f}));

    GoalBox flat = Box({0, 0, 0}, {1, 0, 1});
    EXPECT_FALSE(GoalSystem::IsPointInsideGoal(flat, {0.0f, 0.0f, 0.0f}));
}

// Both boxes cover the origin and goal 1 depends on goal 0, yet one Update completes only goal 0;
// goal 1 completes on the next Update. Reset gives Active to the goal without dependencies and
// Locked to the dependent one.
TEST(GoalSystem, ChainAdvancesOneGoalPerUpdate) {
    GoalSystem goals;
    goals.AddGoal(Box({0, 0, 0}, {2, 2, 2}));
    goals.AddGoal(Box({0, 0, 0}, {2, 2, 2}, {0}));
    goals.Reset();
    FreeBody drone({0, 0, 0});
    goals.Update(drone.body.get());
    EXPECT_EQ(goals.boxes[0].state, GoalState::Completed);
    EXPECT_EQ(goals.boxes[1].state, GoalState::Locked);
    goals.Update(drone.body.get());
    EXPECT_EQ(goals.boxes[1].state, GoalState::Completed);

    goals.Reset();
    EXPECT_EQ(goals.boxes[0].state, GoalState::Active);
    EXPECT_EQ(goals.boxes[1].state, GoalState::Locked);
}

// With no body the origin is tested, so the fly-through box around it completes, while the landing
// goal stays Active.
TEST(GoalSystem, NullBodyTestsOriginAndCompletesNoLanding) {
    GoalSystem goals;
    goals.AddGoal(Box({0, 0, 0}, {1, 1, 1}));
    goals.AddGoal(Box({0, 0, 0}, {1, 1, 1}, {}, GoalKind::Landing));
    goals.Reset();
    goals.Update(nullptr);
    EXPECT_EQ(goals.boxes[0].state, GoalState::Completed);
    EXPECT_EQ(goals.boxes[1].state, GoalState::Active);
}

TEST(GoalSystem, UnknownDependencyStaysLocked) {
    // -1 and 99 name no goal in a list of one; such a goal starts Locked and no Update frees it.
    for (int bad : {-1, 99}) {
        GoalSystem goals;
        goals.AddGoal(Box({0, 0, 0}, {1, 1, 1}, {bad}));
        goals.Reset();
        EXPECT_EQ(goals.boxes[0].state, GoalState::Locked);
        goals.Update(nullptr);
        EXPECT_EQ(goals.boxes[0].state, GoalState::Locked) << bad;
    }
}

TEST(GoalSystem, LandingNeedsRestAndUpright) {
    GoalBox pad = Box({0, 0, 0}, {2, 0.4f, 2}, {}, GoalKind::Landing);
    pad.maxLinearSpeed = 0.025f;
    pad.maxAngularSpeed = 0.45f;
    pad.minUpDot = 0.94f;

    FreeBody resting({0, 0, 0});
    EXPECT_TRUE(GoalSystem::IsLandingSatisfied(pad, resting.body.get()));

    FreeBody moving({0, 0, 0});
    // 0.03 is above the 0.025 linear limit.
    moving.body->setLinearVelocity({0.03f, 0, 0});
    EXPECT_FALSE(GoalSystem::IsLandingSatisfied(pad, moving.body.get()));

    FreeBody turning({0, 0, 0});
    // 0.5 rad/s is above the 0.45 angular limit.
    turning.body->setAngularVelocity({0, 0.5f, 0});
    EXPECT_FALSE(GoalSystem::IsLandingSatisfied(pad, turning.body.get()));

    FreeBody tilted({0, 0, 0}, btQuaternion(btVector3(1, 0, 0), 0.4f));  // cos 0.4 = 0.92 < 0.94
    EXPECT_FALSE(GoalSystem::IsLandingSatisfied(pad, tilted.body.get()));

    // y = 1 lies above the pad's 0.4 half-height.
    FreeBody outside({0, 1, 0});
    EXPECT_FALSE(GoalSystem::IsLandingSatisfied(pad, outside.body.get()));
    EXPECT_FALSE(GoalSystem::IsLandingSatisfied(pad, nullptr));
}

// The chain is 0←1←2←3←4, and goal 4 then gets {3, -1, 2}. Removing goal 2 drops every reference
// to it, lowers the indices above it by one and leaves -1 as it is: old goal 3, now 2, loses its
// only dependency, and old goal 4 becomes {2, -1}. An index past the end removes nothing.
TEST(GoalSystem, RemoveGoalReindexesDependencies) {
    GoalSystem goals;
    for (int i = 0; i < 5; ++i) goals.AddGoal(Box({0, 0, 0}, {1, 1, 1}, i == 0 ? std::vector<int>{} : std::vector<int>{i - 1}));
    goals.boxes[4].dependencies = {3, -1, 2};
    goals.RemoveGoal(2);
    ASSERT_EQ(goals.boxes.size(), 4u);
    EXPECT_TRUE(goals.boxes[2].dependencies.empty());                    // depended on the removed goal
    EXPECT_EQ(goals.boxes[3].dependencies, (std::vector<int>{2, -1}));  // 3 shifts down, -1 stays
    goals.RemoveGoal(10);
    EXPECT_EQ(goals.boxes.size(), 4u);
}
