// The game's map collision build on a map of 250 000 triangles (the build's cap), against
// Bullet's plain hierarchy build over the same triangles: a btBvhTriangleMeshShape with
// quantized bounds over a btTriangleIndexVertexArray that points at the mesh's own arrays (no
// welding, no copy). The game's build welds equal vertices, copies the triangles into a
// btTriangleMesh, builds the same shape and adds the map body to the world. The game builds on a
// thread of its own, so both report the process's CPU time: on a shared machine it says more
// than the wall clock.

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "game/FlitterwingGame.h"

namespace {

constexpr int kColumns = 500;
constexpr int kRows = 250;  // 500 × 250 quads, two triangles each: 250 000 triangles

// A rolling terrain, split into 10 nodes of 25 rows that share no vertices.
Glimmerstack::GltfAsset TerrainMap() {
    Glimmerstack::GltfAsset asset;
    constexpr int kRowsPerNode = 25;
    for (int first = 0; first < kRows; first += kRowsPerNode) {
        Glimmerstack::MeshData mesh;
        for (int z = first; z <= first + kRowsPerNode; ++z) {
            for (int x = 0; x <= kColumns; ++x) {
                Glimmerstack::Vertex v;
                v.position = {static_cast<float>(x) * 0.5f, std::sin(x * 0.07f) * std::cos(z * 0.05f) * 3.0f,
                              static_cast<float>(z) * 0.5f};
                mesh.vertices.push_back(v);
            }
        }
        for (int z = 0; z < kRowsPerNode; ++z) {
            for (int x = 0; x < kColumns; ++x) {
                const std::uint32_t a = static_cast<std::uint32_t>(z * (kColumns + 1) + x);
                const std::uint32_t b = a + 1, c = a + kColumns + 1, d = c + 1;
                mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
            }
        }
        Glimmerstack::NodeData node;
        node.name = "Terrain" + std::to_string(first);
        node.mesh = static_cast<std::int32_t>(asset.meshes.size());
        asset.meshes.push_back(std::move(mesh));
        asset.nodes.push_back(node);
    }
    return asset;
}

void BM_GameMapCollisionBuild(benchmark::State& state) {
    Flitterwing::FlitterwingGame game;
    game.InitPhysics();
    game.map.AdoptAsset(TerrainMap());
    std::ostringstream discard;
    std::streambuf* out = std::cout.rdbuf(discard.rdbuf());
    for (auto _ : state) {
        game.RebuildMapRigidBody(nullptr);
        benchmark::DoNotOptimize(game.flightWorld.mapCollisionShape());
        discard.str({});
    }
    std::cout.rdbuf(out);
    state.counters["triangles"] = game.flightWorld.mapTriangleMesh() ? game.flightWorld.mapTriangleMesh()->getNumTriangles() : 0;
    game.ShutdownPhysics();
}

void BM_BulletPlainBvhBuild(benchmark::State& state) {
    const Glimmerstack::GltfAsset asset = TerrainMap();
    // The same triangles as one indexed array each, as Bullet reads them.
    std::vector<btScalar> positions;
    std::vector<int> indices;
    for (const Glimmerstack::MeshData& mesh : asset.meshes) {
        const int base = static_cast<int>(positions.size() / 3);
        for (const Glimmerstack::Vertex& v : mesh.vertices)
            positions.insert(positions.end(), {v.position.x, v.position.y, v.position.z});
        for (std::uint32_t i : mesh.indices) indices.push_back(base + static_cast<int>(i));
    }
    long long triangles = 0;
    for (auto _ : state) {
        btTriangleIndexVertexArray array(static_cast<int>(indices.size() / 3), indices.data(), 3 * sizeof(int),
                                         static_cast<int>(positions.size() / 3), positions.data(),
                                         3 * sizeof(btScalar));
        btBvhTriangleMeshShape shape(&array, true, true);
        benchmark::DoNotOptimize(shape.getOptimizedBvh());
        triangles = array.getIndexedMeshArray()[0].m_numTriangles;
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

}  // namespace

BENCHMARK(BM_GameMapCollisionBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BulletPlainBvhBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
