/*
 * Turns a loaded glTF asset into a live scene: runtime materials with looked-up texture names,
 * uploaded meshes, and one game object per node. Materials and meshes are built before any node,
 * because each node's mesh renderer keeps pointers into those lists. Parents are linked in a
 * second pass, after every node object exists, because a parent index may name a later node. Every
 * index lookup goes through the bounds-checked At helper, so a bad index gives a null pointer
 * rather than a read past the list.
 */
#include "engine/SceneInstance.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Glimmerstack {

namespace {

// A negative index or one past the list gives 0, the "no texture" name; e.g. index 2 with two
// textures gives 0.
std::uint32_t TextureName(std::int32_t index, const std::vector<std::uint32_t>& textures) {
    return index >= 0 && static_cast<std::size_t>(index) < textures.size() ? textures[static_cast<std::size_t>(index)] : 0;
}

// Returns a pointer into the vector, valid only until the vector reallocates.
template <class T>
T* At(std::vector<T>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)] : nullptr;
}

// Sphere around the midpoint of the per-axis bounds, through the farthest vertex.
void FitSphere(const MeshData& mesh, FrustumCullingComponent& culling) {
    // An empty mesh leaves the component's center and radius as they were constructed.
    if (mesh.vertices.empty()) return;
    glm::vec3 lo = mesh.vertices[0].position, hi = lo;
    for (const Vertex& v : mesh.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    // For example, positions (0,0,0), (2,0,0) and (0,4,0) give lo (0,0,0), hi (2,4,0) and center
    // (1,2,0); each vertex is √5 away, so radius ≈ 2.236.
    culling.center = (lo + hi) * 0.5f;
    float radius = 0.0f;
    for (const Vertex& v : mesh.vertices) radius = std::max(radius, glm::distance(v.position, culling.center));
    culling.radius = radius;
}

}  // namespace

SceneInstance::~SceneInstance() { Destroy(); }

Material SceneInstance::BuildRuntimeMaterial(const MaterialData& data, const std::vector<std::uint32_t>& textures) {
    Material m;
    m.name = data.name;
    m.baseColor = data.baseColorFactor;
    m.metallic = data.metallicFactor;
    m.roughness = data.roughnessFactor;
    m.baseColorTexture = TextureName(data.baseColorTexture, textures);
    m.normalTexture = TextureName(data.normalTexture, textures);
    m.metallicRoughnessTexture = TextureName(data.metallicRoughnessTexture, textures);
    return m;
}

void SceneInstance::BuildFromGltf(const GltfAsset& asset, const std::vector<std::uint32_t>& textures) {
    // Clears the old node objects before the meshes and materials they point into are replaced.
    Destroy();
    // Sized once: mesh renderers keep addresses into these lists.
    materials.reserve(asset.materials.size());
    for (const MaterialData& data : asset.materials) materials.push_back(BuildRuntimeMaterial(data, textures));
    // Sized once with resize, then filled in place by Upload.
    meshes.resize(asset.meshes.size());
    for (std::size_t i = 0; i < asset.meshes.size(); ++i) meshes[i].Upload(asset.meshes[i]);

    nodeObjects.reserve(asset.nodes.size());
    for (const NodeData& node : asset.nodes) {
        auto object = std::make_unique<GameObject>();
        object->name = node.name;
        Transform& t = object->transform;
        t.localPosition = node.translation;
        // The rotation is normalised. A zero quaternion falls back to identity, and e.g. w=2 with
        // x, y, z at 0 becomes w=1.
        const float len = std::sqrt(glm::dot(node.rotation, node.rotation));
        t.localRotation = len > 0.0f ? node.rotation / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        t.localScale = node.scale;
        // A mesh index of -1 or one out of range gives null, so that node gets neither a renderer
        // nor a culling sphere.
        if (StaticMesh* mesh = MeshAt(node.mesh)) {
            auto* renderer = object->AddComponent<MeshRendererComponent>();
            renderer->mesh = mesh;
            // Both lists have one entry per part and start null; a part with material -1 keeps a
            // null material.
            renderer->materials.assign(mesh->parts.size(), nullptr);
            renderer->materialOverrides.assign(mesh->parts.size(), nullptr);
            for (std::size_t i = 0; i < mesh->parts.size(); ++i) renderer->materials[i] = MaterialAt(mesh->parts[i].material);
            // MeshAt succeeded, so node.mesh lies within asset.meshes, which meshes was sized
            // from.
            FitSphere(asset.meshes[static_cast<std::size_t>(node.mesh)], *object->AddComponent<FrustumCullingComponent>());
        }
        nodeObjects.push_back(std::move(object));
    }

    // Linked in node order, so every child list holds its children by ascending node index;
    // the locals read from the file stay as they are.
    for (std::size_t i = 0; i < asset.nodes.size(); ++i) {
        const std::int32_t p = asset.nodes[i].parent;
        // A negative parent index puts the node directly under the root.
        Transform* parent = &root.transform;
        if (p >= 0) {
            if (static_cast<std::size_t>(p) >= nodeObjects.size())
                throw std::runtime_error("SceneInstance::BuildFromGltf: node parent index out of range");
            parent = &nodeObjects[static_cast<std::size_t>(p)]->transform;
        }
        nodeObjects[i]->transform.SetParent(parent, false);
    }
}

void SceneInstance::Destroy() {
    // Node objects go first, since their renderers point into meshes and materials.
    nodeObjects.clear();
    for (StaticMesh& mesh : meshes) mesh.Destroy();
    meshes.clear();
    materials.clear();
    root.transform.localPosition = glm::vec3(0.0f);
    root.transform.localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    root.transform.localScale = glm::vec3(1.0f);
    // Drops the root's pointers to the transforms of the node objects released above.
    root.transform.children.clear();
}

GameObject* SceneInstance::NodeObject(int index) {
    std::unique_ptr<GameObject>* slot = At(nodeObjects, index);
    return slot ? slot->get() : nullptr;
}
// The const lookups reuse the mutable ones and only read through the result.
const GameObject* SceneInstance::NodeObject(int index) const { return const_cast<SceneInstance*>(this)->NodeObject(index); }
StaticMesh* SceneInstance::MeshAt(int index) { return At(meshes, index); }
const StaticMesh* SceneInstance::MeshAt(int index) const { return const_cast<SceneInstance*>(this)->MeshAt(index); }
Material* SceneInstance::MaterialAt(int index) { return At(materials, index); }
const Material* SceneInstance::MaterialAt(int index) const { return const_cast<SceneInstance*>(this)->MaterialAt(index); }

}  // namespace Glimmerstack
