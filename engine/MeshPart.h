#pragma once
// One index range of a mesh drawn with one material: what the glTF loader reads from a primitive
// and StaticMesh draws (as StaticMesh::Part). Plain data; nothing here touches OpenGL.

#include <cstdint>

namespace Glimmerstack {

struct MeshPart {
    std::uint32_t firstIndex = 0;  // in indices, not bytes
    std::uint32_t indexCount = 0;
    std::int32_t material = -1;    // index into the asset's materials, -1 none
};

}  // namespace Glimmerstack
