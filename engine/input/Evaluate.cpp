/*
 * Rebuilds, for debugging, the values a binding or action would produce in one frame, stage by
 * stage: raw, after binding processors, merged, after action processors and after game processors.
 * Axis values are recomputed from the frame, summing over every window and every matching pad.
 * Button states are not evaluated; they are copied from the caches each binding kept from the last
 * pass, and modifier checks read those same caches. Processor stages run only when the source is
 * available. Toggle evaluation remembers one result, keyed by action address and the next pass
 * tag.
 */
#include "engine/input/Evaluate.h"

#include "engine/input/FiniteMath.h"
#include "engine/input/ProcessorUtils.h"
#include "engine/input/SourceAvailability.h"
#include "engine/input/System.h"

namespace Glimmerstack::modules::inputCore::debug {

namespace {

// Works on the integer value, so the switches below fall to their default for values outside the
// enumerators.
int Kind(const Binding& b) { return static_cast<int>(b.type); }
bool IsKind(const Binding& b, BindingType type) { return Kind(b) == static_cast<int>(type); }

// A binding whose button state the last evaluation pass cached.
bool IsCachedButton(const Binding& b) {
    // A disabled binding reads as released even if its cache still holds an older state.
    if (!b.enabled) return false;
    switch (Kind(b)) {
        case static_cast<int>(BindingType::KeyButton):
        case static_cast<int>(BindingType::MouseButton):
        case static_cast<int>(BindingType::GamepadButton):
        case static_cast<int>(BindingType::JoystickButton): return true;
        // An axis-to-button node has a cache only when its condition is on and it has an axis
        // child to read.
        case static_cast<int>(BindingType::ButtonFromAxis1D): return b.axisToButtonEnabled && !b.children.empty();
        default: return false;
    }
}

ButtonState CachedProcessed(const Binding& b) { return IsCachedButton(b) ? b.processedState : ButtonState{}; }

// Modifier buttons read from the caches too; nothing is evaluated.
const ButtonEvaluator& CachedButtonEvaluator() {
    // A function-local static, built once and shared by every processor run in this file.
    static const ButtonEvaluator evaluator = [](const Binding& b) { return CachedProcessed(b); };
    return evaluator;
}

template <typename T>
void Run(const ProcessorList& processors, T& value) {
    RunProcessorsWithModifiers(processors, value, CachedButtonEvaluator(), ModifierObserver{});
}

// [SECTION] Raw axis values, read from every window and every matching pad, with no filter

float SumOverWindows(const RawInputFrame& frame, double KeyboardMouseState::*field) {
    // Summed in double across windows and narrowed to float once, at the end, by SaturateToFloat.
    double sum = 0.0;
    for (const KeyboardMouseSource& w : frame.keyboardMouseSources) sum += w.state.*field;
    return SaturateToFloat(sum);
}

bool GamepadQualifies(const Binding& b, const RawGamepadState& pad) {
    return pad.connected && pad.isGamepad && BindingMatchesGamepadProfile(b, pad);
}

template <typename Visit>
void ForEachGamepad(const RawInputFrame& frame, const Binding& b, Visit visit) {
    // A non-negative slot reads only that pad, and a slot past the list reads nothing; a negative
    // slot sums every qualifying pad.
    if (b.gamepadIndex >= 0) {
        if (static_cast<std::size_t>(b.gamepadIndex) >= frame.gamepads.size()) return;
        const RawGamepadState& pad = frame.gamepads[static_cast<std::size_t>(b.gamepadIndex)];
        if (GamepadQualifies(b, pad)) visit(pad);
        return;
    }
    for (const RawGamepadState& pad : frame.gamepads) {
        if (GamepadQualifies(b, pad)) visit(pad);
    }
}

bool RawAxisUsable(const RawGamepadState& pad, int axis) {
    return axis >= 0 && axis < pad.rawAxisCount && static_cast<std::size_t>(axis) < pad.rawAxes.size();
}

template <typename Usable, typename Visit>
void ForEachJoystick(const RawInputFrame& frame, const Binding& b, Usable usable, Visit visit) {
    for (const RawGamepadState& pad : frame.gamepads) {
        if (!pad.connected || pad.isGamepad || !BindingMatchesJoystickProfile(b, pad)) continue;
        // Joysticks are picked by the pad's id field, not by their position in the list the way
        // gamepad slots are.
        if (b.joystickId >= 0 && pad.id != b.joystickId) continue;
        if (usable(pad)) visit(pad);
    }
}

float Axis(const RawGamepadState& pad, int axis) { return pad.rawAxes[static_cast<std::size_t>(axis)]; }
float GamepadAxis(const RawGamepadState& pad, int axis) { return pad.gamepadAxes[static_cast<std::size_t>(axis)]; }
// Only mapped gamepad axes 0 to 5 are read; any other index leaves the value at 0.
bool IsGamepadAxis(int axis) { return axis >= 0 && axis <= 5; }

float Processed1D(const RawInputFrame& frame, const Binding& b);

float Raw1D(const RawInputFrame& frame, const Binding& b) {
    if (!b.enabled) return 0.0f;
    float v = 0.0f;
    switch (Kind(b)) {
        case static_cast<int>(BindingType::MouseScrollY):
            return SumOverWindows(frame, &KeyboardMouseState::scrollDeltaY);
        case static_cast<int>(BindingType::MouseDeltaX): return SumOverWindows(frame, &KeyboardMouseState::mouseDeltaX);
        case static_cast<int>(BindingType::MouseDeltaY): return SumOverWindows(frame, &KeyboardMouseState::mouseDeltaY);
        case static_cast<int>(BindingType::GamepadAxis1D):
            if (IsGamepadAxis(b.gamepadAxis))
                ForEachGamepad(frame, b, [&](const RawGamepadState& pad) {
                    // Each matching pad adds its axis value times the scale. For example, two pads
                    // at 0.5 and 0.25 with scale 2 give 1.5.
                    v = SaturatingMulAdd(v, GamepadAxis(pad, b.gamepadAxis), b.scale);
                });
            return v;
        case static_cast<int>(BindingType::JoystickAxis1D):
            ForEachJoystick(
                frame, b, [&](const RawGamepadState& pad) { return RawAxisUsable(pad, b.joystickAxis); },
                [&](const RawGamepadState& pad) {
                    v = SaturatingMulAdd(v, Axis(pad, b.joystickAxis), b.joystickScale);
                });
            return v;
        // Child 0 is the negative button and child 1 the positive one. Both down or both up cancel
        // to 0; fewer than two children gives 0.
        case static_cast<int>(BindingType::CompositeKeyAxis1D): {
            if (b.children.size() < 2) return 0.0f;
            const bool negative = CachedProcessed(b.children[0]).down;
            const bool positive = CachedProcessed(b.children[1]).down;
            return positive == negative ? 0.0f : (positive ? 1.0f : -1.0f);
        }
        default: return 0.0f;
    }
}

glm::vec2 Raw2D(const RawInputFrame& frame, const Binding& b) {
    glm::vec2 v(0.0f);
    if (!b.enabled) return v;
    switch (Kind(b)) {
        case static_cast<int>(BindingType::MouseDelta2D):
            return {SumOverWindows(frame, &KeyboardMouseState::mouseDeltaX),
                    SumOverWindows(frame, &KeyboardMouseState::mouseDeltaY)};
        case static_cast<int>(BindingType::GamepadAxis2D):
            if (IsGamepadAxis(b.gamepadAxisX) && IsGamepadAxis(b.gamepadAxisY))
                ForEachGamepad(frame, b, [&](const RawGamepadState& pad) {
                    v.x = SaturatingMulAdd(v.x, GamepadAxis(pad, b.gamepadAxisX), b.scaleX);
                    v.y = SaturatingMulAdd(v.y, GamepadAxis(pad, b.gamepadAxisY), b.scaleY);
                });
            return v;
        case static_cast<int>(BindingType::JoystickAxis2D):
            ForEachJoystick(
                frame, b,
                [&](const RawGamepadState& pad) {
                    return RawAxisUsable(pad, b.joystickAxisX) && RawAxisUsable(pad, b.joystickAxisY);
                },
                [&](const RawGamepadState& pad) {
                    v.x = SaturatingMulAdd(v.x, Axis(pad, b.joystickAxisX), b.joystickScaleX);
                    v.y = SaturatingMulAdd(v.y, Axis(pad, b.joystickAxisY), b.joystickScaleY);
                });
            return v;
        case static_cast<int>(BindingType::CompositeAxis2D):
            if (b.children.size() < 2) return v;
            // Each child is a full 1D binding whose own processors run here, before the
            // composite's processors are applied by the caller.
            return {Processed1D(frame, b.children[0]), Processed1D(frame, b.children[1])};
        default: return v;
    }
}

glm::vec3 Raw3D(const RawInputFrame& frame, const Binding& b) {
    glm::vec3 v(0.0f);
    if (!b.enabled) return v;
    switch (Kind(b)) {
        case static_cast<int>(BindingType::JoystickAxis3D):
            ForEachJoystick(
                frame, b,
                [&](const RawGamepadState& pad) {
                    return RawAxisUsable(pad, b.joystickAxisX) && RawAxisUsable(pad, b.joystickAxisY) &&
                           RawAxisUsable(pad, b.joystickAxisZ);
                },
                [&](const RawGamepadState& pad) {
                    v.x = SaturatingMulAdd(v.x, Axis(pad, b.joystickAxisX), b.joystickScaleX);
                    v.y = SaturatingMulAdd(v.y, Axis(pad, b.joystickAxisY), b.joystickScaleY);
                    v.z = SaturatingMulAdd(v.z, Axis(pad, b.joystickAxisZ), b.joystickScaleZ);
                });
            return v;
        case static_cast<int>(BindingType::CompositeAxis3D):
            if (b.children.size() < 3) return v;
            return {Processed1D(frame, b.children[0]), Processed1D(frame, b.children[1]), Processed1D(frame, b.children[2])};
        default: return v;
    }
}

template <typename T>
T ProcessedIfAvailable(const RawInputFrame& frame, const Binding& b, T value) {
    // When the source is unavailable, the raw value passes through unchanged.
    if (IsBindingSourceAvailable(frame, b, nullptr)) Run(b.processors, value);
    return value;
}

float Processed1D(const RawInputFrame& frame, const Binding& b) { return ProcessedIfAvailable(frame, b, Raw1D(frame, b)); }

template <typename Result, typename RawFn>
Result BindingAxisResult(const RawInputFrame& frame, const Binding& b, RawFn raw) {
    Result result;
    // A disabled binding returns with only the flag set; raw and processed keep their default
    // values.
    result.enabled = b.enabled;
    if (!b.enabled) return result;
    result.raw = raw(frame, b);
    result.processed = ProcessedIfAvailable(frame, b, result.raw);
    return result;
}

template <typename Result, typename EvalBinding>
Result ActionAxisResult(const RawInputFrame& frame, const ActionDesc& action, EvalBinding evalBinding) {
    Result result;
    result.bindings.reserve(action.bindings.size());
    for (const Binding& b : action.bindings) {
        result.bindings.push_back(evalBinding(frame, b));
        // Disabled bindings still get an entry, so entries line up with action.bindings by index,
        // but they add nothing to the total.
        if (b.enabled) result.total = SaturatingAdd(result.total, result.bindings.back().processed);
    }
    // Availability is checked once and gates both the action stage and the game stage.
    const bool available = IsActionSourceAvailable(frame, action, nullptr);
    result.afterAction = result.total;
    if (available) Run(action.processors, result.afterAction);
    result.afterGame = result.afterAction;
    if (available) Run(action.gameProcessors, result.afterGame);
    return result;
}

ToggleState ToggleFromTriggers(bool set, bool reset, bool previous) {
    // Both triggers at once flip the previous state, reset alone turns it off, set alone turns it
    // on, and neither keeps it. For example, previous on with both triggers gives off with
    // turnedOff set.
    const bool on = set && reset ? !previous : (reset ? false : (set ? true : previous));
    return ToggleState{on, !previous && on, previous && !on};
}

// [SECTION] Remembered toggle state

const ActionDesc* s_prevActionPtr = nullptr;
// The last final on-state for that action, fed back as the previous state on its next computation.
bool s_prevByAction = false;
// The answer last given and the pass marker it was given under.
std::uint64_t s_prevTagMarker = 0;
ActionToggleResult s_prevResult;

ActionToggleResult ComputeActionToggle(const RawInputFrame& frame, const ActionDesc& action, bool previous) {
    ActionToggleResult result;
    result.bindings.reserve(action.bindings.size());
    bool anyOn = false;
    bool anyOff = false;
    for (const Binding& b : action.bindings) {
        ToggleBindingResult& entry = result.bindings.emplace_back();
        entry.enabled = b.enabled;
        // Only enabled button composites with two children drive a toggle: child 0 sets and child
        // 1 resets. Other bindings keep an entry holding just the enabled flag.
        if (!b.enabled || !IsKind(b, BindingType::CompositeKeyAxis1D) || b.children.size() < 2) continue;
        entry.setState = CachedProcessed(b.children[0]);
        entry.resetState = CachedProcessed(b.children[1]);
        // A non-zero toggleSetOn triggers on release and zero triggers on press; toggleResetOn
        // works the same way for the reset button.
        const bool set = action.toggleSetOn != 0 ? entry.setState.released : entry.setState.pressed;
        const bool reset = action.toggleResetOn != 0 ? entry.resetState.released : entry.resetState.pressed;
        entry.merged = ToggleFromTriggers(set, reset, previous);
        entry.processed = ProcessedIfAvailable(frame, b, entry.merged);
        // After each processor stage the on flag is derived again from that stage's result and the
        // state it started from.
        entry.processed.on = DeriveToggleOn(entry.processed, previous);
        anyOn |= entry.processed.turnedOn;
        anyOff |= entry.processed.turnedOff;
    }
    // Bindings merge by their edges: any turnedOn acts as set and any turnedOff as reset. One
    // binding turning on while another turns off therefore flips the previous state.
    result.merged = ToggleFromTriggers(anyOn, anyOff, previous);
    const bool available = IsActionSourceAvailable(frame, action, nullptr);
    result.afterAction = result.merged;
    if (available) Run(action.processors, result.afterAction);
    result.afterAction.on = DeriveToggleOn(result.afterAction, previous);
    result.afterGame = result.afterAction;
    if (available) Run(action.gameProcessors, result.afterGame);
    // The game stage is derived against the action stage's on-state, not against the remembered
    // previous state.
    result.afterGame.on = DeriveToggleOn(result.afterGame, result.afterAction.on);
    return result;
}

}  // namespace

// The frame is not read; the result is either the cached state or the defaults.
BindingButtonResult EvaluateBindingButton(const RawInputFrame&, const Binding& b) {
    BindingButtonResult result;
    result.enabled = b.enabled;
    if (IsCachedButton(b)) {
        result.raw = b.rawState;
        result.processed = b.processedState;
    }
    return result;
}

BindingButtonResult EvaluateButtonFromAxis(const RawInputFrame& frame, const Binding& b) {
    BindingButtonResult result;
    result.enabled = b.enabled;
    if (!b.enabled || !IsKind(b, BindingType::ButtonFromAxis1D) || !b.axisToButtonEnabled || b.children.empty())
        return result;
    // The axis value is recomputed from this frame, while the raw and processed button states are
    // the caches from the last pass.
    result.axisValue = Processed1D(frame, b.children.front());
    result.raw = b.rawState;
    result.processed = b.processedState;
    return result;
}

Binding1DResult EvaluateBinding1D(const RawInputFrame& frame, const Binding& b) {
    return BindingAxisResult<Binding1DResult>(frame, b, Raw1D);
}

Binding2DResult EvaluateBinding2D(const RawInputFrame& frame, const Binding& b) {
    return BindingAxisResult<Binding2DResult>(frame, b, Raw2D);
}

Binding3DResult EvaluateBinding3D(const RawInputFrame& frame, const Binding& b) {
    return BindingAxisResult<Binding3DResult>(frame, b, Raw3D);
}

ActionButtonResult EvaluateActionButton(const RawInputFrame& frame, const ActionDesc& action) {
    ActionButtonResult result;
    result.bindings.reserve(action.bindings.size());
    for (const Binding& b : action.bindings) {
        result.bindings.push_back(EvaluateBindingButton(frame, b));
        // Only bindings with a cache are merged; the others still get a default entry so that
        // indices match action.bindings.
        if (IsCachedButton(b)) MergeButtonState(result.merged, result.bindings.back().processed);
    }
    const bool available = IsActionSourceAvailable(frame, action, nullptr);
    result.afterAction = result.merged;
    if (available) Run(action.processors, result.afterAction);
    result.afterGame = result.afterAction;
    if (available) Run(action.gameProcessors, result.afterGame);
    return result;
}

Action1DResult EvaluateAction1D(const RawInputFrame& frame, const ActionDesc& action) {
    return ActionAxisResult<Action1DResult>(frame, action, EvaluateBinding1D);
}

Action2DResult EvaluateAction2D(const RawInputFrame& frame, const ActionDesc& action) {
    return ActionAxisResult<Action2DResult>(frame, action, EvaluateBinding2D);
}

Action3DResult EvaluateAction3D(const RawInputFrame& frame, const ActionDesc& action) {
    return ActionAxisResult<Action3DResult>(frame, action, EvaluateBinding3D);
}

ActionToggleResult EvaluateActionToggle(const RawInputFrame& frame, const ActionDesc& action) {
    // Peeks at the next tag rather than taking it, so repeated calls before the next pass see the
    // same marker and get the stored result back.
    const std::uint64_t marker = PeekNextEvalTag();
    if (&action == s_prevActionPtr && marker == s_prevTagMarker) return s_prevResult;
    // Switching to another action drops the remembered state, so alternating between two actions
    // starts each of them from off every time.
    if (&action != s_prevActionPtr) {
        s_prevActionPtr = &action;
        s_prevByAction = false;
    }
    s_prevResult = ComputeActionToggle(frame, action, s_prevByAction);
    // Stores the final on-state so the next pass for the same action starts from it.
    s_prevByAction = s_prevResult.afterGame.on;
    s_prevTagMarker = marker;
    return s_prevResult;
}

void ResetEvaluateDebugCache() {}

}  // namespace Glimmerstack::modules::inputCore::debug
