/*
 * Implements the processor helpers: resetting button and toggle values, naming a processor's kind
 * from its dynamic type, and running processor lists over a value. Every runner goes through Step,
 * which calls Process and then, for float and vector values only, passes the result through
 * KeepFinite. RunAllWithModifiers differs from RunAll only for ModifierProcessor entries. It loads
 * the evaluated button into the modifier's buttonState just before that entry's step and puts the
 * rest state back just after it.
 */
#include "engine/input/ProcessorUtils.h"

#include "engine/input/AxisCalibration.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/FiniteMath.h"
#include "engine/input/Map.h"
#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/ReorderAxes.h"
#include "engine/input/Scale.h"
#include "engine/input/SphericalClamp.h"

#include <type_traits>

namespace Glimmerstack::modules::inputCore {

void ClearButtonState(ButtonState& state) { state = ButtonState{}; }

void ClearToggleEvents(ToggleState& state) {
    state.turnedOn = false;
    state.turnedOff = false;
}

namespace {
struct KindInfo {
    int code;
    std::string_view name;
};

// The first cast that succeeds wins. A class derived from a built-in kind therefore reports that
// kind, not Custom, and a kind tested earlier takes precedence over one it derives from.
KindInfo Describe(const Processor& p) {
    if (dynamic_cast<const ScaleProcessor*>(&p)) return {1, "Scale"};
    if (dynamic_cast<const OffsetProcessor*>(&p)) return {2, "Offset"};
    if (dynamic_cast<const MapProcessor*>(&p)) return {3, "Map"};
    if (dynamic_cast<const AxisCalibrationProcessor*>(&p)) return {4, "AxisCalibration"};
    if (dynamic_cast<const DeadzoneProcessor*>(&p)) return {5, "Deadzone"};
    if (dynamic_cast<const ReorderAxesProcessor*>(&p)) return {6, "ReorderAxes"};
    if (dynamic_cast<const ModifierProcessor*>(&p)) return {7, "Modifier"};
    if (dynamic_cast<const ClampProcessor*>(&p)) return {8, "Clamp"};
    if (dynamic_cast<const SphericalClampProcessor*>(&p)) return {9, "SphericalClamp"};
    return {0, "Custom"};
}
}  // namespace

int GetProcessorKind(const Processor& processor) { return Describe(processor).code; }
std::string_view GetProcessorTypeName(const Processor& processor) { return Describe(processor).name; }

// [SECTION] Runners

namespace {

template <typename T>
void Step(Processor& processor, T& value) {
    processor.Process(value);
    // if constexpr removes the KeepFinite call at compile time for button and toggle types, so
    // KeepFinite is only ever instantiated for float, vec2 and vec3.
    if constexpr (!std::is_same_v<T, ButtonState> && !std::is_same_v<T, ToggleState>) KeepFinite(value);
}

template <typename T>
void RunAll(const ProcessorList& processors, T& value) {
    for (const auto& processor : processors) {
        if (processor) Step(*processor, value);
    }
}

template <typename T>
void RunAllWithModifiers(const ProcessorList& processors, T& value, const ButtonEvaluator& evaluateButton,
                         const ModifierObserver& observe) {
    for (const auto& processor : processors) {
        if (!processor) continue;
        // A modifier is recognised by dynamic type alone, so a class derived from
        // ModifierProcessor also takes this path.
        auto* modifier = dynamic_cast<ModifierProcessor*>(processor.get());
        if (!modifier) {
            Step(*processor, value);
            continue;
        }
        // A disabled modifier is skipped before its button is evaluated, so neither the evaluator
        // nor the observer is called for it.
        if (!modifier->enabled) continue;
        // The local copy lets the observer receive the evaluated state even after the modifier's
        // own field has been reset below.
        const ButtonState state = evaluateButton ? evaluateButton(modifier->button) : ButtonState{};
        modifier->buttonState = state;
        Step(*modifier, value);
        // Processors are shared between copies of a system. Resetting here leaves the shared
        // object at rest, so a later plain RunProcessors sees the rest button the header promises.
        ClearButtonState(modifier->buttonState);
        if (observe) observe(*modifier, state);
    }
}

}  // namespace

void ApplyProcessor(Processor& p, ButtonState& v) { Step(p, v); }
void ApplyProcessor(Processor& p, ToggleState& v) { Step(p, v); }
void ApplyProcessor(Processor& p, float& v) { Step(p, v); }
void ApplyProcessor(Processor& p, glm::vec2& v) { Step(p, v); }
void ApplyProcessor(Processor& p, glm::vec3& v) { Step(p, v); }

void RunProcessors(const ProcessorList& p, ButtonState& v) { RunAll(p, v); }
void RunProcessors(const ProcessorList& p, ToggleState& v) { RunAll(p, v); }
void RunProcessors(const ProcessorList& p, float& v) { RunAll(p, v); }
void RunProcessors(const ProcessorList& p, glm::vec2& v) { RunAll(p, v); }
void RunProcessors(const ProcessorList& p, glm::vec3& v) { RunAll(p, v); }

void RunProcessorsWithModifiers(const ProcessorList& p, ButtonState& v, const ButtonEvaluator& e,
                                const ModifierObserver& o) {
    RunAllWithModifiers(p, v, e, o);
}
void RunProcessorsWithModifiers(const ProcessorList& p, ToggleState& v, const ButtonEvaluator& e,
                                const ModifierObserver& o) {
    RunAllWithModifiers(p, v, e, o);
}
void RunProcessorsWithModifiers(const ProcessorList& p, float& v, const ButtonEvaluator& e, const ModifierObserver& o) {
    RunAllWithModifiers(p, v, e, o);
}
void RunProcessorsWithModifiers(const ProcessorList& p, glm::vec2& v, const ButtonEvaluator& e,
                                const ModifierObserver& o) {
    RunAllWithModifiers(p, v, e, o);
}
void RunProcessorsWithModifiers(const ProcessorList& p, glm::vec3& v, const ButtonEvaluator& e,
                                const ModifierObserver& o) {
    RunAllWithModifiers(p, v, e, o);
}

}  // namespace Glimmerstack::modules::inputCore
