#include "engine/postprocessing/Lut3DPostProcess.h"

#include "engine/File.h"
#include "engine/FileLimits.h"
#include "engine/RenderTarget.h"
#include "engine/postprocessing/LutCubeFile.h"
#include "support/GlTestContext.h"
#include "support/LutReaderGate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using Glimmerstack::IntRect;
using Glimmerstack::RenderTarget;
using Glimmerstack::postprocessing::Lut3DConfig;
using Glimmerstack::postprocessing::Lut3DPostProcess;
using testsupport::CaptureStderr;
using testsupport::CaptureStdout;
using testsupport::GlTestContext;
using testsupport::TempDir;

namespace {

constexpr int kSize = 4;

// A size-2 table is exact for any affine grade under trilinear filtering.
std::string InvertCube() {
    std::string text = "TITLE \"invert\"\nLUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                text += std::to_string(1 - r) + " " + std::to_string(1 - g) + " " + std::to_string(1 - b) + "\n";
    return text;
}

// Every entry black.
std::string BlackCube() {
    std::string text = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) text += "0 0 0\n";
    return text;
}

// Moves the file's modification time well away from its previous value, so a reload is certain
// even on file systems with coarse timestamps.
void Touch(const fs::path& p, int seconds) {
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(seconds));
}

class Lut3DPostProcessGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::getenv("DISPLAY") != nullptr, true) << "needs an X display";
        context = std::make_unique<GlTestContext>(16, 16);
        // The source is bottom row first, every pixel a different colour.
        for (int i = 0; i < kSize * kSize; ++i) {
            source.insert(source.end(), {static_cast<unsigned char>(i * 16), static_cast<unsigned char>(255 - i * 13),
                                         static_cast<unsigned char>((i * 37) % 256), 255});
        }
        glGenTextures(1, &sourceTex);
        glBindTexture(GL_TEXTURE_2D, sourceTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenVertexArrays(1, &vao);
        target.Create(kSize, kSize);
        invert = dir.Write("luts/invert.cube", InvertCube());
    }
    void TearDown() override {
        pass.Destroy();
        target.Destroy();
        if (vao) glDeleteVertexArrays(1, &vao);
        if (sourceTex) glDeleteTextures(1, &sourceTex);
    }

    Lut3DConfig Config(const std::string& path, float strength = 1.0f, bool hotReload = true) {
        Lut3DConfig c;
        c.path = path;
        c.strength = strength;
        c.hotReload = hotReload;
        c.size = 2;
        return c;
    }
    bool Draw() { return DrawWith(pass); }
    bool DrawWith(Lut3DPostProcess& p) {
        const IntRect full{0, 0, kSize, kSize};
        return p.DrawToRenderTarget(target, sourceTex, kSize, kSize, full, full, vao);
    }
    // A draw that sees a change starts reading it; the draw after the read has ended puts it in place.
    bool DrawAfterRead() {
        if (!Draw()) return false;
        pass.WaitForLutRead();
        return Draw();
    }
    std::vector<unsigned char> Pixels() {
        glBindFramebuffer(GL_FRAMEBUFFER, target.Fbo());
        return GlTestContext::ReadPixelsRgba(0, 0, kSize, kSize);
    }
    // Every colour channel is f(source) within 2/255; alpha is kept.
    void ExpectGraded(const std::function<float(float)>& f) {
        const auto px = Pixels();
        ASSERT_EQ(px.size(), source.size());
        for (size_t i = 0; i < px.size(); ++i) {
            const float expected = i % 4 == 3 ? source[i] : f(source[i]);
            ASSERT_NEAR(px[i], expected, 2.0f) << "byte " << i;
        }
    }
    void ExpectInverted() { ExpectGraded([](float v) { return 255.0f - v; }); }
    void ExpectBlack() { ExpectGraded([](float) { return 0.0f; }); }
    void ExpectUngraded() { ExpectGraded([](float v) { return v; }); }

    std::unique_ptr<GlTestContext> context;
    std::vector<unsigned char> source;
    GLuint sourceTex = 0;
    GLuint vao = 0;
    RenderTarget target;
    TempDir dir;
    std::string invert;
    Lut3DPostProcess pass;
};

