// The loading screen's poster: loading replaces (or, when it fails, drops) the previous poster,
// the cover fit and pan follow the poster's size, the drawing shows the panned part of it, and
// the renderer can be torn down twice and made again.

#include "game/SplashScreen.h"

#include "engine/FileLimits.h"
#include "game/FlitterwingGame.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <vector>

#include "support/GlTestContext.h"
#include "support/PngFixtures.h"
#include "support/TestSupport.h"

using Flitterwing::SplashScreen;
using testsupport::GlTestContext;

namespace {

// A poster `w` x `h` whose top half is red and bottom half blue (rows top first, as files are).
std::string WritePoster(const testsupport::TempDir& dir, const char* name, int w, int h) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            const bool top = y < h / 2;
            p[0] = top ? 255 : 0;
            p[1] = 0;
            p[2] = top ? 0 : 255;
            p[3] = 255;
        }
    }
    const std::string path = dir.path() + "/" + name;
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0);
    return path;
}

void ExpectRect(const glm::vec4& r, float u0, float v0, float u1, float v1) {
    EXPECT_NEAR(r.x, u0, 1e-5f);
    EXPECT_NEAR(r.y, v0, 1e-5f);
    EXPECT_NEAR(r.z, u1, 1e-5f);
    EXPECT_NEAR(r.w, v1, 1e-5f);
}

}  // namespace

TEST(SplashScreenGl, LoadingReplacesOrDropsThePoster) {
    GlTestContext ctx;
    testsupport::TempDir dir;
    SplashScreen splash;
    ASSERT_TRUE(splash.LoadPoster(WritePoster(dir, "wide.png", 1000, 500)).Loaded());
    EXPECT_TRUE(splash.HasPoster());
    EXPECT_EQ(splash.ImageWidth(), 1000);
    const unsigned first = splash.Texture();
    EXPECT_TRUE(glIsTexture(first));
    splash.MarkPresented(3.0);

    ASSERT_TRUE(splash.LoadPoster(WritePoster(dir, "tall.png", 500, 1000)).Loaded());
    EXPECT_EQ(splash.ImageWidth(), 500);
    EXPECT_EQ(splash.ImageHeight(), 1000);
    EXPECT_EQ(splash.LastPresentTime(), -1.0);
    const unsigned second = splash.Texture();
    if (second != first) {
        EXPECT_FALSE(glIsTexture(first));  // the old poster is not kept alive
    }

    // A file that does not decode leaves no poster, and no texture behind.
    EXPECT_FALSE(splash.LoadPoster(dir.Write("broken.png", "not a png")).Loaded());
    EXPECT_FALSE(splash.HasPoster());
    EXPECT_EQ(splash.Texture(), 0u);
    EXPECT_FALSE(glIsTexture(second));
    EXPECT_EQ(splash.ImageWidth(), 0);
    ExpectRect(splash.UvRect(1000, 500, 1.0, 0.0, 60.0f), 0.0f, 0.0f, 1.0f, 1.0f);
    splash.DestroyPoster();  // twice is harmless
    EXPECT_FALSE(splash.HasPoster());
}

