/*
 * Uploads small MeshData to StaticMesh in a live GL context. The tests check the recorded vertex
 * layout, the buffer sizes and drawing each part, including an empty one. They also check which
 * object deletes the vertex array and buffer names across re-upload, move construction, move
 * assignment, self-move, Destroy and MoveFrom. DrawnRed renders part 0 into an 8×8 target, and a
 * red value of 255 in its corner pixel shows that the mesh still draws.
 */
#include "engine/StaticMesh.h"

#include "engine/GltfLoader.h"
#include "engine/GpuProgram.h"
#include "engine/RenderTarget.h"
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
    // Parts list first index, then index count: {0, 6} and {6, 3} cover all nine indices, and the
    // third starts at 9, the end, with no indices.
    d.parts = {{0, 6, 0}, {6, 3, -1}, {9, 0, 1}};  // the last part is empty
    return d;
}

// One triangle covering the lower-left half of clip space.
MeshData CornerTriangle() {
    MeshData d;
    d.vertices.resize(3);
    d.vertices[0].position = {-1, -1, 0};
    d.vertices[1].position = {1, -1, 0};
    d.vertices[2].position = {-1, 1, 0};
    d.indices = {0, 1, 2};
    // The triangle covers pixel (0, 0) of any target it is drawn into, which is where DrawnRed
    // reads.
    d.parts = {{0, 3, 0}};
    return d;
}

// Red of the bottom-left pixel after drawing part 0 of mesh white over black.
int DrawnRed(const StaticMesh& mesh) {
    // Passes attribute location 0 straight through as a clip-space position and writes white, so
    // the pixel's red is 255 if covered and 0 if not.
    static const char* const kVert = "#version 450 core\nlayout(location = 0) in vec3 p;\n"
                                     "void main() { gl_Position = vec4(p, 1.0); }\n";
    static const char* const kFrag = "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    Glimmerstack::GpuProgram program;
    program.LoadFromSource(kVert, kFrag);
    Glimmerstack::RenderTarget target;
    target.Create(8, 8);
    target.BindForRender();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    program.Use();
    mesh.Bind();
    mesh.DrawPart(0);
    glBindVertexArray(0);
    // ReadPixelsRgba reads from the read framebuffer, so the target is bound there before reading.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Fbo());
    return testsupport::GlTestContext::ReadPixelsRgba(0, 0, 1, 1)[0];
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
    // A stride of 48 bytes with uv at byte 40: 7 vertices × 48 = 336 bytes in the vertex buffer,
    // and 9 indices × 4 bytes = 36, so indices are 32-bit.
    EXPECT_EQ(stride, 48);
    EXPECT_EQ(offset, 40);
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(static_cast<GLuint>(ebo), mesh.Ebo());
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(mesh.Vbo(), GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 7 * 48);
    glGetNamedBufferParameteri64v(mesh.Ebo(), GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 9 * 4);
    // Drawing every part, the empty third one included, must raise no GL error.
    for (int i = 0; i < 3; ++i) mesh.DrawPart(i);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindVertexArray(0);
}

TEST(StaticMeshGl, ReuploadMoveAndDestroy) {
    testsupport::GlTestContext gl;
    StaticMesh mesh;
    mesh.Upload(TwoParts());
    const GLuint firstVbo = mesh.Vbo();
    // Re-uploading deletes the previous buffers before creating new ones, and even an empty
    // MeshData gets a vertex array but no parts.
    mesh.Upload(MeshData{});  // replaces everything; an empty mesh still gets its objects
    EXPECT_FALSE(glIsBuffer(firstVbo));
    EXPECT_NE(mesh.Vao(), 0u);
    EXPECT_TRUE(mesh.parts.empty());

    mesh.Upload(TwoParts());
    const GLuint vbo = mesh.Vbo();
    // Move construction empties the source: its names become 0 and its parts are cleared.
    StaticMesh moved(std::move(mesh));
    EXPECT_EQ(mesh.Vao(), 0u);
    EXPECT_TRUE(mesh.parts.empty());
    EXPECT_EQ(moved.Vbo(), vbo);
    { StaticMesh gone(std::move(mesh)); }  // destroying a moved-from mesh deletes nothing
    EXPECT_TRUE(glIsBuffer(vbo));

    StaticMesh other;
    other.Upload(TwoParts());
    const GLuint otherVbo = other.Vbo();
    // Move assignment deletes the target's own objects before taking the source's.
    other = std::move(moved);  // deletes other's own objects first
    EXPECT_FALSE(glIsBuffer(otherVbo));
    EXPECT_EQ(other.Vbo(), vbo);

    other.Destroy();
    // A second Destroy is a no-op; the first one deletes the moved-in vbo.
    other.Destroy();
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_EQ(other.Vao(), 0u);
    EXPECT_TRUE(other.parts.empty());
}

TEST(StaticMeshGl, TheMeshHoldingTheNamesDrawsAndDeletesThemWhenItGoes) {
    testsupport::GlTestContext gl;
    StaticMesh source;
    source.Upload(CornerTriangle());
    const GLuint vao = source.Vao(), vbo = source.Vbo(), ebo = source.Ebo();
    {
        StaticMesh moved(std::move(source));
        StaticMesh& alias = moved;
        // Moving a mesh onto itself through a reference keeps its names and parts, and DrawnRed
        // shows it still draws.
        moved = std::move(alias);  // a self-move keeps names and parts
        ASSERT_EQ(moved.Vao(), vao);
        ASSERT_EQ(moved.parts.size(), 1u);
        EXPECT_EQ(DrawnRed(moved), 255);
        EXPECT_EQ(source.Vbo(), 0u);
        EXPECT_EQ(source.Ebo(), 0u);
    }
    // Leaving the scope destroys `moved`, which now holds all three names, and each is deleted.
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsBuffer(ebo));

    // MoveFrom leaves the names the mesh held to its caller.
    StaticMesh keeper, giver;
    keeper.Upload(CornerTriangle());
    giver.Upload(CornerTriangle());
    const GLuint keptVao = keeper.Vao(), keptVbo = keeper.Vbo(), keptEbo = keeper.Ebo();
    const GLuint givenVbo = giver.Vbo();
    // MoveFrom takes giver's names and parts but leaves keeper's old names alive, so the test
    // deletes them at the lines below.
    keeper.MoveFrom(giver);
    EXPECT_EQ(keeper.Vbo(), givenVbo);
    EXPECT_EQ(giver.Vao(), 0u);
    EXPECT_TRUE(giver.parts.empty());
    EXPECT_TRUE(glIsVertexArray(keptVao));
    EXPECT_TRUE(glIsBuffer(keptVbo));
    EXPECT_TRUE(glIsBuffer(keptEbo));
    glDeleteBuffers(1, &keptEbo);
    glDeleteBuffers(1, &keptVbo);
    glDeleteVertexArrays(1, &keptVao);
}
