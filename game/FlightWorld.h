#pragma once
// The flight world: the one Bullet rigid-body world every drone, the map and the animated map
// objects live in, with the map's static collision and the kinematic bodies of the animated map
// objects, which it owns.
//
// Invariants: `physicsWorld()` is null before Init and after Shutdown, and nothing the part owns
// exists without it. At most one map body exists, and it is in the world exactly while it exists;
// setting a new map collision frees the previous one first. Every dynamic body is in the world from
// AddDynamicBody to ClearDynamicBodies. A body leaves the world before it is deleted, and every
// body leaves before the world goes, in Shutdown and in the destructor alike.
//
// The drones' bodies are owned by their slots' DroneBody (game/DroneBody.h), which adds them
// here and takes them out again. The part knows which owners have a body in its world: Shutdown
// (after the map, before the world) takes any still inside out and lets their owners forget the
// world, so an owner freed later deletes its body outside any world.
//
// Main thread only. The background map collision build makes the mesh and shape on its own
// thread and hands them over here once it has finished.

#include <glm/vec3.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class btBroadphaseInterface;
class btBvhTriangleMeshShape;
class btCollisionDispatcher;
class btCollisionObject;
class btConvexHullShape;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class btTransform;
class btTriangleMesh;
class btVector3;

namespace Flitterwing {

class DroneBody;

// Deletes a rigid body together with the motion state it was made with. The body must already be
// out of any world.
struct RigidBodyDelete {
    void operator()(btRigidBody* body) const;
};

class FlightWorld {
public:
    FlightWorld();
    ~FlightWorld();
    FlightWorld(const FlightWorld&) = delete;
    FlightWorld& operator=(const FlightWorld&) = delete;

    // Creates the world with gravity (0, -9.81, 0); does nothing while a world exists.
    void Init();
    // Frees the dynamic bodies, then the map collision, takes the drone bodies out, then frees the world.
    void Shutdown();
    // The world, or null before Init and after Shutdown.
    btDiscreteDynamicsWorld* physicsWorld() const { return world.get(); }

    // The map's static collision: a body of mass 0 (friction 1, restitution 0) over `shape`, which
    // is built over `mesh`. Replaces the previous map collision; without a world both are dropped.
    void SetMapCollision(std::unique_ptr<btTriangleMesh> mesh, std::unique_ptr<btBvhTriangleMeshShape> shape);
    // Takes the map body out of the world and frees it, then the shape, then the mesh.
    void ClearMapCollision();
    const btRigidBody* mapRigidBody() const { return mapBody.get(); }
    const btBvhTriangleMeshShape* mapCollisionShape() const { return mapShape.get(); }
    const btTriangleMesh* mapTriangleMesh() const { return mapMesh.get(); }

    // A kinematic body (mass 0, never deactivated, friction 1, restitution 0) over `hull` at `pose`,
    // added to the world; it stays valid until ClearDynamicBodies. Null without a world. The body
    // turns about `pivot` (the pose's origin when none is given): the map's height range counts every
    // place the hull can reach turning about it.
    btRigidBody* AddDynamicBody(std::unique_ptr<btConvexHullShape> hull, const btTransform& pose);
    btRigidBody* AddDynamicBody(std::unique_ptr<btConvexHullShape> hull, const btTransform& pose,
                                const btVector3& pivot);
    void ClearDynamicBodies();
    std::size_t dynamicBodyCount() const { return dynamicBodies.size(); }

    // The heights between which the map's collision lies: the static mesh's bounds, widened by the
    // reach of the animated objects' bodies. Found once when they are added; empty while neither exists.
    struct HeightRange {
        float lowest = 0.0f;
        float highest = 0.0f;
    };
    std::optional<HeightRange> mapHeights() const;
    // The ground the map's static collision covers, seen from above: its bounds in x and z. Empty
    // while there is no map collision.
    struct Footprint {
        float minX = 0.0f;
        float maxX = 0.0f;
        float minZ = 0.0f;
        float maxZ = 0.0f;
    };
    const std::optional<Footprint>& mapFootprint() const { return mapMeshFootprint; }

    // Distance from `origin` straight down to the first hit within `maxDistance`, never reporting
    // `ignored`; -1 for a miss, a length of 0 or less, or no world.
    float RaycastDown(const glm::vec3& origin, float maxDistance, const btCollisionObject* ignored) const;
    // How far along the ray from `from` to `to` (0 at `from`, 1 at `to`) the first hit lies, never
    // reporting `ignored`; -1 for a miss or no world.
    float RayHitFraction(const glm::vec3& from, const glm::vec3& to, const btCollisionObject* ignored) const;

private:
    friend class DroneBody;
    // Adds the owner's body to the world and remembers the owner (the world must exist).
    void AddDroneBody(DroneBody& owner);
    // Takes the owner's body out of the world and forgets the owner.
    void RemoveDroneBody(const DroneBody& owner);
    // The owner's body is now held by `to`.
    void MoveDroneBody(const DroneBody& from, DroneBody& to);

    // The world and the solver live in Bullet's aligned memory.
    struct AlignedDelete {
        void operator()(btDiscreteDynamicsWorld* p) const;
        void operator()(btSequentialImpulseConstraintSolver* p) const;
    };
    using BodyPtr = std::unique_ptr<btRigidBody, RigidBodyDelete>;
    struct DynamicBody {
        std::unique_ptr<btConvexHullShape> shape;
        BodyPtr body;  // declared after its shape: deleted first
    };

    void RemoveAndDelete(BodyPtr& body);
    static void Widen(std::optional<HeightRange>& range, float lowest, float highest);

    // Declared in creation order, so that a member never outlives what it was built over.
    std::unique_ptr<btDefaultCollisionConfiguration> collisionConfiguration;
    std::unique_ptr<btCollisionDispatcher> collisionDispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver, AlignedDelete> constraintSolver;
    std::unique_ptr<btDiscreteDynamicsWorld, AlignedDelete> world;
    std::unique_ptr<btTriangleMesh> mapMesh;
    std::unique_ptr<btBvhTriangleMeshShape> mapShape;
    BodyPtr mapBody;
    std::vector<DynamicBody> dynamicBodies;
    std::optional<HeightRange> mapMeshHeights;        // while the map body exists
    std::optional<Footprint> mapMeshFootprint;        // while the map body exists
    std::optional<HeightRange> dynamicBodiesHeights;  // while a dynamic body exists
    std::vector<DroneBody*> droneBodies;  // owners whose body is in the world, not owned
};

}  // namespace Flitterwing