// Names from 1 to 64 that are live programs, textures or samplers: the pass keeps no accessor,
// so its objects are found as the names that appear with its first draw.
struct LiveNames {
    std::vector<GLuint> programs, textures, samplers;
    bool operator==(const LiveNames&) const = default;
};

LiveNames Live() {
    LiveNames live;
    for (GLuint n = 1; n <= 64; ++n) {
        if (glIsProgram(n)) live.programs.push_back(n);
        if (glIsTexture(n)) live.textures.push_back(n);
        if (glIsSampler(n)) live.samplers.push_back(n);
    }
    return live;
}

}  // namespace

TEST_F(Lut3DPostProcessGl, DestroyAndTheDestructorDeleteTheProgramTextureAndSamplers) {
    const LiveNames before = Live();
    {
        Lut3DPostProcess local;
        local.Configure(Config(invert));
        const IntRect full{0, 0, kSize, kSize};
        ASSERT_TRUE(local.DrawToRenderTarget(target, sourceTex, kSize, kSize, full, full, vao));
        const LiveNames drawn = Live();
        EXPECT_EQ(drawn.programs.size(), before.programs.size() + 1);
        EXPECT_EQ(drawn.textures.size(), before.textures.size() + 1);
        EXPECT_EQ(drawn.samplers.size(), before.samplers.size() + 2);
        local.Destroy();
        EXPECT_EQ(Live(), before);
        local.Destroy();  // repeatable

        ASSERT_TRUE(local.DrawToRenderTarget(target, sourceTex, kSize, kSize, full, full, vao));
        EXPECT_EQ(Live().samplers.size(), before.samplers.size() + 2);
    }
    EXPECT_EQ(Live(), before);
}

TEST_F(Lut3DPostProcessGl, InvertLutInvertsAndHalfStrengthGivesTheMidpoint) {
    pass.Configure(Config(invert));
    ASSERT_TRUE(Draw());
    ExpectInverted();

    pass.Configure(Config(invert, 0.5f));
    ASSERT_TRUE(Draw());
    ExpectGraded([](float) { return 127.5f; });

    pass.Configure(Config(invert, 2.0f));  // clamped to full strength
    ASSERT_TRUE(Draw());
    ExpectInverted();
}

TEST_F(Lut3DPostProcessGl, DrawLeavesTheDocumentedGlState) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    pass.Configure(Config(invert));
    ASSERT_TRUE(Draw());
    GLint value = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<GLuint>(value), target.Fbo());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kSize);
    EXPECT_EQ(viewport[3], kSize);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    for (GLenum query : {GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING, GL_SAMPLER_BINDING, GL_TEXTURE_BINDING_2D}) {
        glGetIntegerv(query, &value);
        EXPECT_EQ(value, 0) << std::hex << query;
    }
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_SAMPLER_BINDING, &value);
    EXPECT_EQ(value, 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Lut3DPostProcessGl, RefusesToDrawWhenNothingCanBeGraded) {
    const IntRect full{0, 0, kSize, kSize};
    EXPECT_FALSE(pass.ShouldApply());
    EXPECT_FALSE(Draw());  // not configured

    pass.Configure(Config(invert));
    EXPECT_TRUE(pass.ShouldApply());
    RenderTarget empty;
    EXPECT_FALSE(pass.DrawToRenderTarget(empty, sourceTex, kSize, kSize, full, full, vao));
    EXPECT_FALSE(pass.DrawToRenderTarget(target, sourceTex, kSize, kSize, {0, 0, 0, kSize}, full, vao));
    EXPECT_FALSE(pass.DrawToRenderTarget(target, sourceTex, kSize, kSize, full, {0, 0, kSize, 0}, vao));
    EXPECT_FALSE(pass.DrawToRenderTarget(target, sourceTex, kSize, kSize, full, full, 0));
    EXPECT_FALSE(pass.DrawToRenderTarget(target, 0, kSize, kSize, full, full, vao));
    EXPECT_FALSE(pass.DrawToRenderTarget(target, sourceTex, 0, kSize, full, full, vao));

    for (const auto& [name, config] : std::vector<std::pair<const char*, Lut3DConfig>>{
             {"strength 0", Config(invert, 0.0f)},
             {"negative strength", Config(invert, -0.5f)},
             {"empty path", Config("")},
         }) {
        SCOPED_TRACE(name);
        pass.Configure(config);
        EXPECT_FALSE(pass.ShouldApply());
        EXPECT_FALSE(Draw());
    }
    Lut3DConfig off = Config(invert);
    off.enabled = false;
    pass.Configure(off);
    EXPECT_FALSE(Draw());

    pass.Configure(Config(invert, 0.001f));
    EXPECT_TRUE(Draw());
}

