// The game's physics: the fixed step of the Bullet world (which flightWorld owns), the drone
// flight model with its assists, the drone's compound rigid body, the map's static collision
// built in the background, and the animated map objects with their kinematic bodies.
//
// Index
//   [SECTION] Helpers (transforms, map sweep, lifting clear of the map, drones meeting, hull wireframe)
//   [SECTION] World and fixed step
//   [SECTION] Flight assists and flight model
//   [SECTION] Drone rigid body
//   [SECTION] Map collision build
//   [SECTION] Dynamic map objects

#include "game/FlitterwingGame_Physics.h"

#include "game/BodyPose.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/NarrowPhaseCollision/btSubSimplexConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <optional>
#include <unordered_map>

#include <unistd.h>

namespace Flitterwing {

using Slot = FlitterwingGame::DronePlayerState;

// [SECTION] Helpers ------------------------------------------------------------------------------
namespace {

// Squared lengths below this count as no direction at all.
constexpr float kTooShort = 1.4210855e-14f;  // 2^-46
// The collision margin of every drone and animated-object hull (Bullet's default would be 0.04).
constexpr float kHullMargin = 0.002f;
constexpr float kDegToRad = 0.017453292f;

glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// A hover target moved by the height shift. A shift so large (a binding's scale near the float
// range) that the target would leave the float range leaves it where it is: the target is a height
// the HUD shows and the hover assist steers to, never infinity or NaN.
float ShiftedHoverTarget(float target, float shift, float speed, float dt) {
    const float moved = target + shift * speed * dt;
    return std::isfinite(moved) ? moved : target;
}
btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }

glm::mat3 ToGlm(const btMatrix3x3& m) {
    glm::mat3 out;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) out[c][r] = m[r][c];
    }
    return out;
}

btQuaternion HeadingRotation(float degrees) {
    const float h = degrees * kDegToRad;
    return btQuaternion(0.0f, std::sin(h * 0.5f), 0.0f, std::cos(h * 0.5f));
}

bool IsFiniteBt(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

bool IsFiniteTransform(const btTransform& t) {
    const btMatrix3x3& b = t.getBasis();
    return IsFiniteBt(t.getOrigin()) && IsFiniteBt(b[0]) && IsFiniteBt(b[1]) && IsFiniteBt(b[2]);
}

void SetBodyPose(btRigidBody& body, const btTransform& transform) {
    body.setWorldTransform(transform);
    body.setInterpolationWorldTransform(transform);
    if (btMotionState* motion = body.getMotionState()) motion->setWorldTransform(transform);
}

// The map, for a query about one drone: the static mesh and the animated objects' kinematic
// bodies, that is anything static or kinematic that takes part in contacts; never the drone
// itself nor the other drones.
bool IsMapObject(const btBroadphaseProxy& proxy, const btCollisionObject& self) {
    const auto* object = static_cast<const btCollisionObject*>(proxy.m_clientObject);
    return object != &self && object->isStaticOrKinematicObject() && object->hasContactResponse();
}

// Reports the nearest map surface that a sweep moves into; anything the body moves along or away
// from does not count.
class MapSweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
    MapSweepCallback(const btRigidBody& self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), self(self) {
        m_collisionFilterGroup = self.getBroadphaseHandle()->m_collisionFilterGroup;
        m_collisionFilterMask = self.getBroadphaseHandle()->m_collisionFilterMask;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return IsMapObject(*proxy, self) && ClosestConvexResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                    : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                          result.m_hitNormalLocal;
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= 0.0f) return 1.0f;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const btRigidBody& self;
};

// How far a compound reaches from its origin along a world direction: the furthest support point
// of its convex children.
btScalar CompoundReach(const btCompoundShape& compound, const btTransform& transform, const btVector3& direction) {
    btScalar reach = 0.0f;
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        const btCollisionShape* child = compound.getChildShape(i);
        if (!child || !child->isConvex()) continue;
        const btTransform childTransform = transform * compound.getChildTransform(i);
        const btVector3 local = static_cast<const btConvexShape*>(child)->localGetSupportingVertex(
            childTransform.getBasis().transpose() * direction);
        reach = std::max(reach, (childTransform * local - transform.getOrigin()).dot(direction));
    }
    return reach;
}

// Bullet clamps a fast body's step with its swept sphere only when the body's shape is convex
// (integrateTransforms and createPredictiveContacts both test isConvex()), and a drone is a
// compound: left alone, a drone faster than its own thickness per step passes the map's thin
// triangles. This is the same clamp, done after the step with the body's own continuous-collision
// settings: its centre stops where the sphere meets the surface, and the body then backs off along
// the surface's normal until it no longer reaches into it, so that no deep contact is left to
// throw it back out (or to hold it in a wall).
void KeepStepOutOfMap(btDiscreteDynamicsWorld& world, btRigidBody& body, const btVector3& start) {
    btTransform end = body.getWorldTransform();
    const btVector3 motion = end.getOrigin() - start;
    const btScalar radius = body.getCcdSweptSphereRadius();
    if (!body.getBroadphaseHandle() || !(radius > 0.0f) || !(motion.length2() > body.getCcdSquareMotionThreshold())) {
        return;
    }
    MapSweepCallback sweep(body, start, end.getOrigin());
    const btSphereShape sphere(radius);
    world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), start),
                          btTransform(btQuaternion::getIdentity(), end.getOrigin()), sweep);
    if (!sweep.hasHit() || sweep.m_hitNormalWorld.fuzzyZero()) return;
    const btVector3 normal = sweep.m_hitNormalWorld.normalized();
    end.setOrigin(start + motion * sweep.m_closestHitFraction);
    if (const btCollisionShape* shape = body.getCollisionShape(); shape && shape->isCompound()) {
        const btScalar reach = CompoundReach(*static_cast<const btCompoundShape*>(shape), end, -normal);
        end.setOrigin(end.getOrigin() + normal * std::max(btScalar(0), reach - radius));
    }
    SetBodyPose(body, end);
    // What the missed contact would have done: restitution is 0, so the speed into the surface
    // goes, and friction (combined as Bullet combines it) takes up to its share of the rest.
    const btVector3 velocity = body.getLinearVelocity();
    const btScalar into = velocity.dot(normal);
    if (into < 0.0f) {
        const btVector3 along = velocity - normal * into;
        const btScalar friction = body.getFriction() * sweep.m_hitCollisionObject->getFriction();
        const btScalar speed = along.length();
        const btScalar kept = speed - std::max(btScalar(0), friction) * -into;
        body.setLinearVelocity(kept > 0.0f ? along * (kept / speed) : btVector3(0, 0, 0));
    }
    world.updateSingleAabb(&body);
}

// How deep a body reaches into the map at its present pose: the deepest of its contacts there, 0
// when it touches nothing.
class MapPenetrationCallback : public btCollisionWorld::ContactResultCallback {
public:
    explicit MapPenetrationCallback(const btCollisionObject& self) : self(self) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return IsMapObject(*proxy, self) && ContactResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        deepest = std::max(deepest, -point.getDistance());
        return 0.0f;
    }

    btScalar deepest = 0.0f;

private:
    const btCollisionObject& self;
};

btScalar MapPenetration(btCollisionWorld& world, btCollisionObject& body) {
    MapPenetrationCallback callback(body);
    world.contactTest(&body, callback);
    return callback.deepest;
}

// Calls `visit(shape, transform)` for every convex part of a body's shape at `pose`: the convex
// children of a compound, or the shape itself.
template <class Visit>
void ForEachConvexPart(const btCollisionShape& shape, const btTransform& pose, Visit&& visit) {
    if (shape.isCompound()) {
        const auto& compound = static_cast<const btCompoundShape&>(shape);
        for (int i = 0; i < compound.getNumChildShapes(); ++i) {
            const btCollisionShape* child = compound.getChildShape(i);
            if (child && child->isConvex())
                visit(static_cast<const btConvexShape&>(*child), pose * compound.getChildTransform(i));
        }
    } else if (shape.isConvex()) {
        visit(static_cast<const btConvexShape&>(shape), pose);
    }
}

btTransform Moved(const btTransform& pose, const btVector3& by) {
    return btTransform(pose.getBasis(), pose.getOrigin() + by);
}

// A body resting on the map touches it without reaching in; up to a hull's margin deep it still
// only touches it.
constexpr btScalar kMapPenetrationTolerance = kHullMargin;
// How far above what it reached into a lowered body starts.
constexpr btScalar kLoweringClearance = 0.05f;

