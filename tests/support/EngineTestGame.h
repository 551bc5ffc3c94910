#pragma once
// A game for engine tests: callbacks as lambdas, a log of the callback order, and a quit
// request after a few frames (the loop never sleeps while a window exists).

#include "engine/Engine.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ScriptedGame : public Glimmerstack::IGame {
public:
    using Engine = Glimmerstack::Engine;
    std::function<void(Engine&)> init;
    std::function<void(Engine&, int frame, double dt)> update;  // frame counts from 1
    std::function<void(Engine&, double dt)> fixed;
    std::function<void(Engine&, int frame, double dt)> render;
    std::function<void(Engine&)> shutdown;
    int quitAfterFrames = 3;  // 0: never requests a quit itself

    std::vector<std::string> log;
    int frames = 0;
    GLFWwindow* hiddenContext = nullptr;  // what was current in OnInit

    void OnInit(Engine& engine) override {
        hiddenContext = glfwGetCurrentContext();
        log.push_back("init");
        if (init) init(engine);
    }
    void OnUpdate(Engine& engine, double dt) override {
        ++frames;
        log.push_back("update");
        if (update) update(engine, frames, dt);
    }
    void OnFixedUpdate(Engine& engine, double dt) override {
        log.push_back("fixed");
        if (fixed) fixed(engine, dt);
    }
    void OnRender(Engine& engine, double dt) override {
        log.push_back("render");
        if (render) render(engine, frames, dt);
        if (quitAfterFrames > 0 && frames >= quitAfterFrames) engine.RequestQuit();
    }
    void OnShutdown(Engine& engine) override {
        log.push_back(glfwGetCurrentContext() == hiddenContext ? "shutdown" : "shutdown-wrong-context");
        if (shutdown) shutdown(engine);
    }
};

// A tiny window that costs little under llvmpipe.
inline Glimmerstack::EngineConfig TinyWindow(const std::string& title, int width = 32, int height = 32) {
    Glimmerstack::EngineConfig c;
    c.title = title;
    c.width = width;
    c.height = height;
    c.glDebug = false;
    c.presentFxaa = false;
    return c;
}

// Xvfb now and then refuses a connection right after another test's teardown; Run throws
// before it creates anything then, so it may be tried again.
inline void RunEngine(Glimmerstack::Engine& engine, Glimmerstack::IGame& game,
                      Glimmerstack::EngineConfig const& config) {
    for (int attempt = 0;; ++attempt) {
        try {
            engine.Run(game, config);
            return;
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()) != "glfwInit failed" || attempt >= 20) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

// RGBA8 pixels of the bound read framebuffer's back buffer, bottom row first.
inline std::vector<unsigned char> ReadBackbuffer(int width, int height) {
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

}  // namespace testsupport
