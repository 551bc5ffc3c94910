#pragma once
// Rebinding by capture: the caller names a place in an action's binding tree, feeds the session
// every frame of raw input, and the session gathers capture candidates (each distinct binding
// once, with the label it had when first seen) until one is applied or the rebind is cancelled.
// Outcomes are plain result codes; nothing is printed or thrown.
//
// Axis rebinds read every gamepad and raw joystick axis relative to where it rested when the
// session first saw its device: a released trigger (-1 under GLFW) or a throttle parked at an
// end stop is offered only once the user moves it by the threshold, never merely for being
// deflected. Mouse movement and scroll are read as they are.
//
// Main thread only. `ApplyCandidate` edits the system in place: no evaluation of it may run
// during the call.

#include "engine/input/Capture.h"
#include "engine/input/InputCore.h"
#include "engine/input/RawInputFrame.h"
#include "engine/input/System.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Glimmerstack::modules::inputCore {

enum class RebindKind : std::int32_t {
    None = 0,
    Button = 1,
    Axis1D = 2,
    Axis2D = 3,
    Axis3D = 4,
};

// Returned as plain int by `Update` and `ApplyCandidate`.
enum class RebindResult : std::int32_t {
    NoChange = 0,
    CandidatesAdded = 1,
    Applied = 2,
    Cancelled = 3,
    Failed = 4,  // bad candidate index (still listening) or target not written (ended)
};

struct RebindTarget {
    std::uint32_t mapIndex = kInvalidHandleIndex;     // all bits set: none
    std::uint32_t actionIndex = kInvalidHandleIndex;  // all bits set: none
    int bindingIndex = -1;                            // negative: append a new root binding
    std::vector<int> childPath;                       // from that root to the node; empty: the root
};

// Writes a copy of `binding`, named after the target action, into the action's active binding
// list: appended whole when `bindingIndex` is negative (and the path empty); otherwise it
// replaces the node, which keeps its own processors and ends without children. Rebuilds the
// system's runtime. Every check precedes any change, so false leaves the system untouched.
bool ApplyBindingToTarget(System& system, const RebindTarget& target, const Binding& binding);

struct RebindSession {
    RebindKind kind = RebindKind::None;
    RebindTarget target;
    std::vector<CaptureCandidate> candidates;  // in the order first seen

    // Starts listening (restarts while listening): candidates and axis rest values are dropped.
    void Begin(RebindKind newKind, RebindTarget newTarget);
    void BeginButton(RebindTarget newTarget);
    void BeginAxis1D(RebindTarget newTarget);
    void BeginAxis2D(RebindTarget newTarget);
    void BeginAxis3D(RebindTarget newTarget);
    // Back to idle: no kind, no target, no candidates.
    void Cancel();
    // 0 idle or nothing new, 1 candidates appended, 3 Escape pressed in the frame's preferred
    // window (the rebind ends).
    int Update(const RawInputFrame& frame);
    // 0 idle, 2 written (the rebind ends), 4 bad index (still listening) or not written (ends).
    int ApplyCandidate(System& system, int index);

private:
    // Axis values of one joystick when the session first saw them.
    struct AxisRest {
        bool hasGamepadAxes = false;
        float gamepadAxes[kGamepadAxisCount] = {};
        std::vector<float> rawAxes;
    };
    std::map<std::int32_t, AxisRest> axisRest_;  // by joystick id
    RawInputFrame relativeFrame_;                // reused so listening frames do not allocate anew

    const RawInputFrame& RelativeToRest(const RawInputFrame& frame);
    std::vector<CaptureCandidate> Capture(const RawInputFrame& frame);
};

}  // namespace Glimmerstack::modules::inputCore
