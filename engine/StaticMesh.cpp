#include "engine/StaticMesh.h"

#include "engine/GltfLoader.h"

#include <GL/glew.h>

#include <cstddef>

namespace Glimmerstack {

namespace {

void DeleteNames(std::uint32_t& vao, std::uint32_t& vbo, std::uint32_t& ebo) {
    if (ebo != 0) glDeleteBuffers(1, &ebo);
    if (vbo != 0) glDeleteBuffers(1, &vbo);
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    vao = vbo = ebo = 0;
}

void PointAttribute(GLuint location, GLint components, std::size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offset));
}

}  // namespace

StaticMesh::~StaticMesh() { DeleteNames(vao, vbo, ebo); }

StaticMesh::StaticMesh(StaticMesh&& other) noexcept { MoveFrom(other); }

StaticMesh& StaticMesh::operator=(StaticMesh&& other) noexcept {
    if (this != &other) {
        DeleteNames(vao, vbo, ebo);
        MoveFrom(other);
    }
    return *this;
}

void StaticMesh::MoveFrom(StaticMesh& other) {
    vao = other.vao;
    vbo = other.vbo;
    ebo = other.ebo;
    parts = std::move(other.parts);
    other.vao = other.vbo = other.ebo = 0;
    other.parts = {};
}

void StaticMesh::Upload(const MeshData& data) {
    Destroy();
    parts = data.parts;

    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);

    // Bound while the vertex array is bound, so the array records it.
    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);

    // The tangent (bytes 24-39) travels with the vertex but has no attribute location.
    PointAttribute(0, 3, offsetof(Vertex, position));
    PointAttribute(1, 3, offsetof(Vertex, normal));
    PointAttribute(2, 2, offsetof(Vertex, uv));

    glBindVertexArray(0);
}

void StaticMesh::Bind() const { glBindVertexArray(vao); }

void StaticMesh::DrawPart(int i) const { DrawPart(parts[static_cast<std::size_t>(i)]); }

void StaticMesh::DrawPart(const Part& part) const {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(part.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(std::size_t{part.firstIndex} * 4u));
}

void StaticMesh::Destroy() {
    DeleteNames(vao, vbo, ebo);
    parts.clear();
}

}  // namespace Glimmerstack
