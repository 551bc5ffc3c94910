// Presentation onto real output windows: a known pattern in each window's render target,
// presented plain, with FXAA, through an "invert" LUT, scaled, and with an overlay blended on.
#include "engine/Engine.h"

#include "engine/File.h"
#include "support/EngineTestGame.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Glimmerstack::Engine;
using Glimmerstack::IntRect;
using Pixels = std::vector<unsigned char>;

constexpr int kSize = 32;

struct Rgba {
    int r, g, b, a;
};

// A diagonal staircase (white above, blue below) with a green block at the bottom-left corner,
// so both edges for FXAA and the image's orientation show in a read-back.
Rgba PatternAt(int x, int y) {
    if (x < 4 && y < 4) return {0, 255, 0, 255};
    if (x > y) return {255, 255, 255, 255};
    return {40, 20, 200, 255};
}

Pixels MakePattern(int size) {
    Pixels out;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Rgba c = PatternAt(x, y);
            out.insert(out.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                   static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.a)});
        }
    return out;
}

void Upload(unsigned texture, int width, int height, const Pixels& pixels) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

unsigned MakeTexture(int width, int height, const Pixels& pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    Upload(texture, width, height, pixels);
    return texture;
}

Rgba At(const Pixels& p, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

Pixels ReadWindow(Engine& engine, unsigned id) {
    engine.BindWindowBackbuffer(id);
    Pixels out = testsupport::ReadBackbuffer(engine.BackbufferWidth(id), engine.BackbufferHeight(id));
    engine.BindSharedContext();
    return out;
}

std::string WriteInvertCube(const testsupport::TempDir& dir) {
    return dir.Write("invert.cube",
                     "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
}

Glimmerstack::postprocessing::Lut3DConfig InvertLut(const std::string& path) {
    Glimmerstack::postprocessing::Lut3DConfig c;
    c.path = path;
    c.size = 2;
    c.createIfMissing = false;
    c.hotReload = false;
    return c;
}

// Counts pixels that differ from `expected(x, y)` by more than `tolerance` in a colour channel.
template <class Expected>
int CountDifferent(const Pixels& p, int width, int height, Expected expected, int tolerance = 2) {
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba got = At(p, width, x, y), want = expected(x, y);
            if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
                std::abs(got.b - want.b) > tolerance)
                ++count;
        }
    return count;
}

Rgba Inverted(Rgba c) { return {255 - c.r, 255 - c.g, 255 - c.b, c.a}; }

TEST(EnginePresent, TwoWindowsPresentPlainFxaaGradedAndComposited) {
    testsupport::TempDir dir;
    const std::string cube = WriteInvertCube(dir);
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    unsigned first = 0, second = 0, overlay = 0;
    Pixels plain, fxaa, graded, composited, framed;
    game.init = [&](Engine& e) {
        first = e.CreateOutputWindow(testsupport::TinyWindow("present one", kSize, kSize));
        second = e.CreateOutputWindow(testsupport::TinyWindow("present two", kSize, kSize));
        for (unsigned id : {first, second}) Upload(e.WindowRenderTarget(id).ColorTex(), kSize, kSize, MakePattern(kSize));
        e.ConfigureWindowLut3D(second, InvertLut(cube));
        overlay = MakeTexture(1, 1, {0, 0, 255, 128});
    };
    game.render = [&](Engine& e, int, double) {
        e.PresentWindow(first);
        plain = ReadWindow(e, first);
        e.SetWindowPresentFxaa(first, true);
        e.PresentWindow(first);
        fxaa = ReadWindow(e, first);
        e.PresentWindow(second);
        graded = ReadWindow(e, second);
        e.CompositeTextureToWindow(second, overlay, 1, 1, {0, 0, 1, 1}, {0, 0, kSize, kSize}, false);
        composited = ReadWindow(e, second);
        e.PresentTextureToWindow(first, e.WindowRenderTarget(first).ColorTex(), kSize, kSize, {0, 0, 8, 8},
                                 {12, 12, 8, 8}, false);
        framed = ReadWindow(e, first);
        glDeleteTextures(1, &overlay);
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    ASSERT_EQ(first, 1u);
    ASSERT_EQ(second, 2u);

    EXPECT_EQ(CountDifferent(plain, kSize, kSize, PatternAt, 0), 0) << "plain present is exact, not flipped";

    // FXAA blends the staircase's edge pixels and nothing far from an edge.
    int blended = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const Rgba got = At(fxaa, kSize, x, y), want = PatternAt(x, y);
            if (got.r == want.r && got.g == want.g && got.b == want.b) continue;
            ++blended;
            EXPECT_TRUE(std::abs(x - y) <= 2 || (x <= 5 && y <= 5)) << "changed away from an edge at " << x << "," << y;
        }
    EXPECT_GT(blended, kSize / 2);

    EXPECT_EQ(CountDifferent(graded, kSize, kSize, [](int x, int y) { return Inverted(PatternAt(x, y)); }), 0);

    // The overlay is blended over the graded image and is not graded itself.
    const float a = 128.0f / 255.0f;
    EXPECT_EQ(CountDifferent(composited, kSize, kSize,
                             [&](int x, int y) {
                                 const Rgba under = Inverted(PatternAt(x, y));
                                 auto mix = [&](int over, int below) { return int(over * a + below * (1 - a) + 0.5f); };
                                 return Rgba{mix(0, under.r), mix(0, under.g), mix(255, under.b), 255};
                             }),
              0);

    // A texture presented into the middle of the window leaves the rest black.
    EXPECT_EQ(CountDifferent(framed, kSize, kSize,
                             [](int x, int y) {
                                 const bool inside = x >= 12 && x < 20 && y >= 12 && y < 20;
                                 return inside ? PatternAt(x - 12, y - 12) : Rgba{0, 0, 0, 255};
                             }, 0),
              0);
}

