#include "GlTestContext.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace testsupport {

GlTestContext::GlTestContext(int width, int height) {
    // Xvfb now and then refuses a connection that follows right after the previous test's
    // teardown ("Failed to open display"); a short retry keeps GL tests from flaking on it.
    bool initialised = false;
    for (int attempt = 0; attempt < 20 && !initialised; ++attempt) {
        initialised = glfwInit() == GLFW_TRUE;
        if (!initialised) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!initialised) throw std::runtime_error("GlTestContext: glfwInit failed (no display?)");
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(width, height, "gl test", nullptr, nullptr);
    if (!window_) {
        glfwTerminate();
        throw std::runtime_error("GlTestContext: window creation failed");
    }
    glfwMakeContextCurrent(window_);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        glfwDestroyWindow(window_);
        glfwTerminate();
        throw std::runtime_error("GlTestContext: glewInit failed");
    }
    glGetError();  // GLEW may leave GL_INVALID_ENUM behind on core profiles.
}

GlTestContext::~GlTestContext() {
    glfwMakeContextCurrent(nullptr);
    if (window_) glfwDestroyWindow(window_);
    glfwTerminate();
}

std::vector<unsigned char> GlTestContext::ReadPixelsRgba(int x, int y, int w, int h) {
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

}  // namespace testsupport