// A rebuilt drone keeps its pose, but the pose need not suit the new shape: a wider body reaches
// into a slope, and a body pressed a few centimetres into the ground leaves a thinner one wholly
// below the surface, where no contact ever pushes it back up and it falls through the map. So
// where the old shape (`oldPenetration`) or the new one reaches into the map, the new one is
// lowered onto the map from above instead: from just above the deepest reach when that is clear,
// else from above the whole map, straight down to its pose, stopping on the first surface it meets.
// A place that neither shape reaches into is kept as it is.
void LiftClearOfMap(btDiscreteDynamicsWorld& world, btRigidBody& body, btScalar oldPenetration,
                    const std::optional<FlightWorld::HeightRange>& mapHeights) {
    if (!body.getBroadphaseHandle()) return;
    const btScalar depth = std::max(oldPenetration, MapPenetration(world, body));
    if (!(depth > kMapPenetrationTolerance)) return;
    const btTransform pose = body.getWorldTransform();
    btVector3 low, high;
    body.getCollisionShape()->getAabb(pose, low, high);
    btScalar lift = high.y() - low.y() + depth + kLoweringClearance;
    body.setWorldTransform(Moved(pose, btVector3(0, lift, 0)));
    if (mapHeights && MapPenetration(world, body) > 0.0f)
        lift = std::max(lift, mapHeights->highest - low.y() + kLoweringClearance);
    body.setWorldTransform(pose);

    const btVector3 down(0, -lift, 0);
    MapSweepCallback sweep(body, pose.getOrigin() - down, pose.getOrigin());
    ForEachConvexPart(*body.getCollisionShape(), pose, [&](const btConvexShape& part, const btTransform& at) {
        world.convexSweepTest(&part, Moved(at, -down), at, sweep);
    });
    SetBodyPose(body, Moved(pose, -down * (1.0f - sweep.m_closestHitFraction)));
    world.updateSingleAabb(&body);
}

// The bounds a body sweeps through moving from `from` to its present pose.
void SweptBounds(const btRigidBody& body, const btTransform& from, btVector3& low, btVector3& high) {
    btVector3 endLow, endHigh;
    body.getCollisionShape()->getAabb(from, low, high);
    body.getCollisionShape()->getAabb(body.getWorldTransform(), endLow, endHigh);
    low.setMin(endLow);
    high.setMax(endHigh);
}

// Two drones that close on each other faster than Bullet's discrete contacts can catch (their
// compounds get none of its continuous collision, see KeepStepOutOfMap) end a step deep inside
// each other or past each other, and the solver then parts them along the thinnest way out, up
// and down, through each other. So a pair that closed by more than its continuous-collision
// threshold in the step is cast part against part along the two step motions (the end rotations
// kept). When they first touch within the step, both go back to where they touched and crash into
// each other: both leave with their common velocity (momentum kept, restitution 0). Keeping only
// the speed across the contact normal would let them slide off each other's thin edges, on past,
// and the normal between two flat rotors meeting edge to edge may point anywhere. A touch already
// there when the step began is the solver's.
void KeepDronesApart(btDiscreteDynamicsWorld& world, btRigidBody& a, const btVector3& startA, btRigidBody& b,
                     const btVector3& startB) {
    const btVector3 moveA = a.getWorldTransform().getOrigin() - startA;
    const btVector3 moveB = b.getWorldTransform().getOrigin() - startB;
    const btScalar threshold = std::min(a.getCcdMotionThreshold(), b.getCcdMotionThreshold());
    if (!(threshold > 0.0f) || !((moveA - moveB).length2() > threshold * threshold)) return;
    const btTransform fromA = Moved(a.getWorldTransform(), -moveA), fromB = Moved(b.getWorldTransform(), -moveB);
    btVector3 lowA, highA, lowB, highB;
    SweptBounds(a, fromA, lowA, highA);
    SweptBounds(b, fromB, lowB, highB);
    if (!TestAabbAgainstAabb2(lowA, highA, lowB, highB)) return;

    btScalar touch = 1.0f;
    ForEachConvexPart(*a.getCollisionShape(), fromA, [&](const btConvexShape& partA, const btTransform& atA) {
        ForEachConvexPart(*b.getCollisionShape(), fromB, [&](const btConvexShape& partB, const btTransform& atB) {
            btVoronoiSimplexSolver simplex;
            btSubsimplexConvexCast cast(&partA, &partB, &simplex);
            btConvexCast::CastResult result;
            result.m_fraction = touch;
            if (cast.calcTimeOfImpact(atA, Moved(atA, moveA), atB, Moved(atB, moveB), result))
                touch = std::min(touch, result.m_fraction);
        });
    });
    if (!(touch > 0.0f && touch < 1.0f)) return;

    SetBodyPose(a, Moved(fromA, moveA * touch));
    SetBodyPose(b, Moved(fromB, moveB * touch));
    const btScalar inverseMasses = a.getInvMass() + b.getInvMass();
    if (inverseMasses > 0.0f) {
        const btVector3 common =
            (a.getLinearVelocity() * b.getInvMass() + b.getLinearVelocity() * a.getInvMass()) / inverseMasses;
        a.setLinearVelocity(common);
        b.setLinearVelocity(common);
    }
    world.updateSingleAabb(&a);
    world.updateSingleAabb(&b);
}

void KeepEveryPairOfDronesApart(btDiscreteDynamicsWorld& world, PlayerSlots& slots) {
    for (auto a = slots.begin(); a != slots.end(); ++a) {
        if (!a->drone.body()) continue;
        for (auto b = std::next(a); b != slots.end(); ++b) {
            if (b->drone.body())
                KeepDronesApart(world, *a->drone.body(), ToBt(a->stepStartPosition), *b->drone.body(),
                                ToBt(b->stepStartPosition));
        }
    }
}

}  // namespace

// Columns normalised to a rotation; the origin keeps the matrix's scale applied to the point.
btTransform BtTransformFromObjectMatrix(const glm::mat4& m, const glm::vec3& p) {
    btMatrix3x3 basis;
    for (int c = 0; c < 3; ++c) {
        glm::vec3 column(m[c]);
        const float lengthSquared = glm::dot(column, column);
        if (lengthSquared > 1e-8f) column /= std::sqrt(lengthSquared);
        for (int r = 0; r < 3; ++r) basis[r][c] = column[r];
    }
    const glm::vec4 origin = m * glm::vec4(p, 1.0f);
    return btTransform(basis, btVector3(origin.x, origin.y, origin.z));
}

// Appends the edges of a convex shape's triangulated hull, transformed; nothing when no hull.
void AppendConvexShapeWire(std::vector<float>& positions, std::vector<std::uint32_t>& indices,
                           std::uint32_t& baseVertex, const btConvexShape& shape, const btTransform& transform) {
    btShapeHull hull(&shape);
    if (!hull.buildHull(0.0f, 1) || hull.numVertices() <= 0 || hull.numIndices() < 3) return;
    const std::uint32_t b = baseVertex;
    const btVector3* vertices = hull.getVertexPointer();
    for (int i = 0; i < hull.numVertices(); ++i) {
        const btVector3 p = transform * vertices[i];
        positions.insert(positions.end(), {p.x(), p.y(), p.z()});
    }
    baseVertex += static_cast<std::uint32_t>(hull.numVertices());
    const unsigned* hullIndices = hull.getIndexPointer();
    for (int t = 0; t + 2 < hull.numIndices(); t += 3) {
        const std::uint32_t i0 = b + hullIndices[t], i1 = b + hullIndices[t + 1], i2 = b + hullIndices[t + 2];
        indices.insert(indices.end(), {i0, i1, i1, i2, i2, i0});
    }
}

// [SECTION] World and fixed step ---------------------------------------------------------------

void FlitterwingGame::InitPhysics() { flightWorld.Init(); }

void FlitterwingGame::ShutdownPhysics() {
    ClearDynamicMapCollisionBodies();
    flightWorld.ClearMapCollision();
    for (Slot& slot : playerSlots) {
        Slot* previous = PushActivePlayer(slot);
        slot.drone.DestroyBody();
        ClearDroneCollisionShapes();
        PopActivePlayer(previous);
    }
    flightWorld.Shutdown();
}

namespace {
// A shorter step (zero, negative, NaN) would never work the owed time off, or barely.
constexpr float kMinFixedStepSeconds = 0.001f;
// After a stall (a debugger, a stopped process) only this much owed time is made up; the rest is
// dropped, so one call runs at most a quarter second of steps.
constexpr float kMaxOwedStepSeconds = 0.25f;
}  // namespace

