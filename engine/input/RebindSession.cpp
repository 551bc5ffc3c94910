/*
 * Carries out capture rebinding. Update checks each frame for Escape, then passes it to Capture,
 * which picks the capture routine for the session's kind. For axis kinds Capture first rewrites
 * the frame relative to recorded rest values. A new candidate is appended unless ListsBinding
 * finds it already listed. ApplyCandidate writes the chosen binding through ApplyBindingToTarget
 * and ends the session whether or not the write succeeded. Begin and Cancel clear the per-joystick
 * rest table, so rest values are taken afresh for each rebind.
 */
#include "engine/input/RebindSession.h"

#include "engine/input/BindingUtils.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace Glimmerstack::modules::inputCore {

namespace {

// Both thresholds go to every axis capture routine. The axis one is measured on rest-relative
// readings: a trigger resting at -1 must reach -0.65 to count.
constexpr double kMouseThreshold = 0.5;
constexpr float kAxisThreshold = 0.35f;

// A reading without a value has no rest position: such an axis is measured from 0.
float RestValue(float reading) { return std::isfinite(reading) ? reading : 0.0f; }

}  // namespace

bool ApplyBindingToTarget(System& system, const RebindTarget& target, const Binding& binding) {
    // The two all-bits-set sentinels are rejected before any index is used.
    if (target.mapIndex == kInvalidHandleIndex || target.actionIndex == kInvalidHandleIndex) return false;
    std::vector<MapDesc>& maps = system.registry.maps;
    if (target.mapIndex >= maps.size() || target.actionIndex >= maps[target.mapIndex].actions.size()) return false;
    ActionDesc& action = maps[target.mapIndex].actions[target.actionIndex];
    // The stored copy takes the target action's name, whatever action the captured binding named.
    Binding copy = binding;
    copy.action = action.name;
    if (target.bindingIndex < 0) {
        // A negative index always appends a root, so a path given with it cannot be honoured and
        // fails before any change.
        if (!target.childPath.empty()) return false;
        action.bindings.push_back(std::move(copy));
    } else {
        // bindingIndex is non-negative in this branch, so the size_t conversion keeps its value.
        if (std::size_t(target.bindingIndex) >= action.bindings.size()) return false;
        Binding* node = GetBindingByPath(&action.bindings[std::size_t(target.bindingIndex)], target.childPath);
        // A null node (the path leads nowhere) fails here, still before anything is written.
        if (!node) return false;
        // The node's processors were tuned for this place in the tree; the capture brings none.
        std::vector<std::shared_ptr<Processor>> kept = std::move(node->processors);
        *node = std::move(copy);
        node->processors = std::move(kept);
        // Cleared after the assignment, so any children the captured binding brought are dropped
        // as well as the old ones.
        node->children.clear();
    }
    // Reached only after a successful write. Every false return above leaves the runtime as it
    // was.
    system.RebuildRuntime();
    return true;
}

void RebindSession::Begin(RebindKind newKind, RebindTarget newTarget) {
    kind = newKind;
    target = std::move(newTarget);
    candidates.clear();
    // Dropping rest values means axes are measured from where they sit once this rebind starts,
    // not from an earlier session.
    axisRest_.clear();
}

void RebindSession::BeginButton(RebindTarget newTarget) { Begin(RebindKind::Button, std::move(newTarget)); }
void RebindSession::BeginAxis1D(RebindTarget newTarget) { Begin(RebindKind::Axis1D, std::move(newTarget)); }
void RebindSession::BeginAxis2D(RebindTarget newTarget) { Begin(RebindKind::Axis2D, std::move(newTarget)); }
void RebindSession::BeginAxis3D(RebindTarget newTarget) { Begin(RebindKind::Axis3D, std::move(newTarget)); }

void RebindSession::Cancel() {
    kind = RebindKind::None;
    target.mapIndex = kInvalidHandleIndex;
    target.actionIndex = kInvalidHandleIndex;
    target.bindingIndex = -1;
    // Swapping with a temporary releases the path's storage, which clear() would keep.
    std::vector<int>().swap(target.childPath);
    candidates.clear();
    axisRest_.clear();
}

