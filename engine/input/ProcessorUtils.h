#pragma once
// Value processors: the shared base class, the button and toggle value types they act on,
// and the helpers that name a processor's kind.
//
// A processor transforms one evaluated value in place. Processors are always held by
// std::shared_ptr, and every copy of a binding or action shares the same objects, so an edit
// to a processor's fields is seen by every copy of an input system at once. Main thread only.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <limits>
#include <string_view>

namespace Glimmerstack::modules::inputCore {

// Bit mask of the vector components a processor touches: 1 X, 2 Y, 4 Z. A one-axis value
// counts as X.
using Channels = std::uint8_t;
inline constexpr Channels kChannelX = 1;
inline constexpr Channels kChannelY = 2;
inline constexpr Channels kChannelZ = 4;
inline constexpr Channels kChannelsAll = 7;

// Index of one axis: 0 X, 1 Y, 2 Z.
using AxisChannel = std::uint8_t;

// A button with this pass's edges, edge counters and timers. Default-constructed = at rest.
struct ButtonState {
    bool down = false;
    bool pressed = false;
    bool released = false;
    std::uint32_t pressCount = 0;
    std::uint32_t releaseCount = 0;
    double heldTime = 0.0;
    double timeSincePress = std::numeric_limits<double>::infinity();
    double timeSinceRelease = std::numeric_limits<double>::infinity();
    double timeSinceChange = std::numeric_limits<double>::infinity();
};

// An on/off state with the edges of this pass. Default-constructed = at rest.
struct ToggleState {
    bool on = false;
    bool turnedOn = false;
    bool turnedOff = false;
};

// Writes the rest value: no flags, counts 0, held time 0, the times-since at +infinity.
void ClearButtonState(ButtonState& state);
// Clears both edges; `on` stays.
void ClearToggleEvents(ToggleState& state);

class Processor {
public:
    virtual ~Processor() = default;
    // Only a modifier ever changes a button or toggle; most kinds leave them alone.
    virtual void Process(ButtonState&) {}
    virtual void Process(ToggleState&) {}
    virtual void Process(float&) {}
    virtual void Process(glm::vec2& value) = 0;
    virtual void Process(glm::vec3& value) = 0;
};

// Applies fn to every component of value that the mask selects; a float counts as X.
template <class Fn>
void ForEachChannel(float& value, Channels channels, Fn&& fn) {
    if (channels & kChannelX) fn(value);
}
template <class Fn>
void ForEachChannel(glm::vec2& value, Channels channels, Fn&& fn) {
    if (channels & kChannelX) fn(value.x);
    if (channels & kChannelY) fn(value.y);
}
template <class Fn>
void ForEachChannel(glm::vec3& value, Channels channels, Fn&& fn) {
    if (channels & kChannelX) fn(value.x);
    if (channels & kChannelY) fn(value.y);
    if (channels & kChannelZ) fn(value.z);
}

// Kind code by dynamic type: 1 Scale, 2 Offset, 3 Map, 4 AxisCalibration, 5 Deadzone,
// 6 ReorderAxes, 7 Modifier, 8 Clamp, 9 SphericalClamp, 0 none of the built-in kinds.
int GetProcessorKind(const Processor& processor);
// The kind's name as the bindings file spells it ("Scale", ..., "Modifier"); "Custom" for a
// processor of no built-in kind. Points at static text.
std::string_view GetProcessorTypeName(const Processor& processor);

// [SECTION] Runners

struct Binding;
class ModifierProcessor;

using ProcessorList = std::vector<std::shared_ptr<Processor>>;
// Gives the state of a modifier's button; its caches are evaluation state, written even though
// the binding is reached as const configuration.
using ButtonEvaluator = std::function<ButtonState(const Binding&)>;
// Told which modifier ran with which button state, so the caller can record the modifier's device.
using ModifierObserver = std::function<void(const ModifierProcessor&, const ButtonState&)>;

// One step of a runner: the processor's Process, after which a value it left NaN reads 0 and one
// it left infinite the largest float of its sign, so no processor (a custom one included) hands
// the next step or the action a value that is not finite. Finite values are left alone.
void ApplyProcessor(Processor& processor, ButtonState& value);
void ApplyProcessor(Processor& processor, ToggleState& value);
void ApplyProcessor(Processor& processor, float& value);
void ApplyProcessor(Processor& processor, glm::vec2& value);
void ApplyProcessor(Processor& processor, glm::vec3& value);

// Applies every non-null entry in order, each as ApplyProcessor does. A modifier run this way
// sees its button at rest and so acts with its `inactive` factor.
void RunProcessors(const ProcessorList& processors, ButtonState& value);
void RunProcessors(const ProcessorList& processors, ToggleState& value);
void RunProcessors(const ProcessorList& processors, float& value);
void RunProcessors(const ProcessorList& processors, glm::vec2& value);
void RunProcessors(const ProcessorList& processors, glm::vec3& value);

// As RunProcessors, but an enabled modifier first has its button evaluated (rest state when
// `evaluateButton` is empty), runs with that state, is put back at rest and is then reported to
// `observe`. Disabled modifiers are skipped entirely. Allocates nothing.
void RunProcessorsWithModifiers(const ProcessorList& processors, ButtonState& value,
                                const ButtonEvaluator& evaluateButton, const ModifierObserver& observe);
void RunProcessorsWithModifiers(const ProcessorList& processors, ToggleState& value,
                                const ButtonEvaluator& evaluateButton, const ModifierObserver& observe);
void RunProcessorsWithModifiers(const ProcessorList& processors, float& value, const ButtonEvaluator& evaluateButton,
                                const ModifierObserver& observe);
void RunProcessorsWithModifiers(const ProcessorList& processors, glm::vec2& value,
                                const ButtonEvaluator& evaluateButton, const ModifierObserver& observe);
void RunProcessorsWithModifiers(const ProcessorList& processors, glm::vec3& value,
                                const ButtonEvaluator& evaluateButton, const ModifierObserver& observe);

}  // namespace Glimmerstack::modules::inputCore
