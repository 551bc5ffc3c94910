/*
 * Builds and tears down one Bullet discrete dynamics world and the bodies inside it: the map's
 * static triangle-mesh body, kinematic convex-hull bodies for animated map objects, and a list of
 * drone bodies whose owners live elsewhere. Init creates the collision configuration, dispatcher,
 * broadphase, solver and world in dependency order. Shutdown first empties the world of dynamic,
 * map and drone bodies, then frees those objects in reverse. Height ranges and the footprint are
 * read from shape bounds as bodies are added and are reset when those bodies go. Ray queries use a
 * closest-hit callback that skips one given object.
 */
#include "game/FlightWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <new>
#include <utility>

#include "game/DroneBody.h"

namespace Flitterwing {

namespace {

// A closest-hit ray test that never reports one object (the asking drone itself, or the drone a
// camera follows).
class IgnoreObjectRayResultCallback : public btCollisionWorld::ClosestRayResultCallback {
public:
    IgnoreObjectRayResultCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ignored)
        : ClosestRayResultCallback(from, to), ignoredObject(ignored) {}
    ~IgnoreObjectRayResultCallback() override {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        // Returning 1 (the full ray length) leaves the closest hit untouched and does not shorten
        // the ray, so the ignored object neither counts as a hit nor hides anything behind it.
        if (result.m_collisionObject == ignoredObject) return 1.0f;
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        // Bullet may pass the normal in the object's local frame; only then is it turned into
        // world space by the object's rotation.
        m_hitNormalWorld = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The hit point is interpolated along the ray at the hit fraction: fraction 0.25 of a ray
        // from y 10 to y 0 gives y 7.5.
        m_hitPointWorld.setInterpolate3(m_rayFromWorld, m_rayToWorld, result.m_hitFraction);
        // Returning the fraction lets Bullet skip later candidates that lie farther along the ray
        // than this hit.
        return result.m_hitFraction;
    }

    const btCollisionObject* ignoredObject = nullptr;
};

template <class T, class... Args>
T* NewAligned(Args&&... args) {
    // The memory comes from Bullet's 16-byte aligned allocator and the object is built in place,
    // so it must be released through DeleteAligned and never with plain delete.
    void* memory = btAlignedAllocInternal(sizeof(T), 16);
    return new (memory) T(std::forward<Args>(args)...);
}

template <class T>
void DeleteAligned(T* p) {
    // The destructor runs first, then the memory goes back to the allocator it came from.
    p->~T();
    btAlignedFreeInternal(p);
}

}  // namespace

void RigidBodyDelete::operator()(btRigidBody* body) const {
    // The motion state is a separate allocation made alongside the body, so it is freed here
    // together with the body.
    delete body->getMotionState();
    delete body;
}

void FlightWorld::AlignedDelete::operator()(btDiscreteDynamicsWorld* p) const { DeleteAligned(p); }
void FlightWorld::AlignedDelete::operator()(btSequentialImpulseConstraintSolver* p) const { DeleteAligned(p); }

FlightWorld::FlightWorld() = default;

FlightWorld::~FlightWorld() { Shutdown(); }

