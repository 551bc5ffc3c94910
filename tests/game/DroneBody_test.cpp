// The drone body's owner without a game (and once through a slot of one): what it adopts is in
// the world over its own compound; whatever takes the body away takes it out of the world before
// deleting it; a move leaves the source empty; and the owner is freed cleanly with the world
// still alive, after the world has gone, and after the flight world object itself has gone.
// Bullet frees into a scrubbing allocator here, so a body or world read after it was freed shows.

#include "game/DroneBody.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "game/FlitterwingGame.h"
#include "support/ScrubbingBulletAllocator.h"

using namespace Flitterwing;

namespace {

bool InWorld(const FlightWorld& world, const btCollisionObject* object) {
    const btCollisionObjectArray& objects = world.physicsWorld()->getCollisionObjectArray();
    return object && objects.findLinearSearch(const_cast<btCollisionObject*>(object)) < objects.size();
}

// A motion state that notes, as it is deleted (just before its body), whether the body was still
// in the world then.
class DeletionProbe : public btDefaultMotionState {
public:
    DeletionProbe(const FlightWorld& world, bool& stillInWorld) : world(world), stillInWorld(stillInWorld) {}
    ~DeletionProbe() override { stillInWorld = world.physicsWorld() && InWorld(world, body); }
    const btCollisionObject* body = nullptr;

private:
    const FlightWorld& world;
    bool& stillInWorld;
};

// A small drone: a compound of two boxes with a body of 1 kg over it, adopted into `world`; when
// `stillInWorld` is given, it is set as the body's motion state is deleted.
void Build(DroneBody& drone, FlightWorld& world, bool* stillInWorld = nullptr) {
    auto compound = std::make_unique<btCompoundShape>(true, 2);
    std::vector<std::unique_ptr<btCollisionShape>> children;
    for (float x : {-0.2f, 0.2f}) {
        children.push_back(std::make_unique<btBoxShape>(btVector3(0.1f, 0.05f, 0.1f)));
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(x, 0, 0)), children.back().get());
    }
    DeletionProbe* probe = stillInWorld ? new DeletionProbe(world, *stillInWorld) : nullptr;
    btMotionState* motion = probe ? probe : new btDefaultMotionState();
    btVector3 inertia(0, 0, 0);
    compound->calculateLocalInertia(1.0f, inertia);
    DroneBody::BodyPtr body(new btRigidBody(1.0f, motion, compound.get(), inertia));
    if (probe) probe->body = body.get();
    drone.Adopt(world, std::move(compound), std::move(children), std::move(body));
}

void Step(FlightWorld& world) { world.physicsWorld()->stepSimulation(1.0f / 240.0f, 0, 1.0f / 60.0f); }

// A started flight world, with Bullet freeing into the scrubbing allocator from before it is made
// to after it has gone.
class DroneBodyTest : public ::testing::Test {
protected:
    DroneBodyTest() { world.Init(); }
    testsupport::ScrubbingBulletAllocator scrub;
    FlightWorld world;
};

}  // namespace

TEST_F(DroneBodyTest, AdoptPutsTheBodyInTheWorldOverItsCompound) {
    DroneBody drone;
    EXPECT_EQ(drone.body(), nullptr);
    EXPECT_EQ(drone.collisionShape(), nullptr);
    EXPECT_EQ(drone.world(), nullptr);

    Build(drone, world);
    ASSERT_NE(drone.body(), nullptr);
    ASSERT_NE(drone.collisionShape(), nullptr);
    EXPECT_EQ(drone.body()->getCollisionShape(), drone.collisionShape());
    EXPECT_EQ(drone.world(), &world);
    EXPECT_TRUE(InWorld(world, drone.body()));
    ASSERT_EQ(drone.collisionChildShapes().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(drone.collisionShape()->getChildShape(i),
                  drone.collisionChildShapes()[static_cast<std::size_t>(i)].get());
    }

    // A second adoption replaces the first: one body in the world, the new one.
    const btRigidBody* first = drone.body();
    Build(drone, world);
    EXPECT_NE(drone.body(), first);
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 1);
    EXPECT_TRUE(InWorld(world, drone.body()));
    Step(world);

    // Without a Bullet world the body is held outside any.
    FlightWorld notStarted;
    DroneBody outside;
    Build(outside, notStarted);
    EXPECT_NE(outside.body(), nullptr);
    EXPECT_EQ(outside.world(), nullptr);
}

