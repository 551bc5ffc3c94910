/*
 * Uploads positions and 32-bit line indices into one vertex array with a single float3 attribute,
 * and draws them as GL_LINES. Upload always destroys first, so the mesh holds at most one set of
 * GL names. An empty upload, or one made without GL, leaves the mesh empty.
 */
#include "game/LineMesh.h"

namespace Flitterwing {

void LineMesh::Upload(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices) {
    Destroy();
    if (positions.empty() || indices.empty()) return;
    // Without loaded GL entry points (headless tools and tests) the mesh stays empty.
    if (glGenVertexArrays == nullptr) return;
    vertexArray = Glimmerstack::GlVertexArray::Generate();
    vertexBuffer = Glimmerstack::GlBuffer::Generate();
    indexBuffer = Glimmerstack::GlBuffer::Generate();
    glBindVertexArray(vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Attribute 0 holds three tightly packed floats, so the stride is 12 bytes and the offset is
    // 0.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    // The element buffer binding was recorded in the vertex array while it was bound, so unbinding
    // the array here keeps Draw's indices.
    glBindVertexArray(0);
    indexCount = static_cast<std::int32_t>(indices.size());
}

void LineMesh::Draw() const {
    if (IndexCount() <= 0) return;
    glBindVertexArray(vertexArray.Get());
    glDrawElements(GL_LINES, indexCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void LineMesh::Destroy() {
    indexBuffer.Reset();
    vertexBuffer.Reset();
    vertexArray.Reset();
    indexCount = 0;
}

}  // namespace Flitterwing