// FXAA needs a 1:1 final draw: a render target of another size is scaled with nearest
// sampling and no FXAA, unless a LUT is configured, whose pass scales to the window first.
TEST(EnginePresent, FxaaOnlyOnOneToOneFinalDraws) {
    testsupport::TempDir dir;
    const std::string cube = WriteInvertCube(dir);
    constexpr int kHalf = kSize / 2;
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    unsigned id = 0;
    Pixels scaled, gradedScaled;
    game.init = [&](Engine& e) {
        auto config = testsupport::TinyWindow("fxaa scale", kSize, kSize);
        config.presentFxaa = true;
        id = e.CreateOutputWindow(config);
        e.WindowRenderTarget(id).ResizeIfNeeded(kHalf, kHalf);
        Upload(e.WindowRenderTarget(id).ColorTex(), kHalf, kHalf, MakePattern(kHalf));
    };
    game.render = [&](Engine& e, int, double) {
        e.PresentWindow(id);
        scaled = ReadWindow(e, id);
        e.ConfigureWindowLut3D(id, InvertLut(cube));
        e.PresentWindow(id);
        gradedScaled = ReadWindow(e, id);
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));

    EXPECT_EQ(CountDifferent(scaled, kSize, kSize, [](int x, int y) { return PatternAt(x / 2, y / 2); }, 0), 0);
    const int changed =
        CountDifferent(gradedScaled, kSize, kSize, [](int x, int y) { return Inverted(PatternAt(x / 2, y / 2)); });
    EXPECT_GT(changed, 0) << "FXAA runs on the graded, window-sized image";
    EXPECT_LT(changed, kSize * 4);
}

// A broken presentation shader found first through the asset search (the working directory)
// ends the run with the compile failure text and the file's path, whichever of the three it is.
TEST(EnginePresent, ABrokenPresentationShaderIsNamed) {
    for (const char* file : {"present.vert", "present.frag", "present_fxaa.frag"}) {
        SCOPED_TRACE(file);
        testsupport::TempDir dir;
        const std::string broken =
            dir.Write(std::string("engine/assets/shaders/") + file, "#version 450 core\nvoid main() { broken }\n");
        testsupport::ScopedWorkingDirectory cwd(dir.path());
        Engine engine;
        testsupport::ScriptedGame game;
        std::string text;
        try {
            testsupport::RunEngine(engine, game, testsupport::TinyWindow("broken shader"));
        } catch (const std::runtime_error& e) {
            text = e.what();
        }
        EXPECT_EQ(text.rfind("Present shader compile failed:\n" + broken + "\n", 0), 0u) << text;
    }
}