TEST_F(Lut3DPostProcessGl, HotReloadFollowsTheFilesModificationTime) {
    pass.Configure(Config(invert));
    ASSERT_TRUE(Draw());
    ExpectInverted();

    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(invert, 2));
    Touch(invert, 5);
    ASSERT_TRUE(DrawAfterRead());
    ExpectUngraded();

    // New contents under the same time are read too: the file itself changed.
    const auto time = fs::last_write_time(invert);
    dir.Write("luts/invert.cube", InvertCube());
    fs::last_write_time(invert, time);
    ASSERT_TRUE(DrawAfterRead());
    ExpectInverted();
    // A look that finds the file as it was reads nothing.
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(invert, 2));
    Touch(invert, 5);
    ASSERT_TRUE(DrawAfterRead());
    ExpectUngraded();
    dir.Write("luts/invert.cube", InvertCube());
    Touch(invert, 5);
    ASSERT_TRUE(DrawAfterRead());
    ExpectInverted();

    // With hot reload off, later edits wait for the next Configure.
    pass.Configure(Config(invert, 1.0f, false));
    ASSERT_TRUE(DrawAfterRead());
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(invert, 2));
    Touch(invert, 5);
    ASSERT_TRUE(Draw());
    ExpectInverted();
    fs::remove(invert);
    ASSERT_TRUE(Draw());
    ExpectInverted();

    // With hot reload on, a file that disappears leaves the grade as it is until it is back.
    dir.Write("luts/invert.cube", InvertCube());
    Lut3DConfig noCreate = Config(invert);
    noCreate.createIfMissing = false;
    pass.Configure(noCreate);
    ASSERT_TRUE(DrawAfterRead());
    ExpectInverted();
    fs::remove(invert);
    ASSERT_TRUE(DrawAfterRead());
    ExpectInverted();
    EXPECT_FALSE(fs::exists(invert));
    dir.Write("luts/invert.cube", BlackCube());
    ASSERT_TRUE(DrawAfterRead());
    ExpectBlack();
}

