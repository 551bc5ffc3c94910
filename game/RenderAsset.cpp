/*
 * Loads a glTF file into a RenderAsset: the asset itself, one GL texture per glTF image, a static
 * mesh uploaded from the first mesh, and GPU materials that refer to texture names.
 * LoadRenderAssetFromFile runs the steps in order: Destroy, load, UploadGltfTextures,
 * GltfTextureNames to map glTF texture indices onto GL names, then the mesh and the materials. A
 * GL name of 0 stands for no texture throughout, and the GL calls need a current context.
 */
#include "game/RenderAsset.h"

#include <GL/glew.h>

#include <glm/common.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <stdexcept>

namespace Flitterwing {

void RenderAsset::Destroy() {
    textures.clear();
    gpuMaterials.clear();
    staticMesh.Destroy();
    asset = Glimmerstack::GltfAsset{};
}

std::uint32_t UploadTextureRGBA8(const Glimmerstack::ImageData& image) {
    // A result of 0 tells callers no texture was made, so an empty or zero-sized image never
    // reaches GL.
    if (image.pixels.empty() || image.width < 1 || image.height < 1) return 0;
    // GL reads width x height x 4 bytes whatever the vector holds: a short buffer is refused.
    if (image.pixels.size() / 4 / static_cast<std::size_t>(image.width) < static_cast<std::size_t>(image.height)) {
        return 0;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // RGBA8 rows are always a multiple of 4 bytes, so alignment 4 adds no padding for any width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    // The minifying filter below samples mipmaps, so without this call the texture would be
    // incomplete.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Anisotropy is used only when the extension exists and is capped at the device maximum or 8,
    // whichever is lower.
    if (GLEW_EXT_texture_filter_anisotropic) {
        GLfloat maxAnisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(maxAnisotropy, 8.0f));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

const Glimmerstack::ImageData* GltfTextureImage(const Glimmerstack::GltfAsset& asset, std::size_t texture) {
    // Returns null for a texture index outside the table or an image index that is negative or
    // past the images, so a non-null result means `images[textureToImage[texture]]` is valid.
    if (texture >= asset.textureToImage.size()) return nullptr;
    const int image = asset.textureToImage[texture];
    return image >= 0 && static_cast<std::size_t>(image) < asset.images.size()
               ? &asset.images[static_cast<std::size_t>(image)]
               : nullptr;
}

namespace {

// Calls `visit(texture, image)` once for every image some glTF texture uses, with the first such
// texture, in texture order.
void ForEachUsedImage(const Glimmerstack::GltfAsset& asset, const std::function<void(std::size_t, std::size_t)>& visit) {
    // Only textures whose image passed GltfTextureImage reach `seen`, so indexing it by the image
    // cannot go out of range.
    std::vector<bool> seen(asset.images.size(), false);
    for (std::size_t texture = 0; texture < asset.textureToImage.size(); ++texture) {
        if (!GltfTextureImage(asset, texture)) continue;
        const auto image = static_cast<std::size_t>(asset.textureToImage[texture]);
        if (seen[image]) continue;
        seen[image] = true;
        visit(texture, image);
    }
}

}  // namespace

std::vector<Glimmerstack::GlTexture> UploadGltfTextures(const Glimmerstack::GltfAsset& asset) {
    // One slot per image, in image order; an image that no texture uses is never uploaded.
    std::vector<Glimmerstack::GlTexture> textures(asset.images.size());
    ForEachUsedImage(asset, [&](std::size_t, std::size_t image) {
        textures[image].Reset(UploadTextureRGBA8(asset.images[image]));
    });
    return textures;
}

std::vector<std::uint32_t> GltfTextureNames(const Glimmerstack::GltfAsset& asset,
                                            const std::vector<Glimmerstack::GlTexture>& imageTextures) {
    // Indexed by glTF texture, not by image; entries stay 0 where the texture has no valid image
    // or `imageTextures` is too short for it.
    std::vector<std::uint32_t> names(asset.textureToImage.size(), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!GltfTextureImage(asset, i)) continue;
        const auto at = static_cast<std::size_t>(asset.textureToImage[i]);
        if (at < imageTextures.size()) names[i] = imageTextures[at].Get();
    }
    return names;
}

void ComputeBounds(const std::vector<Glimmerstack::Vertex>& vertices, glm::vec3& outMin, glm::vec3& outMax) {
    // An empty vertex list gives the bounds of the cube from -1 to 1 instead of leaving them
    // unset.
    if (vertices.empty()) {
        outMin = glm::vec3(-1.0f);
        outMax = glm::vec3(1.0f);
        return;
    }
    outMin = outMax = vertices.front().position;
    for (const auto& v : vertices) {
        outMin = glm::min(outMin, v.position);
        outMax = glm::max(outMax, v.position);
    }
}

Glimmerstack::MeshData CreateFloorMeshData() {
    Glimmerstack::MeshData mesh;
    mesh.name = "Floor";
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec4 tangent(1.0f, 0.0f, 0.0f, 1.0f);
    // A 2 x 2 quad in the xz plane at y = 0, facing +y, with uv running 0..1 across it.
    mesh.vertices = {
        {glm::vec3(-1.0f, 0.0f, -1.0f), up, tangent, glm::vec2(0.0f, 0.0f)},
        {glm::vec3(1.0f, 0.0f, -1.0f), up, tangent, glm::vec2(1.0f, 0.0f)},
        {glm::vec3(1.0f, 0.0f, 1.0f), up, tangent, glm::vec2(1.0f, 1.0f)},
        {glm::vec3(-1.0f, 0.0f, 1.0f), up, tangent, glm::vec2(0.0f, 1.0f)},
    };
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.parts = {Glimmerstack::StaticMesh::Part{0, 6, -1}};
    return mesh;
}

void LoadRenderAssetFromFile(const std::string& path, RenderAsset& out) {
    // Clearing first means a loader throw leaves no textures, materials or mesh from the previous
    // asset.
    out.Destroy();
    out.asset = Glimmerstack::GltfLoader::Load(path);
    const auto& asset = out.asset;
    if (asset.meshes.empty()) throw std::runtime_error("Model has no meshes: " + path);

    out.textures = UploadGltfTextures(asset);
    const std::vector<std::uint32_t> names = GltfTextureNames(asset, out.textures);
    // One warning an image, however many textures use it: the loader's for an image it skipped,
    // else this one, naming the first texture.
    ForEachUsedImage(asset, [&](std::size_t texture, std::size_t image) {
        // An image already flagged by the loader is not reported again, so each failed image gets
        // at most one warning.
        const bool warned = image < asset.imageSkippedWithWarning.size() && asset.imageSkippedWithWarning[image];
        if (!out.textures[image] && !warned) {
            std::cout << "[Asset][WARN] Texture upload failed for " << path << " texture=" << texture
                      << " image=" << image << "\n";
        }
    });
    // Only the first mesh is uploaded; any others stay in `asset` alone.
    out.staticMesh.Upload(asset.meshes.front());

    // A file with one texture whose materials forgot to reference it still gets it.
    std::uint32_t fallback = 0;
    // The fallback is armed only when there is exactly one texture with a GL name and some
    // material references texture 0; it then goes to every material whose base-color index is not
    // valid, such as -1.
    if (names.size() == 1 && names[0] != 0) {
        for (const auto& m : asset.materials) {
            if (m.baseColorTexture == 0) {
                fallback = names[0];
                break;
            }
        }
    }
    // Negative or out-of-range indices give 0, so a missing normal or metallic-roughness texture
    // is left unbound.
    const auto textureAt = [&](int index) -> std::uint32_t {
        return index >= 0 && static_cast<std::size_t>(index) < names.size() ? names[static_cast<std::size_t>(index)] : 0;
    };
    // Materials keep the glTF order and the index of each glTF material; `assign` drops what an
    // earlier load left.
    out.gpuMaterials.assign(asset.materials.size(), Glimmerstack::Material{});
    for (std::size_t i = 0; i < asset.materials.size(); ++i) {
        const auto& m = asset.materials[i];
        auto& r = out.gpuMaterials[i];
        r.name = m.name;
        r.baseColor = m.baseColorFactor;
        r.metallic = m.metallicFactor;
        r.roughness = m.roughnessFactor;
        if (m.baseColorTexture >= 0 && static_cast<std::size_t>(m.baseColorTexture) < names.size()) {
            r.baseColorTexture = textureAt(m.baseColorTexture);
        } else if (fallback != 0) {
            r.baseColorTexture = fallback;
            std::cout << "[Asset] Applied single base-color texture fallback for " << path << " material=\"" << m.name
                      << "\"\n";
        }
        r.normalTexture = textureAt(m.normalTexture);
        r.metallicRoughnessTexture = textureAt(m.metallicRoughnessTexture);
    }
    std::cout << "[Asset] Loaded " << path << " meshes=" << asset.meshes.size() << " images=" << asset.images.size()
              << " textures=" << asset.textureToImage.size() << " materials=" << out.gpuMaterials.size() << "\n";
}

}  // namespace Flitterwing
