// glTF models as a user may leave them, two ways. An input that starts with a byte below 8 is a
// recipe: the rest of its bytes pick counts (often huge: the edges of the limits, 32-bit and
// 64-bit ends) and references that share (accessors read by many primitives, images on one view
// or one file spelled several ways, textures on one image, long node chains, cycles), and a
// model is built from them. Any other input is the model's bytes as they are (.glb, or JSON
// glTF: the loader looks at the content).
// Loading either fails with std::runtime_error, or gives an asset that keeps the limits: indices
// inside their mesh's vertices, images empty or whole, what it built within the file limits,
// every texture leading to an image. Any other exception (std::bad_alloc) is a crash.
// Seed with game/assets/models.

#include "engine/FileLimits.h"
#include "engine/GltfLoader.h"
#include "tests/support/GltfBuilder.h"
#include "tests/support/PngFixtures.h"

#include "FuzzSupport.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::GltfBuilder;
using Json = nlohmann::json;

// Reads the recipe's bytes; past the end every read is 0.
class Recipe {
public:
    Recipe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool Flag() { return Byte() & 1; }
    std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : U32() % n; }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }
    // A count: small ones, the edges of the limits and of the integer types, or any 32-bit value.
    std::uint64_t Count() {
        static const std::uint64_t kEdges[] = {
            0, 1, 2, 3, 4, 255, 256, 65535, 65536, 87000, 1000000,
            Glimmerstack::fileLimits::kGltfVertices - 1, Glimmerstack::fileLimits::kGltfVertices,
            Glimmerstack::fileLimits::kGltfVertices + 1, Glimmerstack::fileLimits::kGltfIndices,
            Glimmerstack::fileLimits::kGltfIndices + 1, 20000000, std::uint64_t{1} << 31, 4294967295u,
            std::uint64_t{1} << 32, std::uint64_t{1} << 53, std::numeric_limits<std::int64_t>::max()};
        const std::uint8_t pick = Byte();
        if (pick < 128) return kEdges[pick % std::size(kEdges)];
        if (pick < 192) return Byte();
        return U32();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 1;  // byte 0 chose the recipe
};

std::string RealPng(int side, std::uint8_t shade) {
    return testsupport::PngRgba(side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, shade));
}

int ComponentBytes(int componentType) { return componentType == 5121 ? 1 : componentType == 5123 ? 2 : 4; }

// An accessor without a view (any count, read as zeros, sometimes sparse over a small view), or
// a few elements of data; index data stays below 4, so it mostly fits its vertices.
int AddAccessor(Recipe& r, GltfBuilder& b, const char* type, int components, int componentType) {
    if (r.Flag()) {
        Json extra = Json::object();
        if (r.Byte() < 32) {
            const std::uint8_t sparseIndices[] = {0, 1, 2, 3};
            const float sparseValues[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            extra["sparse"] = {{"count", r.Count()},
                               {"indices", {{"bufferView", b.AddView(sparseIndices, 4)}, {"componentType", 5121}}},
                               {"values", {{"bufferView", b.AddView(sparseValues, sizeof sparseValues)}}}};
        }
        return b.AddAccessor(-1, componentType, r.Count(), type, extra);
    }
    const std::size_t count = r.Below(64) + 1;
    const int size = ComponentBytes(componentType);
    std::vector<std::uint8_t> bytes(count * components * size, 0);
    for (std::size_t at = 0; at < bytes.size(); at += size) bytes[at] = componentType == 5126 ? r.Byte() : r.Byte() % 4;
    return b.AddAccessor(b.AddView(bytes.data(), bytes.size()), componentType, count, type);
}

// Positions, each with zero normals of its count, and index lists, shared at random by the
// primitives of a few meshes: one accessor is often read by thousands of primitives.
void AddMeshes(Recipe& r, GltfBuilder& b) {
    std::vector<int> positions, normals, indices;
    for (int i = 0, n = 1 + r.Below(3); i < n; ++i) {
        positions.push_back(AddAccessor(r, b, "VEC3", 3, 5126));
        normals.push_back(b.AddAccessor(-1, 5126, b.doc["accessors"][positions.back()]["count"].get<std::uint64_t>(), "VEC3"));
    }
    for (int i = 0, n = 1 + r.Below(3); i < n; ++i) {
        const int types[] = {5121, 5123, 5125};
        indices.push_back(AddAccessor(r, b, "SCALAR", 1, types[r.Below(3)]));
    }
    for (int m = 0, meshes = 1 + r.Below(4); m < meshes; ++m) {
        Json primitives = Json::array();
        const int count = r.Flag() ? r.Below(8) + 1 : r.Below(3000) + 1;
        for (int p = 0; p < count; ++p) {
            const std::size_t k = r.Below(positions.size());
            Json attributes = {{"POSITION", positions[k]}};
            if (r.Flag()) attributes["NORMAL"] = normals[k];
            primitives.push_back({{"attributes", attributes}, {"indices", indices[r.Below(indices.size())]}});
        }
        b.AddMesh(primitives);
    }
}

void AddImages(Recipe& r, GltfBuilder& b) {
    const std::string file = RealPng(4, 200);
    fuzzsupport::WriteInput(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), "img.png");
    std::vector<int> views;
    for (int v = 0, n = r.Below(4); v < n; ++v) {
        const std::string png = r.Flag() ? RealPng(1 + r.Below(16), r.Byte())
                                         : testsupport::PngDeclaring(static_cast<std::uint32_t>(r.Count()),
                                                                     static_cast<std::uint32_t>(r.Count()));
        views.push_back(b.AddView(png.data(), png.size()));
    }
    static const char* kSpellings[] = {"img.png", "./img.png", "sub/../img.png", ".//img.png"};
    const int images = r.Below(64);
    for (int i = 0; i < images; ++i) {
        if (!views.empty() && r.Flag()) b.Append("images", {{"bufferView", views[r.Below(views.size())]}});
        else b.Append("images", {{"uri", kSpellings[r.Below(std::size(kSpellings))]}});
    }
    for (int t = 0, n = images ? r.Below(64) : 0; t < n; ++t) b.Append("textures", {{"source", r.Below(images)}});
}