// A changed file is read on the pass's reader thread: the frame goes on with the grade it has
// until the new table is ready, a change made during a read is read after it (the newest wins,
// no reads pile up), and a file of a gigabyte whose ninth row already says it is wrong takes no
// longer than that row to give the identity and its warning.
TEST_F(Lut3DPostProcessGl, HotReloadReadsOffTheFrameAndKeepsTheGradeUntilTheTableIsReady) {
    const std::string file = dir.Write("luts/grade.cube", "");
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(file, 2));
    testsupport::LutReaderGate gate;
    {
        Lut3DPostProcess gated(gate.Reader());
        gated.Configure(Config(file));
        ASSERT_TRUE(DrawWith(gated));  // the first load is set-up: read here
        ExpectUngraded();
        ASSERT_EQ(gate.Calls().size(), 1u);
        EXPECT_EQ(gate.Calls()[0].thread, std::this_thread::get_id());

        gate.Close();
        dir.Write("luts/grade.cube", BlackCube());
        Touch(file, 5);
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(DrawWith(gated));  // returns while the read is held
            ExpectUngraded();
        }
        ASSERT_TRUE(gate.WaitForCalls(2));
        EXPECT_NE(gate.Calls()[1].thread, std::this_thread::get_id());

        dir.Write("luts/grade.cube", InvertCube());
        Touch(file, 10);
        ASSERT_TRUE(DrawWith(gated));
        ExpectUngraded();
        ASSERT_TRUE(gate.WaitForCalls(3));
        gate.Open();
        gated.WaitForLutRead();
        ASSERT_TRUE(DrawWith(gated));
        ExpectInverted();
        ASSERT_TRUE(DrawWith(gated));
        const std::vector<testsupport::LutReaderGate::Call> calls = gate.Calls();
        ASSERT_EQ(calls.size(), 3u);  // one read a change, none per frame, none once it landed
        for (const auto& call : calls) EXPECT_FALSE(call.heldTooLong);
        EXPECT_TRUE(calls[1].stopped);
        EXPECT_FALSE(calls[2].stopped);
        EXPECT_EQ(gate.MostAtOnce(), 1);

        const std::string tail = dir.WriteSparse("luts/grade.cube", Glimmerstack::fileLimits::kCube.bytes,
                                                 BlackCube() + "0 0 0\n");
        Touch(file, 15);
        const std::string err = CaptureStderr([&] {
            ASSERT_TRUE(DrawWith(gated));
            ExpectInverted();
            gated.WaitForLutRead();
            ASSERT_TRUE(DrawWith(gated));
        });
        EXPECT_EQ(err, "[PostProcessing][LUT][WARN] LUT entry count mismatch in " + file +
                           ": expected 8, got 9; using identity LUT in memory.\n");
        ExpectUngraded();

        // Gone with a read in progress: the pass's destructor stops it rather than waiting for it.
        gate.Close();
        dir.Write("luts/grade.cube", InvertCube());
        Touch(file, 20);
        ASSERT_TRUE(DrawWith(gated));
        ASSERT_TRUE(gate.WaitForCalls(5));
    }
    ASSERT_EQ(gate.Calls().size(), 5u);
    EXPECT_TRUE(gate.Calls()[4].stopped);
}

// A window's first file is read where it draws only when that takes a frame or two: a larger one
// (a 256-point table is hundreds of MB) is read off the frame with the identity standing in, so a
// window opened mid-game does not stop it.
TEST_F(Lut3DPostProcessGl, AFirstFileTooLargeToReadInAFrameGradesWithTheIdentityUntilItIsRead) {
    constexpr std::uintmax_t kInFrame = Glimmerstack::fileLimits::kCubeFirstReadInFrameBytes;
    testsupport::LutReaderGate gate;
    // Whatever file is asked for, its table is the inverting one.
    const auto inverting = gate.Reader([&](const fs::path&, Lut3DPostProcess::LutData& out, std::string& error,
                                           std::stop_token stop) {
        return Glimmerstack::postprocessing::ReadCubeFile(invert, invert, out, error, std::move(stop));
    });
    const std::string atLimit = dir.WriteSparse("luts/at-limit.cube", kInFrame, "LUT_3D_SIZE 2\n");
    {
        Lut3DPostProcess quick(inverting);
        quick.Configure(Config(atLimit));
        ASSERT_TRUE(DrawWith(quick));
        ExpectInverted();
        ASSERT_EQ(gate.Calls().size(), 1u);
        EXPECT_EQ(gate.Calls()[0].thread, std::this_thread::get_id());
    }

    const std::string large = dir.WriteSparse("luts/large.cube", kInFrame + 1, "LUT_3D_SIZE 2\n");
    gate.Close();
    Lut3DPostProcess slow(inverting);
    slow.Configure(Config(large));
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(DrawWith(slow));
        ExpectUngraded();
    }
    ASSERT_TRUE(gate.WaitForCalls(2));
    EXPECT_NE(gate.Calls()[1].thread, std::this_thread::get_id());
    gate.Open();
    slow.WaitForLutRead();
    ASSERT_TRUE(DrawWith(slow));
    ExpectInverted();
    EXPECT_EQ(gate.Calls().size(), 2u);
}