TEST(EnginePresent, NothingHappensForClosedWindowsOrZeroTextures) {
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 2;
    unsigned id = 0, other = 0;
    std::vector<bool> hiddenKept;
    game.init = [&](Engine& e) {
        id = e.CreateOutputWindow(testsupport::TinyWindow("closing", 8, 8));
        other = e.CreateOutputWindow(testsupport::TinyWindow("staying", 8, 8));
    };
    game.render = [&](Engine& e, int frame, double) {
        if (frame != 1) return;
        e.RequestQuit(id);
        const GLFWwindow* before = glfwGetCurrentContext();
        e.PresentWindow(id);
        e.CompositeTextureToWindow(other, 0, 1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, false);
        e.PresentTextureToWindow(other, 0, 1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, false);
        e.BindWindowBackbuffer(id);
        e.SwapOutputWindow(id);
        e.PresentWindow(0);
        hiddenKept.push_back(glfwGetCurrentContext() == before);
        hiddenKept.push_back(e.IsWindowValid(id));
    };
    game.update = [&](Engine& e, int frame, double) {
        if (frame == 2) hiddenKept.push_back(!e.IsWindowValid(id));
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(hiddenKept, (std::vector<bool>{true, true, true}))
        << "no context switch; valid until the close pass; gone after it";
}

}  // namespace

