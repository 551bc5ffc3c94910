// A real window on a private X server, driven by xdotool: the GLFW platform feeds the same
// edges the headless tests check through their own platform.
#include "engine/Input.h"

#include "support/PrivateXServer.h"
#include "support/XdotoolScript.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using testsupport::FirstLineOf;

// Runs passes until the predicate holds (or about 2 s went by); true when it held.
template <class Pred>
bool PassUntil(Glimmerstack::Input& input, GLFWwindow* window, Pred pred) {
    for (int i = 0; i < 100; ++i) {
        input.NewFrame();
        glfwPollEvents();
        input.Poll(window);
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(InputWindow, XdotoolKeyAndMouseReachThePolledState) {
    testsupport::PrivateXServer server;
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    const char* title = "Input edge test";
    GLFWwindow* window = glfwCreateWindow(64, 64, title, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    glfwPollEvents();

    const std::string id = FirstLineOf("DISPLAY=" + server.display() + " xdotool search --sync --name '" + title + "'");
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(server.Run("xdotool windowfocus --sync " + id), 0);

    auto input = std::make_unique<Glimmerstack::Input>();
    EXPECT_TRUE(PassUntil(*input, window, [&] { return input->IsFocused(); }));
    EXPECT_GT(input->KeyScanCode(GLFW_KEY_A), 0);
    EXPECT_EQ(input->KeyScanCode(GLFW_KEY_A - 60), -1);  // below 32: no scancode, never 0

    ASSERT_EQ(server.Run("xdotool keydown a"), 0);
    EXPECT_TRUE(PassUntil(*input, window, [&] { return input->KeyPressed(GLFW_KEY_A); }));
    // Held on: down in the next pass without a second press.
    EXPECT_TRUE(PassUntil(*input, window, [&] { return true; }));
    EXPECT_TRUE(input->KeyDown(GLFW_KEY_A));
    EXPECT_FALSE(input->KeyPressed(GLFW_KEY_A));
    ASSERT_EQ(server.Run("xdotool keyup a"), 0);
    EXPECT_TRUE(PassUntil(*input, window, [&] { return input->KeyReleased(GLFW_KEY_A); }));
    EXPECT_FALSE(input->KeyDown(GLFW_KEY_A));

    ASSERT_EQ(server.Run("xdotool mousemove --window " + id + " 10 10"), 0);
    EXPECT_TRUE(PassUntil(*input, window, [&] { return input->IsHovered(); }));
    ASSERT_EQ(server.Run("xdotool mousemove --window " + id + " 30 25"), 0);
    EXPECT_TRUE(PassUntil(*input, window, [&] { return input->MouseDeltaX() != 0.0; }));
    EXPECT_EQ(input->MouseDeltaX(), 20.0);
    EXPECT_EQ(input->MouseDeltaY(), 15.0);

    glfwDestroyWindow(window);
    glfwTerminate();
}

}  // namespace
