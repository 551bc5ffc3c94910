#include "engine/StaticMesh.h"

#include "engine/GltfLoader.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

using Glimmerstack::MeshData;
using Glimmerstack::StaticMesh;

namespace {

MeshData TwoParts() {
    MeshData d;
    d.vertices.resize(7);
    for (std::size_t i = 0; i < d.vertices.size(); ++i) d.vertices[i].position = {float(i), 0, 0};
    d.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    d.parts = {{0, 6, 0}, {6, 3, -1}, {9, 0, 1}};  // the last part is empty
    return d;
}

}  // namespace

TEST(StaticMeshGl, UploadRecordsLayoutAndDrawsParts) {
    testsupport::GlTestContext gl;
    StaticMesh mesh;
    mesh.Upload(TwoParts());
    ASSERT_NE(mesh.Vao(), 0u);
    ASSERT_EQ(mesh.parts.size(), 3u);
    EXPECT_EQ(mesh.parts[1].firstIndex, 6u);

    mesh.Bind();
    GLint stride = 0, offset = 0, enabled = 0, ebo = 0;  // offset: uv at byte 40
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(2, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    offset = static_cast<GLint>(reinterpret_cast<std::uintptr_t>(pointer));
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ebo);
    EXPECT_EQ(stride, 48);
    EXPECT_EQ(offset, 40);
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(static_cast<GLuint>(ebo), mesh.Ebo());
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(mesh.Vbo(), GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 7 * 48);
    glGetNamedBufferParameteri64v(mesh.Ebo(), GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 9 * 4);
    for (int i = 0; i < 3; ++i) mesh.DrawPart(i);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindVertexArray(0);
}

TEST(StaticMeshGl, ReuploadMoveAndDestroy) {
    testsupport::GlTestContext gl;
    StaticMesh mesh;
    mesh.Upload(TwoParts());
    const GLuint firstVbo = mesh.Vbo();
    mesh.Upload(MeshData{});  // replaces everything; an empty mesh still gets its objects
    EXPECT_FALSE(glIsBuffer(firstVbo));
    EXPECT_NE(mesh.Vao(), 0u);
    EXPECT_TRUE(mesh.parts.empty());

    mesh.Upload(TwoParts());
    const GLuint vbo = mesh.Vbo();
    StaticMesh moved(std::move(mesh));
    EXPECT_EQ(mesh.Vao(), 0u);
    EXPECT_TRUE(mesh.parts.empty());
    EXPECT_EQ(moved.Vbo(), vbo);
    { StaticMesh gone(std::move(mesh)); }  // destroying a moved-from mesh deletes nothing
    EXPECT_TRUE(glIsBuffer(vbo));

    StaticMesh other;
    other.Upload(TwoParts());
    const GLuint otherVbo = other.Vbo();
    other = std::move(moved);  // deletes other's own objects first
    EXPECT_FALSE(glIsBuffer(otherVbo));
    EXPECT_EQ(other.Vbo(), vbo);

    other.Destroy();
    other.Destroy();
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_EQ(other.Vao(), 0u);
    EXPECT_TRUE(other.parts.empty());
}
