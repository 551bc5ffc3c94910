/*
 * Every way of dropping the body goes through DestroyBody, which removes it from the flight world
 * before freeing it; moves pass the world's registration on to the new owner.
 */
#include "game/DroneBody.h"

#include <btBulletDynamicsCommon.h>

#include <cassert>
#include <utility>

namespace Flitterwing {

DroneBody::DroneBody() = default;

DroneBody::~DroneBody() { Reset(); }

DroneBody::DroneBody(DroneBody&& other) noexcept
    : children(std::move(other.children)),
      compound(std::move(other.compound)),
      rigidBody(std::move(other.rigidBody)),
      flightWorld(std::exchange(other.flightWorld, nullptr)) {
    // A moved-from vector is only valid, not surely empty; clearing it keeps the source from
    // holding any shapes.
    other.children.clear();
    // The flight world is told that the body it holds now belongs to this object rather than
    // `other`.
    if (flightWorld) flightWorld->MoveDroneBody(other, *this);
}

DroneBody& DroneBody::operator=(DroneBody&& other) noexcept {
    if (this == &other) return *this;
    // Frees the old body, leaving its world first, before the members are overwritten.
    Reset();
    children = std::move(other.children);
    other.children.clear();
    compound = std::move(other.compound);
    rigidBody = std::move(other.rigidBody);
    flightWorld = std::exchange(other.flightWorld, nullptr);
    if (flightWorld) flightWorld->MoveDroneBody(other, *this);
    return *this;
}

void DroneBody::Adopt(FlightWorld& world, std::unique_ptr<btCompoundShape> newCompound,
                      std::vector<std::unique_ptr<btCollisionShape>> newChildren, BodyPtr body) {
    assert(!body || body->getCollisionShape() == newCompound.get());
    Reset();
    children = std::move(newChildren);
    compound = std::move(newCompound);
    rigidBody = std::move(body);
    // With no body or no Bullet world, `flightWorld` stays null, so DestroyBody never tries a
    // removal.
    if (rigidBody && world.physicsWorld()) {
        world.AddDroneBody(*this);
        flightWorld = &world;
    }
}

void DroneBody::DestroyBody() {
    if (flightWorld) LeaveWorld();
    rigidBody.reset();
}

void DroneBody::Reset() {
    DestroyBody();
    compound.reset();
    children.clear();
}

void DroneBody::LeaveWorld() {
    flightWorld->RemoveDroneBody(*this);
    flightWorld = nullptr;
}

}  // namespace Flitterwing
