#pragma once
// One input system: a registry of maps, actions and bindings, the value slots of the last
// evaluation pass, and per action the device that drove it.
//
// Calling order expected of every owner:
//   - after any change of the registry (maps, actions, bindings, processors, input group switch):
//     RebuildRuntime() once before the next pass;
//   - before every pass: runtime.NewFrame(), ClearSourceCache(), then Evaluate(frame[, filter]);
//   - between passes: read values through `runtime` and devices through GetSourceInfo().
// Copies of a system share their processor objects (and so the modifier buttons inside them), and
// every pass of every system draws its tag from one counter: no two passes may run at the same time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/ProcessorUtils.h"
#include "engine/input/Registry.h"
#include "engine/input/Runtime.h"
#include "engine/input/SourceAvailability.h"

namespace Glimmerstack::modules::inputCore {

class System {
public:
    Registry registry;
    Runtime runtime;
    std::vector<std::vector<ActionSourceInfo>> sourceCache;  // [map][action]

    // Refreshes key scancodes, resets every active binding's evaluation state, rebuilds the
    // lookup tables, the runtime (all values back to rest) and the source cache.
    void RebuildRuntime();
    void RebuildSourceCache();
    void ClearSourceCache();
    // Null when either index is 0xFFFFFFFF or outside the cache.
    const ActionSourceInfo* GetSourceInfo(std::uint32_t mapIndex, std::uint32_t actionIndex) const;

    void SetMapEnabled(const std::string& mapName, bool enabled);
    void SetMapEnabled(std::uint32_t mapIndex, bool enabled);
    bool IsMapEnabled(const std::string& mapName) const;
    bool IsMapEnabled(std::uint32_t mapIndex) const;

    // One evaluation pass restricted to the devices `filter` permits.
    void Evaluate(const RawInputFrame& frame, const InputSourceFilter& filter);
    // One evaluation pass over every device.
    void Evaluate(const RawInputFrame& frame);
};

// ---------------------------------------------------------------------------------------------
// Evaluation internals. Exposed for the step evaluator and for tests; game code never calls them.
// ---------------------------------------------------------------------------------------------

// The working record of one evaluation: the device a binding reads. Its strings are views into
// the frame being evaluated or into a binding's cached source, both of which outlive the pass,
// so carrying a record around never copies a GUID; only ApplyEvalSource makes owned copies.
struct EvalSource {
    std::uint32_t windowId = 0;
    bool keyboardMouse = false;
    bool gamepad = false;
    bool joystick = false;
    std::int32_t gamepadIndex = -1;
    std::int32_t gamepadJoystickId = -1;
    std::string_view gamepadGuid;
    std::string_view gamepadName;
    std::int32_t joystickId = -1;
    std::string_view joystickGuid;
    std::string_view joystickName;
    bool valid = false;
};

// The filter of the pass running on this thread; null when none runs (everything permitted).
extern thread_local const InputSourceFilter* g_sourceFilter;

// The tag the next pass will take. Tags start at 1 and never repeat, across all systems.
std::uint64_t PeekNextEvalTag();

const KeyboardMouseSource* PickPreferredMouseSource(const RawInputFrame& frame);
void MarkJoystickSource(EvalSource* source, const RawGamepadState& pad);
// Copies the eleven device fields; reuses the destination's string storage.
void ApplyEvalSource(ActionSourceInfo& info, const EvalSource& source);
void ClearSourceInfo(ActionSourceInfo& info);

// Puts a binding tree's evaluation caches back to their reset values (processors untouched).
void ResetBindingRuntimeState(Binding& binding);

ButtonState EvalButtonBinding(const RawInputFrame& frame, Binding& binding, EvalSource* source, std::uint64_t tag);
float EvalAxis1D(const RawInputFrame& frame, Binding& binding, EvalSource* source, std::uint64_t tag);
glm::vec2 EvalAxis2DRawOnly(const RawInputFrame& frame, Binding& binding, EvalSource* source, std::uint64_t tag);
glm::vec3 EvalAxis3DRawOnly(const RawInputFrame& frame, Binding& binding, EvalSource& source, std::uint64_t tag);
glm::vec2 EvalAxis2D(const RawInputFrame& frame, Binding& binding, EvalSource* source, std::uint64_t tag);
glm::vec3 EvalAxis3D(const RawInputFrame& frame, Binding& binding, EvalSource* source, std::uint64_t tag);

// The merge of several bindings into one button value: flags ORed, counts summed, the longest
// hold and the most recent edges.
void MergeButtonState(ButtonState& into, const ButtonState& from);
// `on` of a toggle after processors may have removed its edges, from the state before the pass.
bool DeriveToggleOn(const ToggleState& toggle, bool previousOn);

}  // namespace Glimmerstack::modules::inputCore