void FlitterwingGame::OnFixedUpdate(Glimmerstack::Engine&, double dt) {
    // Time passing while paused or previewing the splash is dropped, not made up later.
    if (previewActive || paused) return;
    fixedStepAccumulator += static_cast<float>(dt > 0.0 ? dt : 0.0);  // negative and NaN add nothing
    if (!(fixedStepAccumulator <= kMaxOwedStepSeconds)) fixedStepAccumulator = kMaxOwedStepSeconds;
    const float step = fixedStepSeconds;
    if (!std::isfinite(step) || step < kMinFixedStepSeconds) return;
    btDiscreteDynamicsWorld* world = flightWorld.physicsWorld();
    while (fixedStepAccumulator >= step) {
        for (Slot& slot : playerSlots) {
            Slot* previous = PushActivePlayer(slot);
            UpdateDroneCollisionRotorTransforms(true);
            if (!slot.lostBelowMapPose) ApplyDronePhysics(step);  // a lost drone's motors are off
            if (slot.drone.body()) slot.stepStartPosition = ToGlm(slot.drone.body()->getWorldTransform().getOrigin());
            PopActivePlayer(previous);
        }
        if (world) {
            world->stepSimulation(step, 0, 1.0f / 60.0f);
            KeepEveryPairOfDronesApart(*world, playerSlots);
        }
        for (Slot& slot : playerSlots) {
            Slot* previous = PushActivePlayer(slot);
            if (world && slot.drone.body()) KeepStepOutOfMap(*world, *slot.drone.body(), ToBt(slot.stepStartPosition));
            HoldDroneLostBelowMap();
            SyncDroneBodyFromPhysics();
            PopActivePlayer(previous);
        }
        ++fixedStepCounter;
        fixedStepAccumulator -= step;
    }
}