// A relative path goes through the asset search at the first draw; later draws look at the file
// found, and still see it change or go missing, without searching again.
TEST_F(Lut3DPostProcessGl, DrawsAfterTheFirstSearchNoPath) {
    const testsupport::ScopedWorkingDirectory cwd(dir.path());
    Lut3DConfig config = Config("luts/invert.cube");
    config.createIfMissing = false;
    pass.Configure(config);
    ASSERT_TRUE(Draw());
    ExpectInverted();
    const std::uint64_t searched = Glimmerstack::RuntimePathResolutionCount();
    ASSERT_TRUE(Draw());
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(invert, 2));
    Touch(invert, 5);
    ASSERT_TRUE(DrawAfterRead());
    ExpectUngraded();
    EXPECT_EQ(Glimmerstack::RuntimePathResolutionCount(), searched);

    // Gone: the grade stays, and a file the search would find elsewhere is not taken.
    dir.Write("game/luts/invert.cube", InvertCube());
    fs::remove(invert);
    ASSERT_TRUE(DrawAfterRead());
    ExpectUngraded();
    dir.Write("luts/invert.cube", InvertCube());
    ASSERT_TRUE(DrawAfterRead());
    ExpectInverted();
    EXPECT_EQ(Glimmerstack::RuntimePathResolutionCount(), searched);
}

TEST_F(Lut3DPostProcessGl, MissingFileIsCreatedAsIdentityOnce) {
    const std::string created = dir.path() + "/new/folder/postprocess.cube";
    Lut3DConfig config = Config(created);
    config.size = 1;  // clamped to 2
    pass.Configure(config);
    bool drawn = false;
    const std::string out = CaptureStdout([&] {
        drawn = Draw();
        drawn = drawn && Draw();
    });
    ASSERT_TRUE(drawn);
    EXPECT_EQ(out, "[PostProcessing][LUT] Created identity LUT: " + created + "\n");
    ExpectUngraded();
    Lut3DPostProcess::LutData data;
    std::string error;
    ASSERT_TRUE(Lut3DPostProcess::LoadCube(created, data, error)) << error;
    EXPECT_EQ(data.size, 2);

    // Deleted while loaded: the user's to write again; the pass never makes another.
    fs::remove(created);
    EXPECT_EQ(CaptureStdout([&] {
                  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(Draw());
              }),
              "");
    EXPECT_FALSE(fs::exists(created));
    ExpectUngraded();
}

TEST_F(Lut3DPostProcessGl, InvalidFileWarnsOncePerChangeAndGradesWithTheIdentity) {
    const std::string bad = dir.Write("luts/bad.cube", "LUT_3D_SIZE 2\n0 0 0\n");
    pass.Configure(Config(bad));
    const std::string err = CaptureStderr([&] {
        EXPECT_TRUE(Draw());
        EXPECT_TRUE(Draw());
        EXPECT_TRUE(Draw());
    });
    EXPECT_EQ(err, "[PostProcessing][LUT][WARN] LUT entry count mismatch in " + bad +
                       ": expected 8, got 1; using identity LUT in memory.\n");
    ExpectUngraded();

    dir.Write("luts/bad.cube", InvertCube());
    Touch(bad, 5);
    ASSERT_TRUE(DrawAfterRead());
    ExpectInverted();
}

