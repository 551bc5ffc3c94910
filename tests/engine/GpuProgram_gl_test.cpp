/*
 * These tests check GpuProgram against a live GL context, which each test creates before any GL
 * call. They build programs from source strings and from files, look up uniform locations and draw
 * with them, and read back the exact error text of compile, link and file failures. After each
 * failure they check that the object is left with program 0. The helper LiveShaderCount confirms
 * that no shader object survives a build, whether the build succeeded or failed. The last test
 * follows one program name through move construction, move assignment and self-move until its
 * owner is destroyed.
 */
#include "engine/GpuProgram.h"
#include "engine/RenderTarget.h"

#include "support/GlTestContext.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using Glimmerstack::GpuProgram;
using testsupport::GlTestContext;
using testsupport::ThrownMessage;

namespace {

// A full-screen triangle moved by a matrix, filled with one colour.
const char* kVertex = R"(#version 450 core
uniform mat4 uTransform;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    gl_Position = uTransform * vec4(p, 0.0, 1.0);
}
)";
const char* kFragment = R"(#version 450 core
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; }
)";
// A statement lacks its semicolon, so this stage fails to compile and drives the compile-error
// path.
const char* kBrokenFragment = "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n";
// Compiles, but the fragment input has no vertex output to feed it.
const char* kUnfedFragment = R"(#version 450 core
in vec3 vNeverWritten;
out vec4 fragColor;
void main() { fragColor = vec4(vNeverWritten, 1.0); }
)";

// Counts live shader objects: after a failed build none may be left behind.
int LiveShaderCount() {
    int live = 0;
    // Name 0 is never a shader object, so the scan starts at 1 and asks glIsShader about each name
    // up to 511.
    for (GLuint name = 1; name < 512; ++name) live += glIsShader(name) == GL_TRUE ? 1 : 0;
    return live;
}

}  // namespace

TEST(GpuProgram, EmptyProgramAnswersMinusOneForEveryLookup) {
    GlTestContext ctx;
    GpuProgram program;
    EXPECT_EQ(program.GetUniformLocation("uColor"), -1);
    // A null name must answer -1 like any unknown name instead of reaching GL.
    EXPECT_EQ(program.GetUniformLocation(nullptr), -1);
    // Destroy on an object that never held a program, called twice, must leave Program() at 0
    // without failing.
    program.Destroy();
    program.Destroy();
    EXPECT_EQ(program.Program(), 0u);
}

TEST(GpuProgram, DrawsWithUniformsAndCachesLocationsForTheProgramsLife) {
    GlTestContext ctx;
    GpuProgram program;
    program.LoadFromSource(kVertex, kFragment);
    ASSERT_NE(program.Program(), 0u);
    // The shaders are deleted once the program links, so none stay alive while the program works.
    EXPECT_EQ(LiveShaderCount(), 0) << "the linked program keeps working without its shaders";

    const int color = program.GetUniformLocation("uColor");
    const int transform = program.GetUniformLocation("uTransform");
    ASSERT_GE(color, 0);
    ASSERT_GE(transform, 0);
    // uUnused is declared in neither shader; asking twice checks that a remembered miss is still
    // -1.
    EXPECT_EQ(program.GetUniformLocation("uUnused"), -1);
    EXPECT_EQ(program.GetUniformLocation("uUnused"), -1);

    Glimmerstack::RenderTarget target;
    target.Create(8, 8);
    target.BindForRender();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A core profile will not draw with no vertex array bound, even though the positions come from
    // gl_VertexID alone.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    program.Use();
    glUniform4f(color, 0.f, 1.f, 0.f, 1.f);
    // Squeeze the triangle into the left half: the right half keeps the clear colour.
    const float halfLeft[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, 0, 0, 1};
    // Read column by column, the matrix halves x and shifts it by -0.5. The triangle (-1,-1),
    // (3,-1), (-1,3) becomes (-1,-1), (1,-1), (-1,3). On row 4 (y≈0.125) its right edge sits near
    // x≈0.44, so column 1 (x≈-0.63) is covered and column 6 (x≈0.63) is not.
    program.SetUniformMat4(transform, halfLeft);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    const auto left = GlTestContext::ReadPixelsRgba(1, 4, 1, 1);
    const auto right = GlTestContext::ReadPixelsRgba(6, 4, 1, 1);
    // Index 1 of the RGBA pixel is green: 255 where uColor was drawn, 0 where the black clear
    // colour remains.
    EXPECT_EQ(left[1], 255);
    EXPECT_EQ(right[1], 0);
    glDeleteVertexArrays(1, &vao);

    // The cache answers without GL: even once GL forgets the program the known answers stay.
    const unsigned name = program.Program();
    // A program still in use is only flagged for deletion, so it is unbound first to make the
    // delete take effect.
    glUseProgram(0);
    glDeleteProgram(name);
    EXPECT_EQ(program.GetUniformLocation("uColor"), color);
    EXPECT_EQ(program.GetUniformLocation("uTransform"), transform);
    // Drains any error flag the deletion left pending.
    glGetError();
}

