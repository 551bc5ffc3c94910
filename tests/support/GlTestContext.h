#pragma once
// A hidden GLFW window with a current OpenGL 4.5 core context for GL tests.
// One per test (or per suite): construction makes the context current, destruction tears
// the window down and terminates GLFW. Needs an X display (Xvfb in CI).

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <string>
#include <vector>

namespace testsupport {

class GlTestContext {
public:
    explicit GlTestContext(int width = 64, int height = 64);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    GLFWwindow* window() const { return window_; }

    // Reads back RGBA8 pixels of the currently bound read framebuffer, bottom row first.
    static std::vector<unsigned char> ReadPixelsRgba(int x, int y, int w, int h);

private:
    GLFWwindow* window_ = nullptr;
};

}  // namespace testsupport
