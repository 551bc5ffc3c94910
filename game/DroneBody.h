#pragma once
// A drone's Bullet body, owned in one place: the compound shape, the child shapes it is made of
// (a btCompoundShape does not own its children), and the rigid body over the compound with its
// motion state, together with the flight world the body was added to.
//
// Invariants: a body exists only over this owner's compound (`body()` non-null implies
// `collisionShape()` non-null). The body is in a Bullet world exactly while `world()` is set.
// Whatever takes the body away (DestroyBody, Reset, a new Adopt, move-assignment, destruction)
// removes it from that world first, then deletes the body, its motion state, the compound and
// the children, in that order. When the flight world shuts down first it takes the body out of
// its world and forgets the owner, so the owner may outlive the world (and the FlightWorld
// object) and is still freed cleanly. Moving hands everything over and leaves the source empty.
//
// Main thread only, like the flight world.

#include <cstddef>
#include <memory>
#include <vector>

#include "game/FlightWorld.h"

class btCollisionShape;
class btCompoundShape;
class btRigidBody;

namespace Flitterwing {

class DroneBody {
public:
    using BodyPtr = std::unique_ptr<btRigidBody, RigidBodyDelete>;

    DroneBody();
    ~DroneBody();
    DroneBody(DroneBody&& other) noexcept;
    DroneBody& operator=(DroneBody&& other) noexcept;
    DroneBody(const DroneBody&) = delete;
    DroneBody& operator=(const DroneBody&) = delete;

    // Frees what this owner held (Reset), then takes `compound`, its `children` in child order and
    // `body` (built over `compound`, with its motion state), and adds the body to `world`'s Bullet
    // world with the default group and mask. Without a Bullet world the body is kept out of any.
    void Adopt(FlightWorld& world, std::unique_ptr<btCompoundShape> compound,
               std::vector<std::unique_ptr<btCollisionShape>> children, BodyPtr body);
    // Removes the body from its world, then deletes it with its motion state; the shapes stay.
    void DestroyBody();
    // DestroyBody, then deletes the compound, then its children.
    void Reset();

    // Null when the slot has no drone. The pointers stay valid until the owner lets them go.
    btRigidBody* body() const { return rigidBody.get(); }
    btCompoundShape* collisionShape() const { return compound.get(); }
    const std::vector<std::unique_ptr<btCollisionShape>>& collisionChildShapes() const { return children; }
    // The flight world whose Bullet world holds the body, or null.
    const FlightWorld* world() const { return flightWorld; }

private:
    friend class FlightWorld;
    // Takes the body out of its Bullet world and forgets the flight world; the body stays.
    void LeaveWorld();

    // Declared in creation order: the body goes before its compound, the compound before its children.
    std::vector<std::unique_ptr<btCollisionShape>> children;
    std::unique_ptr<btCompoundShape> compound;
    BodyPtr rigidBody;
    FlightWorld* flightWorld = nullptr;
};

}  // namespace Flitterwing
