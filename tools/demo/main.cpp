// Engine demo, started by scripts/run until the game exists: two output windows show the same
// animated test pattern (colour bars, a grey ramp and a moving disc), the left one plain, the
// right one graded through a warm LUT (tools/demo/demo.cube, reloaded when the file changes).
// Runs until both windows are closed, or for GLIMMERSTACK_DEMO_FRAMES frames when that
// variable is set. config.ini's width and height apply to both windows.

#include "engine/Engine.h"
#include "engine/GpuProgram.h"
#include "engine/Window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using Glimmerstack::Engine;

const char* kVertex = R"(#version 450 core
out vec2 vUv;
const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
void main() {
    vUv = kCorners[gl_VertexID];
    gl_Position = vec4(vUv * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragment = R"(#version 450 core
uniform float uTime;
uniform float uAspect;
in vec2 vUv;
out vec4 fragColor;
const vec3 kBars[7] = vec3[7](vec3(0.75), vec3(0.75, 0.75, 0.0), vec3(0.0, 0.75, 0.75), vec3(0.0, 0.75, 0.0),
                              vec3(0.75, 0.0, 0.75), vec3(0.75, 0.0, 0.0), vec3(0.0, 0.0, 0.75));
void main() {
    vec3 colour = vUv.y > 0.35 ? kBars[int(min(vUv.x * 7.0, 6.0))] : vec3(floor(vUv.x * 16.0) / 15.0);
    vec2 centre = vec2(0.5 + 0.35 * cos(uTime), 0.6 + 0.25 * sin(uTime * 1.3));
    vec2 d = (vUv - centre) * vec2(uAspect, 1.0);
    float disc = smoothstep(0.12, 0.11, length(d));
    fragColor = vec4(mix(colour, vec3(1.0, 0.55, 0.2), disc), 1.0);
}
)";

long FrameLimit() {
    const char* text = std::getenv("GLIMMERSTACK_DEMO_FRAMES");
    int frames = 0;
    return text && Glimmerstack::TryParseInt(text, frames) && frames >= 0 ? frames : -1;
}

class DemoGame final : public Glimmerstack::IGame {
public:
    void OnInit(Engine& engine) override {
        Glimmerstack::EngineConfig window;
        window.width = 480;
        window.height = 270;
        window.title = "Glimmerstack Demo - plain";
        plain_ = engine.CreateOutputWindow(window);
        window.title = "Glimmerstack Demo - graded";
        graded_ = engine.CreateOutputWindow(window);
        if (GLFWwindow* left = engine.DebugGetGlfwWindow(plain_)) glfwSetWindowPos(left, 40, 60);
        if (GLFWwindow* right = engine.DebugGetGlfwWindow(graded_)) glfwSetWindowPos(right, 40 + window.width + 20, 60);

        Glimmerstack::postprocessing::Lut3DConfig lut;
        lut.path = "tools/demo/demo.cube";
        lut.createIfMissing = false;
        engine.ConfigureWindowLut3D(graded_, lut);

        pattern_.LoadFromSource(kVertex, kFragment);
        glGenVertexArrays(1, &vao_);  // the hidden context's, where the pattern is drawn
        limit_ = FrameLimit();
    }

    void OnUpdate(Engine& engine, double dt) override {
        time_ += dt;
        if (limit_ >= 0 && ++frames_ >= limit_) engine.RequestQuit();
    }

    void OnFixedUpdate(Engine&, double) override {}

    void OnRender(Engine& engine, double) override {
        for (unsigned id : {plain_, graded_}) {
            if (!engine.IsWindowValid(id)) continue;
            Glimmerstack::RenderTarget& target = engine.WindowRenderTarget(id);
            target.BindForRender();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);  // depth testing is on in the hidden context
            pattern_.Use();
            glUniform1f(pattern_.GetUniformLocation("uTime"), static_cast<float>(time_));
            glUniform1f(pattern_.GetUniformLocation("uAspect"),
                        static_cast<float>(target.Width()) / static_cast<float>(target.Height()));
            glBindVertexArray(vao_);
            glDrawArrays(GL_TRIANGLES, 0, 6);
            glBindVertexArray(0);
            engine.PresentWindow(id);
        }
    }

    void OnShutdown(Engine&) override {
        glDeleteVertexArrays(1, &vao_);
        pattern_.Destroy();
    }

private:
    unsigned plain_ = 0;
    unsigned graded_ = 0;
    Glimmerstack::GpuProgram pattern_;
    GLuint vao_ = 0;
    double time_ = 0.0;
    long limit_ = -1;
    long frames_ = 0;
};

Glimmerstack::EngineConfig HiddenConfig() {
    Glimmerstack::EngineConfig config;
    config.title = "Glimmerstack Demo";
    config.glDebug = true;
    return config;
}

}  // namespace

int main() {
    try {
        // The game object dies before the engine, as the game's entry will do it.
        Engine engine;
        DemoGame game;
        engine.Run(game, HiddenConfig());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[Demo][Exception] %s\n", e.what());
        return 1;
    }
    return 0;
}
