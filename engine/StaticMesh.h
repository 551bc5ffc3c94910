#pragma once
// One mesh on the GPU: vertex array, interleaved vertex buffer, 32-bit index buffer, and the
// index ranges ("parts") drawn one material at a time.
//
// Vertex arrays are not shared between GL contexts: upload, draw and destroy a mesh with the
// same context current (the engine's hidden shared context). Move-only; a moved-from mesh
// holds only 0 names and deletes nothing. Nothing here queries GL errors.

#include <cstdint>
#include <vector>

#include "engine/GlObject.h"
#include "engine/MeshPart.h"

namespace Glimmerstack {

struct MeshData;

class StaticMesh {
public:
    // One index range drawn with one material; the glTF loader fills the same record.
    using Part = MeshPart;

    StaticMesh() = default;
    StaticMesh(const StaticMesh&) = delete;
    StaticMesh& operator=(const StaticMesh&) = delete;
    StaticMesh(StaticMesh&& other) noexcept = default;
    // Releases as Destroy does, then takes other's names and parts; a self-move keeps both.
    StaticMesh& operator=(StaticMesh&& other) noexcept;

    // Releases what the mesh held, then creates and fills the GL objects from data.
    void Upload(const MeshData& data);
    // Binds the vertex array (0 unbinds). DrawPart binds nothing: bind mesh, program and
    // textures first. i must be a valid part index.
    void Bind() const;
    void DrawPart(int i) const;
    void DrawPart(const Part& part) const;
    // Deletes index buffer, vertex buffer and vertex array (non-zero names only); repeatable.
    void Destroy();
    // Takes other's names and parts without deleting the names this mesh held.
    void MoveFrom(StaticMesh& other);

    std::uint32_t Vao() const { return vao.Get(); }
    std::uint32_t Vbo() const { return vbo.Get(); }
    std::uint32_t Ebo() const { return ebo.Get(); }

    std::vector<Part> parts;

private:
    // Declared in creation order: destruction deletes the index buffer, the vertex buffer,
    // then the vertex array.
    GlVertexArray vao;
    GlBuffer vbo;
    GlBuffer ebo;
};

}  // namespace Glimmerstack
