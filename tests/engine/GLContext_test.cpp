/*
 * Checks the GL context's text helpers, which need no live context. Hex must print upper case
 * without padding. DebugCallback must print one named line per message. GlfwErrorCallback must
 * print nothing.
 */
#include "engine/GLContext.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::CaptureStderr;

// 36053 is 0x8CD5, and -1 prints as its 32-bit two's complement, 0xFFFFFFFF.
TEST(GLContext, HexIsUpperCaseWithoutLeadingZerosAndTwosComplementForNegatives) {
    const struct {
        int value;
        const char* text;
    } cases[] = {{36053, "0x8CD5"}, {0, "0x0"}, {0x8CE0, "0x8CE0"}, {-1, "0xFFFFFFFF"}, {255, "0xFF"}};
    for (const auto& c : cases) EXPECT_EQ(Glimmerstack::Hex(c.value), c.text) << c.value;
}

// Messages without the framebuffer error text touch no GL state, so they need no context.
TEST(GLContext, DebugMessageIsOneNamedLine) {
    // Unknown enum values print as <unknown ...> placeholders, a null message prints <null>, and
    // an id of 4294967295 prints unsigned.
    const struct {
        GLenum source, type, severity;
        GLuint id;
        const char* message;
        const char* line;
    } cases[] = {
        {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, 1282, "bad call",
         "GL DEBUG source=API type=ERROR severity=HIGH id=1282: bad call\n"},
        {GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_SEVERITY_NOTIFICATION, 0, "",
         "GL DEBUG source=WINDOW_SYSTEM type=PORTABILITY severity=NOTIFICATION id=0: \n"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_LOW, 7, nullptr,
         "GL DEBUG source=SHADER_COMPILER type=POP_GROUP severity=LOW id=7: <null>\n"},
        {0x1234, 0x1235, 0x1236, 4294967295u, "x",
         "GL DEBUG source=<unknown source> type=<unknown type> severity=<unknown severity> id=4294967295: x\n"},
        // Another framebuffer problem without the exact error name: still one line, no dump.
        {GL_DEBUG_SOURCE_OTHER, GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_MEDIUM, 3, "framebuffer incomplete",
         "GL DEBUG source=OTHER type=MARKER severity=MEDIUM id=3: framebuffer incomplete\n"},
    };
    for (const auto& c : cases) {
        const std::string out = CaptureStderr(
            [&] { Glimmerstack::DebugCallback(c.source, c.type, c.id, c.severity, 999, c.message, nullptr); });
        EXPECT_EQ(out, c.line);
    }
}

TEST(GLContext, GlfwErrorsAreSwallowed) {
    // The GLFW error code and description are dropped: nothing reaches stderr.
    EXPECT_EQ(CaptureStderr([] { Glimmerstack::GlfwErrorCallback(0x10008, "X11: Failed to open display"); }), "");
}
