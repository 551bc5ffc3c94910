// Key bindings by character on a French keyboard layout, on a private X server so the layout
// change cannot reach tests running beside this one.
#include "engine/input/Registry.h"

#include "engine/Input.h"
#include "support/PrivateXServer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Glimmerstack::modules::inputCore;

// Switches the server's layout and puts the US layout back however the test ends.
class LayoutGuard {
public:
    LayoutGuard(const testsupport::PrivateXServer& server, const char* layout) : server_(server) {
        ok_ = server_.Run(std::string("setxkbmap ") + layout) == 0;
    }
    ~LayoutGuard() { server_.Run("setxkbmap us"); }
    bool ok() const { return ok_; }

private:
    const testsupport::PrivateXServer& server_;
    bool ok_ = false;
};

TEST(RegistryLayout, KeyButtonByCharacterFollowsAFrenchLayout) {
    testsupport::PrivateXServer server;
    LayoutGuard french(server, "fr");
    ASSERT_TRUE(french.ok());
    // GLFW reads the layout when it starts.
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    // Some Xvfb builds accept setxkbmap and keep their keymap; nothing here can be shown then.
    const char* name = glfwGetKeyName(GLFW_KEY_A, 0);
    const std::string nameOfA = name ? name : "";
    if (nameOfA != "q") {
        glfwTerminate();
        GTEST_SKIP() << "this X server kept its layout after setxkbmap fr (key A types '" << nameOfA << "')";
    }
    struct Case {
        int key;
        KeyboardLayoutMode mode;
        int expected;
    };
    const Case cases[] = {
        {GLFW_KEY_A, KeyboardLayoutMode::ByCharacter, GLFW_KEY_Q},  // 'a' sits where US has Q
        {GLFW_KEY_W, KeyboardLayoutMode::ByCharacter, GLFW_KEY_Z},
        {GLFW_KEY_M, KeyboardLayoutMode::ByCharacter, GLFW_KEY_SEMICOLON},
        {GLFW_KEY_A, KeyboardLayoutMode::ByKeyCode, GLFW_KEY_A},
        {GLFW_KEY_LEFT_SHIFT, KeyboardLayoutMode::ByCharacter, GLFW_KEY_LEFT_SHIFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Binding b = Registry::KeyButton("Roll", c.key, c.mode);
        EXPECT_EQ(b.glfwKey, c.expected);
        EXPECT_EQ(b.glfwScanCode, Glimmerstack::KeyScancode(c.expected));
        EXPECT_GT(b.glfwScanCode, 0);
    }
    // The composites resolve each key the same way.
    const Binding pitchRoll =
        Registry::KeyCompositeAxis2D("PitchRoll", GLFW_KEY_A, GLFW_KEY_D, GLFW_KEY_S, GLFW_KEY_W,
                                     KeyboardLayoutMode::ByCharacter);
    EXPECT_EQ(pitchRoll.children[0].children[0].glfwKey, GLFW_KEY_Q);
    EXPECT_EQ(pitchRoll.children[0].children[1].glfwKey, GLFW_KEY_D);
    EXPECT_EQ(pitchRoll.children[1].children[1].glfwKey, GLFW_KEY_Z);
    glfwTerminate();
}

}  // namespace