// A LUT pass whose program cannot be built (its shader file missing or broken) must not end the
// program from inside a present: the window shows the image ungraded and one warning is written.
TEST(EnginePresent, ALutPassWithoutAProgramPresentsUngradedAndWarnsOnce) {
    struct Case {
        const char* name;
        const char* file;      // placed in the working directory, found before the real shaders
        const char* contents;  // nullptr: a directory stands where the file must go
    };
    for (const Case& c : {Case{"missing", "engine/assets/shaders/lut3d.vert", nullptr},
                          Case{"broken", "engine/assets/shaders/lut3d.frag", "#version 450\nnot glsl\n"}}) {
        testsupport::TempDir dir;
        if (c.contents) {
            dir.Write(c.file, c.contents);
        } else {
            std::filesystem::create_directories(dir.path() + "/" + c.file);
        }
        const std::string cube = WriteInvertCube(dir);
        testsupport::ScopedWorkingDirectory cwd(dir.path());
        Engine engine;
        testsupport::ScriptedGame game;
        unsigned id = 0;
        std::vector<Pixels> shown;
        game.init = [&](Engine& e) {
            id = e.CreateOutputWindow(testsupport::TinyWindow("ungraded", kSize, kSize));
            Upload(e.WindowRenderTarget(id).ColorTex(), kSize, kSize, MakePattern(kSize));
            e.ConfigureWindowLut3D(id, InvertLut(cube));
        };
        game.render = [&](Engine& e, int, double) {
            e.PresentWindow(id);
            shown.push_back(ReadWindow(e, id));
        };
        const std::string err = testsupport::CaptureStderr(
            [&] { EXPECT_NO_THROW(testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"))); });
        ASSERT_EQ(shown.size(), 3u) << c.name;
        for (const Pixels& p : shown) EXPECT_EQ(CountDifferent(p, kSize, kSize, PatternAt, 0), 0) << c.name;
        const std::string warning = "[PostProcessing][LUT][WARN] Window 1 is presented ungraded: ";
        const std::size_t first = err.find(warning);
        EXPECT_NE(first, std::string::npos) << c.name << "\n" << err;
        EXPECT_EQ(err.find(warning, first + 1), std::string::npos) << c.name << ": warned more than once";
    }
}

// A graded window's LUT file goes through the asset search at its first present only: later
// presents look at the file found and still pick up a new version of it, read off the frame loop
// and shown at a present after the read has ended.
TEST(EnginePresent, LaterPresentsSearchNoPathAndStillReloadTheLut) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/luts");
    std::filesystem::rename(WriteInvertCube(dir), dir.path() + "/luts/invert.cube");
    const std::string cube = dir.path() + "/luts/invert.cube";
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 0;
    constexpr int kMostFrames = 10000;  // a two-point table is read within a few
    int reloadedAt = 0;
    unsigned id = 0;
    std::uint64_t afterFirstPresent = 0;
    std::uint64_t afterLastPresent = 0;
    Pixels graded, reloaded;
    game.init = [&](Engine& e) {
        id = e.CreateOutputWindow(testsupport::TinyWindow("graded", kSize, kSize));
        Upload(e.WindowRenderTarget(id).ColorTex(), kSize, kSize, MakePattern(kSize));
        Glimmerstack::postprocessing::Lut3DConfig config = InvertLut("luts/invert.cube");
        config.hotReload = true;
        e.ConfigureWindowLut3D(id, config);
    };
    game.render = [&](Engine& e, int frame, double) {
        e.PresentWindow(id);
        if (frame == 1) afterFirstPresent = Glimmerstack::RuntimePathResolutionCount();
        if (frame == 2) {
            graded = ReadWindow(e, id);
            ASSERT_TRUE(Glimmerstack::postprocessing::Lut3DPostProcess::WriteIdentityCube(cube, 2));
            std::filesystem::last_write_time(cube, std::filesystem::last_write_time(cube) + std::chrono::seconds(5));
        }
        if (frame >= 3) {
            reloaded = ReadWindow(e, id);
            if (CountDifferent(reloaded, kSize, kSize, PatternAt) == 0) reloadedAt = frame;
        }
        afterLastPresent = Glimmerstack::RuntimePathResolutionCount();
        if (reloadedAt != 0 || frame == kMostFrames) e.RequestQuit();
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(afterLastPresent, afterFirstPresent);
    EXPECT_EQ(CountDifferent(graded, kSize, kSize, [](int x, int y) { return Inverted(PatternAt(x, y)); }), 0);
    EXPECT_NE(reloadedAt, 0);
    EXPECT_EQ(CountDifferent(reloaded, kSize, kSize, PatternAt), 0);
}

// Laid out as the game runs from its source tree (the LUT below "game/", nothing under the working
// directory): a window opened while the user has the file away (an editor's save, or a new file
// about to be written) grades through the file the other window found, never making one of its
// own that the next start would find first, and shows the saved grade once it is there.
TEST(EnginePresent, AWindowOpenedWhileTheLutFileIsAwayFollowsTheFileAnotherWindowFound) {
    testsupport::TempDir dir;
    // A name the search finds nowhere else (not in this source tree either).
    const std::string configured = "assets/luts/shared-by-every-window.cube";
    const std::string file = dir.Write("game/" + configured, "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
    const testsupport::ScopedWorkingDirectory cwd(dir.path());
    Glimmerstack::postprocessing::Lut3DConfig config = InvertLut(configured);
    config.createIfMissing = true;
    config.hotReload = true;
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 0;
    constexpr int kMostFrames = 10000;  // a two-point table is read within a few
    unsigned first = 0, joined = 0;
    int blackAt = 0;
    Pixels before, whileAway, saved;
    std::string found;
    game.init = [&](Engine& e) {
        first = e.CreateOutputWindow(testsupport::TinyWindow("found the file", kSize, kSize));
        Upload(e.WindowRenderTarget(first).ColorTex(), kSize, kSize, MakePattern(kSize));
        e.ConfigureWindowLut3D(first, config);
    };
    game.render = [&](Engine& e, int frame, double) {
        if (frame == 2) {
            before = ReadWindow(e, first);
            std::filesystem::remove(file);
            joined = e.CreateOutputWindow(testsupport::TinyWindow("opened while away", kSize, kSize));
            Upload(e.WindowRenderTarget(joined).ColorTex(), kSize, kSize, MakePattern(kSize));
            e.ConfigureWindowLut3D(joined, config);
        }
        e.PresentWindow(first);
        if (joined != 0) e.PresentWindow(joined);
        if (frame == 4) {
            whileAway = ReadWindow(e, joined);
            dir.Write("game/" + configured, "LUT_3D_SIZE 2\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n");
        }
        if (frame > 4) {
            saved = ReadWindow(e, joined);
            if (CountDifferent(saved, kSize, kSize, [](int, int) { return Rgba{0, 0, 0, 255}; }) == 0) blackAt = frame;
        }
        if (blackAt != 0 || frame == kMostFrames) {
            if (const std::filesystem::path* kept = e.SharedLutFiles()->Find(configured)) found = kept->string();
            e.RequestQuit();
        }
    };
    const std::string out = testsupport::CaptureStdout(
        [&] { testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden")); });
    EXPECT_EQ(CountDifferent(before, kSize, kSize, [](int x, int y) { return Inverted(PatternAt(x, y)); }), 0);
    EXPECT_EQ(out.find("Created identity LUT"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/assets")) << "a LUT file was made where the search finds it first";
    EXPECT_EQ(CountDifferent(whileAway, kSize, kSize, PatternAt), 0) << "graded with nothing while the file is away";
    EXPECT_NE(blackAt, 0) << "the window opened while the file was away never took the saved grade";
    EXPECT_EQ(found, file);
}
