// Program entry: starts the engine with the game's settings and turns the outcome into an exit
// code. No command-line arguments are read.

#include <exception>
#include <iostream>
#include <memory>

#include "engine/Engine.h"
#include "game/FlitterwingGame.h"

int main() {
    std::cout << "[Main] Starting Flitterwing" << std::endl;
    // Destroyed in reverse order on every path: the game first, then the settings, the engine.
    std::unique_ptr<Glimmerstack::Engine> engine;
    std::unique_ptr<Glimmerstack::EngineConfig> config;
    std::unique_ptr<Flitterwing::FlitterwingGame> game;
    const auto release = [&] {
        game.reset();
        config.reset();
        engine.reset();
    };
    try {
        engine = std::make_unique<Glimmerstack::Engine>();
        config = std::make_unique<Glimmerstack::EngineConfig>();
        config->width = 1280;
        config->height = 720;
        config->title = "Flitterwing";
        config->glDebug = true;
        config->vsync = false;
        config->presentFxaa = true;
        config->frameIntervalMs = 0.0;
        config->fixedIntervalMs = 20.0;
        config->resizable = true;
        config->fullscreen = false;
        config->monitor = 0;
        config->transparentFramebuffer = 0;
        config->borderless = true;
        config->borderlessExtraWidth = 1;
        config->borderlessExtraHeight = 0;
        game = std::make_unique<Flitterwing::FlitterwingGame>();
        engine->Run(*game, *config);
        std::cout << "[Main] Engine finished normally" << std::endl;
    } catch (const std::exception& e) {
        release();
        std::cerr << "[Main][Exception] " << e.what() << std::endl;
        return 1;
    } catch (...) {
        release();
        std::cerr << "[Main][Exception] unknown exception" << std::endl;
        return 2;
    }
    release();
    return 0;
}