void FlitterwingGame::SyncDroneBodyFromPhysics() {
    Slot& slot = ActivePlayer();
    if (!slot.drone.body()) return;
    const btTransform transform = BodyWorldTransform(*slot.drone.body());
    DebugLogPhysicsState("Sync");
    slot.cachedPosition = ToGlm(transform.getOrigin());
    btQuaternion q;
    transform.getBasis().getRotation(q);
    const float length = q.length();
    slot.cachedRotation = length > 0.0f ? glm::quat(q.w() / length, q.x() / length, q.y() / length, q.z() / length)
                                        : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

void FlitterwingGame::HoldDroneLostBelowMap() {
    Slot& slot = ActivePlayer();
    btRigidBody* body = slot.drone.body();
    if (!body) return;
    if (!slot.lostBelowMapPose) {
        const std::optional<FlightWorld::HeightRange> map = flightWorld.mapHeights();
        if (!map || !(body->getWorldTransform().getOrigin().y() < map->lowest - kLostBelowMapMeters)) return;
        slot.lostBelowMapPose = body->getWorldTransform();
        for (float& thrust : slot.rotorThrusts) thrust = 0.0f;
        if (slot.endState == 0) slot.endState = 2;  // crashed, as EvaluateEndMessages would find
    }
    // Put back each step rather than left to fall: no speed, no drift, nowhere further to go.
    SetBodyPose(*body, *slot.lostBelowMapPose);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    body->clearForces();
    if (flightWorld.physicsWorld()) flightWorld.physicsWorld()->updateSingleAabb(body);
}

float FlitterwingGame::RaycastGroundDistance(const glm::vec3& origin, float maxDistance) const {
    // Checked before the active slot is asked for its body: a miss needs no slot.
    if (!flightWorld.physicsWorld() || !(maxDistance > 0.0f)) return -1.0f;
    return flightWorld.RaycastDown(origin, maxDistance, ActivePlayer().drone.body());
}

// [SECTION] Flight assists and flight model ---------------------------------------------------------
namespace {
// Mix signs of the rotors LF, RF, LB, RB.
constexpr float kPitchSign[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
constexpr float kRollSign[4] = {1.0f, -1.0f, 1.0f, -1.0f};
constexpr float kGravity = 9.81f;

float Smoothstep01(float s) { return s * s * (3.0f - 2.0f * s); }
}  // namespace

FlightStep::FlightStep(const FlitterwingGame& g, const Slot& s) : game(g), slot(s), pitch(s.pitch), roll(s.roll) {}

glm::vec3 FlightStep::RotorLeverTorque(int rotor, float delta) const {
    const glm::vec3 r = slot.rotors[static_cast<std::size_t>(rotor)].localOffset * game.bodyScale;
    const float F = game.forcePerRotor;
    return {-r.z * delta * F, 0.0f, r.x * delta * F};
}

glm::vec2 FlightStep::SolvePitchRollForTorque(const glm::vec3& t) const {
    const float F = game.forcePerRotor, pm = game.pitchRotorMix, rm = game.rollRotorMix;
    float a = game.pitchTorque * pm, b = 0.0f, c = 0.0f, d = game.rollTorque * rm;
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 r = slot.rotors[static_cast<std::size_t>(i)].localOffset * game.bodyScale;
        a += -r.z * kPitchSign[i] * pm * F;
        b += -r.z * kRollSign[i] * rm * F;
        c += r.x * kPitchSign[i] * pm * F;
        d += r.x * kRollSign[i] * rm * F;
    }
    const float det = a * d - b * c;
    if (std::fabs(det) < 1e-6f) return {0.0f, 0.0f};
    return {(d * t.x - b * t.z) / det, (a * t.z - c * t.x) / det};
}

glm::vec2 FlightStep::LevelingCorrection(const glm::vec3& a, const glm::vec3& b) const {
    if (glm::dot(a, a) < kTooShort || glm::dot(b, b) < kTooShort) return {0.0f, 0.0f};
    const glm::vec3 axis = glm::cross(glm::normalize(a), glm::normalize(b));
    const glm::vec3 k = glm::transpose(B) * axis;
    const glm::vec3 t(k.x * game.autoLevelStrength - omegaLocal.x * game.autoLevelDamping, 0.0f,
                      k.z * game.autoLevelStrength - omegaLocal.z * game.autoLevelDamping);
    return SolvePitchRollForTorque(t);
}

void FlightStep::ApplyAssistCorrection(float pc, float rc, bool fade, float limit) {
    const float L = limit >= 0.0f ? limit : game.assistMaxPitchRoll;
    pc = std::clamp(pc, -L, L);
    rc = std::clamp(rc, -L, L);
    if (fade) {
        const float fs = game.assistFadeStart, fe = game.assistFadeEnd;
        const auto faded = [&](float correction, float magnitude) {
            if (fe <= fs + 1e-5f) return magnitude <= fs ? correction : 0.0f;
            const float s = std::clamp((magnitude - fs) / (fe - fs), 0.0f, 1.0f);
            return correction * (1.0f - Smoothstep01(s));
        };
        pc = faded(pc, slot.pitchInputMagnitude);
        rc = faded(rc, slot.rollInputMagnitude);
    }
    pitch = std::clamp(slot.pitch + pc, -1.0f, 1.0f);
    roll = std::clamp(slot.roll + rc, -1.0f, 1.0f);
    pitchAssist = pitch - slot.pitch;
    rollAssist = roll - slot.roll;
}

void FlightStep::PanicBrakeTarget() {
    const float hs = std::sqrt(v.x * v.x + v.z * v.z);
    glm::vec3 reference = u + glm::cross(omega, u) * game.panicBrakePrediction;
    if (glm::dot(reference, reference) < kTooShort) reference = u;
    glm::vec2 correction;
    if (hs > game.brakeMinSpeed) {
        const float t = std::clamp((hs - game.brakeMinSpeed) /
                                       std::max(1e-4f, game.panicBrakeSettleSpeed - game.brakeMinSpeed),
                                   0.0f, 1.0f);
        const float lean =
            std::min(game.panicBrakeMaxLean, std::max(0.0f, hs * game.panicBrakeLeanPerSpeed * Smoothstep01(t)));
        const glm::vec3 d = glm::vec3(v.x, 0.0f, v.z) / hs;
        const glm::vec3 target = glm::vec3(0.0f, 1.0f, 0.0f) * std::cos(lean) - d * std::sin(lean);
        correction = LevelingCorrection(reference, target);
    } else {
        correction = LevelingCorrection(reference, {0.0f, 1.0f, 0.0f});
    }
    ApplyAssistCorrection(correction.x, correction.y, false, game.panicMaxPitchRoll);
}

void FlightStep::AlphaFloorLimiter(float maxTilt) {
    if (glm::dot(u, u) < kTooShort) return;
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 uh = glm::normalize(u);
    const float c = std::clamp(uh.y, -1.0f, 1.0f);
    const float tilt = std::acos(c);

    glm::vec3 d;
    const glm::vec3 h = uh - c * up;
    if (glm::dot(h, h) >= kTooShort) {
        d = glm::normalize(h) * std::cos(tilt) - up * std::sin(tilt);
    } else {
        const glm::vec3 spin = glm::cross(omega, uh);
        if (glm::dot(spin, spin) < kTooShort) return;
        d = glm::normalize(spin);
    }
    if (glm::dot(d, d) < kTooShort) return;

    const glm::vec2 pr = SolvePitchRollForTorque(glm::transpose(B) * glm::cross(d, uh));
    const float m = std::max(std::fabs(pr.x), std::fabs(pr.y));
    if (m <= 1e-5f) return;
    const float pd = std::clamp(pr.x / m, -1.0f, 1.0f), rd = std::clamp(pr.y / m, -1.0f, 1.0f);

    const float tiltRate = glm::dot(glm::cross(omega, uh), d);
    const float margin = std::max(0.0f, maxTilt - tilt);

    const float pm = game.pitchRotorMix, rm = game.rollRotorMix;
    const float deltas[4] = {rd * rm - pd * pm, -pd * pm - rd * rm, pd * pm + rd * rm, pd * pm - rd * rm};
    glm::vec3 tau(pd * pm * game.pitchTorque, 0.0f, rd * rm * game.rollTorque);
    for (int i = 0; i < 4; ++i) tau += RotorLeverTorque(i, deltas[i]);
    const glm::vec3 alpha = inverseInertia * (B * tau);
    const float tiltAcc = glm::dot(glm::cross(alpha, uh), d);

    float f = 0.0f;
    const bool beyond = tilt > maxTilt;
    if (tiltAcc < -1e-5f && tiltRate > 0.0f) {
        const float stop = tiltRate * tiltRate / (2.0f * -tiltAcc);
        if (stop < margin) {
            if (!beyond) return;
            f = 1.0f;
        } else if (beyond) {
            f = 1.0f;
        } else {
            f = margin > 1e-5f ? std::min(1.0f, (tiltRate * tiltRate / (2.0f * margin)) / -tiltAcc) : 1.0f;
            if (!(f > 0.0f)) return;
        }
    } else {
        if (!beyond) return;
        f = 1.0f;
    }
    pitch += f * (pd - pitch);
    roll += f * (rd - roll);
    pitchAssist = pitch - slot.pitch;
    rollAssist = roll - slot.roll;
}

float FlightStep::HoverThrottle(float current, float target) const {
    const float F4 = 4.0f * game.forcePerRotor;
    const float vmax = std::max(glm::dot(u, glm::vec3(0.0f, 1.0f, 0.0f)), 0.05f) * F4;
    if (vmax <= 0.0f) return 0.0f;
    const float W = kGravity * game.massKg;
    const float desired = (target - current) * game.heightStrength + W - v.y * game.heightDamping;
    const float minF = std::max(0.0f, W - std::min(0.85f * W, game.maxSinkForce));
    const float maxF = std::max(game.maxDesiredForce, minF);
    return std::clamp(std::min(maxF, std::max(minF, desired)) / vmax, 0.0f, 1.0f);
}

void FlitterwingGame::ApplyDronePhysics(float dt) {
    DebugLogPhysicsState("BeforeApply");
    Slot& slot = ActivePlayer();
    if (!slot.drone.body()) return;
    btRigidBody& body = *slot.drone.body();

    const btTransform transform = BodyWorldTransform(body);
    FlightStep step(*this, slot);
    step.B = ToGlm(transform.getBasis());
    step.u = step.B * glm::vec3(0.0f, 1.0f, 0.0f);
    step.omega = ToGlm(body.getAngularVelocity());
    step.omegaLocal = glm::transpose(step.B) * step.omega;
    step.v = ToGlm(body.getLinearVelocity());
    step.inverseInertia = ToGlm(body.getInvInertiaTensorWorld());
    const float y = transform.getOrigin().y();
    const glm::vec3 origin = ToGlm(transform.getOrigin());
    if (!(dt > 0.0f)) dt = fixedStepSeconds;

    float throttle = slot.throttle;
    float yaw = slot.yaw;
    bool alphaFloor = false;
    bool motorsCut = false;

    // Balance modes.
    if (slot.balanceMode == Balance || slot.balanceMode == BalanceAlphaFloor) {
        const glm::vec2 c = step.LevelingCorrection(step.u, {0.0f, 1.0f, 0.0f});
        step.ApplyAssistCorrection(c.x, c.y, true, -1.0f);
    }
    if (slot.balanceMode == AlphaFloor || slot.balanceMode == BalanceAlphaFloor) {
        step.pitch = std::clamp(step.pitch, -0.4f, 0.4f);
        step.roll = std::clamp(step.roll, -0.4f, 0.4f);
        alphaFloor = true;
    }
    if (slot.panicBrakeHeld) step.PanicBrakeTarget();

    // Throttle source.
    float hoverThrottle = 0.0f;
    const float shift = std::isfinite(slot.hoverHeightShift) ? slot.hoverHeightShift : 0.0f;
    const int hoverMode = (slot.hoverMode == HoverGround || slot.hoverMode == HoverWorld) ? slot.hoverMode : HoverNone;
    if (slot.panicBrakeHeld) {
        const float d = RaycastGroundDistance(origin, groundRay);
        hoverThrottle = (d >= 0.0f && d < panicHoverGroundHeight) ? step.HoverThrottle(d, panicHoverGroundHeight)
                                                                  : step.HoverThrottle(y, y);
        throttle = hoverThrottle;
    } else if (hoverMode == HoverGround) {
        slot.hoverGroundTarget = ShiftedHoverTarget(slot.hoverGroundTarget, shift, shiftSpeed, dt);
        const float d = RaycastGroundDistance(origin, groundRay);
        if (d >= 0.0f && d <= landingGroundDistance && d > slot.hoverGroundTarget) {
            slot.hoverGroundTarget =
                std::max(d - std::max(0.0f, landingTargetBelowCurrent), slot.hoverGroundTarget);
            motorsCut = true;
        } else if (d >= 0.0f) {
            hoverThrottle = step.HoverThrottle(d, slot.hoverGroundTarget);
        } else {
            hoverThrottle = step.HoverThrottle(y, slot.hoverGroundTarget);
        }
        if (!motorsCut) throttle = hoverThrottle;
    } else if (hoverMode == HoverWorld) {
        slot.hoverWorldTarget = ShiftedHoverTarget(slot.hoverWorldTarget, shift, shiftSpeed, dt);
        const float d = RaycastGroundDistance(origin, groundRay);
        if (d >= 0.0f && d <= landingGroundDistance && y > slot.hoverWorldTarget) {
            slot.hoverWorldTarget = std::max(y - std::max(0.0f, landingTargetBelowCurrent), slot.hoverWorldTarget);
            motorsCut = true;
        } else {
            hoverThrottle = step.HoverThrottle(y, slot.hoverWorldTarget);
            throttle = hoverThrottle;
        }
    }

    // Alpha floor: keep the tilt where the available thrust still carries the weight.
    if (alphaFloor && !motorsCut) {
        const float W = kGravity * massKg;
        const float F4 = 4.0f * forcePerRotor;
        bool haveTilt = false;
        float maxTilt = 0.0f;
        if (hoverMode == HoverNone) {
            const float A = throttle + 0.2f < 0.0f ? 0.0f : F4 * std::min(1.0f, throttle + 0.2f);
            if (A > W) {
                maxTilt = std::acos(std::clamp(W / A, 0.0f, 1.0f));
                haveTilt = true;
            }
        } else if (F4 > W) {
            maxTilt = std::min(0.42f, std::acos(std::clamp(W / F4, 0.0f, 1.0f)));
            haveTilt = true;
        }
        if (haveTilt) step.AlphaFloorLimiter(maxTilt);
    }

    // Mixing.
    float T = 0.0f, P = 0.0f, R = 0.0f, Y = 0.0f;
    if (motorsCut) {
        step.pitch = step.roll = 0.0f;
        step.pitchAssist = step.rollAssist = 0.0f;
        hoverThrottle = 0.0f;
        yaw = 0.0f;
        for (float& thrust : slot.rotorThrusts) thrust = 0.0f;
    } else {
        T = std::clamp(throttle, 0.0f, 1.0f);
        P = std::clamp(step.pitch, -1.0f, 1.0f) * pitchRotorMix;
        R = std::clamp(step.roll, -1.0f, 1.0f) * rollRotorMix;
        Y = std::clamp(yaw, -1.0f, 1.0f) * yawRotorMix * 0.5f;
        const float mix[4] = {T - P + R - Y, T - P - R + Y, T + P + R + Y, T + P - R - Y};
        for (int i = 0; i < 4; ++i) slot.rotorThrusts[i] = std::clamp(mix[i], 0.0f, 1.0f);
    }

    FlightTelemetry& telemetry = slot.flightTelemetry;
    telemetry.appliedThrottle = T;
    telemetry.appliedPitch = std::clamp(step.pitch, -1.0f, 1.0f);
    telemetry.appliedRoll = std::clamp(step.roll, -1.0f, 1.0f);
    telemetry.appliedYaw = motorsCut ? 0.0f : std::clamp(yaw, -1.0f, 1.0f);
    telemetry.hoverThrottle = hoverThrottle;
    telemetry.pitchAssist = step.pitchAssist;
    telemetry.rollAssist = step.rollAssist;

    body.activate(true);
    const btVector3 upAxis = ToBt(step.u);
    float spinSum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const RotorVisual& rotor = slot.rotors[static_cast<std::size_t>(i)];
        const btVector3 force = upAxis * (slot.rotorThrusts[i] * forcePerRotor);
        const btVector3 lever = transform.getBasis() * ToBt(rotor.localOffset * bodyScale);
        body.applyForce(force, lever);
        spinSum += static_cast<float>(rotor.spinDirection) * slot.rotorThrusts[i];
    }
    const btVector3 torque(P * pitchTorque, -spinSum * yawTorque, R * rollTorque);
    body.applyTorque(transform.getBasis() * torque);
    DebugLogPhysicsState("AfterApply");
}

