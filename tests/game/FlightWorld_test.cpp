#include "game/FlightWorld.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/FlitterwingGame.h"
#include "support/ScrubbingBulletAllocator.h"
#include "support/TestSupport.h"

using namespace Flitterwing;

namespace {

// A flat square of two triangles, 20 m wide, at height y.
struct MapMesh {
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};

MapMesh FloorAt(float y) {
    MapMesh m;
    m.mesh = std::make_unique<btTriangleMesh>(true, true);
    const btVector3 a(-10, y, -10), b(10, y, -10), c(10, y, 10), d(-10, y, 10);
    m.mesh->addTriangle(a, b, c, true);
    m.mesh->addTriangle(a, c, d, true);
    m.shape = std::make_unique<btBvhTriangleMeshShape>(m.mesh.get(), true, true);
    return m;
}

std::unique_ptr<btConvexHullShape> UnitHull() {
    auto hull = std::make_unique<btConvexHullShape>();
    for (float x : {-0.5f, 0.5f}) {
        for (float y : {-0.5f, 0.5f}) {
            for (float z : {-0.5f, 0.5f}) hull->addPoint(btVector3(x, y, z), false);
        }
    }
    hull->setMargin(0.002f);  // the game's hull margin
    hull->recalcLocalAabb();
    return hull;
}

btTransform At(float x, float y, float z) { return btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)); }

bool InWorld(const FlightWorld& world, const btCollisionObject* object) {
    const btCollisionObjectArray& objects = world.physicsWorld()->getCollisionObjectArray();
    return object && objects.findLinearSearch(const_cast<btCollisionObject*>(object)) < objects.size();
}

}  // namespace

TEST(FlightWorld, WorldExistsOnlyBetweenInitAndShutdown) {
    FlightWorld world;
    EXPECT_EQ(world.physicsWorld(), nullptr);
    world.Init();
    ASSERT_NE(world.physicsWorld(), nullptr);
    EXPECT_EQ(world.physicsWorld()->getGravity(), btVector3(0.0f, -9.81f, 0.0f));
    btDiscreteDynamicsWorld* first = world.physicsWorld();
    world.Init();  // a live world is kept, with whatever is in it
    EXPECT_EQ(world.physicsWorld(), first);
    world.Shutdown();
    EXPECT_EQ(world.physicsWorld(), nullptr);
    world.Shutdown();
    EXPECT_EQ(world.physicsWorld(), nullptr);

    // Without a world nothing is made, and a ray reports a miss.
    MapMesh floor = FloorAt(0.0f);
    world.SetMapCollision(std::move(floor.mesh), std::move(floor.shape));
    EXPECT_EQ(world.mapRigidBody(), nullptr);
    EXPECT_EQ(world.mapTriangleMesh(), nullptr);
    EXPECT_EQ(world.AddDynamicBody(UnitHull(), At(0, 0, 0)), nullptr);
    EXPECT_EQ(world.dynamicBodyCount(), 0u);
    EXPECT_EQ(world.RaycastDown({0.0f, 1.0f, 0.0f}, 10.0f, nullptr), -1.0f);
}

TEST(FlightWorld, OneMapBodyAtATime) {
    FlightWorld world;
    world.Init();
    MapMesh low = FloorAt(0.0f);
    const btTriangleMesh* lowMesh = low.mesh.get();
    world.SetMapCollision(std::move(low.mesh), std::move(low.shape));
    const btRigidBody* first = world.mapRigidBody();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(world.mapTriangleMesh(), lowMesh);
    EXPECT_EQ(world.mapCollisionShape()->getMeshInterface(), lowMesh);
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 1);
    EXPECT_TRUE(InWorld(world, first));
    EXPECT_EQ(first->getInvMass(), 0.0f);
    EXPECT_FLOAT_EQ(first->getFriction(), 1.0f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.0f);

    // A new map replaces the old one (the old one is freed: ASan reports it otherwise).
    MapMesh high = FloorAt(2.0f);
    world.SetMapCollision(std::move(high.mesh), std::move(high.shape));
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 1);
    EXPECT_TRUE(InWorld(world, world.mapRigidBody()));
    EXPECT_NEAR(world.RaycastDown({0.0f, 5.0f, 0.0f}, 10.0f, nullptr), 3.0f, 1e-4f);

    world.ClearMapCollision();
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 0);
    EXPECT_EQ(world.mapRigidBody(), nullptr);
    EXPECT_EQ(world.mapCollisionShape(), nullptr);
    EXPECT_EQ(world.mapTriangleMesh(), nullptr);
    world.ClearMapCollision();
    EXPECT_EQ(world.RaycastDown({0.0f, 5.0f, 0.0f}, 10.0f, nullptr), -1.0f);
}