// A copy of the frame in which every gamepad and raw joystick axis reads its distance from the
// value it had when its device (or, for axes that appeared later, the axis) was first seen.
const RawInputFrame& RebindSession::RelativeToRest(const RawInputFrame& frame) {
    relativeFrame_ = frame;
    for (RawGamepadState& device : relativeFrame_.gamepads) {
        // operator[] creates an empty record for an id seen for the first time. A device that
        // reconnects under the same id during the session keeps its earlier rest values.
        AxisRest& rest = axisRest_[device.id];
        if (!rest.hasGamepadAxes) {
            // Example: a released trigger reading -1 records rest -1, so later readings of -1, 0.2
            // and 1 become 0, 1.2 and 2. A non-finite reading records rest 0 and therefore stays
            // non-finite after the subtraction.
            for (int a = 0; a < kGamepadAxisCount; ++a) rest.gamepadAxes[a] = RestValue(device.gamepadAxes[a]);
            rest.hasGamepadAxes = true;
        }
        for (int a = 0; a < kGamepadAxisCount; ++a) device.gamepadAxes[a] -= rest.gamepadAxes[a];
        // Raw axes are recorded as they first appear. A device reporting more axes than before
        // adds rest values only for the new ones, and one reporting fewer leaves the extra rest
        // values unused.
        for (std::size_t i = rest.rawAxes.size(); i < device.rawAxes.size(); ++i)
            rest.rawAxes.push_back(RestValue(device.rawAxes[i]));
        for (std::size_t i = 0; i < device.rawAxes.size(); ++i) device.rawAxes[i] -= rest.rawAxes[i];
    }
    return relativeFrame_;
}

std::vector<CaptureCandidate> RebindSession::Capture(const RawInputFrame& frame) {
    switch (kind) {
        // Button capture receives the frame unmodified; no rest table is built for it.
        case RebindKind::Button: return CaptureButtonCandidates(frame);
        case RebindKind::Axis1D: return CaptureAxis1DCandidates(RelativeToRest(frame), kMouseThreshold, kAxisThreshold);
        case RebindKind::Axis2D: return CaptureAxis2DCandidates(RelativeToRest(frame), kMouseThreshold, kAxisThreshold);
        case RebindKind::Axis3D: return CaptureAxis3DCandidates(RelativeToRest(frame), kMouseThreshold, kAxisThreshold);
        // RebindKind::None, or any other value, offers nothing.
        default: return {};
    }
}

int RebindSession::Update(const RawInputFrame& frame) {
    if (kind == RebindKind::None) return int(RebindResult::NoChange);
    // Escape is tested before capture, so the Escape press itself is never offered as a candidate.
    if (frame.keyboardMouse.keysPressed[Key::Escape]) {
        Cancel();
        return int(RebindResult::Cancelled);
    }
    bool added = false;
    for (CaptureCandidate& found : Capture(frame)) {
        // A binding already listed keeps its first entry and label, and later sightings add
        // nothing.
        if (ListsBinding(candidates, found.binding)) continue;
        candidates.push_back(std::move(found));
        added = true;
    }
    return int(added ? RebindResult::CandidatesAdded : RebindResult::NoChange);
}

int RebindSession::ApplyCandidate(System& system, int index) {
    if (kind == RebindKind::None) return int(RebindResult::NoChange);
    // A bad index returns before Cancel, so the session keeps listening with its candidates
    // intact.
    if (index < 0 || std::size_t(index) >= candidates.size()) return int(RebindResult::Failed);
    const Binding chosen = candidates[std::size_t(index)].binding;
    const bool written = ApplyBindingToTarget(system, target, chosen);
    Cancel();
    return int(written ? RebindResult::Applied : RebindResult::Failed);
}

}  // namespace Glimmerstack::modules::inputCore