// A failed reload must also delete the program that loaded successfully before it.
TEST(GpuProgram, CompileErrorThrowsTheDriverLogAndEmptiesTheObject) {
    GlTestContext ctx;
    GpuProgram program;
    program.LoadFromSource(kVertex, kFragment);
    const unsigned old = program.Program();
    const std::string text = ThrownMessage([&] { program.LoadFromSource(kVertex, kBrokenFragment); });
    const std::string prefix = "Shader compile failed:\n";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix) << text;
    EXPECT_GT(text.size(), prefix.size()) << "the driver's log follows";
    // GL's log length counts the terminating null, so copying that many bytes would put a '\0' at
    // the end of the message.
    EXPECT_NE(text.back(), '\0') << "GL's counted terminator must not reach the text";
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(program.Program(), 0u);
    EXPECT_EQ(program.GetUniformLocation("uColor"), -1);
    EXPECT_FALSE(glIsProgram(old));
    EXPECT_EQ(LiveShaderCount(), 0) << "the vertex shader compiled before the failure is deleted too";
}

// kUnfedFragment compiles on its own; linking fails because vNeverWritten has no matching vertex
// output.
TEST(GpuProgram, LinkErrorThrowsTheLogAndLeavesNoShaderBehind) {
    GlTestContext ctx;
    GpuProgram program;
    const std::string text = ThrownMessage([&] { program.LoadFromSource(kVertex, kUnfedFragment); });
    const std::string prefix = "Program link failed:\n";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix) << text;
    EXPECT_GT(text.size(), prefix.size());
    EXPECT_EQ(program.Program(), 0u);
    EXPECT_EQ(LiveShaderCount(), 0);
}

TEST(GpuProgram, NullOrEmptySourceFailsToCompileWithoutCrashing) {
    GlTestContext ctx;
    GpuProgram program;
    // The cast gives the braced list a single element type; a null pointer and an empty string
    // must each end as a compile error.
    for (const char* source : {static_cast<const char*>(nullptr), ""}) {
        const std::string text = ThrownMessage([&] { program.LoadFromSource(source, kFragment); });
        EXPECT_EQ(text.rfind("Shader compile failed:\n", 0), 0u) << text;
    }
    EXPECT_EQ(LiveShaderCount(), 0);
}

TEST(GpuProgram, FilesLoadThroughThePathSearchAndAMissingFileKeepsTheOldProgram) {
    GlTestContext ctx;
    testsupport::TempDir dir;
    // The vertex file begins with a UTF-8 byte-order mark, yet the program must still build.
    const std::string vert = dir.Write("shaders/a.vert", std::string("\xEF\xBB\xBF") + kVertex);
    const std::string frag = dir.Write("shaders/a.frag", kFragment);
    const std::string empty = dir.Write("shaders/empty.frag", "");
    GpuProgram program;
    program.LoadFromFiles(vert.c_str(), frag.c_str());
    const unsigned loaded = program.Program();
    ASSERT_NE(loaded, 0u);
    EXPECT_GE(program.GetUniformLocation("uColor"), 0);

    const std::string missing = dir.path() + "/shaders/missing.frag";
    std::string text;
    testsupport::CaptureStderr([&] { text = ThrownMessage([&] { program.LoadFromFiles(vert.c_str(), missing.c_str()); }); });
    // The path appears twice, as given and as resolved; for an absolute path the two are the same.
    EXPECT_EQ(text, "ReadTextFile: cannot open: " + missing + " resolved=\"" + missing + "\"");
    // A file that cannot be read fails before anything changes, so the old program stays; the
    // compile failure below empties the object instead.
    EXPECT_EQ(program.Program(), loaded);
    EXPECT_TRUE(glIsProgram(loaded));

    text = ThrownMessage([&] { program.LoadFromFiles(vert.c_str(), empty.c_str()); });
    EXPECT_EQ(text.rfind("Shader compile failed:\n", 0), 0u) << text;
    EXPECT_EQ(program.Program(), 0u);
}