// A file refused for its size is an existing file: at start and on hot reload it grades with the
// identity after one warning naming it and the limit, and the identity is never written over it.
TEST_F(Lut3DPostProcessGl, OversizedFileGradesWithTheIdentityAndIsNeverReplaced) {
    constexpr std::uintmax_t kTwoGiB = std::uintmax_t{2} << 30;
    const std::string huge = dir.WriteSparse("luts/huge.cube", kTwoGiB, "LUT_3D_SIZE 2\n");
    const std::string warning = "[PostProcessing][LUT][WARN] LUT file too large: " + huge +
                                " is 2147483648 bytes, over the 1 GiB limit for a LUT file; using identity LUT in memory.\n";
    pass.Configure(Config(huge));  // creation on
    std::string out;
    const std::string err = CaptureStderr([&] {
        out = CaptureStdout([&] {
            EXPECT_TRUE(Draw());
            EXPECT_TRUE(Draw());
        });
    });
    EXPECT_EQ(err, warning);
    EXPECT_EQ(out, "");
    ExpectUngraded();
    EXPECT_EQ(fs::file_size(huge), kTwoGiB);

    // Hot reload: a good file in its place grades, and growing it past the limit falls back again.
    dir.Write("luts/huge.cube", InvertCube());
    Touch(huge, 5);
    ASSERT_TRUE(DrawAfterRead());
    ExpectInverted();
    fs::resize_file(huge, kTwoGiB);
    Touch(huge, 10);
    EXPECT_EQ(CaptureStderr([&] { EXPECT_TRUE(DrawAfterRead()); }), warning);
    ExpectUngraded();
    EXPECT_EQ(fs::file_size(huge), kTwoGiB);
}

// Configure always reloads: with hot reload off, a new path grades with the new file at once,
// and a missing new file falls back to the identity instead of keeping the old grade.
TEST_F(Lut3DPostProcessGl, ConfigureWithAnotherPathLoadsThatFile) {
    const std::string identity = dir.path() + "/luts/identity.cube";
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(identity, 2));
    pass.Configure(Config(invert, 1.0f, false));
    ASSERT_TRUE(Draw());
    ExpectInverted();

    pass.Configure(Config(identity, 1.0f, false));
    ASSERT_TRUE(DrawAfterRead());
    ExpectUngraded();

    pass.Configure(Config(invert, 1.0f, false));
    ASSERT_TRUE(DrawAfterRead());
    ExpectInverted();
    Lut3DConfig missing = Config(dir.path() + "/luts/missing.cube", 1.0f, false);
    missing.createIfMissing = false;
    pass.Configure(missing);
    ASSERT_TRUE(DrawAfterRead());
    ExpectUngraded();
    EXPECT_FALSE(fs::exists(missing.path));

    // Destroy forgets the GL objects; the next draw rebuilds them and reads the file again.
    pass.Configure(Config(invert, 1.0f, false));
    ASSERT_TRUE(DrawAfterRead());
    pass.Destroy();
    ASSERT_TRUE(Draw());
    ExpectInverted();
}

// An identity file that cannot be written warns once per path (not every frame), is tried again
// silently, and is created as soon as the way to it is cleared.
TEST_F(Lut3DPostProcessGl, UnwritableMissingFileWarnsOnceAndKeepsRetrying) {
    const std::string blocker = dir.Write("blocker", "a regular file");
    const std::string wanted = blocker + "/luts/postprocess.cube";
    pass.Configure(Config(wanted));
    const std::string once = "[PostProcessing][LUT][WARN] Could not create LUT directory: " + blocker + "/luts\n";
    std::string err = CaptureStderr([&] {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Draw());
    });
    EXPECT_EQ(err, once);
    ExpectUngraded();

    pass.Configure(Config(wanted));  // a new Configure may warn again, once
    err = CaptureStderr([&] {
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(Draw());
    });
    EXPECT_EQ(err, once);

    fs::remove(blocker);
    const std::string out = CaptureStdout([&] { EXPECT_TRUE(Draw()); });
    EXPECT_EQ(out, "[PostProcessing][LUT] Created identity LUT: " + wanted + "\n");
    EXPECT_TRUE(fs::exists(wanted));
}

