// Engine demo: one window, a spinning colour triangle drawn with a GpuProgram into a
// RenderTarget, blitted to the window. Runs until the window closes, or for
// GLIMMERSTACK_DEMO_FRAMES frames when that variable is set. config.ini's width and height apply.

#include "engine/GLContext.h"
#include "engine/GpuProgram.h"
#include "engine/RenderTarget.h"
#include "engine/Window.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace {

const char* kVertex = R"(#version 450 core
uniform mat4 uRotation;
out vec3 vColor;
const vec2 kCorners[3] = vec2[3](vec2(0.0, 0.8), vec2(-0.7, -0.6), vec2(0.7, -0.6));
const vec3 kColors[3] = vec3[3](vec3(1.0, 0.3, 0.2), vec3(0.2, 1.0, 0.4), vec3(0.3, 0.4, 1.0));
void main() {
    vColor = kColors[gl_VertexID];
    gl_Position = uRotation * vec4(kCorners[gl_VertexID], 0.0, 1.0);
}
)";
const char* kFragment = R"(#version 450 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

long FrameLimit() {
    const char* text = std::getenv("GLIMMERSTACK_DEMO_FRAMES");
    if (text == nullptr) return -1;
    int frames = 0;
    return Glimmerstack::TryParseInt(text, frames) && frames >= 0 ? frames : -1;
}

// Owns GLFW and the demo window for the run, so every exit path tears them down.
class DemoWindow {
public:
    DemoWindow(int width, int height) {
        glfwSetErrorCallback(Glimmerstack::GlfwErrorCallback);
        if (!glfwInit()) throw std::runtime_error("glfwInit failed");
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        window_ = glfwCreateWindow(width, height, "Glimmerstack Demo", nullptr, nullptr);
        if (window_ == nullptr) {
            glfwTerminate();
            throw std::runtime_error("glfwCreateWindow failed");
        }
        glfwMakeContextCurrent(window_);
    }
    ~DemoWindow() {
        glfwDestroyWindow(window_);
        glfwTerminate();
    }
    DemoWindow(const DemoWindow&) = delete;
    DemoWindow& operator=(const DemoWindow&) = delete;
    GLFWwindow* get() const { return window_; }

private:
    GLFWwindow* window_ = nullptr;
};

void Run() {
    const Glimmerstack::StartupWindowConfig config = Glimmerstack::LoadStartupWindowConfig();
    DemoWindow window(config.width.value_or(640), config.height.value_or(360));
    Glimmerstack::InitGL(true);

    // GL objects die before the window (and its context) does.
    Glimmerstack::GpuProgram program;
    program.LoadFromSource(kVertex, kFragment);
    Glimmerstack::RenderTarget scene;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);

    const long limit = FrameLimit();
    for (long frame = 0; !glfwWindowShouldClose(window.get()) && (limit < 0 || frame < limit); ++frame) {
        glfwPollEvents();
        int width = 0, height = 0;
        glfwGetFramebufferSize(window.get(), &width, &height);
        if (width <= 0 || height <= 0) continue;  // minimised
        scene.ResizeIfNeeded(width, height);
        scene.BindForRender();
        glClearColor(0.06f, 0.07f, 0.1f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        const float angle = static_cast<float>(glfwGetTime());
        const float aspect = static_cast<float>(height) / static_cast<float>(width);
        const float c = std::cos(angle), s = std::sin(angle);
        const float rotation[16] = {c * aspect, s, 0, 0, -s * aspect, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        program.Use();
        program.SetUniformMat4(program.GetUniformLocation("uRotation"), rotation);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);

        scene.BlitToBackbuffer(width, height);
        glfwSwapBuffers(window.get());
    }
    glDeleteVertexArrays(1, &vao);
}

}  // namespace

int main() {
    try {
        Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[Demo][Exception] %s\n", e.what());
        return 1;
    }
    return 0;
}