// A shader file with nothing in it is named and said to be empty: the driver's log alone only
// says the text ended early. A file with only a comment is not empty, just broken.
TEST(GpuProgram, AnEmptyShaderFileIsNamedAndSaidToBeEmpty) {
    GlTestContext ctx;
    testsupport::TempDir dir;
    const std::string vert = dir.Write("shaders/a.vert", kVertex);
    const std::string frag = dir.Write("shaders/a.frag", kFragment);
    struct Case {
        const char* name;
        std::string bytes;
        bool vertexStage;
        const char* after;  // after the file's path
    };
    const std::vector<Case> cases = {
        {"no bytes", "", false, " is empty\n"},
        {"a byte-order mark alone", "\xEF\xBB\xBF", false, " is empty\n"},
        {"white space", " \r\n\t\n", true, " is empty\n"},
        {"a comment", "// nothing yet\n", false, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write(std::string("shaders/") + c.name, c.bytes);
        GpuProgram program;
        const std::string text = ThrownMessage([&] {
            // vertexStage chooses which stage reads the case file; the other stage reads a working
            // shader.
            program.LoadFromFiles(c.vertexStage ? file.c_str() : vert.c_str(), c.vertexStage ? frag.c_str() : file.c_str());
        });
        // Example: for "no bytes" the head is the unchanged first line, then the file's path, then
        // " is empty\n"; for "a comment" the path is followed only by "\n".
        const std::string head = "Shader compile failed:\n" + file + c.after;
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_GT(text.size(), head.size()) << "the driver's log follows";
        EXPECT_EQ(program.Program(), 0u);
    }
    EXPECT_EQ(LiveShaderCount(), 0);
}

// A broken shader file is named in the error, below the unchanged first line and above the log;
// a link error names both files. Files found through the asset search appear by resolved path.
TEST(GpuProgram, CompileAndLinkErrorsOfFilesNameTheFiles) {
    GlTestContext ctx;
    testsupport::TempDir dir;
    const std::string vert = dir.Write("shaders/a.vert", kVertex);
    const std::string broken = dir.Write("shaders/broken.frag", kBrokenFragment);
    const std::string unfed = dir.Write("shaders/unfed.frag", kUnfedFragment);
    GpuProgram program;

    std::string text = ThrownMessage([&] { program.LoadFromFiles(vert.c_str(), broken.c_str()); });
    EXPECT_EQ(text.rfind("Shader compile failed:\n" + broken + "\n", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Shader compile failed:\n" + broken + "\n").size()) << "the log follows";

    // The same broken file given as the vertex stage is named in the same way.
    text = ThrownMessage([&] { program.LoadFromFiles(broken.c_str(), vert.c_str()); });
    EXPECT_EQ(text.rfind("Shader compile failed:\n" + broken + "\n", 0), 0u) << text;

    text = ThrownMessage([&] { program.LoadFromFiles(vert.c_str(), unfed.c_str()); });
    // A link error lists the vertex file first, then the fragment file, each on its own line.
    EXPECT_EQ(text.rfind("Program link failed:\n" + vert + "\n" + unfed + "\n", 0), 0u) << text;

    testsupport::ScopedWorkingDirectory cwd(dir.path());
    // These relative paths are resolved against the temporary directory, so the message shows the
    // full path stored in broken.
    text = ThrownMessage([&] { program.LoadFromFiles("shaders/a.vert", "shaders/broken.frag"); });
    EXPECT_EQ(text.rfind("Shader compile failed:\n" + broken + "\n", 0), 0u) << text;
    EXPECT_EQ(LiveShaderCount(), 0);
}

TEST(GpuProgram, MoveHandsOverTheProgramAndReleasesTheTargetsOwn) {
    GlTestContext ctx;
    GpuProgram a;
    GpuProgram b;
    a.LoadFromSource(kVertex, kFragment);
    b.LoadFromSource(kVertex, kFragment);
    const unsigned aName = a.Program();
    const unsigned bName = b.Program();
    ASSERT_GE(a.GetUniformLocation("uColor"), 0);

    // Move assignment deletes the target's own program (bName) and leaves the source empty, its
    // lookups answering -1.
    b = std::move(a);
    EXPECT_FALSE(glIsProgram(bName));
    EXPECT_EQ(b.Program(), aName);
    EXPECT_GE(b.GetUniformLocation("uColor"), 0);
    EXPECT_EQ(a.Program(), 0u);
    EXPECT_EQ(a.GetUniformLocation("uColor"), -1);

    GpuProgram c(std::move(b));
    EXPECT_EQ(c.Program(), aName);
    EXPECT_EQ(b.Program(), 0u);
    auto& self = c;
    // A self-move through a reference must keep the program alive.
    c = std::move(self);
    EXPECT_TRUE(glIsProgram(aName));
    {
        // The inner scope ends here, destroying the last owner, and that destruction deletes
        // aName.
        GpuProgram movedFrom = std::move(c);
    }
    EXPECT_FALSE(glIsProgram(aName));
}