// The file as the game lays it out (found below "game/", nothing under the working directory),
// saved the ways editors save it, with frames drawn while the save is under way: the grade in use
// stays while the file is missing or cannot be looked at, the saved file shows once it is there,
// nothing is ever written anywhere, and a pass made afterwards (the next start) finds the same file.
TEST_F(Lut3DPostProcessGl, AFileSavedTheWayEditorsSaveItIsFollowedWhereItWasFound) {
    const testsupport::ScopedWorkingDirectory cwd(dir.path());
    // A name the search finds nowhere else (not in this source tree either).
    const std::string file = dir.Write("game/assets/luts/edited-by-hand.cube", InvertCube());
    const Lut3DConfig config = Config("assets/luts/edited-by-hand.cube");  // creation on
    pass.Configure(config);
    ASSERT_TRUE(Draw());
    ExpectInverted();

    // The contents each save leaves, in turn: black, inverted, black, ...
    bool black = true;
    const auto next = [&] { return black ? BlackCube() : InvertCube(); };
    const auto expectGrade = [&](bool isBlack) {
        if (isBlack)
            ExpectBlack();
        else
            ExpectInverted();
    };
    // Frames drawn while the save is under way keep the grade the last save left.
    const auto frames = [&] {
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(DrawAfterRead());
        expectGrade(!black);
    };
    const struct {
        const char* name;
        std::function<void()> save;
    } saves[] = {
        {"renamed away, then written",
         [&] {
             fs::rename(file, file + "~");
             frames();
             dir.Write("game/assets/luts/edited-by-hand.cube", next());
         }},
        {"removed, a pause, then written",
         [&] {
             fs::remove(file);
             frames();
             dir.Write("game/assets/luts/edited-by-hand.cube", next());
         }},
        {"a link into a loop renamed over it, then the file",
         [&] {
             fs::create_symlink("loop", dir.path() + "/loop");
             fs::rename(dir.path() + "/loop", file);
             frames();
             fs::rename(dir.Write("saved.cube", next()), file);
         }},
        {"a link to nothing renamed over it, then the file",
         [&] {
             fs::create_symlink(dir.path() + "/nothing.cube", dir.path() + "/dangling");
             fs::rename(dir.path() + "/dangling", file);
             frames();
             fs::rename(dir.Write("saved.cube", next()), file);
         }},
        {"swapped for a file of the same modification time",
         [&] {
             const std::string saved = dir.Write("saved.cube", next());
             fs::last_write_time(saved, fs::last_write_time(file));
             fs::rename(saved, file);
         }},
    };
    for (const auto& save : saves) {
        const std::string out = CaptureStdout([&] {
            const std::string err = CaptureStderr([&] {
                save.save();
                for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(DrawAfterRead());
            });
            EXPECT_EQ(err, "") << save.name;
        });
        EXPECT_EQ(out, "") << save.name;
        expectGrade(black);
        black = !black;
    }
    EXPECT_FALSE(fs::exists(dir.path() + "/assets")) << "a LUT file was written where none was configured";

    // The next start finds the user's file, not a stray one.
    Lut3DPostProcess restarted;
    restarted.Configure(config);
    EXPECT_EQ(CaptureStdout([&] { ASSERT_TRUE(DrawWith(restarted)); }), "");
    expectGrade(!black);
    restarted.Destroy();
}

// While a changed file is being read, the save goes on: a read that fails because the file went
// away meanwhile is no bad file (no warning, the grade stays), and a file swapped in during a read
// with the time of the one being read is read after it.
TEST_F(Lut3DPostProcessGl, ASaveDuringAReadIsNotTakenForABadFileNorMissed) {
    const std::string file = dir.Write("luts/grade.cube", InvertCube());
    testsupport::LutReaderGate gate;
    // Once the read has its table, the file is swapped for the one `swapIn` names, kept at the time
    // of the file read, as `cp -p` or an unpacked archive would leave it.
    std::string swapIn;
    const auto reader = gate.Reader([&](const fs::path& at, Lut3DPostProcess::LutData& out, std::string& error,
                                        std::stop_token stop) {
        const bool read = Glimmerstack::postprocessing::ReadCubeFile(at, at.string(), out, error, std::move(stop));
        if (!swapIn.empty()) {
            fs::last_write_time(swapIn, fs::last_write_time(at));
            fs::rename(std::exchange(swapIn, {}), at);
        }
        return read;
    });
    Lut3DPostProcess gated(reader);
    gated.Configure(Config(file));
    ASSERT_TRUE(DrawWith(gated));
    ExpectInverted();

    gate.Close();
    dir.Write("luts/grade.cube", BlackCube());
    Touch(file, 5);
    ASSERT_TRUE(DrawWith(gated));
    ASSERT_TRUE(gate.WaitForCalls(2));
    fs::remove(file);
    const std::string err = CaptureStderr([&] {
        gate.Open();
        gated.WaitForLutRead();
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(DrawWith(gated));
    });
    EXPECT_EQ(err, "");
    ExpectInverted();

    swapIn = dir.Write("swap.cube", InvertCube());
    dir.Write("luts/grade.cube", BlackCube());
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_TRUE(DrawWith(gated));
        gated.WaitForLutRead();
    }
    ASSERT_TRUE(DrawWith(gated));
    ExpectInverted();
    gated.Destroy();
}

