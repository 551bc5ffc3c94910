// GltfLoader::Load against tinygltf's GLB load of the same file (images off on both sides:
// the model has none). Ours also converts every vertex, mirrors and computes tangents, which
// tinygltf does not; the goal is to stay within 1.3x of it.

#include "engine/GltfLoader.h"

#include "tests/support/GltfBuilder.h"

#include <benchmark/benchmark.h>

#if __has_include(<tiny_gltf.h>)
#include <tiny_gltf.h>
#define GLIMMERSTACK_HAVE_TINYGLTF 1
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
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

void BM_TinyGltfLoad(benchmark::State& state) {
    const std::string& path = GridPath();
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(SkipImage, nullptr);
    for (auto _ : state) {
        tinygltf::Model model;
        std::string err, warn;
        if (!loader.LoadBinaryFromFile(&model, &err, &warn, path)) state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(model.buffers.data());
    }
}
BENCHMARK(BM_TinyGltfLoad)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
