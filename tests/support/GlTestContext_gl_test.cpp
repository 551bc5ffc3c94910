#include "GlTestContext.h"

#include <gtest/gtest.h>

// The fixture itself: every GL test relies on a 4.5 core context being current.
TEST(GlTestContext, GivesCurrentCoreContextOf45OrLater) {
    testsupport::GlTestContext ctx;
    GLint major = 0, minor = 0, mask = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto px = testsupport::GlTestContext::ReadPixelsRgba(0, 0, 1, 1);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
}
