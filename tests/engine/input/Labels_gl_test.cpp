// Key names from GLFW's layout lookup, on a private X server that starts with the US layout so
// no layout switch elsewhere can change what it types.
#include "engine/input/Labels.h"

#include "engine/input/BindingText.h"
#include "engine/input/Registry.h"
#include "support/PrivateXServer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

using namespace Glimmerstack::modules::inputCore;

TEST(LabelsLayout, KeyNamesUnderTheUsLayout) {
    testsupport::PrivateXServer server;
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    // Without GLFW these fall to "Key(59)" and "Key(47)": only the layout lookup names them.
    EXPECT_EQ(KeyName(GLFW_KEY_SEMICOLON), ";");
    EXPECT_EQ(KeyName(GLFW_KEY_SLASH), "/");
    EXPECT_EQ(KeyName(GLFW_KEY_A), "A");
    EXPECT_EQ(KeyName(GLFW_KEY_SPACE), "Space");
    EXPECT_EQ(KeyName(GLFW_KEY_RIGHT_CONTROL), "RightControl");
    EXPECT_EQ(KeyName(GLFW_KEY_MENU), "Key(348)");
    // By scancode alone when the key is unknown.
    EXPECT_EQ(KeyName(-1, glfwGetKeyScancode(GLFW_KEY_SEMICOLON)), ";");
    EXPECT_EQ(BindingToString(Registry::KeyButton("Hover", GLFW_KEY_SEMICOLON, KeyboardLayoutMode::ByKeyCode)),
              "Key ;");
    glfwTerminate();
}

}  // namespace
