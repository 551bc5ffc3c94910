#pragma once
// How the engine opens its windows and paces its loop: the game passes one to Engine::Run (the
// hidden context's window and the loop) and one per output window it creates.

#include <string>

namespace Glimmerstack {

struct EngineConfig {
    int width = 1280;
    int height = 720;
    std::string title = "Flitterwing";
    bool glDebug = true;
    bool vsync = false;
    bool presentFxaa = true;
    double frameIntervalMs = 0.0;  // 0 or less: a frame on every loop pass
    double fixedIntervalMs = 20.0; // 0 or less: a fixed update on every loop pass
    bool resizable = true;
    bool fullscreen = false;
    int monitor = 0;
    int transparentFramebuffer = 0;
    bool borderless = true;
    int borderlessExtraWidth = 1;
    int borderlessExtraHeight = 0;
};

}  // namespace Glimmerstack
