// Main-thread CPU time of one frame of the whole game: the real engine loop (input, update, fixed
// step, every window's render, swaps) with 1 and with 4 players, each joined through local
// multiplayer and so given an output window of its own, all windows 640 x 360 (the grid layout's
// cell). Needs an X display; software GL makes absolute times meaningless, the ratio of the two
// runs and their profiles are what count. Each run starts the game afresh, lets it settle, then
// measures a fixed number of frames with the thread CPU clock (UseManualTime: the reported time
// is main-thread CPU per frame, whatever the rasteriser threads do). Beside the time, per frame of
// the measured ones: "allocs", the C++ heap allocations (operator new) of the main thread, and
// "paths", the runtime path searches; a steady frame should need neither.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/CountingAllocator.h"
#include "engine/Engine.h"
#include "engine/File.h"
#include "game/FlitterwingGame.h"

namespace {

namespace lm = Glimmerstack::packages::localMultiplayer;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kWarmupFrames = 12;
constexpr int kMeasuredFrames = 30;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The game with `players` joined at start-up: the first on the keyboard and mouse (its window
// takes the lobby's place), the others on gamepads, as the join presses would make them.
class FrameBenchGame : public Flitterwing::FlitterwingGame {
public:
    explicit FrameBenchGame(int playerCount) : players(playerCount) {}

    void OnInit(Glimmerstack::Engine& engine) override {
        FlitterwingGame::OnInit(engine);
        for (int i = 0; i < players; ++i) {
            const lm::SourceClaim claim =
                i == 0 ? lm::SourceClaim{lm::SourceKind::KeyboardMouse, 0} : lm::SourceClaim{lm::SourceKind::Gamepad, i - 1};
            multiplayer.AddPlayer("default", claim);
        }
        // The loop's next frame starts by emptying the events: hand the joins over now.
        HandleMultiplayerEvents(engine);
    }
    // The measured frames are whole loop passes, from one update to the update kMeasuredFrames later.
    void OnUpdate(Glimmerstack::Engine& engine, double dt) override {
        if (frames == kWarmupFrames) {
            start = ThreadCpuSeconds();
            startAllocations = benchsupport::ThreadAllocationCount();
            startPaths = Glimmerstack::RuntimePathResolutionCount();
        }
        if (frames == kWarmupFrames + kMeasuredFrames) {
            cpuSecondsPerFrame = (ThreadCpuSeconds() - start) / kMeasuredFrames;
            allocationsPerFrame =
                static_cast<double>(benchsupport::ThreadAllocationCount() - startAllocations) / kMeasuredFrames;
            pathsPerFrame =
                static_cast<double>(Glimmerstack::RuntimePathResolutionCount() - startPaths) / kMeasuredFrames;
            engine.RequestQuit();
        }
        ++frames;
        FlitterwingGame::OnUpdate(engine, dt);
    }
    void OnRender(Glimmerstack::Engine& engine, double dt) override {
        FlitterwingGame::OnRender(engine, dt);
        int windows = 0;
        for (const DronePlayerState& slot : playerSlots) {
            windows += engine.IsWindowValid(slot.window) && slot.window != lobbyWindow ? 1 : 0;
        }
        playerWindows = windows;
    }

    int players;
    int frames = 0;
    int playerWindows = 0;
    double start = 0.0;
    long long startAllocations = 0;
    std::uint64_t startPaths = 0;
    double cpuSecondsPerFrame = 0.0;
    double allocationsPerFrame = 0.0;
    double pathsPerFrame = 0.0;
};

// A working directory whose config.ini sizes every output window; the game's files (imgui.ini,
// LUT files) land there too, and the assets are found beside the executable's parents.
class BenchDirectory {
public:
    BenchDirectory() {
        path = std::filesystem::temp_directory_path() / ("flitterwing_frame_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "config.ini") << "width=" << kWidth << "\nheight=" << kHeight << "\n";
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~BenchDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    BenchDirectory(const BenchDirectory&) = delete;
    BenchDirectory& operator=(const BenchDirectory&) = delete;

private:
    std::filesystem::path path;
    std::filesystem::path previous;
};

// The game's own log lines would bury the benchmark table.
class QuietStdout {
public:
    QuietStdout() : saved(std::cout.rdbuf(sink.rdbuf())) {}
    ~QuietStdout() { std::cout.rdbuf(saved); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    std::ostringstream sink;
    std::streambuf* saved;
};

void BM_GameFrame(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BenchDirectory directory;
        FrameBenchGame game(players);
        {
            QuietStdout quiet;
            Glimmerstack::Engine engine;
            Glimmerstack::EngineConfig config;
            config.width = kWidth;
            config.height = kHeight;
            config.vsync = false;
            config.frameIntervalMs = 0.0;
            engine.Run(game, config);
        }
        if (game.frames <= kWarmupFrames + kMeasuredFrames || game.playerWindows != players) {
            state.SkipWithError("the game did not run the measured frames with every player window");
            break;
        }
        state.SetIterationTime(game.cpuSecondsPerFrame);
        state.counters["allocs"] = game.allocationsPerFrame;
        state.counters["paths"] = game.pathsPerFrame;
    }
    state.counters["windows"] = players;
}

}  // namespace

BENCHMARK(BM_GameFrame)->ArgName("players")->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
