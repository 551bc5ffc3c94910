// GltfLoader::Load against tinygltf on the same file (images off on both sides: the model has
// none), twice: tinygltf's load alone, which neither converts vertices, mirrors nor computes
// tangents (the goal is to stay within 1.3x of it), and tinygltf's load plus reading the same
// accessors into the same interleaved, mirrored vertices and 32-bit indices, which leaves only
// the tangents as work ours does and the reference does not.

#include "engine/GltfLoader.h"

#include "tests/support/GltfBuilder.h"

#include <benchmark/benchmark.h>

#if __has_include(<tiny_gltf.h>)
#include <tiny_gltf.h>
#define GLIMMERSTACK_HAVE_TINYGLTF 1
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// A wavy grid of 225 x 225 vertices: 2 x 224 x 224 = 100 352 triangles, with positions,
// normals, uvs and 32-bit indices.
std::string GridGlb() {
    constexpr int kSide = 225;
    std::vector<float> positions, normals, uvs;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float u = x / float(kSide - 1), v = y / float(kSide - 1);
            positions.insert(positions.end(), {u * 100, std::sin(u * 20) * std::cos(v * 20), v * 100});
            normals.insert(normals.end(), {0, 1, 0});
            uvs.insert(uvs.end(), {u, v});
        }
    }
    std::vector<std::uint32_t> indices;
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            const std::uint32_t i = y * kSide + x;
            indices.insert(indices.end(), {i, i + kSide, i + 1, i + 1, i + kSide, i + kSide + 1});
        }
    }
    testsupport::GltfBuilder b;
    b.AddMesh({b.Triangles(positions, indices, normals, uvs)}, "grid");
    b.doc["nodes"] = {{{"mesh", 0}}};
    b.doc["scenes"] = {{{"nodes", {0}}}};
    b.doc["scene"] = 0;
    return b.Glb();
}

const std::string& GridPath() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / ("glimmerstack-bench-grid-" + std::to_string(getpid()) + ".glb");
        std::ofstream(p, std::ios::binary) << GridGlb();
        return p.string();
    }();
    return path;
}

void BM_GltfLoaderLoad(benchmark::State& state) {
    const std::string& path = GridPath();
    for (auto _ : state) {
        Glimmerstack::GltfAsset asset = Glimmerstack::GltfLoader::Load(path);
        benchmark::DoNotOptimize(asset.meshes.data());
    }
    state.counters["triangles"] = static_cast<double>(Glimmerstack::GltfLoader::Load(path).meshes[0].indices.size() / 3);
}
BENCHMARK(BM_GltfLoaderLoad)->Unit(benchmark::kMillisecond);

#ifdef GLIMMERSTACK_HAVE_TINYGLTF
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

// tinygltf's GLB load of the grid, then `use` on the model, once per iteration.
template <class Use>
void RunTinyGltf(benchmark::State& state, Use use) {
    const std::string& path = GridPath();
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(SkipImage, nullptr);
    for (auto _ : state) {
        tinygltf::Model model;
        std::string err, warn;
        if (!loader.LoadBinaryFromFile(&model, &err, &warn, path)) state.SkipWithError(err.c_str());
        use(model);
    }
}

void BM_TinyGltfLoad(benchmark::State& state) {
    RunTinyGltf(state, [](const tinygltf::Model& model) { benchmark::DoNotOptimize(model.buffers.data()); });
}
BENCHMARK(BM_TinyGltfLoad)->Unit(benchmark::kMillisecond);

// Where an accessor's elements lie: element k starts at data + k * stride. The generated file
// holds FLOAT attributes only, so the reference reads them as floats without conversion.
struct Elements {
    const unsigned char* data = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
};

Elements ElementsOf(const tinygltf::Model& model, int accessor) {
    const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(accessor)];
    const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
    const unsigned char* data = model.buffers[static_cast<std::size_t>(view.buffer)].data.data();
    return {data + view.byteOffset + a.byteOffset, static_cast<std::size_t>(a.ByteStride(view)), a.count};
}

void AppendIndices(const tinygltf::Model& model, int accessor, std::uint32_t base, std::vector<std::uint32_t>& out) {
    const Elements e = ElementsOf(model, accessor);
    const int type = model.accessors[static_cast<std::size_t>(accessor)].componentType;
    out.reserve(out.size() + e.count);
    const unsigned char* p = e.data;
    for (std::size_t k = 0; k < e.count; ++k, p += e.stride) {
        std::uint32_t v = 0;
        if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) v = *p;
        else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) { std::uint16_t s; std::memcpy(&s, p, 2); v = s; }
        else std::memcpy(&v, p, 4);
        out.push_back(base + v);
    }
}

// The vertex and index conversion Load does, minus the tangents: mirrored positions and
// normals, uvs, 32-bit indices offset per primitive, one part per indexed triangle list.
std::vector<Glimmerstack::MeshData> ConvertMeshes(const tinygltf::Model& model) {
    std::vector<Glimmerstack::MeshData> meshes;
    meshes.reserve(model.meshes.size());
    for (const tinygltf::Mesh& m : model.meshes) {
        Glimmerstack::MeshData& mesh = meshes.emplace_back();
        mesh.name = m.name;
        for (const tinygltf::Primitive& p : m.primitives) {
            const auto position = p.attributes.find("POSITION");
            if (p.mode != TINYGLTF_MODE_TRIANGLES || p.indices < 0 || position == p.attributes.end()) continue;
            const auto normal = p.attributes.find("NORMAL");
            const auto uv = p.attributes.find("TEXCOORD_0");
            const Elements positions = ElementsOf(model, position->second);
            const Elements normals = normal != p.attributes.end() ? ElementsOf(model, normal->second) : Elements{};
            const Elements uvs = uv != p.attributes.end() ? ElementsOf(model, uv->second) : Elements{};
            const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
            mesh.vertices.reserve(mesh.vertices.size() + positions.count);
            for (std::size_t k = 0; k < positions.count; ++k) {
                Glimmerstack::Vertex v;
                float f[3];
                std::memcpy(f, positions.data + k * positions.stride, sizeof f);
                v.position = glm::vec3(f[0], f[1], -f[2]);
                v.normal = glm::vec3(0.0f, 1.0f, 0.0f);
                if (normals.data) {
                    std::memcpy(f, normals.data + k * normals.stride, sizeof f);
                    v.normal = glm::vec3(f[0], f[1], -f[2]);
                }
                if (uvs.data) std::memcpy(&v.uv, uvs.data + k * uvs.stride, sizeof v.uv);
                v.tangent = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
                mesh.vertices.push_back(v);
            }
            const auto first = static_cast<std::uint32_t>(mesh.indices.size());
            AppendIndices(model, p.indices, base, mesh.indices);
            mesh.parts.push_back({first, static_cast<std::uint32_t>(mesh.indices.size()) - first, p.material});
        }
    }
    return meshes;
}

void BM_TinyGltfLoadAndConvert(benchmark::State& state) {
    RunTinyGltf(state, [](const tinygltf::Model& model) {
        std::vector<Glimmerstack::MeshData> meshes = ConvertMeshes(model);
        benchmark::DoNotOptimize(meshes.data());
    });
}
BENCHMARK(BM_TinyGltfLoadAndConvert)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