// [SECTION] Drone rigid body ----------------------------------------------------------------------
namespace {
btConvexHullShape* FinishHull(btConvexHullShape* hull) {
    hull->optimizeConvexHull();
    hull->setMargin(kHullMargin);
    hull->recalcLocalAabb();
    return hull;
}
}  // namespace

btTransform FlitterwingGame::MakeRotorCollisionTransform(const RotorVisual& rotor) const {
    const float a = rotor.spinAngleDeg * kDegToRad;
    return btTransform(btQuaternion(0.0f, std::sin(a * 0.5f), 0.0f, std::cos(a * 0.5f)),
                       ToBt(rotor.localOffset * bodyScale));
}

void FlitterwingGame::RebuildDroneRigidBody() {
    if (!flightWorld.physicsWorld()) return;
    // The slot is briefly without a body below, and a slot without a body does not count as
    // active: hold it as the active player so the helpers called on the way work on it too.
    Slot& slot = ActivePlayer();
    Slot* previous = PushActivePlayer(slot);
    BuildDroneRigidBody(slot);
    PopActivePlayer(previous);
}

void FlitterwingGame::BuildDroneRigidBody(Slot& slot) {
    // A typed value may not have been made finite yet (a button pressed in the frame it was typed).
    RestoreNonFiniteTuningValues(&slot);
    btTransform start(HeadingRotation(spawnHeadingDeg), ToBt(spawnPosition));
    btVector3 linear(0, 0, 0), angular(0, 0, 0);
    btScalar oldPenetration = 0.0f;
    bool keepsPlace = false;
    if (slot.drone.body()) {
        // A body that has gone non-finite is rebuilt at the spawn, at rest.
        const btTransform current = BodyWorldTransform(*slot.drone.body());
        keepsPlace = IsFiniteTransform(current) && IsFiniteBt(slot.drone.body()->getLinearVelocity()) &&
                     IsFiniteBt(slot.drone.body()->getAngularVelocity());
        if (keepsPlace) {
            start = current;
            linear = slot.drone.body()->getLinearVelocity();
            angular = slot.drone.body()->getAngularVelocity();
            if (slot.drone.world()) oldPenetration = MapPenetration(*flightWorld.physicsWorld(), *slot.drone.body());
        }
        slot.drone.DestroyBody();
    }
    if (!keepsPlace) slot.lostBelowMapPose.reset();  // a drone held below the map stays held
    ClearDroneCollisionShapes();
    slot.colliderWireDirty = true;

    auto compound = std::make_unique<btCompoundShape>(true, 5);
    compound->setMargin(0.0f);
    std::vector<std::unique_ptr<btCollisionShape>> children;

    // Body child: the hull of the drone model's first mesh, or a box from its bounds.
    const bool haveDroneMesh =
        !droneModel.droneAsset().asset.meshes.empty() && !droneModel.droneAsset().asset.meshes.front().vertices.empty();
    if (haveDroneMesh) {
        auto hull = std::make_unique<btConvexHullShape>();
        for (const auto& vertex : droneModel.droneAsset().asset.meshes.front().vertices) {
            hull->addPoint(ToBt(vertex.position * bodyScale), false);
        }
        compound->addChildShape(btTransform::getIdentity(), FinishHull(hull.get()));
        children.push_back(std::move(hull));
    } else {
        const glm::vec3 half = glm::max(glm::vec3(0.03f), glm::abs(droneModel.droneBoundsSize() * bodyScale) * 0.5f);
        auto box = std::make_unique<btBoxShape>(ToBt(half));
        box->setMargin(kHullMargin);
        compound->addChildShape(
            btTransform(btQuaternion::getIdentity(), ToBt(droneModel.droneBoundsCenter() * bodyScale)), box.get());
        children.push_back(std::move(box));
    }

    // Rotor children, LF, RF, LB, RB.
    const bool haveRotorMesh = !droneModel.rotorAsset().asset.meshes.empty();
    for (int i = 0; i < 4; ++i) {
        const RotorVisual& rotor = slot.rotors[static_cast<std::size_t>(i)];
        glm::vec3 s = rotorScale;
        if (rotor.spinDirection == 1 && rotor.mirrorX) s.x = -s.x;
        auto hull = std::make_unique<btConvexHullShape>();
        if (haveRotorMesh) {
            for (const auto& vertex : droneModel.rotorAsset().asset.meshes.front().vertices) {
                hull->addPoint(ToBt(vertex.position * s * bodyScale), false);
            }
        }
        if (hull->getNumPoints() == 0) {
            const glm::vec3 h =
                glm::max(glm::vec3(0.025f), glm::abs(s * droneModel.rotorBoundsSize() * bodyScale) * 0.5f);
            for (float sx : {-1.0f, 1.0f}) {
                for (float sy : {-1.0f, 1.0f}) {
                    for (float sz : {-1.0f, 1.0f}) hull->addPoint(btVector3(sx * h.x, sy * h.y, sz * h.z), false);
                }
            }
        }
        FinishHull(hull.get());
        slot.rotorChildIndex[i] = compound->getNumChildShapes();
        compound->addChildShape(MakeRotorCollisionTransform(rotor), hull.get());
        children.push_back(std::move(hull));
    }

    btVector3 inertia(0, 0, 0);
    compound->calculateLocalInertia(massKg, inertia);
    auto* motion = new btDefaultMotionState(start);
    btRigidBody::btRigidBodyConstructionInfo info(massKg, motion, compound.get(), inertia);
    DroneBody::BodyPtr body(new btRigidBody(info));
    body->setDamping(droneLinearDamping, droneAngularDamping);
    body->setActivationState(DISABLE_DEACTIVATION);
    body->setLinearVelocity(linear);
    body->setAngularVelocity(angular);

    btVector3 aabbMin, aabbMax;
    compound->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    const btVector3 extent = aabbMax - aabbMin;
    const float ccd = std::max(0.01f, 0.25f * std::min({extent.x(), extent.y(), extent.z()}));
    body->setCcdMotionThreshold(ccd);
    body->setCcdSweptSphereRadius(ccd);
    slot.drone.Adopt(flightWorld, std::move(compound), std::move(children), std::move(body));

    UpdateDroneCollisionRotorTransforms(true);
    LiftClearOfMap(*flightWorld.physicsWorld(), *slot.drone.body(), oldPenetration, flightWorld.mapHeights());
    BuildDroneColliderWireMesh();
    SyncDroneBodyFromPhysics();
}

void FlitterwingGame::UpdateDroneCollisionRotorTransforms(bool recomputeBounds) {
    Slot& slot = ActivePlayer();
    if (!slot.drone.collisionShape()) return;
    btCompoundShape& compound = *slot.drone.collisionShape();
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        const int index = slot.rotorChildIndex[i];
        if (index < 0 || index >= compound.getNumChildShapes()) continue;
        compound.updateChildTransform(index, MakeRotorCollisionTransform(slot.rotors[static_cast<std::size_t>(i)]),
                                      recomputeBounds);
        moved = true;
    }
    if (moved && recomputeBounds && slot.drone.body()) {
        slot.drone.body()->setCollisionShape(&compound);
        slot.drone.body()->activate();
        if (flightWorld.physicsWorld()) flightWorld.physicsWorld()->updateSingleAabb(slot.drone.body());
    }
}

