#pragma once
// A drawable copy of a loaded glTF asset: a root game object, one game object per node
// parented like the nodes, one uploaded StaticMesh per mesh and one Material per material.
// Node objects with a mesh carry a MeshRendererComponent and a FrustumCullingComponent.
//
// GL: build and destroy with the engine's hidden shared context current; the meshes' vertex
// arrays belong to it. Textures come from the caller (one GL name per glTF texture) and stay
// the caller's. Mesh renderers point into `meshes` and `materials`, which keep their size
// and addresses from a build until the next Destroy or build. Not copied or moved.

#include "engine/Component.h"
#include "engine/GltfLoader.h"
#include "engine/StaticMesh.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Glimmerstack {

// The runtime material drawn by the renderer; texture names are not owned (0 none).
struct Material {
    std::string name;
    glm::vec4 baseColor{1.0f};
    float metallic = 1.0f;
    float roughness = 1.0f;
    std::uint32_t baseColorTexture = 0;
    std::uint32_t normalTexture = 0;
    std::uint32_t metallicRoughnessTexture = 0;
};

class SceneInstance {
public:
    SceneInstance() = default;
    ~SceneInstance();
    SceneInstance(const SceneInstance&) = delete;
    SceneInstance& operator=(const SceneInstance&) = delete;

    // Destroys the old contents, then builds from the asset. textures[i] is the GL texture of
    // glTF texture i. Throws std::runtime_error on a node parent index beyond the node list;
    // what was built so far stays until the next Destroy or build.
    void BuildFromGltf(const GltfAsset& asset, const std::vector<std::uint32_t>& textures);
    static Material BuildRuntimeMaterial(const MaterialData& data, const std::vector<std::uint32_t>& textures);
    // Releases node objects, meshes and materials and resets the root's transform; the root
    // keeps its name and components. Repeatable.
    void Destroy();

    // Null for a negative index or one not below the list's size.
    GameObject* NodeObject(int index);
    const GameObject* NodeObject(int index) const;
    StaticMesh* MeshAt(int index);
    const StaticMesh* MeshAt(int index) const;
    Material* MaterialAt(int index);
    const Material* MaterialAt(int index) const;

    GameObject root;
    std::vector<std::unique_ptr<GameObject>> nodeObjects;
    std::vector<StaticMesh> meshes;
    std::vector<Material> materials;
};

}  // namespace Glimmerstack
