// The line mesh owns its GL names: a move hands them over and leaves the source empty, a move
// onto a mesh releases what that mesh held, and Destroy or the end of the mesh releases them.

#include "game/LineMesh.h"

#include <gtest/gtest.h>

#include <utility>

#include "engine/GLContext.h"
#include "support/GlTestContext.h"

using Flitterwing::LineMesh;
using testsupport::GlTestContext;

namespace {

const std::vector<float> kPositions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
const std::vector<std::uint32_t> kIndices = {0, 1, 1, 2};

// Uploads the two-line mesh and returns the name of its vertex buffer (Upload leaves it bound).
GLuint UploadLines(LineMesh& mesh) {
    mesh.Upload(kPositions, kIndices);
    GLint buffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return static_cast<GLuint>(buffer);
}

}  // namespace

TEST(LineMeshGl, MovesHandTheNamesOverAndEveryOwnerReleasesThem) {
    GlTestContext ctx;
    Glimmerstack::InitGL(false);

    LineMesh first;
    const GLuint firstBuffer = UploadLines(first);
    ASSERT_TRUE(glIsBuffer(firstBuffer));
    EXPECT_EQ(first.IndexCount(), 4);

    LineMesh second(std::move(first));
    EXPECT_EQ(first.IndexCount(), 0);
    EXPECT_EQ(second.IndexCount(), 4);
    EXPECT_TRUE(glIsBuffer(firstBuffer));
    first.Draw();  // empty: no GL call that could touch the names
    first.Destroy();
    EXPECT_TRUE(glIsBuffer(firstBuffer));

    LineMesh third;
    const GLuint thirdBuffer = UploadLines(third);
    third = std::move(second);  // what third held goes now, not later with the moved-from mesh
    EXPECT_FALSE(glIsBuffer(thirdBuffer));
    EXPECT_TRUE(glIsBuffer(firstBuffer));
    EXPECT_EQ(third.IndexCount(), 4);
    EXPECT_EQ(second.IndexCount(), 0);

    third.Destroy();
    EXPECT_FALSE(glIsBuffer(firstBuffer));
    EXPECT_EQ(third.IndexCount(), 0);
    third.Destroy();

    GLuint scopedBuffer = 0;
    {
        LineMesh scoped;
        scopedBuffer = UploadLines(scoped);
        ASSERT_TRUE(glIsBuffer(scopedBuffer));
    }
    EXPECT_FALSE(glIsBuffer(scopedBuffer));

    LineMesh emptied;
    const GLuint emptiedBuffer = UploadLines(emptied);
    emptied.Upload(kPositions, {});  // an empty index list leaves nothing to draw
    EXPECT_FALSE(glIsBuffer(emptiedBuffer));
    EXPECT_EQ(emptied.IndexCount(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