void FlitterwingGame::ClearDroneCollisionShapes() {
    Slot& slot = ActivePlayer();
    slot.drone.Reset();
    for (int& index : slot.rotorChildIndex) index = -1;
    slot.colliderWire.Destroy();
    for (LineMesh& part : slot.colliderWireParts) part.Destroy();
    slot.colliderWireParts.clear();
    slot.colliderWireDirty = true;
}

void FlitterwingGame::DestroyDronePlayerPhysics(Slot& slot) {
    Slot* previous = PushActivePlayer(slot);
    slot.drone.DestroyBody();
    slot.lostBelowMapPose.reset();
    ClearDroneCollisionShapes();
    slot.colliderWire.Destroy();
    PopActivePlayer(previous);
}

void FlitterwingGame::ResetDroneToSpawn() {
    Slot& slot = ActivePlayer();
    RestoreNonFiniteTuningValues(&slot);
    if (slot.drone.body()) {
        SetBodyPose(*slot.drone.body(), btTransform(HeadingRotation(spawnHeadingDeg), ToBt(spawnPosition)));
        slot.drone.body()->setLinearVelocity(btVector3(0, 0, 0));
        slot.drone.body()->setAngularVelocity(btVector3(0, 0, 0));
        slot.drone.body()->setInterpolationLinearVelocity(btVector3(0, 0, 0));
        slot.drone.body()->setInterpolationAngularVelocity(btVector3(0, 0, 0));
        // The flight model reads the world inertia before the next step refreshes it; after a
        // non-finite pose it would stay non-finite.
        slot.drone.body()->updateInertiaTensor();
        slot.drone.body()->clearForces();
        slot.drone.body()->activate();
        SyncDroneBodyFromPhysics();
    } else {
        slot.cachedPosition = spawnPosition;
        const btQuaternion q = HeadingRotation(spawnHeadingDeg);
        const float length = q.length();
        slot.cachedRotation = length > 0.0f ? glm::quat(q.w() / length, q.x() / length, q.y() / length, q.z() / length)
                                            : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    slot.lostBelowMapPose.reset();
    slot.goals.Reset();
    ClearEndMessage();
}

void FlitterwingGame::FlipDroneUprightCurrentPosition() {
    Slot& slot = ActivePlayer();
    if (!slot.drone.body()) return;
    const btTransform transform = BodyWorldTransform(*slot.drone.body());
    // The heading is where the nose points, seen from above, whichever way up the drone lies;
    // with the nose straight up or down, its back or its belly faces that way instead.
    const btMatrix3x3& basis = transform.getBasis();
    const btVector3 forward = basis.getColumn(2);
    btVector3 level(forward.x(), 0.0f, forward.z());
    if (level.length2() < 1e-8f) {
        const btVector3 up = basis.getColumn(1) * (forward.y() > 0.0f ? -1.0f : 1.0f);
        level = btVector3(up.x(), 0.0f, up.z());
    }
    const float yaw = std::atan2(level.x(), level.z());
    SetBodyPose(*slot.drone.body(), btTransform(btQuaternion(btVector3(0, 1, 0), yaw), transform.getOrigin()));
    slot.drone.body()->setAngularVelocity(btVector3(0, 0, 0));
    slot.drone.body()->activate();
    slot.lostBelowMapPose.reset();  // let go: where it is, it may fall and be caught again
    SyncDroneBodyFromPhysics();
    slot.goals.Reset();
    ClearEndMessage();
}

void FlitterwingGame::BuildDroneColliderWireMesh() {
    Slot& slot = ActivePlayer();
    slot.colliderWire.Destroy();
    for (LineMesh& part : slot.colliderWireParts) part.Destroy();
    slot.colliderWireParts.clear();
    slot.colliderWireDirty = false;
    if (!slot.drone.collisionShape() || slot.drone.collisionShape()->getNumChildShapes() == 0) return;
    const btCompoundShape& compound = *slot.drone.collisionShape();
    slot.colliderWireParts.resize(static_cast<std::size_t>(compound.getNumChildShapes()));
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        const btCollisionShape* shape = compound.getChildShape(i);
        if (!shape) continue;
        std::vector<float> positions;
        std::vector<std::uint32_t> indices;
        std::uint32_t base = 0;
        if (shape->getShapeType() < 20) {
            AppendConvexShapeWire(positions, indices, base, *static_cast<const btConvexShape*>(shape),
                                  btTransform::getIdentity());
        } else {
            btVector3 mn, mx;
            shape->getAabb(btTransform::getIdentity(), mn, mx);
            const btVector3 corners[8] = {{mn.x(), mn.y(), mn.z()}, {mx.x(), mn.y(), mn.z()}, {mx.x(), mn.y(), mx.z()},
                                          {mn.x(), mn.y(), mx.z()}, {mn.x(), mx.y(), mn.z()}, {mx.x(), mx.y(), mn.z()},
                                          {mx.x(), mx.y(), mx.z()}, {mn.x(), mx.y(), mx.z()}};
            for (const btVector3& c : corners) positions.insert(positions.end(), {c.x(), c.y(), c.z()});
            indices = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
        }
        slot.colliderWireParts[static_cast<std::size_t>(i)].Upload(positions, indices);
    }
}

// [SECTION] Map collision build --------------------------------------------------------------------
namespace {

constexpr std::size_t kTriangleCap = 250000;
constexpr std::size_t kProgressEvery = 2048;

// The wireframe of the triangles is not part of the result: it is read back from the mesh when
// the wireframe is first shown (BuildMapColliderWireMesh), since it is off by default.
struct MapCollisionBuildResult {
    std::unique_ptr<btTriangleMesh> triangleMesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;  // declared after the mesh: destroyed first
    std::size_t trianglesAdded = 0;
    std::size_t trianglesSkipped = 0;
    bool capReached = false;
};

// Bullet's own duplicate search scans every vertex for every vertex; this welds exactly equal
// positions (Bullet's welding threshold of 0) through a hash instead.
class VertexWelder {
public:
    VertexWelder(btTriangleMesh& m, std::size_t expectedVertices) : mesh(m) { indices.reserve(expectedVertices); }
    int Index(const btVector3& p) {
        // +0.0f turns -0 into 0, which Bullet's distance test treats as equal too.
        const Key key{std::bit_cast<std::uint32_t>(p.x() + 0.0f), std::bit_cast<std::uint32_t>(p.y() + 0.0f),
                      std::bit_cast<std::uint32_t>(p.z() + 0.0f)};
        auto [it, added] = indices.try_emplace(key, 0);
        if (added) it->second = mesh.findOrAddVertex(p, false);
        return it->second;
    }

private:
    struct Key {
        std::uint32_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return (std::size_t(k.x) * 73856093u) ^ (std::size_t(k.y) * 19349663u) ^ (std::size_t(k.z) * 83492791u);
        }
    };
    btTriangleMesh& mesh;
    std::unordered_map<Key, int, KeyHash> indices;
};

struct CollisionWalk {
    const Glimmerstack::GltfAsset& asset;
    btTriangleMesh& mesh;
    VertexWelder welder;
    std::size_t& trianglesAdded;
    std::size_t& trianglesSkipped;
    std::size_t triangleCap;
    std::atomic<std::size_t>* progressCounter;
};

glm::mat4 NodeLocalMatrix(const Glimmerstack::NodeData& node) {
    glm::quat rotation = node.rotation;
    const float length = glm::length(rotation);
    rotation = length > 0.0f ? rotation / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::translate(glm::mat4(1.0f), node.translation) * glm::mat4_cast(rotation) *
           glm::scale(glm::mat4(1.0f), node.scale);
}

bool SkipsStaticCollision(const std::string& name) {
    return name == "Water" || name.find("--water") != std::string::npos || FlitterwingGame::HasDynamicMapCommand(name);
}

void AddNodeTriangles(CollisionWalk& walk, const Glimmerstack::MeshData& meshData, const glm::mat4& world) {
    const std::size_t vertexCount = meshData.vertices.size();
    for (std::size_t k = 2; k < meshData.indices.size(); k += 3) {
        const std::uint32_t i0 = meshData.indices[k - 2], i1 = meshData.indices[k - 1], i2 = meshData.indices[k];
        if (std::max({i0, i1, i2}) >= vertexCount) {
            ++walk.trianglesSkipped;
            continue;
        }
        int welded[3];
        const std::uint32_t corner[3] = {i0, i1, i2};
        for (int c = 0; c < 3; ++c) {
            const glm::vec3 p(world * glm::vec4(meshData.vertices[corner[c]].position, 1.0f));
            welded[c] = walk.welder.Index(ToBt(p));
        }
        walk.mesh.addTriangleIndices(welded[0], welded[1], welded[2]);
        ++walk.trianglesAdded;
        if (walk.progressCounter && walk.trianglesAdded % kProgressEvery == 0) {
            walk.progressCounter->store(walk.trianglesAdded, std::memory_order_relaxed);
        }
        if (walk.trianglesAdded >= walk.triangleCap) return;
    }
}

