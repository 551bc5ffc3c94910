// One evaluation pass of an input system shaped like a real game's: 4 maps, 28 actions with one
// to three bindings each (keys, mouse, gamepad axes with real GUIDs, composites, a modifier), on
// frames whose input changes every pass. Counts heap allocations per pass besides the time.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/CountingAllocator.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/Modifier.h"
#include "engine/input/Scale.h"
#include "engine/input/System.h"

namespace {

using namespace Glimmerstack::modules::inputCore;

// Two gamepad GUIDs. The bindings name one or the other, and Frame gives pad 0 the first and pad 1
// the second, so each binding has a connected pad that matches it.
const char* kGuid0 = "030000005e040000e002000000000000";
const char* kGuid1 = "050000004c050000cc09000000000000";

Binding Key(int key) { return Registry::KeyButton("", key, KeyboardLayoutMode::ByKeyCode); }

// A one-axis gamepad binding restricted to the pad whose GUID is `guid`.
Binding PadAxis(int axis, const char* guid) {
    Binding b = Registry::GamepadAxis1D("", axis, 1.0f, -1);
    b.gamepadGuid = guid;
    return b;
}

// Builds 4 maps of 7 actions each, 28 in all, the figure ns_per_action divides by. The processors
// are made once, and the same shared_ptrs go on the matching action of every map.
Registry GameRegistry() {
    Registry r;
    auto slow = std::make_shared<ModifierProcessor>();
    slow->button = Key(340);
    slow->inactive = 1.0f;
    slow->active = 0.25f;
    auto deadzone = std::make_shared<DeadzoneProcessor>();
    auto clamp = std::make_shared<ClampProcessor>();
    auto invert = std::make_shared<ScaleProcessor>();
    invert->scale = -1.0f;
    // Each map takes five keys: one for each of the three buttons and two for the toggle. So the
    // four maps use 65 through 84, all inside the 65..94 range that Advance changes.
    int key = 65;
    for (const char* name : {"Lobby", "Game", "Drone", "Camera"}) {
        const std::uint32_t m = r.AddMap(name);
        for (int i = 0; i < 7; ++i) {
            ActionDesc a;
            switch (i) {
                case 0:
                case 1:
                case 2: {
                    a = Registry::Button("Button" + std::to_string(i), "", true);
                    a.bindings.push_back(Key(key++));
                    Binding pad = Registry::GamepadButton("", i, -1);
                    pad.gamepadGuid = kGuid0;
                    a.bindings.push_back(pad);
                    if (i == 2) a.bindings.push_back(Registry::MouseButton("", 0));
                    break;
                }
                case 3:
                    a = Registry::Toggle("Toggle", "", true);
                    a.bindings.push_back(Registry::ToggleSetReset(""));
                    // The set and reset children are filled in after the binding is pushed, each
                    // from the next key.
                    a.bindings[0].children[0] = Key(key++);
                    a.bindings[0].children[1] = Key(key++);
                    break;
                case 4:
                    a = Registry::Axis1D("Axis1D", "", true);
                    a.bindings.push_back(Registry::KeyCompositeAxis1D("", 87, 83, KeyboardLayoutMode::ByKeyCode));
                    a.bindings.push_back(PadAxis(1, kGuid0));
                    a.bindings.push_back(Registry::MouseScrollY(""));
                    a.processors = {deadzone, slow};
                    a.gameProcessors = {clamp};
                    break;
                case 5:
                    a = Registry::Axis2D("Axis2D", "", true);
                    a.bindings.push_back(Registry::MouseDelta2D(""));
                    a.bindings.push_back(Registry::CompositeAxis2D("", PadAxis(2, kGuid1), PadAxis(3, kGuid1)));
                    a.processors = {invert};
                    break;
                default:
                    a = Registry::Axis1D("Trigger", "", true);
                    a.bindings.push_back(Registry::ButtonFromAxis1D(""));
                    a.bindings[0].children[0] = PadAxis(5, kGuid0);
                    a.bindings.push_back(PadAxis(4, kGuid1));
                    break;
            }
            r.maps[m].actions.push_back(std::move(a));
        }
    }
    return r;
}

// The frame has one keyboard-and-mouse source in window 1, focused and hovered, and two connected
// gamepads.
RawInputFrame Frame() {
    RawInputFrame f;
    f.dt = 0.016;
    KeyboardMouseSource& w = f.keyboardMouseSources.emplace_back();
    w.windowId = 1;
    w.focused = w.hovered = true;
    f.gamepads.resize(2);
    for (RawGamepadState& pad : f.gamepads) {
        pad.connected = pad.isGamepad = true;
        pad.name = "Controller with a name long enough";
    }
    f.gamepads[0].id = 0;
    f.gamepads[0].guid = kGuid0;
    f.gamepads[1].id = 1;
    f.gamepads[1].guid = kGuid1;
    return f;
}

// Changes the frame in place so that every pass sees new presses, releases and axis values.
void Advance(RawInputFrame& f, int n) {
    // Key k is down when (n + k) % 3 == 0, so every key cycles down, up, up over three passes.
    // Pressed and released come from the previous down state: for k = 66, n = 0 is a press and n =
    // 1 a release.
    KeyboardMouseState& s = f.keyboardMouseSources[0].state;
    for (int k = 65; k < 95; ++k) {
        const bool was = s.keysDown[k];
        const bool now = ((n + k) % 3) == 0;
        s.keysDown[k] = now;
        s.keysPressed[k] = now && !was;
        s.keysReleased[k] = !now && was;
    }
    // Key 340 is held on two passes of every four. Mouse X moves -2..2 in turn, and scroll fires
    // one pass in seven.
    s.keysDown[340] = (n % 4) < 2;
    s.mouseDeltaX = (n % 5) - 2.0;
    s.scrollDeltaY = (n % 7) == 0 ? 1.0 : 0.0;
    for (RawGamepadState& pad : f.gamepads) {
        for (int b = 0; b < 15; ++b) {
            // The previous button state is saved before the new one is written, so edges exist for
            // the pass. Button b is down when (n + b) % 4 == 0.
            pad.prevGamepadButtons[b] = pad.gamepadButtons[b];
            pad.gamepadButtons[b] = ((n + b) % 4) == 0;
        }
        // Axis values step in tenths over -1.0..1.0. For example, n = 0 and a = 1 give (3 - 10) /
        // 10 = -0.7.
        for (int a = 0; a < 6; ++a) pad.gamepadAxes[a] = static_cast<float>(((n + a * 3) % 21) - 10) / 10.0f;
    }
}

void BM_EvaluatePass(benchmark::State& state) {
    const int systems = static_cast<int>(state.range(0));
    System base;
    base.registry = GameRegistry();
    base.RebuildRuntime();
    // The copies are taken after RebuildRuntime, so each starts from the built runtime of `base`.
    std::vector<System> copies(static_cast<std::size_t>(systems), base);
    RawInputFrame frame = Frame();
    int n = 0;
    // Warm up: buffers and source strings reach their steady-state capacity.
    for (int i = 0; i < 64; ++i) {
        Advance(frame, n++);
        for (System& s : copies) {
            // The timed loop repeats exactly this per-system sequence, so the warm-up readies the
            // same work.
            s.runtime.NewFrame();
            s.ClearSourceCache();
            s.Evaluate(frame);
        }
    }
    // This is the all-threads count, unlike the per-thread count the frame benchmark uses.
    const long long before = benchsupport::AllocationCount();
    long long passes = 0;
    for (auto _ : state) {
        Advance(frame, n++);
        for (System& s : copies) {
            s.runtime.NewFrame();
            s.ClearSourceCache();
            s.Evaluate(frame);
            ++passes;
        }
        benchmark::DoNotOptimize(copies.front().runtime.maps.data());
    }
    const double allocations = static_cast<double>(benchsupport::AllocationCount() - before);
    // `passes` counts system evaluations, not iterations, so with 4 systems each iteration adds 4.
    // The guard avoids dividing by zero when nothing ran.
    state.counters["allocs_per_pass"] = passes ? allocations / static_cast<double>(passes) : 0.0;
    // With kIsIterationInvariantRate and kInvert, the reported value is seconds / (iterations ×
    // systems × 1e-6): microseconds per system evaluated.
    state.counters["us_per_system"] =
        benchmark::Counter(static_cast<double>(systems) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    // Here the value is seconds / (iterations × systems × 28 × 1e-9): nanoseconds per action
    // evaluated.
    state.counters["ns_per_action"] =
        benchmark::Counter(static_cast<double>(systems) * 28 * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

}  // namespace

// Runs one system and four copies, so the two results show the cost per added system.
BENCHMARK(BM_EvaluatePass)->Arg(1)->Arg(4);
