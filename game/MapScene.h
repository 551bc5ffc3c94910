#pragma once
// The map: its glTF model, the GL textures its materials refer to, the drawable scene built from
// both, the animated map objects read from its node names, and its water node.
//
// Invariants: the scene, the textures and the index always come from the same model; loading a
// model (or adopting one) first drops everything the previous one made. Every dynamic object's
// node has a scene object when it is indexed, and the water component, when set, is a component
// of the water node's scene object, so it lives exactly as long as the scene. The root of the
// scene is named "SceneRoot" and keeps that name across loads.
//
// The collision side of the map (its static body and the kinematic bodies of the dynamic objects)
// is built by the game from `mapAsset()` and `scene()` into the flight world; this part holds no
// Bullet object. The tuning values (speed scale, default seconds, water waves, map scale) are the
// game's; they come in as arguments.
//
// GL: Load, Build with an asset that has meshes, and Release need the hidden shared context
// current; Release must run before the owner goes away with a context (the game's shutdown does).
// Everything else is pure and works headless. Main thread only.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/GlObject.h"
#include "engine/GltfLoader.h"
#include "engine/SceneInstance.h"

namespace Flitterwing {

// A map node turning about an axis, read from its name.
struct DynamicMapObject {
    int nodeIndex = -1;
    std::string name;
    std::string commandText;
    std::int32_t rotationSpace = 0;  // 0 local, 1 global
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
    glm::quat baseRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float secondsPerTurn = 4.0f;
    bool hasCollision = false;
    int collisionBodyIndex = -1;
};

// The parsed commands of one map node name.
struct DynamicMapCommand {
    bool isDynamic = false;
    bool isWater = false;
    std::int32_t rotationSpace = 0;
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
    bool hasCollision = false;
    float secondsPerTurn = -1.0f;
    std::string baseName;
    std::string commandText;
};

// The waves the water node's displacement component takes.
struct MapWaterSettings {
    float amplitude = 0.5f;
    float frequency = 0.45f;
    float speed = 0.65f;
};

class MapScene {
public:
    MapScene();
    MapScene(const MapScene&) = delete;
    MapScene& operator=(const MapScene&) = delete;

    // Drops the current map, then loads the model at `path`, uploads its textures and builds the
    // scene (see Build). A load error throws and leaves no map.
    void Load(const std::string& path, const glm::vec3& scale, float defaultSeconds, const MapWaterSettings& water);
    // Drops the current map, then takes `asset` and `textures` (one per glTF image), builds the
    // scene, indexes the dynamic objects and the water and gives the root the identity pose at
    // `scale`.
    void Build(Glimmerstack::GltfAsset asset, std::vector<Glimmerstack::GlTexture> textures, const glm::vec3& scale,
               float defaultSeconds, const MapWaterSettings& water);
    // Drops the current map and keeps `asset` alone, without scene, textures or index: what the
    // collision build reads, without GL.
    void AdoptAsset(Glimmerstack::GltfAsset asset);
    // Drops the scene, the textures, the asset, the index and the water node. Repeatable.
    void Release();

    // Reading a node name; nothing in a name is an error.
    static bool HasDynamicMapCommand(std::string_view name);
    static bool IsMapWaterNodeName(std::string_view name);
    static DynamicMapCommand ParseDynamicMapCommand(std::string_view name, float defaultSeconds);

    // Rebuilds the list of dynamic objects and finds the water node (the last one wins), giving
    // it a displacement component when it has none. Collision body indices start at -1.
    void IndexDynamicMapObjects(float defaultSeconds, const MapWaterSettings& water);
    // Turns every dynamic object to its angle at `timeSeconds` (no accumulated state) and keeps
    // the time for the water waves.
    void UpdateDynamicMapObjects(double timeSeconds, float speedScale);
    // The water node's component takes `water`; nothing without a water node.
    void SyncWaterDisplacementComponent(const MapWaterSettings& water);

    const Glimmerstack::GltfAsset& mapAsset() const { return mapAsset_; }
    const std::vector<Glimmerstack::GlTexture>& mapTextures() const { return mapTextures_; }
    const Glimmerstack::SceneInstance& scene() const { return scene_; }
    // The objects' tuning (seconds per turn) and body indices may change; the list may not.
    std::span<DynamicMapObject> dynamicMapObjects() { return dynamicMapObjects_; }
    std::span<const DynamicMapObject> dynamicMapObjects() const { return dynamicMapObjects_; }
    int mapWaterNodeIndex() const { return mapWaterNodeIndex_; }
    const Glimmerstack::WaterDisplacementComponent* mapWaterComponent() const { return mapWaterComponent_; }
    // The time given to the last update; the water waves use it.
    double dynamicMapTime() const { return dynamicMapTime_; }

private:
    Glimmerstack::GltfAsset mapAsset_;
    std::vector<Glimmerstack::GlTexture> mapTextures_;  // the scene's materials refer to these names
    Glimmerstack::SceneInstance scene_;
    std::vector<DynamicMapObject> dynamicMapObjects_;
    int mapWaterNodeIndex_ = -1;
    Glimmerstack::WaterDisplacementComponent* mapWaterComponent_ = nullptr;  // a component of scene_
    double dynamicMapTime_ = 0.0;
};

}  // namespace Flitterwing