void FlightWorld::Init() {
    // A second Init keeps the existing world and all its bodies.
    if (world) return;
    btDefaultCollisionConstructionInfo info;
    collisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>(info);
    collisionDispatcher = std::make_unique<btCollisionDispatcher>(collisionConfiguration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    constraintSolver.reset(NewAligned<btSequentialImpulseConstraintSolver>());
    world.reset(NewAligned<btDiscreteDynamicsWorld>(collisionDispatcher.get(), broadphase.get(),
                                                    constraintSolver.get(), collisionConfiguration.get()));
    // Y is up: bodies fall along negative y at 9.81 m/s².
    world->setGravity(btVector3(0.0f, -9.81f, 0.0f));
}

void FlightWorld::Shutdown() {
    ClearDynamicBodies();
    ClearMapCollision();
    while (!droneBodies.empty()) droneBodies.back()->LeaveWorld();
    // The world goes before the solver, broadphase, dispatcher and configuration it was built
    // over.
    world.reset();
    constraintSolver.reset();
    broadphase.reset();
    collisionDispatcher.reset();
    collisionConfiguration.reset();
}

void FlightWorld::RemoveAndDelete(BodyPtr& body) {
    // Without a world there is nothing to remove from, but the body is still freed.
    if (body && world) world->removeRigidBody(body.get());
    body.reset();
}

void FlightWorld::AddDroneBody(DroneBody& owner) {
    // The world must exist here; the owner is remembered so that Shutdown can take its body out.
    world->addRigidBody(owner.body());
    droneBodies.push_back(&owner);
}

void FlightWorld::RemoveDroneBody(const DroneBody& owner) {
    if (world) world->removeRigidBody(owner.body());
    // Erasing by value drops every entry for this owner, even if it was listed twice.
    std::erase(droneBodies, &owner);
}

void FlightWorld::MoveDroneBody(const DroneBody& from, DroneBody& to) {
    // Only the pointer changes; the body stays in the world, and the list now follows the new
    // owner.
    for (DroneBody*& owner : droneBodies) {
        if (owner == &from) owner = &to;
    }
}

void FlightWorld::SetMapCollision(std::unique_ptr<btTriangleMesh> mesh, std::unique_ptr<btBvhTriangleMeshShape> shape) {
    // Clearing comes first, so a call without a world or with a null mesh or shape still drops the
    // previous collision.
    ClearMapCollision();
    if (!world || !mesh || !shape) return;
    mapMesh = std::move(mesh);
    mapShape = std::move(shape);
    auto* motion = new btDefaultMotionState(btTransform::getIdentity());
    // Mass 0 with zero inertia makes the map body static.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, motion, mapShape.get(), btVector3(0, 0, 0));
    mapBody.reset(new btRigidBody(info));
    mapBody->setFriction(1.0f);
    mapBody->setRestitution(0.0f);
    world->addRigidBody(mapBody.get());
    btVector3 low, high;
    mapShape->getAabb(mapBody->getWorldTransform(), low, high);
    // ClearMapCollision emptied the range, so Widen sets it to exactly the shape's y bounds.
    Widen(mapMeshHeights, low.y(), high.y());
    mapMeshFootprint = Footprint{low.x(), high.x(), low.z(), high.z()};
}

void FlightWorld::ClearMapCollision() {
    RemoveAndDelete(mapBody);
    mapShape.reset();
    mapMesh.reset();
    mapMeshHeights.reset();
    mapMeshFootprint.reset();
}

void FlightWorld::Widen(std::optional<HeightRange>& range, float lowest, float highest) {
    // An empty range takes the given bounds, and the min and max below then leave it unchanged; a
    // range of 0..5 widened by -2..3 becomes -2..5.
    if (!range) range = HeightRange{lowest, highest};
    range->lowest = std::min(range->lowest, lowest);
    range->highest = std::max(range->highest, highest);
}

std::optional<FlightWorld::HeightRange> FlightWorld::mapHeights() const {
    // This is a copy, so widening it by the dynamic bodies leaves the stored mesh range as it is.
    std::optional<HeightRange> range = mapMeshHeights;
    if (dynamicBodiesHeights) Widen(range, dynamicBodiesHeights->lowest, dynamicBodiesHeights->highest);
    return range;
}

btRigidBody* FlightWorld::AddDynamicBody(std::unique_ptr<btConvexHullShape> hull, const btTransform& pose) {
    return AddDynamicBody(std::move(hull), pose, pose.getOrigin());
}

btRigidBody* FlightWorld::AddDynamicBody(std::unique_ptr<btConvexHullShape> hull, const btTransform& pose,
                                         const btVector3& pivot) {
    if (!world || !hull) return nullptr;
    // Turning about the pivot, no point of the hull gets further from it than it is now.
    btScalar reach = 0.0f;
    for (int i = 0; i < hull->getNumPoints(); ++i)
        reach = std::max(reach, (pose * hull->getScaledPoint(i) - pivot).length());
    reach += hull->getMargin();
    Widen(dynamicBodiesHeights, pivot.y() - reach, pivot.y() + reach);
    DynamicBody entry;
    entry.shape = std::move(hull);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, new btDefaultMotionState(pose), entry.shape.get(),
                                                  btVector3(0, 0, 0));
    entry.body.reset(new btRigidBody(info));
    btRigidBody& body = *entry.body;
    // A kinematic body is moved through its motion state rather than simulated, and it still
    // pushes simulated bodies.
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // It never goes to sleep, so the world keeps reading its pose while the object moves.
    body.setActivationState(DISABLE_DEACTIVATION);
    body.setFriction(1.0f);
    body.setRestitution(0.0f);
    // The body sits on the heap behind its unique_ptr, so the returned pointer stays valid when
    // the vector reallocates.
    dynamicBodies.push_back(std::move(entry));
    world->addRigidBody(&body);
    return &body;
}

void FlightWorld::ClearDynamicBodies() {
    if (world) {
        for (DynamicBody& entry : dynamicBodies) world->removeRigidBody(entry.body.get());
    }
    // Bodies are removed from the world before clearing frees them; each body is declared after
    // its shape, so it is deleted first.
    dynamicBodies.clear();
    dynamicBodiesHeights.reset();
}

float FlightWorld::RaycastDown(const glm::vec3& origin, float maxDistance, const btCollisionObject* ignored) const {
    // Written as a negated comparison so that a NaN length also returns -1.
    if (!world || !(maxDistance > 0.0f)) return -1.0f;
    const float fraction = RayHitFraction(origin, {origin.x, origin.y - maxDistance, origin.z}, ignored);
    // Converts the fraction to a distance: maxDistance 5 with fraction 0.4 gives 2.
    return fraction >= 0.0f ? maxDistance * fraction : -1.0f;
}

float FlightWorld::RayHitFraction(const glm::vec3& from, const glm::vec3& to, const btCollisionObject* ignored) const {
    if (!world) return -1.0f;
    const btVector3 rayFrom(from.x, from.y, from.z);
    const btVector3 rayTo(to.x, to.y, to.z);
    IgnoreObjectRayResultCallback callback(rayFrom, rayTo, ignored);
    world->rayTest(rayFrom, rayTo, callback);
    // Closest-hit callbacks keep the smallest fraction reported, so the nearest object that is not
    // ignored wins.
    return callback.hasHit() ? callback.m_closestHitFraction : -1.0f;
}

}  // namespace Flitterwing
