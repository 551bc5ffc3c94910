#pragma once
// A small model loaded from a glTF/GLB file and made ready to draw without a scene (the drone
// body and the rotor): its CPU data, one GL texture per glTF image, one runtime material per
// glTF material and the GPU mesh of its first mesh. Also the game's RGBA8 texture upload and
// the bounds of a vertex list and a floor quad.
//
// GL: load and destroy with the engine's hidden shared context current; the mesh's vertex array
// belongs to it. The asset owns its textures (released only by Destroy) and its mesh buffers.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/GlObject.h"
#include "engine/GltfLoader.h"
#include "engine/SceneInstance.h"
#include "engine/StaticMesh.h"

namespace Flitterwing {

struct RenderAsset {
    Glimmerstack::GltfAsset asset;
    std::vector<Glimmerstack::GlTexture> textures;  // one per glTF image; empty where none was made
    std::vector<Glimmerstack::Material> gpuMaterials;
    Glimmerstack::StaticMesh staticMesh;

    void Destroy();
};

// Throws std::runtime_error "Model has no meshes: <path>" for a file without meshes; the
// loader's exceptions pass through.
void LoadRenderAssetFromFile(const std::string& path, RenderAsset& out);
// Mipmapped, repeat-wrapped 2D texture; 0 when the image has no pixels or a side below 1.
std::uint32_t UploadTextureRGBA8(const Glimmerstack::ImageData& image);
// One texture per image of `asset`, in its order, uploaded once however many glTF textures use
// the image; an entry stays empty where no texture uses the image (GltfTextureImage) or it could
// not be uploaded.
std::vector<Glimmerstack::GlTexture> UploadGltfTextures(const Glimmerstack::GltfAsset& asset);
const Glimmerstack::ImageData* GltfTextureImage(const Glimmerstack::GltfAsset& asset, std::size_t texture);
// The name each glTF texture of `asset` draws with, for the scene and materials that refer to
// them: its image's entry in `imageTextures` (from UploadGltfTextures), 0 where there is none.
std::vector<std::uint32_t> GltfTextureNames(const Glimmerstack::GltfAsset& asset,
                                            const std::vector<Glimmerstack::GlTexture>& imageTextures);
// An empty list gives (-1, -1, -1) and (1, 1, 1).
void ComputeBounds(const std::vector<Glimmerstack::Vertex>& vertices, glm::vec3& outMin, glm::vec3& outMax);
// A 2 x 2 quad named "Floor" in the XZ plane facing +Y: two triangles, one part, no material.
Glimmerstack::MeshData CreateFloorMeshData();

}  // namespace Flitterwing