// Two windows open on a missing file: the first makes the identity file, the second reads it and
// never writes over it. A user's file, or a link even to nothing, is never replaced.
TEST_F(Lut3DPostProcessGl, TheIdentityFileIsMadeOnlyWhereNothingStands) {
    const std::string wanted = dir.path() + "/luts/postprocess.cube";
    Lut3DPostProcess second;
    pass.Configure(Config(wanted));
    second.Configure(Config(wanted));
    const std::string out = CaptureStdout([&] {
        ASSERT_TRUE(Draw());
        ASSERT_TRUE(DrawWith(second));
    });
    EXPECT_EQ(out, "[PostProcessing][LUT] Created identity LUT: " + wanted + "\n");
    second.Destroy();

    using Glimmerstack::FileCreateResult;
    using Glimmerstack::postprocessing::CreateIdentityCubeQuiet;
    const std::string user = dir.Write("user.cube", InvertCube());
    std::string warning;
    EXPECT_EQ(CreateIdentityCubeQuiet(user, 2, warning), FileCreateResult::AlreadyThere);
    std::ifstream in(user);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), InvertCube());
    const std::string link = dir.path() + "/link.cube";
    fs::create_symlink(dir.path() + "/nowhere.cube", link);
    EXPECT_EQ(CreateIdentityCubeQuiet(link, 2, warning), FileCreateResult::AlreadyThere);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(dir.path() + "/nowhere.cube"));
    EXPECT_EQ(warning, "");
}

// Each try at the identity file writes a whole table and removes it again: on a file system that
// keeps refusing, it is not tried at every frame, only once something changed in the folder it
// goes to (or after a pause), and at once after a new Configure.
TEST_F(Lut3DPostProcessGl, AnIdentityFileThatCannotBeMadeIsNotTriedAgainAtEveryFrame) {
    using Glimmerstack::FileCreateResult;
    int tries = 0;
    const auto read = [](const fs::path& file, Lut3DPostProcess::LutData& out, std::string& error,
                         std::stop_token stop) {
        return Glimmerstack::postprocessing::ReadCubeFile(file, file.string(), out, error, std::move(stop));
    };
    Lut3DPostProcess refused(read,
                             [&](const fs::path& file, int, std::string& warning) {
                                 ++tries;
                                 warning = "[PostProcessing][LUT][WARN] Could not create identity LUT: " +
                                           file.string() + "\n";
                                 return FileCreateResult::WriteFailed;
                             });
    fs::create_directories(dir.path() + "/luts");
    refused.Configure(Config(dir.path() + "/luts/postprocess.cube"));
    const std::string err = CaptureStderr([&] {
        for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(DrawWith(refused));
        EXPECT_EQ(tries, 1);
        ExpectUngraded();

        dir.Write("luts/another-file", "the folder changed");
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(DrawWith(refused));
        EXPECT_EQ(tries, 2);

        refused.Configure(Config(dir.path() + "/luts/postprocess.cube"));
        ASSERT_TRUE(DrawWith(refused));
        EXPECT_EQ(tries, 3);
    });
    EXPECT_NE(err, "");
    refused.Destroy();
}
