#pragma once
// Runs a game under the real engine in a temporary working directory whose config.ini asks for
// a small window (llvmpipe is slow), and returns what the run wrote to standard output.

#include <string>

#include "engine/Engine.h"
#include "support/TestSupport.h"

namespace gametest {

inline std::string RunInTempDir(Glimmerstack::IGame& game, int width, int height) {
    testsupport::TempDir dir;
    dir.Write("config.ini", "width=" + std::to_string(width) + "\nheight=" + std::to_string(height) + "\n");
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    Glimmerstack::Engine engine;
    Glimmerstack::EngineConfig config;
    config.width = width;
    config.height = height;
    return testsupport::CaptureStdout([&] { engine.Run(game, config); });
}

}  // namespace gametest
