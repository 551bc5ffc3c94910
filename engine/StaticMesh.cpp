#include "engine/StaticMesh.h"

#include "engine/GltfLoader.h"

#include <GL/glew.h>

#include <cstddef>
#include <utility>

namespace Glimmerstack {

namespace {

void PointAttribute(GLuint location, GLint components, std::size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offset));
}

}  // namespace

// Not defaulted: a defaulted one would empty the parts on a self-move and delete the vertex
// array before the buffers.
StaticMesh& StaticMesh::operator=(StaticMesh&& other) noexcept {
    if (this != &other) {
        Destroy();
        MoveFrom(other);
    }
    return *this;
}

void StaticMesh::MoveFrom(StaticMesh& other) {
    // The names held so far stay alive: whoever calls MoveFrom directly answers for them.
    vao.Release();
    vbo.Release();
    ebo.Release();
    vao = std::move(other.vao);
    vbo = std::move(other.vbo);
    ebo = std::move(other.ebo);
    parts = std::move(other.parts);
    other.parts = {};
}

void StaticMesh::Upload(const MeshData& data) {
    Destroy();
    parts = data.parts;

    vao = GlVertexArray::Generate();
    glBindVertexArray(vao.Get());

    vbo = GlBuffer::Generate();
    glBindBuffer(GL_ARRAY_BUFFER, vbo.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);

    // Bound while the vertex array is bound, so the array records it.
    ebo = GlBuffer::Generate();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);

    // The tangent (bytes 24-39) travels with the vertex but has no attribute location.
    PointAttribute(0, 3, offsetof(Vertex, position));
    PointAttribute(1, 3, offsetof(Vertex, normal));
    PointAttribute(2, 2, offsetof(Vertex, uv));

    glBindVertexArray(0);
}

void StaticMesh::Bind() const { glBindVertexArray(vao.Get()); }

void StaticMesh::DrawPart(int i) const { DrawPart(parts[static_cast<std::size_t>(i)]); }

void StaticMesh::DrawPart(const Part& part) const {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(part.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(std::size_t{part.firstIndex} * 4u));
}

void StaticMesh::Destroy() {
    ebo.Reset();
    vbo.Reset();
    vao.Reset();
    parts.clear();
}

}  // namespace Glimmerstack