TEST_F(DroneBodyTest, TheBodyLeavesTheWorldBeforeItIsDeleted) {
    struct Case {
        const char* what;
        void (*takeAway)(DroneBody&);
        bool keepsShapes;
    };
    const Case cases[] = {
        {"DestroyBody", [](DroneBody& d) { d.DestroyBody(); }, true},
        {"Reset", [](DroneBody& d) { d.Reset(); }, false},
        {"move-assigned over", [](DroneBody& d) { d = DroneBody(); }, false},
        {"destroyed",
         [](DroneBody& d) {
             std::destroy_at(&d);
             std::construct_at(&d);
         },
         false},
    };
    for (const Case& c : cases) {
        DroneBody drone;
        bool inWorldAtDeletion = true;
        Build(drone, world, &inWorldAtDeletion);
        ASSERT_EQ(world.physicsWorld()->getNumCollisionObjects(), 1) << c.what;
        c.takeAway(drone);
        EXPECT_FALSE(inWorldAtDeletion) << c.what;
        EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 0) << c.what;
        EXPECT_EQ(drone.body(), nullptr) << c.what;
        EXPECT_EQ(drone.world(), nullptr) << c.what;
        EXPECT_EQ(drone.collisionShape() != nullptr, c.keepsShapes) << c.what;
        EXPECT_EQ(drone.collisionChildShapes().size(), c.keepsShapes ? 2u : 0u) << c.what;
        Step(world);
        drone.Reset();
        drone.Reset();
    }
}

TEST_F(DroneBodyTest, MovingLeavesTheSourceEmpty) {
    DroneBody source;
    Build(source, world);
    const btRigidBody* body = source.body();
    const btCompoundShape* compound = source.collisionShape();

    DroneBody moved(std::move(source));
    DroneBody assigned;
    assigned = std::move(moved);
    for (const DroneBody* empty : {&source, &moved}) {
        EXPECT_EQ(empty->body(), nullptr);
        EXPECT_EQ(empty->collisionShape(), nullptr);
        EXPECT_TRUE(empty->collisionChildShapes().empty());
        EXPECT_EQ(empty->world(), nullptr);
    }
    EXPECT_EQ(assigned.body(), body);
    EXPECT_EQ(assigned.collisionShape(), compound);
    EXPECT_EQ(assigned.collisionChildShapes().size(), 2u);
    EXPECT_EQ(assigned.world(), &world);

    // The emptied owners let nothing go; the world knows the body's new owner.
    source.Reset();
    moved = DroneBody();
    EXPECT_TRUE(InWorld(world, body));
    Step(world);
    world.Shutdown();
    EXPECT_EQ(assigned.world(), nullptr);
    EXPECT_EQ(assigned.body(), body);
}

TEST_F(DroneBodyTest, FreedCleanlyWhetherTheWorldLivesOrHasGone) {
    // The world lives on: the owner takes its body out, the world steps on without it.
    DroneBody staying;
    Build(staying, world);
    {
        DroneBody leaving;
        Build(leaving, world);
        Step(world);
    }
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 1);
    EXPECT_TRUE(InWorld(world, staying.body()));
    Step(world);

    // The world shuts down first: the body is taken out, the owner keeps it and frees it later,
    // and a new world is not touched by that.
    world.Shutdown();
    EXPECT_EQ(staying.world(), nullptr);
    ASSERT_NE(staying.body(), nullptr);
    EXPECT_EQ(staying.body()->getBroadphaseHandle(), nullptr);
    world.Init();
    DroneBody inNewWorld;
    Build(inNewWorld, world);
    staying.Reset();
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 1);
    EXPECT_TRUE(InWorld(world, inNewWorld.body()));
    Step(world);

    // The flight world object itself goes first.
    auto gone = std::make_unique<FlightWorld>();
    gone->Init();
    DroneBody orphan;
    Build(orphan, *gone);
    gone.reset();
    EXPECT_EQ(orphan.world(), nullptr);
    orphan.Reset();
}

// A slot removed with its drone still in the world takes it out; the game steps on.
TEST(DroneBodyInGame, ASlotRemovedWithItsBodyInTheWorldLeavesIt) {
    testsupport::ScrubbingBulletAllocator scrub;
    FlitterwingGame game;
    game.InitPhysics();
    game.AddDronePlayerForDebug();
    FlitterwingGame::DronePlayerState& last = game.AddDronePlayerForDebug();
    ASSERT_NE(last.drone.body(), nullptr);
    EXPECT_EQ(last.drone.world(), &game.flightWorld);
    EXPECT_EQ(last.drone.collisionChildShapes().size(), 5u);
    EXPECT_EQ(game.flightWorld.physicsWorld()->getNumCollisionObjects(), 2);
    game.playerSlots.RemoveLast();
    EXPECT_EQ(game.flightWorld.physicsWorld()->getNumCollisionObjects(), 1);
    EXPECT_TRUE(InWorld(game.flightWorld, game.playerSlots.front().drone.body()));
    Glimmerstack::Engine engine;
    game.OnFixedUpdate(engine, 0.02);
    game.ShutdownPhysics();
}