TEST(FlightWorld, DynamicBodiesAreKinematicAndLeaveTogether) {
    FlightWorld world;
    world.Init();
    MapMesh floor = FloorAt(0.0f);
    world.SetMapCollision(std::move(floor.mesh), std::move(floor.shape));
    btRigidBody* a = world.AddDynamicBody(UnitHull(), At(0, 3, 0));
    btRigidBody* b = world.AddDynamicBody(UnitHull(), At(5, 3, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(world.dynamicBodyCount(), 2u);
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 3);
    EXPECT_TRUE(InWorld(world, a) && InWorld(world, b));
    EXPECT_TRUE(a->isKinematicObject());
    EXPECT_EQ(a->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_FLOAT_EQ(a->getFriction(), 1.0f);
    EXPECT_FLOAT_EQ(a->getRestitution(), 0.0f);
    EXPECT_EQ(b->getWorldTransform().getOrigin(), btVector3(5, 3, 0));
    EXPECT_NEAR(world.RaycastDown({0.0f, 5.0f, 0.0f}, 10.0f, nullptr), 1.5f, 5e-3f);  // top of a

    world.ClearDynamicBodies();
    EXPECT_EQ(world.dynamicBodyCount(), 0u);
    EXPECT_EQ(world.physicsWorld()->getNumCollisionObjects(), 1);  // the map stays
    EXPECT_TRUE(InWorld(world, world.mapRigidBody()));
}

// The heights are those of the collision as built: the mesh's bounds, widened by every place an
// animated body can turn to about its pivot (the unit box's corners lie sqrt(0.75) from its centre,
// and sqrt(2.75) from a point 1 above its centre), hull margin included.
TEST(FlightWorld, MapHeightsSpanTheMeshAndWhereAnimatedBodiesTurn) {
    FlightWorld world;
    world.Init();
    EXPECT_FALSE(world.mapHeights());
    MapMesh slope;
    slope.mesh = std::make_unique<btTriangleMesh>(true, true);
    slope.mesh->addTriangle(btVector3(-10, -2, -10), btVector3(10, 3, -10), btVector3(10, 0, 10), true);
    slope.shape = std::make_unique<btBvhTriangleMeshShape>(slope.mesh.get(), true, true);
    world.SetMapCollision(std::move(slope.mesh), std::move(slope.shape));
    const auto expectHeights = [&](float lowest, float highest) {
        ASSERT_TRUE(world.mapHeights());
        EXPECT_NEAR(world.mapHeights()->lowest, lowest, 1e-4f);
        EXPECT_NEAR(world.mapHeights()->highest, highest, 1e-4f);
    };
    expectHeights(-2.0f, 3.0f);

    world.AddDynamicBody(UnitHull(), At(4, 1, 4));  // turning about its centre, within the mesh's range
    expectHeights(-2.0f, 3.0f);
    world.AddDynamicBody(UnitHull(), At(0, -5, 0), btVector3(0, -4, 0));
    expectHeights(-4.0f - std::sqrt(2.75f) - 0.002f, 3.0f);
    world.AddDynamicBody(UnitHull(), At(0, 30, 0));
    expectHeights(-4.0f - std::sqrt(2.75f) - 0.002f, 30.0f + std::sqrt(0.75f) + 0.002f);

    world.ClearDynamicBodies();
    expectHeights(-2.0f, 3.0f);
    world.ClearMapCollision();
    EXPECT_FALSE(world.mapHeights());
    world.AddDynamicBody(UnitHull(), At(0, 1, 0));  // animated bodies alone still make a range
    expectHeights(1.0f - std::sqrt(0.75f) - 0.002f, 1.0f + std::sqrt(0.75f) + 0.002f);
}

TEST(FlightWorld, RaycastDownSkipsTheIgnoredBodyOnly) {
    FlightWorld world;
    world.Init();
    MapMesh floor = FloorAt(0.0f);
    world.SetMapCollision(std::move(floor.mesh), std::move(floor.shape));
    const btRigidBody* box = world.AddDynamicBody(UnitHull(), At(0, 1, 0));  // top face at y = 1.5
    struct Case {
        glm::vec3 origin;
        float length;
        const btCollisionObject* ignored;
        float expected;
    };
    const Case cases[] = {
        {{5.0f, 0.3f, 5.0f}, 10.0f, nullptr, 0.3f},   // the map floor
        {{5.0f, 0.3f, 5.0f}, 0.2f, nullptr, -1.0f},   // too short
        {{5.0f, 0.3f, 5.0f}, 0.0f, nullptr, -1.0f},   // no length
        {{5.0f, 0.3f, 5.0f}, -1.0f, nullptr, -1.0f},  // negative length
        {{0.0f, 2.0f, 0.0f}, 10.0f, nullptr, 0.5f},   // the box
        {{0.0f, 2.0f, 0.0f}, 10.0f, box, 2.0f},       // through the ignored box to the floor
        {{50.0f, 2.0f, 0.0f}, 10.0f, nullptr, -1.0f}, // beside the map
    };
    for (const Case& c : cases) {
        const float d = world.RaycastDown(c.origin, c.length, c.ignored);
        if (c.expected < 0.0f) {
            EXPECT_EQ(d, -1.0f) << c.origin.x << " " << c.origin.y << " " << c.length;
        } else {
            EXPECT_NEAR(d, c.expected, 5e-3f) << c.origin.x << " " << c.origin.y << " " << c.length;
        }
    }
}

TEST(FlightWorld, RayHitFractionAlongAnyRay) {
    FlightWorld world;
    EXPECT_EQ(world.RayHitFraction({5.0f, 2.0f, 5.0f}, {5.0f, -2.0f, 5.0f}, nullptr), -1.0f);  // no world
    world.Init();
    MapMesh floor = FloorAt(0.0f);
    world.SetMapCollision(std::move(floor.mesh), std::move(floor.shape));
    const btRigidBody* box = world.AddDynamicBody(UnitHull(), At(0, 1, 0));  // sides at x = -0.5 and 0.5
    struct Case {
        glm::vec3 from, to;
        const btCollisionObject* ignored;
        float expected;
    };
    const Case cases[] = {
        {{5.0f, 2.0f, 5.0f}, {5.0f, -2.0f, 5.0f}, nullptr, 0.5f},         // down onto the floor
        {{-3.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f}, nullptr, 2.5f / 6.0f},  // sideways into the box
        {{-3.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f}, box, -1.0f},            // through the ignored box, nothing else
        {{-3.0f, 1.0f, 0.0f}, {-2.0f, 1.0f, 0.0f}, nullptr, -1.0f},       // short of the box
        {{-2.0f, 3.0f, 0.0f}, {2.0f, -1.0f, 0.0f}, box, 0.75f},           // slanting past the ignored box to the floor
    };
    for (const Case& c : cases) {
        const float f = world.RayHitFraction(c.from, c.to, c.ignored);
        if (c.expected < 0.0f) {
            EXPECT_EQ(f, -1.0f) << c.from.x << " " << c.to.x;
        } else {
            EXPECT_NEAR(f, c.expected, 2e-3f) << c.from.x << " " << c.to.x;
        }
    }
}

// Everything the part owns is still in the world when it goes: the bodies must leave the world
// before they and the world are freed (ASan reports a use after free or a leak otherwise).
TEST(FlightWorld, DestroyedWithItsBodiesInside) {
    testsupport::ScrubbingBulletAllocator scrub;
    auto world = std::make_unique<FlightWorld>();
    world->Init();
    MapMesh floor = FloorAt(0.0f);
    world->SetMapCollision(std::move(floor.mesh), std::move(floor.shape));
    world->AddDynamicBody(UnitHull(), At(0, 3, 0));
    world->AddDynamicBody(UnitHull(), At(5, 3, 0));
    world->physicsWorld()->stepSimulation(1.0f / 240.0f, 0, 1.0f / 60.0f);
    world.reset();

    FlightWorld shut;
    shut.Init();
    MapMesh again = FloorAt(0.0f);
    shut.SetMapCollision(std::move(again.mesh), std::move(again.shape));
    shut.AddDynamicBody(UnitHull(), At(0, 3, 0));
    shut.Shutdown();
    EXPECT_EQ(shut.physicsWorld(), nullptr);
    EXPECT_EQ(shut.mapRigidBody(), nullptr);
    EXPECT_EQ(shut.dynamicBodyCount(), 0u);
}

// A game that never ran OnShutdown still frees its world, with the slots' drone bodies and the
// map's bodies in it, in a safe order.
TEST(FlightWorld, GameDestroyedWithoutShutdownFreesEverything) {
    testsupport::ScrubbingBulletAllocator scrub;
    auto game = std::make_unique<FlitterwingGame>();
    game->InitPhysics();
    game->map.AdoptAsset(Glimmerstack::GltfLoader::Load(GLIMMERSTACK_SOURCE_DIR "/game/assets/models/MapDynamic.glb"));
    testsupport::CaptureStdout([&] { game->RebuildMapRigidBody(nullptr); });
    game->AddDronePlayerForDebug();
    game->AddDronePlayerForDebug();
    ASSERT_NE(game->flightWorld.mapRigidBody(), nullptr);
    ASSERT_EQ(game->playerSlots.size(), 2u);
    EXPECT_GE(game->flightWorld.physicsWorld()->getNumCollisionObjects(), 3);
    Glimmerstack::Engine engine;
    game->OnFixedUpdate(engine, 0.02);
    game.reset();
}

// The physics shutdown empties the world in order and leaves the slots without bodies.
TEST(FlightWorld, GameShutdownLeavesNothingBehind) {
    FlitterwingGame game;
    game.InitPhysics();
    MapMesh floor = FloorAt(-1.0f);
    game.flightWorld.SetMapCollision(std::move(floor.mesh), std::move(floor.shape));
    FlitterwingGame::DronePlayerState& slot = game.AddDronePlayerForDebug();
    ASSERT_NE(slot.drone.body(), nullptr);
    EXPECT_EQ(game.flightWorld.physicsWorld()->getNumCollisionObjects(), 2);
    game.ShutdownPhysics();
    EXPECT_EQ(game.flightWorld.physicsWorld(), nullptr);
    EXPECT_EQ(game.flightWorld.mapRigidBody(), nullptr);
    EXPECT_EQ(slot.drone.body(), nullptr);
    EXPECT_EQ(slot.drone.collisionShape(), nullptr);
}
