// The game's per-frame input path with joined players: the game's own schema as its
// initialisation declares it, the multiplayer manager configured as the game configures it, and
// each frame what the game's update does with it. BM_PlayerEvaluation is the manager's part that
// serves the joined players: start the manager's frame, drop players whose window is gone,
// evaluate every joined player and read its control record, end the frame. BM_GameInputFrame is
// all the input work of the update: the global system's pass and the join tries besides. Both
// count heap allocations per frame besides the time.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/CountingAllocator.h"
#include "game/DroneInput.h"
#include "packages/localMultiplayer/LocalMultiplayer.h"

namespace {

namespace ic = Glimmerstack::modules::inputCore;
namespace lm = Glimmerstack::packages::localMultiplayer;

constexpr int kKeyTab = 258;
constexpr int kPadStart = 7;  // the gamepad's join button

// One window's keyboard and mouse and `pads` gamepads, all connected.
ic::RawInputFrame MakeFrame(int pads) {
    ic::RawInputFrame f;
    f.dt = 0.0;  // the game's own frame carries no time step
    ic::KeyboardMouseSource& w = f.keyboardMouseSources.emplace_back();
    w.windowId = 1;
    w.focused = w.hovered = true;
    f.gamepads.resize(static_cast<std::size_t>(pads));
    for (int i = 0; i < pads; ++i) {
        ic::RawGamepadState& pad = f.gamepads[static_cast<std::size_t>(i)];
        pad.connected = pad.isGamepad = true;
        pad.id = i;
        pad.name = "Controller with a name long enough";
        pad.guid = "030000005e040000e002000000000000";
        pad.rawButtonCount = 16;
        pad.rawAxisCount = 6;
        pad.rawButtons.assign(16, 0);
        pad.prevRawButtons.assign(16, 0);
        pad.rawAxes.assign(6, 0.0f);
    }
    return f;
}

// A press of the join control on one source (-1 the keyboard), then its release.
void PressJoin(lm::Manager& manager, ic::RawInputFrame& frame, int pad) {
    for (bool down : {true, false}) {
        ic::KeyboardMouseState& keys = frame.keyboardMouseSources[0].state;
        if (pad < 0) {
            keys.keysPressed[kKeyTab] = down;
            keys.keysDown[kKeyTab] = down;
        } else {
            ic::RawGamepadState& p = frame.gamepads[static_cast<std::size_t>(pad)];
            p.prevGamepadButtons[kPadStart] = !down;
            p.gamepadButtons[kPadStart] = down;
        }
        manager.NewFrame(frame);
        manager.ProcessJoins();
        manager.events.clear();
        manager.EndFrame();
        if (pad >= 0) frame.gamepads[static_cast<std::size_t>(pad)].prevGamepadButtons[kPadStart] = false;
    }
}

// Flight input that changes every frame: throttle and yaw keys, mouse, sticks and face buttons;
// never the join, disconnect or quit controls.
void Advance(ic::RawInputFrame& f, int n) {
    ic::KeyboardMouseState& s = f.keyboardMouseSources[0].state;
    for (int k : {65, 68, 69, 81, 83, 87, 340}) {
        const bool was = s.keysDown[k];
        const bool now = ((n + k) % 3) == 0;
        s.keysDown[k] = now;
        s.keysPressed[k] = now && !was;
        s.keysReleased[k] = !now && was;
    }
    s.mouseDeltaX = (n % 5) - 2.0;
    s.mouseDeltaY = (n % 3) - 1.0;
    for (ic::RawGamepadState& pad : f.gamepads) {
        for (int b : {0, 1, 2, 3, 4, 5}) {
            pad.prevGamepadButtons[b] = pad.gamepadButtons[b];
            pad.gamepadButtons[b] = ((n + b) % 9) == 0;
        }
        for (int a = 0; a < 6; ++a) pad.gamepadAxes[a] = static_cast<float>(((n + a * 3) % 21) - 10) / 10.0f;
        for (int a = 0; a < 6; ++a) pad.rawAxes[static_cast<std::size_t>(a)] = pad.gamepadAxes[a];
    }
}

struct GameInput {
    ic::System global;
    Flitterwing::DroneInput droneInput;
    lm::Manager multiplayer;
    std::vector<lm::Player> players;  // the game's per-frame copy of the player list

    explicit GameInput(int playerCount) {
        Flitterwing::DroneInput::BuildSchema(global);
        droneInput.ResolveHandles(global);
        multiplayer.Configure(global, {"Game", "Join"}, {"default"});
        droneInput.rawFrame = MakeFrame(playerCount - 1);
        PressJoin(multiplayer, droneInput.rawFrame, -1);
        for (int pad = 0; pad < playerCount - 1; ++pad) PressJoin(multiplayer, droneInput.rawFrame, pad);
        for (lm::Player& p : multiplayer.players) p.window = static_cast<std::uint32_t>(p.id);
    }

    float Frame(bool wholeUpdate) {
        float throttle = 0.0f;
        if (wholeUpdate) {
            global.runtime.NewFrame();
            global.ClearSourceCache();
            global.Evaluate(droneInput.rawFrame);
            throttle += droneInput.Read(global).throttle;
        }
        multiplayer.NewFrame(droneInput.rawFrame);
        multiplayer.RemovePlayersWithInvalidWindows([](std::uint32_t) { return true; });
        players = multiplayer.players;
        for (const lm::Player& player : players) {
            if (ic::System* system = multiplayer.EvaluatePlayer(player))
                throttle += droneInput.Read(*system).throttle;
        }
        if (wholeUpdate) multiplayer.ProcessJoins();
        multiplayer.EndFrame();
        return throttle;
    }
};

void RunFrames(benchmark::State& state, bool wholeUpdate) {
    const int playerCount = static_cast<int>(state.range(0));
    GameInput game(playerCount);
    if (static_cast<int>(game.multiplayer.players.size()) != playerCount) {
        state.SkipWithError("players did not join");
        return;
    }
    int n = 0;
    // Warm up: buffers reach their steady-state capacity.
    for (int i = 0; i < 64; ++i) {
        Advance(game.droneInput.rawFrame, n++);
        benchmark::DoNotOptimize(game.Frame(wholeUpdate));
    }
    const long long before = benchsupport::AllocationCount();
    long long frames = 0;
    for (auto _ : state) {
        Advance(game.droneInput.rawFrame, n++);
        benchmark::DoNotOptimize(game.Frame(wholeUpdate));
        ++frames;
    }
    const double allocations = static_cast<double>(benchsupport::AllocationCount() - before);
    state.counters["allocs_per_frame"] = frames ? allocations / static_cast<double>(frames) : 0.0;
    state.counters["us_per_frame"] =
        benchmark::Counter(1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlayerEvaluation(benchmark::State& state) { RunFrames(state, false); }
void BM_GameInputFrame(benchmark::State& state) { RunFrames(state, true); }

}  // namespace

BENCHMARK(BM_PlayerEvaluation)->Arg(1)->Arg(4);
BENCHMARK(BM_GameInputFrame)->Arg(1)->Arg(4);