// The mesh a node adds to the static collision, or null: skipped nodes and meshes without a
// vertex or a whole triangle add none.
const Glimmerstack::MeshData* StaticCollisionMesh(const Glimmerstack::GltfAsset& asset,
                                                  const Glimmerstack::NodeData& node) {
    if (SkipsStaticCollision(node.name) || node.mesh < 0 || static_cast<std::size_t>(node.mesh) >= asset.meshes.size())
        return nullptr;
    const Glimmerstack::MeshData& mesh = asset.meshes[static_cast<std::size_t>(node.mesh)];
    return mesh.vertices.empty() || mesh.indices.size() < 3 ? nullptr : &mesh;
}

void BuildCollisionFromNodeRecursive(CollisionWalk& walk, int nodeIndex, const glm::mat4& parentMatrix) {
    const auto& nodes = walk.asset.nodes;
    if (nodeIndex < 0 || static_cast<std::size_t>(nodeIndex) >= nodes.size()) return;
    const Glimmerstack::NodeData& node = nodes[static_cast<std::size_t>(nodeIndex)];
    const glm::mat4 world = parentMatrix * NodeLocalMatrix(node);
    if (const Glimmerstack::MeshData* meshData = StaticCollisionMesh(walk.asset, node)) {
        AddNodeTriangles(walk, *meshData, world);
        if (walk.trianglesAdded >= walk.triangleCap) return;
    }
    // A skipped node still hands its pose on: its children collide at their rest pose.
    for (int child : node.children) {
        if (walk.trianglesAdded >= walk.triangleCap) break;
        BuildCollisionFromNodeRecursive(walk, child, world);
    }
}

MapCollisionBuildResult BuildMapCollision(const Glimmerstack::GltfAsset* asset, glm::vec3 scale,
                                          std::vector<bool> isChild, std::size_t rootCount, MapCollisionSize size,
                                          std::atomic<float>* nodeFraction, std::atomic<std::size_t>* counter) {
    MapCollisionBuildResult result;
    result.triangleMesh = std::make_unique<btTriangleMesh>(true, true);
    // The weld's table and the mesh's arrays are sized for what the walk can add (the cap bounds
    // both), so that none of them grows step by step while the triangles go in.
    const std::size_t vertices = std::min(size.vertices, 3 * kTriangleCap);
    result.triangleMesh->preallocateVertices(static_cast<int>(vertices));
    result.triangleMesh->preallocateIndices(static_cast<int>(3 * std::min(size.triangles, kTriangleCap)));
    CollisionWalk walk{*asset, *result.triangleMesh, VertexWelder(*result.triangleMesh, vertices), result.trianglesAdded,
                       result.trianglesSkipped, kTriangleCap, counter};
    const glm::mat4 root = glm::scale(glm::mat4(1.0f), scale);
    std::size_t rootsDone = 0;
    for (std::size_t i = 0; i < asset->nodes.size(); ++i) {
        if (isChild[i]) continue;
        BuildCollisionFromNodeRecursive(walk, static_cast<int>(i), root);
        ++rootsDone;
        if (rootCount > 0) {
            nodeFraction->store(static_cast<float>(rootsDone) / static_cast<float>(rootCount),
                                std::memory_order_relaxed);
        }
        if (result.trianglesAdded >= kTriangleCap) {
            result.capReached = true;
            break;
        }
    }
    counter->store(result.trianglesAdded, std::memory_order_relaxed);
    nodeFraction->store(1.0f, std::memory_order_relaxed);
    if (result.trianglesAdded > 0) {
        result.shape = std::make_unique<btBvhTriangleMeshShape>(result.triangleMesh.get(), true, true);
    }
    return result;
}

int RoundedPercent(float fraction) {
    return std::clamp(static_cast<int>(std::lround(100.0f * fraction)), 0, 100);
}

// Marks every node that some node lists among its children; the others are the roots.
std::vector<bool> ChildNodeMarks(const Glimmerstack::GltfAsset& asset) {
    std::vector<bool> isChild(asset.nodes.size(), false);
    for (const auto& node : asset.nodes) {
        for (int child : node.children) {
            if (child >= 0 && static_cast<std::size_t>(child) < isChild.size()) isChild[static_cast<std::size_t>(child)] = true;
        }
    }
    return isChild;
}

std::size_t SaturatingAdd(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// What the subtree of one node adds, once per path that reaches it as the walk goes; each node's
// sum is kept, so a node shared by many parents is added up once.
MapCollisionSize SubtreeCollisionSize(const Glimmerstack::GltfAsset& asset, std::size_t node,
                                      std::vector<std::optional<MapCollisionSize>>& known) {
    if (known[node]) return *known[node];
    MapCollisionSize size;
    if (const Glimmerstack::MeshData* mesh = StaticCollisionMesh(asset, asset.nodes[node])) {
        size.triangles = mesh->indices.size() / 3;
        size.vertices = mesh->vertices.size();
    }
    for (int child : asset.nodes[node].children) {
        if (child < 0 || static_cast<std::size_t>(child) >= asset.nodes.size()) continue;
        const MapCollisionSize sub = SubtreeCollisionSize(asset, static_cast<std::size_t>(child), known);
        size.triangles = SaturatingAdd(size.triangles, sub.triangles);
        size.vertices = SaturatingAdd(size.vertices, sub.vertices);
    }
    known[node] = size;
    return size;
}

// Collects the line segments of every triangle in the order the triangles were added.
class WireCollector : public btInternalTriangleIndexCallback {
public:
    WireCollector(std::vector<float>& p, std::vector<std::uint32_t>& i) : positions(p), indices(i) {}
    void internalProcessTriangleIndex(btVector3* triangle, int, int) override {
        const auto b = static_cast<std::uint32_t>(positions.size() / 3);
        for (int c = 0; c < 3; ++c) positions.insert(positions.end(), {triangle[c].x(), triangle[c].y(), triangle[c].z()});
        indices.insert(indices.end(), {b, b + 1, b + 1, b + 2, b + 2, b});
    }

private:
    std::vector<float>& positions;
    std::vector<std::uint32_t>& indices;
};

}  // namespace

MapCollisionSize CountMapCollisionSize(const Glimmerstack::GltfAsset& asset) {
    const std::vector<bool> isChild = ChildNodeMarks(asset);
    std::vector<std::optional<MapCollisionSize>> known(asset.nodes.size());
    MapCollisionSize total;
    for (std::size_t i = 0; i < asset.nodes.size(); ++i) {
        if (isChild[i]) continue;
        const MapCollisionSize root = SubtreeCollisionSize(asset, i, known);
        total.triangles = SaturatingAdd(total.triangles, root.triangles);
        total.vertices = SaturatingAdd(total.vertices, root.vertices);
    }
    return total;
}