// A poster is judged by its file's size and its header's sides before anything is decoded: over
// either limit it is refused naming the file and the limit, and there is no poster.
TEST(SplashScreenGl, OversizedPostersAreRefusedBeforeDecoding) {
    GlTestContext ctx;
    testsupport::TempDir dir;
    const int side = Glimmerstack::fileLimits::kPosterMaxSide;
    SplashScreen splash;
    ASSERT_TRUE(splash.LoadPoster(WritePoster(dir, "edge.png", side, 2)).Loaded());
    EXPECT_EQ(splash.ImageWidth(), side);

    const std::string declared = dir.Write("declared.png", testsupport::PngDeclaring(16384, 16384));
    const std::string wide = WritePoster(dir, "wide.png", side + 1, 2);
    const std::string big = dir.WriteSparse("big.png", std::uintmax_t{2} << 30, testsupport::PngDeclaring(4, 4));
    const std::pair<std::string, std::string> cases[] = {
        {declared, declared + " is 16384 x 16384 pixels, over the 4096 pixel limit for a side"},
        {wide, wide + " is 4097 x 2 pixels, over the 4096 pixel limit for a side"},
        {big, big + " is 2147483648 bytes, over the 256 MiB limit for an image file"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(splash.LoadPoster(WritePoster(dir, "small.png", 2, 2)).Loaded());
        const Glimmerstack::ImageLoadResult result = splash.LoadPoster(path);
        EXPECT_EQ(result.status, Glimmerstack::ImageLoadStatus::Refused);
        EXPECT_EQ(result.message, message);
        EXPECT_FALSE(splash.HasPoster());
        EXPECT_EQ(splash.Texture(), 0u);
    }
}

// The game skips a refused poster as it does a missing one, with one line saying why.
TEST(SplashScreenGl, GameStartsWithoutARefusedPosterAndSaysWhy) {
    GlTestContext ctx;
    testsupport::TempDir dir;
    const std::string poster = dir.Write("assets/images/PosterSplash.png", testsupport::PngDeclaring(16384, 16384));
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    Flitterwing::FlitterwingGame game;
    const std::string out = testsupport::CaptureStdout([&] { game.LoadSplashTexture(); });
    EXPECT_EQ(out, "[Splash][WARN] Poster skipped: " + poster + " is 16384 x 16384 pixels, over the 4096 pixel limit for a side\n");
    EXPECT_FALSE(game.splash.HasPoster());
    game.DestroySplashTexture();
}

TEST(SplashScreenGl, CoverFitAndPanFollowThePosterSize) {
    GlTestContext ctx;
    testsupport::TempDir dir;
    SplashScreen splash;
    ASSERT_TRUE(splash.LoadPoster(WritePoster(dir, "wide.png", 1000, 500)).Loaded());
    // The middle half of the width fills a square view; the whole height fits, so no pan shows.
    ExpectRect(splash.UvRect(1000, 1000, 40.0, 10.0, 60.0f), 0.25f, 0.0f, 0.75f, 1.0f);

    ASSERT_TRUE(splash.LoadPoster(WritePoster(dir, "tall.png", 500, 1000)).Loaded());
    ExpectRect(splash.UvRect(1000, 500, 10.0, 10.0, 60.0f), 0.0f, 0.75f, 1.0f, 1.0f);     // top quarter
    ExpectRect(splash.UvRect(1000, 500, 40.0, 10.0, 60.0f), 0.0f, 0.375f, 1.0f, 0.625f);  // half way down
    ExpectRect(splash.UvRect(1000, 500, 70.0, 10.0, 60.0f), 0.0f, 0.0f, 1.0f, 0.25f);     // bottom quarter
    ExpectRect(splash.UvRect(1000, 500, 130.0, 10.0, 60.0f), 0.0f, 0.75f, 1.0f, 1.0f);    // and back up
    ExpectRect(splash.UvRect(1000, 500, 5.0, 10.0, 60.0f), 0.0f, 0.75f, 1.0f, 1.0f);      // start in the future
    ExpectRect(splash.UvRect(1000, 500, 10.0015, 10.0, 0.0f), 0.0f, 0.375f, 1.0f, 0.625f);  // 0 s takes 1 ms

    const Glimmerstack::IntRect cover = splash.DestinationRect(1000, 500);
    EXPECT_EQ(cover.x, 0);
    EXPECT_EQ(cover.y, -750);
    EXPECT_EQ(cover.w, 1000);
    EXPECT_EQ(cover.h, 2000);
}

TEST(SplashScreenGl, DrawsThePannedPartAndSurvivesTeardown) {
    GlTestContext ctx;
    testsupport::TempDir dir;
    SplashScreen splash;
    ASSERT_TRUE(splash.LoadPoster(WritePoster(dir, "tall.png", 4, 8)).Loaded());
    splash.InitRenderer();

    GLuint fbo = 0, color = 0;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 8, 4);
    const auto centre = [&](double t) {
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        splash.Draw(8, 4, splash.UvRect(8, 4, t, 0.0, 60.0f));
        const std::vector<unsigned char> px = GlTestContext::ReadPixelsRgba(4, 2, 1, 1);
        return std::vector<int>{px[0], px[1], px[2]};
    };
    EXPECT_EQ(centre(0.0), (std::vector<int>{255, 0, 0}));   // the poster's top (red) at the start
    EXPECT_EQ(centre(60.0), (std::vector<int>{0, 0, 255}));  // its bottom (blue) after one pan

    splash.DestroyRenderer();
    splash.DestroyRenderer();  // twice is harmless
    EXPECT_EQ(centre(0.0), (std::vector<int>{0, 255, 0}));   // nothing is drawn without a renderer
    splash.InitRenderer();
    EXPECT_EQ(centre(0.0), (std::vector<int>{255, 0, 0}));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    splash.DestroyRenderer();
    splash.DestroyPoster();
}