void AddNodes(Recipe& r, GltfBuilder& b) {
    const std::uint32_t chain = r.Flag() ? r.Below(200000) : r.Below(16);
    if (chain == 0) return;
    Json& nodes = b.doc["nodes"] = Json::array();
    for (std::uint32_t i = 0; i + 1 < chain; ++i) nodes.push_back({{"children", {i + 1}}});
    nodes.push_back(Json::object());
    if (r.Flag()) nodes[chain - 1]["children"] = {r.Flag() ? 0 : r.Below(chain)};  // a cycle, or a second parent
    if (b.doc.contains("meshes")) nodes[r.Below(chain)]["mesh"] = 0;
    b.doc["scenes"] = {{{"nodes", {0}}}};
    b.doc["scene"] = 0;
}

std::string BuildModel(Recipe& r) {
    GltfBuilder b;
    AddMeshes(r, b);
    AddImages(r, b);
    AddNodes(r, b);
    if (r.Flag()) return b.Glb();
    const std::string bin = b.bin;
    fuzzsupport::WriteInput(reinterpret_cast<const std::uint8_t*>(bin.data()), bin.size(), "model.bin");
    return r.Flag() ? b.GltfWithFile("model.bin") : b.GltfWithDataUri();
}

void CheckAsset(const Glimmerstack::GltfAsset& asset) {
    std::uint64_t vertices = 0, indices = 0, pixels = 0;
    for (const auto& mesh : asset.meshes) {
        vertices += mesh.vertices.size();
        indices += mesh.indices.size();
        for (const std::uint32_t i : mesh.indices)
            if (i >= mesh.vertices.size()) std::abort();
    }
    for (const auto& image : asset.images) {
        if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) std::abort();
        pixels += image.pixels.size() / 4;
    }
    if (vertices > Glimmerstack::fileLimits::kGltfVertices || indices > Glimmerstack::fileLimits::kGltfIndices ||
        pixels > Glimmerstack::fileLimits::kGltfImagePixels)
        std::abort();
    for (const std::int32_t image : asset.textureToImage)
        if (image < -1 || image >= static_cast<std::int32_t>(asset.images.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path;
    if (size > 0 && data[0] < 8) {
        Recipe recipe(data, size);
        const std::string model = BuildModel(recipe);
        path = fuzzsupport::WriteInput(reinterpret_cast<const std::uint8_t*>(model.data()), model.size(), "model.glb");
    } else {
        path = fuzzsupport::WriteInput(data, size, "model.glb");
    }
    try {
        CheckAsset(Glimmerstack::GltfLoader::Load(path));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
