// Install puts the package's settings on a real window's grading pass.
#include "packages/postProcessingLut/PostProcessingLut.h"

#include "engine/Engine.h"
#include "support/EngineTestGame.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

using Glimmerstack::Engine;
namespace lut = Glimmerstack::packages::postProcessingLut;

// One engine run drives the test: init creates two 4 by 4 windows and fills the first one's render
// target with grey. Render frames 1 and 2 then install the LUT with grading on and then off. Frame
// 3 comes after that window was asked to close.
TEST(LutPackageInstall, GradesTheWindowAndRejectsIdsWithoutAWindow) {
    testsupport::TempDir dir;
    const std::string cube =
        dir.Write("invert.cube", "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
    Engine engine;
    testsupport::ScriptedGame game;
    // Zero means the game never quits by itself; render ends the run with RequestQuit at frame 3.
    game.quitAfterFrames = 0;
    unsigned id = 0;
    std::vector<std::vector<unsigned char>> shown;
    std::vector<std::string> errors;
    game.init = [&](Engine& e) {
        id = e.CreateOutputWindow(testsupport::TinyWindow("install", 4, 4));
        // The second window stays open after the first is asked to close at frame 2, so the run
        // reaches frame 3.
        e.CreateOutputWindow(testsupport::TinyWindow("install other", 4, 4));
        // Every byte, alpha included, is 60, giving the grading pass a known input for the first
        // window.
        const std::vector<unsigned char> grey(4 * 4 * 4, 60);
        glBindTexture(GL_TEXTURE_2D, e.WindowRenderTarget(id).ColorTex());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    };
    game.render = [&](Engine& e, int frame, double) {
        lut::Config config;
        config.path = cube;
        config.hotReload = false;
        if (frame == 3) {  // the window closed in the previous pass
            // ThrownMessage returns the exception's text, so the message from Install on the
            // closed id can be compared below.
            errors.push_back(testsupport::ThrownMessage([&] { lut::Install(e, id, config); }));
            e.RequestQuit();
            return;
        }
        config.enabled = frame == 1;  // a second Install switches grading off again
        lut::Install(e, id, config);
        e.PresentWindow(id);
        // The window's back buffer is bound and its bottom-left pixel is read after presenting, so
        // shown holds what the window displayed; the shared context is bound again afterwards.
        e.BindWindowBackbuffer(id);
        shown.push_back(testsupport::ReadBackbuffer(1, 1));
        e.BindSharedContext();
        if (frame == 2) {
            e.RequestQuit(id);
            // Id 0 is rejected with the same message as the closed window.
            errors.push_back(testsupport::ThrownMessage([&] { lut::Install(e, 0, config); }));
        }
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    // Only frames 1 and 2 present; frame 3 returns before reading.
    ASSERT_EQ(shown.size(), 2u);
    // 255 - 60 = 195, with a tolerance of 2 for the pass's rounding.
    EXPECT_NEAR(shown[0][0], 255 - 60, 2) << "inverted";
    EXPECT_EQ(shown[1][0], 60) << "plain again";
    EXPECT_EQ(errors, std::vector<std::string>(2, "ConfigureWindowLut3D(windowId): invalid window"));
}

}  // namespace
