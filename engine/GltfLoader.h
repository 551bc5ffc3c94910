#pragma once
// glTF 2.0 models (JSON .gltf with its buffers, or a .glb container) as plain CPU data.
//
// Supported: triangle-list primitives with an index accessor (POSITION required; NORMAL and
// TEXCOORD_0 read when present, any component type, normalised or not, sparse accessors
// applied); metallic-roughness materials (factors and the base-colour, normal and
// metallic-roughness texture indices); images decoded to RGBA8 from a buffer view or a file;
// the node tree with translation / rotation / scale.
// Not supported, skipped silently: points, lines, strips, fans, non-indexed primitives, morph
// targets, skins, animations, cameras, node matrices (such nodes load with the identity),
// file TANGENTs (tangents are always computed), extensions.
// Limits (engine/FileLimits.h): the model file, each external buffer and each image file is
// checked for its kind and size before it is read; a model or buffer over its limit fails the
// load naming the file and the limit. An image whose header declares a side over the texture
// limit is not decoded: like an undecodable image it comes out empty, with a "[WARN]" line.
// What a file builds is bounded as a whole: the vertices and indices of all its primitives
// (counted before any is built), the decoded pixels of all its image sources (each counted from
// its header before it is decoded) and the depth of its node tree; a file past one fails the load.
//
// Each image source (the same bytes of a buffer, or the same file) is decoded once: a later
// image with an earlier one's source keeps its name and place but holds no pixels, and the
// textures that use it name the earlier image, so textureToImage always leads to the pixels.
//
// Everything is converted to the engine's left-handed space by mirroring Z: positions,
// normals, node translations and rotations; tangents are computed from the mirrored data.
// Nothing here touches OpenGL. Load keeps no state; the returned asset is an ordinary value.

#include "engine/ImageData.h"
#include "engine/MeshPart.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Glimmerstack {

struct MaterialData {
    std::string name;
    glm::vec4 baseColorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    float metallicFactor = 1.0f;
    float roughnessFactor = 1.0f;
    // glTF texture indices (into GltfAsset::textureToImage), -1 none.
    std::int32_t baseColorTexture = -1;
    std::int32_t normalTexture = -1;
    std::int32_t metallicRoughnessTexture = -1;
};

// Interleaved vertex uploaded unchanged by StaticMesh: twelve floats, 48 bytes.
struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec4 tangent{0.0f};  // unit length or zero, handedness sign in w
    glm::vec2 uv{0.0f};
};
static_assert(sizeof(Vertex) == 48, "Vertex must stay twelve packed floats");

struct MeshData {
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;  // triangle list, already offset per primitive
    std::vector<MeshPart> parts;         // one per accepted primitive
};

struct NodeData {
    std::string name;
    std::int32_t parent = -1;
    std::vector<std::int32_t> children;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // constructor takes w first; stored x, y, z, w
    glm::vec3 scale{1.0f};
    std::int32_t mesh = -1;
};

struct GltfAsset {
    std::vector<ImageData> images;              // every image, also failed and shared ones
    std::vector<std::int32_t> textureToImage;   // per texture: the image holding its pixels, -1 none
    // Per image: refused for its size and named in a warning by the loader, so whoever finds it
    // empty need not warn again.
    std::vector<bool> imageSkippedWithWarning;
    std::vector<MaterialData> materials;
    std::vector<MeshData> meshes;               // every mesh, also those without triangles
    std::vector<NodeData> nodes;
    std::int32_t rootNode = -1;                 // first node of the default scene, -1 none
};

class GltfLoader {
public:
    // path is a relative asset path resolved with ResolveRuntimePath. Throws
    // std::runtime_error when the file does not exist ("GltfLoader::Load: file does not
    // exist: ...", after a "[WARN]" line on stderr), or when a step fails: "glTF error: ", the
    // step ("parse_file", "load_buffers", "validate", "meshes" when the meshes would build more
    // than the limits allow, "nodes" when the node tree is deeper, "images" when the images
    // would decode more), ": ", the resolved path of the file and why, with the place in the
    // document where that is one: "glTF error: validate: /p/Map.glb: accessors[3]: its 9
    // elements need 108 bytes of bufferViews[0], which has 36". A reason that names the file
    // itself follows the step directly: "glTF error: parse_file: /p/Map.glb is a directory,
    // not a file".
    // Main thread: stb_image's vertical-flip setting must stay off while it runs.
    static GltfAsset Load(const std::string& path);
};

}  // namespace Glimmerstack
