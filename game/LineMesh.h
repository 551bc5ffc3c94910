#pragma once
// A GL line mesh: positions (three floats per vertex) and two 32-bit indices per line. It owns
// its vertex array and two buffers; they are released by Destroy, by a move onto a mesh that
// holds some, or when the mesh dies. The vertex array belongs to the hidden shared context, so
// every one of those must happen with that context current (the game uploads, draws and
// destroys only there). A mesh that never uploaded, or was moved from, holds no GL name and
// needs no context at all. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/GlObject.h"

namespace Flitterwing {

class LineMesh {
public:
    // Replaces the mesh's contents; with either list empty (or no GL loaded) the mesh stays empty.
    void Upload(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices);
    // Draws the lines with whatever program and state the caller has set; an empty mesh draws nothing.
    void Draw() const;
    // Releases the GL names (index buffer, vertex buffer, vertex array, in that order).
    void Destroy();

    // Indices drawn by Draw; 0 for an empty mesh.
    std::int32_t IndexCount() const { return vertexArray ? indexCount : 0; }

private:
    Glimmerstack::GlVertexArray vertexArray;
    Glimmerstack::GlBuffer vertexBuffer;
    Glimmerstack::GlBuffer indexBuffer;
    std::int32_t indexCount = 0;  // meaningful only while vertexArray is held
};

}  // namespace Flitterwing