void MapColliderWireLines(const btStridingMeshInterface& mesh, std::vector<float>& positions,
                          std::vector<std::uint32_t>& indices) {
    positions.clear();
    indices.clear();
    WireCollector collector(positions, indices);
    const btVector3 everywhere(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    mesh.InternalProcessAllTriangles(&collector, -everywhere, everywhere);
}

MapBuildProgressLine::MapBuildProgressLine(std::ostream& stream, bool terminal) : out(stream), toTerminal(terminal) {}

void MapBuildProgressLine::Show(const std::string& text) {
    out << "\r" << text << std::flush;
    shown = true;
}

void MapBuildProgressLine::Finish() {
    // A terminal lets the closing line overwrite this one; a log file would keep it on the
    // closing line's row.
    if (shown && !toTerminal) out << "\n";
    shown = false;
}

void FlitterwingGame::BuildMapColliderWireMesh() {
    mapColliderWirePending = false;
    if (!flightWorld.mapTriangleMesh()) return;
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    MapColliderWireLines(*flightWorld.mapTriangleMesh(), positions, indices);
    mapColliderWire.Upload(positions, indices);
}

void FlitterwingGame::RebuildMapRigidBody(Glimmerstack::Engine* engine) {
    if (!flightWorld.physicsWorld()) return;
    if (map.mapAsset().meshes.empty() || map.mapAsset().nodes.empty()) return;

    flightWorld.ClearMapCollision();
    mapColliderWire.Destroy();
    mapColliderWirePending = false;
    ClearDynamicMapCollisionBodies();

    std::size_t estimate = 0;
    for (const auto& mesh : map.mapAsset().meshes) {
        if (!mesh.vertices.empty() && mesh.indices.size() >= 3) estimate += mesh.indices.size() / 3;
    }
    std::cout << "[Physics] Building map collision from scene hierarchy, approx " << estimate << " raw triangles\n";

    const std::vector<bool> isChild = ChildNodeMarks(map.mapAsset());
    // Counted per node as the walk goes, since nodes reuse meshes: the progress total.
    const MapCollisionSize size = CountMapCollisionSize(map.mapAsset());
    const std::size_t rootCount = static_cast<std::size_t>(std::count(isChild.begin(), isChild.end(), false));

    if (engine) {
        mapBuildActive = true;
        mapBuildProgress = 0.0f;
        loadingDetailText = "Scanning map nodes";
        PresentLoadingSplash(*engine, true);
    }

    std::cout << "[Physics] Starting async map collision build.\n";
    std::atomic<float> nodeFraction{0.0f};
    std::atomic<std::size_t> counter{0};
    std::future<MapCollisionBuildResult> task = std::async(std::launch::async, BuildMapCollision, &map.mapAsset(),
                                                           mapScale, isChild, rootCount, size, &nodeFraction, &counter);
    // The task holds the addresses of the two progress values on this stack: never leave before
    // it has finished, also when the redraw below throws.
    struct WaitOnExit {
        std::future<MapCollisionBuildResult>& future;
        ~WaitOnExit() {
            if (future.valid()) future.wait();
        }
    } waitOnExit{task};

    if (engine) {
        const std::size_t total = size.triangles == 0 ? 1 : std::min(size.triangles, kTriangleCap);
        MapBuildProgressLine line(std::cout, isatty(STDOUT_FILENO) != 0);
        int lastPercent = -1;
        std::size_t lastCount = std::numeric_limits<std::size_t>::max();
        while (task.wait_for(std::chrono::milliseconds(16)) != std::future_status::ready) {
            const std::size_t c = counter.load(std::memory_order_relaxed);
            const float f = nodeFraction.load(std::memory_order_relaxed);
            const float t = std::min(1.0f, static_cast<float>(c) / static_cast<float>(total));
            mapBuildProgress = std::max(t, f);
            loadingDetailText = "Mesh " + std::to_string(c) + "/" + std::to_string(total) + " tris";
            const int p = RoundedPercent(mapBuildProgress);
            if (p != lastPercent || c != lastCount) {
                std::ostringstream text;
                text << "[Physics] " << BuildLoadingProgressText() << " | nodes " << RoundedPercent(f) << "% | triangles "
                     << c << "/" << total << " (" << RoundedPercent(t) << "%)   ";
                line.Show(text.str());
                lastPercent = p;
                lastCount = c;
            }
            PresentLoadingSplash(*engine, true);
        }
        line.Finish();
    }

    MapCollisionBuildResult result = task.get();
    mapBuildProgress = 1.0f;
    loadingDetailText = "Built " + std::to_string(result.trianglesAdded) + " tris";
    std::cout << "\r[Physics] " << BuildLoadingProgressText() << " | built " << result.trianglesAdded
              << " triangles | skipped " << result.trianglesSkipped << "   \n";
    std::cout << "[Physics] Final collision mesh: " << result.trianglesAdded << " triangles added, "
              << result.trianglesSkipped << " triangles skipped\n";
    if (result.capReached) {
        std::cout << "[Physics] Collision triangle cap reached at " << result.trianglesAdded
                  << " triangles. Stopped early.\n";
    }

    if (result.trianglesAdded > 0 && result.triangleMesh && result.shape) {
        mapColliderWirePending = true;  // drawn from the mesh when the wireframe is first shown
        if (engine) PresentLoadingSplash(*engine, true);
        std::cout << "[Physics] Async map collision build done.\n";
        flightWorld.SetMapCollision(std::move(result.triangleMesh), std::move(result.shape));
        RebuildDynamicMapCollisionBodies();
        std::cout << "[Physics] Map rigid body added.\n";
        loadingDetailText = "Map collision ready";
    } else {
        std::cout << "[Physics] No valid collision triangles built.\n";
        loadingDetailText = "No collision mesh";
    }
    mapBuildActive = false;
}

// [SECTION] Dynamic map objects ---------------------------------------------------------------------
// The map turns its objects; their kinematic bodies in the flight world follow here.

void FlitterwingGame::IndexDynamicMapObjects() { map.IndexDynamicMapObjects(dynamicDefaultSeconds, MapWater()); }

void FlitterwingGame::UpdateDynamicMapObjects(double timeSeconds) {
    map.UpdateDynamicMapObjects(timeSeconds, dynamicSpeedScale);
    UpdateDynamicMapCollisionBodies();
}

void FlitterwingGame::SyncWaterDisplacementComponent() { map.SyncWaterDisplacementComponent(MapWater()); }

void FlitterwingGame::RebuildDynamicMapCollisionBodies() {
    ClearDynamicMapCollisionBodies();
    if (!flightWorld.physicsWorld()) return;
    for (DynamicMapObject& record : map.dynamicMapObjects()) {
        if (!record.hasCollision || record.nodeIndex < 0 ||
            static_cast<std::size_t>(record.nodeIndex) >= map.mapAsset().nodes.size()) {
            continue;
        }
        const int meshIndex = map.mapAsset().nodes[static_cast<std::size_t>(record.nodeIndex)].mesh;
        const Glimmerstack::GameObject* object = map.scene().NodeObject(record.nodeIndex);
        if (meshIndex < 0 || static_cast<std::size_t>(meshIndex) >= map.mapAsset().meshes.size() || !object) continue;
        const auto& vertices = map.mapAsset().meshes[static_cast<std::size_t>(meshIndex)].vertices;
        if (vertices.empty()) continue;

        glm::vec3 mn(std::numeric_limits<float>::max()), mx(-std::numeric_limits<float>::max());
        for (const auto& v : vertices) {
            mn = glm::min(mn, v.position);
            mx = glm::max(mx, v.position);
        }
        const glm::vec3 center = (mn + mx) * 0.5f;
        const glm::mat4 W = object->transform.WorldMatrix();
        const glm::vec3 scale(std::max(0.001f, glm::length(glm::vec3(W[0]))),
                              std::max(0.001f, glm::length(glm::vec3(W[1]))),
                              std::max(0.001f, glm::length(glm::vec3(W[2]))));
        auto hull = std::make_unique<btConvexHullShape>();
        for (const auto& v : vertices) hull->addPoint(ToBt((v.position - center) * scale), false);
        if (hull->getNumPoints() == 0) continue;
        FinishHull(hull.get());

        DynamicMapCollisionBody entry;
        entry.nodeIndex = record.nodeIndex;
        entry.localCenter = center;
        std::vector<float> positions;
        std::vector<std::uint32_t> indices;
        std::uint32_t base = 0;
        AppendConvexShapeWire(positions, indices, base, *hull, btTransform::getIdentity());
        entry.wireMesh.Upload(positions, indices);

        // The object turns about its node's origin.
        entry.body = flightWorld.AddDynamicBody(std::move(hull), BtTransformFromObjectMatrix(W, center),
                                                btVector3(W[3].x, W[3].y, W[3].z));
        record.collisionBodyIndex = static_cast<int>(dynamicMapCollisionBodies.size());
        dynamicMapCollisionBodies.push_back(std::move(entry));
    }
    UpdateDynamicMapCollisionBodies();
    std::cout << "[Physics] Dynamic map collision bodies: " << dynamicMapCollisionBodies.size() << "\n";
}

void FlitterwingGame::UpdateDynamicMapCollisionBodies() {
    if (!flightWorld.physicsWorld()) return;
    for (DynamicMapCollisionBody& entry : dynamicMapCollisionBodies) {
        const Glimmerstack::GameObject* object = map.scene().NodeObject(entry.nodeIndex);
        if (!entry.body || !object) continue;
        const btTransform T = BtTransformFromObjectMatrix(object->transform.WorldMatrix(), entry.localCenter);
        SetBodyPose(*entry.body, T);
        entry.body->activate(true);
        flightWorld.physicsWorld()->updateSingleAabb(entry.body);
    }
}

void FlitterwingGame::ClearDynamicMapCollisionBodies() {
    flightWorld.ClearDynamicBodies();
    for (DynamicMapCollisionBody& entry : dynamicMapCollisionBodies) entry.wireMesh.Destroy();
    dynamicMapCollisionBodies.clear();
    for (DynamicMapObject& record : map.dynamicMapObjects()) record.collisionBodyIndex = -1;
}

}  // namespace Flitterwing
