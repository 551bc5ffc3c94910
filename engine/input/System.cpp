/*
 * Turns one raw input frame into action values. System::Evaluate walks every map and action,
 * evaluates each binding through the per-kind readers, merges buttons or sums axes, runs the
 * action's processors, and writes the runtime slot together with a per-action record of the device
 * that drove it. A thread-local filter, published for the whole pass, limits which windows,
 * gamepads and joysticks any reader may see. Button bindings cache their raw state under the
 * pass's tag, so a binding reached twice in one pass reads the frame and advances its timers once.
 * RebuildRuntime refreshes scan codes, clears binding state, and reshapes the runtime slots and
 * source cache to the registry.
 */
#include "engine/input/System.h"

#include <cmath>
#include <limits>

#include "engine/Input.h"
#include "engine/input/FiniteMath.h"
#include "engine/input/Modifier.h"

namespace Glimmerstack::modules::inputCore {

// [SECTION] Pass context

thread_local const InputSourceFilter* g_sourceFilter = nullptr;

namespace {

// One counter for every system: a binding shared between systems (a modifier's button) must never
// mistake another system's pass for its own. Tag 0 is never issued, so a reset binding is always fresh.
std::uint64_t s_evalTagCounter = 1;

// Map and action indices equal to this value are rejected by the index-based lookups and setters
// below.
constexpr std::uint32_t kInvalidIndex = 0xFFFFFFFFu;

// Binding types are compared as plain ints, so a value matching no listed type falls to the
// default branch of each switch and reads nothing.
int Kind(const Binding& b) { return static_cast<int>(b.type); }
bool IsKind(const Binding& b, BindingType type) { return Kind(b) == static_cast<int>(type); }

// These wrappers read the thread's current filter, so they only honour a pass's filter while a
// ScopedSourceFilter is alive on this thread.
bool AllowsGamepadSource(const RawGamepadState& pad, int index) {
    return SourceFilterAllowsGamepadSource(g_sourceFilter, pad, index);
}
bool AllowsJoystickSource(const RawGamepadState& pad) { return SourceFilterAllowsJoystickSource(g_sourceFilter, pad); }

// Publishes a pass's filter and restores the previous one on every way out, so passes may nest.
class ScopedSourceFilter {
public:
    // Saves the filter that was current before this scope so the destructor can put it back;
    // copying is deleted so that restore runs exactly once.
    explicit ScopedSourceFilter(const InputSourceFilter* filter) : previous_(g_sourceFilter) { g_sourceFilter = filter; }
    ~ScopedSourceFilter() { g_sourceFilter = previous_; }
    ScopedSourceFilter(const ScopedSourceFilter&) = delete;
    ScopedSourceFilter& operator=(const ScopedSourceFilter&) = delete;

private:
    const InputSourceFilter* previous_;
};

// The record rule: a caller's record is filled once, by the first evaluation that found a device.
void OfferSource(EvalSource* caller, const EvalSource& own) {
    // A null caller takes nothing, and a later device never replaces an earlier one. For example,
    // when a second binding finds a gamepad after a first found a window, the window is kept.
    if (caller && !caller->valid && own.valid) *caller = own;
}

void MarkWindow(EvalSource& source, const KeyboardMouseSource& window) {
    // Resetting the whole record first leaves no gamepad or joystick fields from an earlier
    // device.
    source = EvalSource{};
    source.windowId = window.windowId;
    source.keyboardMouse = true;
    source.valid = true;
}

void MarkGamepad(EvalSource& source, const RawGamepadState& pad, int index) {
    source = EvalSource{};
    source.gamepad = true;
    source.gamepadIndex = index;
    source.gamepadJoystickId = pad.id;
    source.gamepadGuid = pad.guid;
    source.gamepadName = pad.name;
    source.valid = true;
}

// Rebuilds a full record from the binding's cached ActionSourceInfo. The validity flag is kept on
// the binding itself because ActionSourceInfo carries none.
EvalSource FromCache(const Binding& b) {
    const ActionSourceInfo& info = b.evalSource;
    EvalSource s;
    s.windowId = info.windowId;
    s.keyboardMouse = info.keyboardMouse;
    s.gamepad = info.gamepad;
    s.joystick = info.joystick;
    s.gamepadIndex = info.gamepadIndex;
    s.gamepadJoystickId = info.gamepadJoystickId;
    s.gamepadGuid = info.gamepadGuid;
    s.gamepadName = info.gamepadName;
    s.joystickId = info.joystickId;
    s.joystickGuid = info.joystickGuid;
    s.joystickName = info.joystickName;
    s.valid = b.evalSourceValid;
    return s;
}

// [SECTION] Button evaluators handed to the processor runner

// The runner's function objects capture a single pointer so that building one never allocates.
struct ButtonEvalContext {
    // The frame and tag of the pass, so a modifier's button is read against the same frame and
    // shares the per-tag cache with the action's own bindings.
    const RawInputFrame* frame;
    std::uint64_t tag;
    // Holds the device of the modifier button evaluated most recently, which the observers then
    // copy into the caller's or the action's record.
    EvalSource scratch;
};

ButtonEvaluator MakeButtonEvaluator(ButtonEvalContext& context) {
    // The lambda holds only a pointer to the context, so the context must outlive every call of
    // the evaluator; each caller keeps it on its own stack for the length of the processor run.
    return [c = &context](const Binding& button) {
        // Cleared before every evaluation so the scratch record names only this button's device
        // and never one left over from another modifier.
        c->scratch = EvalSource{};
        // The modifier's button is configuration reached through a const path, but its caches
        // are evaluation state and belong to the pass.
        return EvalButtonBinding(*c->frame, const_cast<Binding&>(button), &c->scratch, c->tag);
    };
}

struct BindingObserverContext {
    // The observer needs both the scratch record filled by the evaluator and the record of the
    // binding's caller.
    ButtonEvalContext* eval;
    EvalSource* caller;
};

float ModifierFactor(const ModifierProcessor& modifier, const ButtonState& state) {
    // The modifier's button being down selects its active factor; otherwise the inactive one
    // applies.
    return state.down ? modifier.active : modifier.inactive;
}

// [SECTION] Button reading

struct ButtonEdges {
    // Each flag is ORed across every device read, so one window or pad holding the button is
    // enough for the whole binding.
    bool down = false;
    bool pressed = false;
    bool released = false;
};

// Any nonzero byte counts as held.
bool Set(std::uint8_t byte) { return byte != 0; }

void ReadKeyboardMouse(const RawInputFrame& frame, bool isKey, int code, ButtonEdges& e, EvalSource& own) {
    // Reads every permitted window. The record names the first permitted window, even when the key
    // is held only in a later one.
    for (const KeyboardMouseSource& window : frame.keyboardMouseSources) {
        if (!SourceFilterAllowsKeyboardMouseSource(g_sourceFilter, window)) continue;
        if (!own.valid) MarkWindow(own, window);
        const KeyboardMouseState& s = window.state;
        // The caller has already checked the code with IsReadableKey or IsReadableMouseButton,
        // which keeps this index inside the state arrays.
        const auto i = static_cast<std::size_t>(code);
        e.down |= isKey ? s.keysDown[i] : s.mouseDown[i];
        e.pressed |= isKey ? s.keysPressed[i] : s.mousePressed[i];
        e.released |= isKey ? s.keysReleased[i] : s.mouseReleased[i];
    }
}

void ReadGamepadButton(const RawInputFrame& frame, const Binding& b, ButtonEdges& e, EvalSource& own) {
    // Button numbers outside this range read nothing and leave the record without a device.
    if (b.gamepadButton < 0 || b.gamepadButton > 14) return;
    const int count = static_cast<int>(frame.gamepads.size());
    // A binding index at or above zero reads only that position; for example index 3 with two pads
    // gives first 3 and last 2, so nothing is read. An index of -1 reads every pad.
    const int first = b.gamepadIndex >= 0 ? b.gamepadIndex : 0;
    const int last = b.gamepadIndex >= 0 ? std::min(b.gamepadIndex + 1, count) : count;
    const auto button = static_cast<std::size_t>(b.gamepadButton);
    for (int i = first; i < last; ++i) {
        const RawGamepadState& pad = frame.gamepads[static_cast<std::size_t>(i)];
        if (!pad.connected || !pad.isGamepad || !AllowsGamepadSource(pad, i) || !BindingMatchesGamepadProfile(b, pad))
            continue;
        if (!own.valid) MarkGamepad(own, pad, i);
        // Edges come from the frame's current and previous button arrays, so reading the same
        // frame again yields the same edges.
        const bool now = pad.gamepadButtons[button];
        const bool before = pad.prevGamepadButtons[button];
        e.down |= now;
        e.pressed |= now && !before;
        e.released |= !now && before;
    }
}

void ReadJoystickButton(const RawInputFrame& frame, const Binding& b, ButtonEdges& e, EvalSource& own) {
    const int button = b.joystickButton;
    for (const RawGamepadState& pad : frame.gamepads) {
        // Only raw joysticks take part here: pads reported as gamepads are skipped.
        if (!pad.connected || pad.isGamepad || !AllowsJoystickSource(pad) || !BindingMatchesJoystickProfile(b, pad))
            continue;
        // When the binding names a joystick id, only the first pad with that id is read, and the
        // loop stops after it.
        if (b.joystickId >= 0 && pad.id != b.joystickId) continue;
        // The button must lie within the reported count and within both the current and previous
        // arrays, so a short array is never indexed.
        if (button < 0 || button >= pad.rawButtonCount || static_cast<std::size_t>(button) >= pad.rawButtons.size() ||
            static_cast<std::size_t>(button) >= pad.prevRawButtons.size())
            continue;
        MarkJoystickSource(&own, pad);
        const bool now = Set(pad.rawButtons[static_cast<std::size_t>(button)]);
        const bool before = Set(pad.prevRawButtons[static_cast<std::size_t>(button)]);
        e.down |= now;
        e.pressed |= now && !before;
        e.released |= !now && before;
        if (b.joystickId >= 0) break;
    }
}

bool AxisConditionHolds(const Binding& b, float v) {
    // NaN never satisfies the condition, so a NaN axis reads as released.
    if (std::isnan(v)) return false;
    const float lo = b.axisToButtonMin;
    const float hi = b.axisToButtonMax;
    // When min is not above max, the button is held inside the closed window. When min is above
    // max, it is held outside the open band: with min 0.8 and max -0.8, 0.9 and -0.9 hold it but
    // 0.0 does not.
    if (b.axisToButtonUseMin && b.axisToButtonUseMax) return lo <= hi ? (v >= lo && v <= hi) : (v >= lo || v <= hi);
    if (b.axisToButtonUseMin) return v >= lo;
    if (b.axisToButtonUseMax) return v <= hi;
    // With neither limit enabled the button is never held.
    return false;
}

// Its previous state is the binding's own memory of the condition, so a second pass over the
// same frame makes no second edge (unlike keys, whose edges come from the frame).
void ReadButtonFromAxis(const RawInputFrame& frame, Binding& b, std::uint64_t tag, ButtonEdges& e, EvalSource& own) {
    // Only the first child is read, as a one-dimensional axis. A missing child or a disabled
    // conversion leaves the edges false.
    if (!b.axisToButtonEnabled || b.children.empty()) return;
    EvalSource childSource;
    const float v = EvalAxis1D(frame, b.children.front(), &childSource, tag);
    const bool active = AxisConditionHolds(b, v);
    const bool was = b.axisToButtonWasActive;
    b.axisToButtonWasActive = active;
    // The edges are assigned rather than ORed, since this kind has exactly one input.
    e.down = active;
    e.pressed = active && !was;
    e.released = was && !active;
    // The child's device replaces the record only when the child found one.
    if (childSource.valid) own = childSource;
}

void ReadButton(const RawInputFrame& frame, Binding& b, std::uint64_t tag, ButtonEdges& e, EvalSource& own) {
    switch (Kind(b)) {
        case static_cast<int>(BindingType::KeyButton):
            // Unreadable key or button codes skip the read entirely, so such a binding reports no
            // device and its processors do not run.
            if (IsReadableKey(b.glfwKey)) ReadKeyboardMouse(frame, true, b.glfwKey, e, own);
            break;
        case static_cast<int>(BindingType::MouseButton):
            if (IsReadableMouseButton(b.glfwMouseButton)) ReadKeyboardMouse(frame, false, b.glfwMouseButton, e, own);
            break;
        case static_cast<int>(BindingType::GamepadButton): ReadGamepadButton(frame, b, e, own); break;
        case static_cast<int>(BindingType::JoystickButton): ReadJoystickButton(frame, b, e, own); break;
        case static_cast<int>(BindingType::ButtonFromAxis1D): ReadButtonFromAxis(frame, b, tag, e, own); break;
        default: break;
    }
}

// An infinite "time since" stays infinite until the first edge.
double Advanced(double t, double dt) {
    // The bound check is false for infinity and NaN, so those values are kept as they are while
    // finite ones grow by dt.
    return std::fabs(t) <= std::numeric_limits<double>::max() ? t + dt : t;
}

ButtonState AdvanceButton(const ButtonState& p, const ButtonEdges& e, double dt) {
    ButtonState r;
    r.down = e.down;
    r.pressed = e.pressed;
    r.released = e.released;
    // Counts grow by one on each edge frame and never reset here; only ClearButtonState restarts
    // them.
    r.pressCount = p.pressCount + (e.pressed ? 1u : 0u);
    r.releaseCount = p.releaseCount + (e.released ? 1u : 0u);
    r.timeSincePress = e.pressed ? 0.0 : Advanced(p.timeSincePress, dt);
    r.timeSinceRelease = e.released ? 0.0 : Advanced(p.timeSinceRelease, dt);
    r.timeSinceChange = (e.pressed || e.released) ? 0.0 : Advanced(p.timeSinceChange, dt);
    // Held time is 0 on the press frame, grows by dt on each later frame the button stays down,
    // and drops to 0 once it is up. With dt 0.016 it reads 0, 0.016, 0.032 over three held frames.
    r.heldTime = e.pressed ? 0.0 : (e.down ? p.heldTime + dt : 0.0);
    return r;
}

// [SECTION] Axis reading

bool IsGamepadAxis(int axis) { return axis >= 0 && axis <= 5; }

bool RawAxisUsable(const RawGamepadState& pad, int axis) {
    // An axis must lie within both the reported axis count and the vector's size.
    return axis >= 0 && axis < pad.rawAxisCount && static_cast<std::size_t>(axis) < pad.rawAxes.size();
}

// Callers check RawAxisUsable first, which keeps this index in bounds.
float RawAxis(const RawGamepadState& pad, int axis) { return pad.rawAxes[static_cast<std::size_t>(axis)]; }

// Visits the gamepads a gamepad binding may read: the one at its position, or every one.
template <typename Visit>
void ForEachCountingGamepad(const RawInputFrame& frame, const Binding& b, Visit visit) {
    // Uses the same position rule as ReadGamepadButton: a non-negative binding index reads that
    // one pad, and -1 reads every pad.
    const int count = static_cast<int>(frame.gamepads.size());
    const int first = b.gamepadIndex >= 0 ? b.gamepadIndex : 0;
    const int last = b.gamepadIndex >= 0 ? std::min(b.gamepadIndex + 1, count) : count;
    for (int i = first; i < last; ++i) {
        const RawGamepadState& pad = frame.gamepads[static_cast<std::size_t>(i)];
        if (!pad.connected || !pad.isGamepad || !AllowsGamepadSource(pad, i) || !BindingMatchesGamepadProfile(b, pad))
            continue;
        visit(pad, i);
    }
}

// Visits the raw joysticks a joystick binding may read whose axes all exist; stops after the
// first one when the binding names a joystick id.
template <typename Usable, typename Visit>
void ForEachCountingJoystick(const RawInputFrame& frame, const Binding& b, Usable usable, Visit visit) {
    for (const RawGamepadState& pad : frame.gamepads) {
        if (!pad.connected || pad.isGamepad || !AllowsJoystickSource(pad) || !BindingMatchesJoystickProfile(b, pad))
            continue;
        if (b.joystickId >= 0 && pad.id != b.joystickId) continue;
        // Pads lacking any required axis are skipped before they can mark the record, so the
        // record only names a pad that actually contributed.
        if (!usable(pad)) continue;
        visit(pad);
        if (b.joystickId >= 0) break;
    }
}

float ReadMouseAxis(const RawInputFrame& frame, int kind, EvalSource& own) {
    // Mouse axes read one window, the one PickPreferredMouseSource chooses, rather than folding
    // every window; with no permitted window the value is 0 and the record stays empty.
    const KeyboardMouseSource* window = PickPreferredMouseSource(frame);
    if (!window) return 0.0f;
    MarkWindow(own, *window);
    const KeyboardMouseState& s = window->state;
    if (kind == static_cast<int>(BindingType::MouseScrollY)) return SaturateToFloat(s.scrollDeltaY);
    if (kind == static_cast<int>(BindingType::MouseDeltaX)) return SaturateToFloat(s.mouseDeltaX);
    // Any mouse kind other than scroll Y and delta X reads delta Y; ReadAxis1D only sends the
    // three mouse kinds here.
    return SaturateToFloat(s.mouseDeltaY);
}

float ReadKeyComposite(const RawInputFrame& frame, Binding& b, std::uint64_t tag, EvalSource& own) {
    // The first child is the negative key and the second the positive one; any further children
    // are ignored.
    if (b.children.size() < 2) return 0.0f;
    EvalSource negativeSource;
    EvalSource positiveSource;
    const bool negative = EvalButtonBinding(frame, b.children[0], &negativeSource, tag).down;
    const bool positive = EvalButtonBinding(frame, b.children[1], &positiveSource, tag).down;
    if (positive && !negative) {
        own = positiveSource;
        return 1.0f;
    }
    if (negative && !positive) {
        own = negativeSource;
        return -1.0f;
    }
    // With both keys or neither held the value is 0, and the record prefers the positive key's
    // device.
    if (positiveSource.valid) own = positiveSource;
    else if (negativeSource.valid) own = negativeSource;
    return 0.0f;
}

float ReadAxis1D(const RawInputFrame& frame, Binding& b, std::uint64_t tag, EvalSource& own) {
    const int kind = Kind(b);
    switch (kind) {
        case static_cast<int>(BindingType::MouseScrollY):
        case static_cast<int>(BindingType::MouseDeltaX):
        case static_cast<int>(BindingType::MouseDeltaY): return ReadMouseAxis(frame, kind, own);
        case static_cast<int>(BindingType::GamepadAxis1D): {
            // An axis number outside this range yields 0 with no device, the same as having no
            // pad.
            if (!IsGamepadAxis(b.gamepadAxis)) return 0.0f;
            float v = 0.0f;
            ForEachCountingGamepad(frame, b, [&](const RawGamepadState& pad, int index) {
                // The first counted pad names the device while every counted pad contributes to v.
                if (!own.valid) MarkGamepad(own, pad, index);
                v = SaturatingMulAdd(v, pad.gamepadAxes[static_cast<std::size_t>(b.gamepadAxis)], b.scale);
            });
            return v;
        }
        case static_cast<int>(BindingType::JoystickAxis1D): {
            float v = 0.0f;
            ForEachCountingJoystick(
                frame, b, [&](const RawGamepadState& pad) { return RawAxisUsable(pad, b.joystickAxis); },
                [&](const RawGamepadState& pad) {
                    // MarkJoystickSource fills the record only while it is still invalid, so the
                    // first contributing joystick is named.
                    MarkJoystickSource(&own, pad);
                    v = SaturatingMulAdd(v, RawAxis(pad, b.joystickAxis), b.joystickScale);
                });
            return v;
        }
        case static_cast<int>(BindingType::CompositeKeyAxis1D): return ReadKeyComposite(frame, b, tag, own);
        default: return 0.0f;
    }
}

// EvalAxis1D uses this check to return 0 with no device for button-only and multi-axis binding
// kinds.
bool IsAxis1DKind(int kind) {
    return kind == static_cast<int>(BindingType::MouseScrollY) || kind == static_cast<int>(BindingType::MouseDeltaX) ||
           kind == static_cast<int>(BindingType::MouseDeltaY) || kind == static_cast<int>(BindingType::GamepadAxis1D) ||
           kind == static_cast<int>(BindingType::JoystickAxis1D) ||
           kind == static_cast<int>(BindingType::CompositeKeyAxis1D);
}

// The component with the largest magnitude names the device (earlier components win ties); with
// every component 0, the first child that found a device does.
template <std::size_t N>
const EvalSource* CompositeChoice(const float (&values)[N], const EvalSource (&sources)[N]) {
    // Entries exactly 0 are skipped and the comparison is strict, so {0.2, -0.7} picks index 1 and
    // {0.5, -0.5} picks index 0.
    int best = -1;
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == 0.0f) continue;
        if (best < 0 || std::fabs(values[i]) > std::fabs(values[best])) best = static_cast<int>(i);
    }
    if (best >= 0) return &sources[best];
    // Every component was 0: the first child that found a device is chosen, so the record is not
    // left empty merely because nothing moved.
    for (const EvalSource& s : sources) {
        if (s.valid) return &s;
    }
    return nullptr;
}

template <std::size_t N>
void ReadComposite(const RawInputFrame& frame, Binding& b, std::uint64_t tag, EvalSource* source, float (&values)[N]) {
    // Callers check that at least N children exist before calling; only the first N are read.
    EvalSource sources[N];
    for (std::size_t i = 0; i < N; ++i) values[i] = EvalAxis1D(frame, b.children[i], &sources[i], tag);
    // The caller's record is filled only if it is still empty and the chosen child found a device.
    if (source && !source->valid) {
        if (const EvalSource* chosen = CompositeChoice(values, sources); chosen && chosen->valid) *source = *chosen;
    }
}

// [SECTION] Processor runs with the per-binding observers

void RunBindingButtonProcessors(const RawInputFrame& frame, Binding& b, std::uint64_t tag, EvalSource* caller,
                                ButtonState& value) {
    // The caller has already checked that this binding found a device; with no processors there is
    // nothing to run.
    if (b.processors.empty()) return;
    ButtonEvalContext eval{&frame, tag, {}};
    BindingObserverContext context{&eval, caller};
    RunProcessorsWithModifiers(b.processors, value, MakeButtonEvaluator(eval),
                               [c = &context](const ModifierProcessor&, const ButtonState& state) {
                                   // A modifier's button counts as a source only while it is down
                                   // and only if the caller still has no device.
                                   if (c->caller && !c->caller->valid && state.down && c->eval->scratch.valid)
                                       *c->caller = c->eval->scratch;
                               });
}

template <typename T>
void RunBindingAxisProcessors(const RawInputFrame& frame, Binding& b, std::uint64_t tag, EvalSource* caller, T& value) {
    if (b.processors.empty()) return;
    ButtonEvalContext eval{&frame, tag, {}};
    BindingObserverContext context{&eval, caller};
    RunProcessorsWithModifiers(b.processors, value, MakeButtonEvaluator(eval),
                               [c = &context](const ModifierProcessor& modifier, const ButtonState& state) {
                                   const float factor = ModifierFactor(modifier, state);
                                   // For axes a modifier counts whenever its current factor is not
                                   // zero, so a modifier whose inactive factor is nonzero counts
                                   // even while its button is up.
                                   if (c->caller && !c->caller->valid && !(factor == 0.0f) && c->eval->scratch.valid)
                                       *c->caller = c->eval->scratch;
                               });
}

}  // namespace

// Reports the tag the next Evaluate call will use, without taking it.
std::uint64_t PeekNextEvalTag() { return s_evalTagCounter; }

// [SECTION] Source records

const KeyboardMouseSource* PickPreferredMouseSource(const RawInputFrame& frame) {
    // Preference order: a hovered window beats one that is not hovered; then a focused one beats
    // one that is not focused; then one with mouse motion or scroll beats a still one. Otherwise
    // the earlier window keeps its place. For example, a focused window that is not hovered loses
    // to a hovered window that is not focused.
    const KeyboardMouseSource* best = nullptr;
    const auto active = [](const KeyboardMouseSource& w) {
        return w.state.mouseDeltaX != 0.0 || w.state.mouseDeltaY != 0.0 || w.state.scrollDeltaY != 0.0;
    };
    for (const KeyboardMouseSource& window : frame.keyboardMouseSources) {
        if (!SourceFilterAllowsKeyboardMouseSource(g_sourceFilter, window)) continue;
        if (!best) {
            best = &window;
        } else if (window.hovered != best->hovered) {
            if (window.hovered) best = &window;
        } else if (window.focused != best->focused) {
            if (window.focused) best = &window;
        } else if (active(window) && !active(*best)) {
            best = &window;
        }
    }
    return best;
}

void MarkJoystickSource(EvalSource* source, const RawGamepadState& pad) {
    // First device wins: a null or already valid record is left untouched.
    if (!source || source->valid) return;
    source->windowId = 0;
    source->joystick = true;
    source->joystickId = pad.id;
    source->joystickGuid = pad.guid;
    source->joystickName = pad.name;
    source->valid = true;
}

namespace {

// Most records carry no strings at all (keyboard and mouse, empty entries): skip the library's
// general assignment when nothing changes.
void AssignIfDifferent(std::string& into, std::string_view from) {
    // The comparison uses string views, so an equal value performs no assignment at all.
    if (std::string_view(into) != from) into.assign(from);
}

}  // namespace

// Copies every field except validity, which the caller keeps separately (evalSourceValid on a
// binding, or the cache being written only when a driver was found).
void ApplyEvalSource(ActionSourceInfo& info, const EvalSource& source) {
    info.windowId = source.windowId;
    info.keyboardMouse = source.keyboardMouse;
    info.gamepad = source.gamepad;
    info.joystick = source.joystick;
    info.gamepadIndex = source.gamepadIndex;
    info.gamepadJoystickId = source.gamepadJoystickId;
    AssignIfDifferent(info.gamepadGuid, source.gamepadGuid);
    AssignIfDifferent(info.gamepadName, source.gamepadName);
    info.joystickId = source.joystickId;
    AssignIfDifferent(info.joystickGuid, source.joystickGuid);
    AssignIfDifferent(info.joystickName, source.joystickName);
}

// Applying a default record blanks every field while reusing the strings already held by the
// record.
void ClearSourceInfo(ActionSourceInfo& info) { ApplyEvalSource(info, EvalSource{}); }

void ResetBindingRuntimeState(Binding& binding) {
    binding.axisToButtonWasActive = false;
    ClearButtonState(binding.rawState);
    ClearButtonState(binding.processedState);
    // Tag 0 is never issued, so the binding's next evaluation re-reads the frame instead of
    // reusing the cleared state.
    binding.evalTag = 0;
    ClearSourceInfo(binding.evalSource);
    binding.evalSourceValid = false;
    // Children are reset too, so composite parts do not keep stale edges or axis-to-button memory.
    for (Binding& child : binding.children) ResetBindingRuntimeState(child);
}

// [SECTION] Per-binding evaluators

ButtonState EvalButtonBinding(const RawInputFrame& frame, Binding& b, EvalSource* source, std::uint64_t tag) {
    ButtonState raw;
    // A disabled binding reports a cleared state without reading the frame or advancing its stored
    // raw state.
    if (!b.enabled) {
        ClearButtonState(raw);
    } else if (b.evalTag == tag) {
        raw = b.rawState;
        if (source && !source->valid && b.evalSourceValid) *source = FromCache(b);
    } else {
        EvalSource own;
        ButtonEdges edges;
        ReadButton(frame, b, tag, edges, own);
        // The new state is built from the binding's own previous raw state, so time and counts run
        // per binding across frames.
        raw = AdvanceButton(b.rawState, edges, frame.dt);
        b.rawState = raw;
        b.evalTag = tag;
        ApplyEvalSource(b.evalSource, own);
        b.evalSourceValid = own.valid;
        OfferSource(source, own);
    }
    ButtonState result = raw;
    // Processors run on every call, including cached ones, but only when the binding found a
    // device; their result is stored, yet the cache check above uses the raw state.
    if (b.evalSourceValid) RunBindingButtonProcessors(frame, b, tag, source, result);
    b.processedState = result;
    return result;
}

float EvalAxis1D(const RawInputFrame& frame, Binding& b, EvalSource* source, std::uint64_t tag) {
    // Axis bindings keep no per-tag cache: each call reads the frame again.
    if (!b.enabled || !IsAxis1DKind(Kind(b))) return 0.0f;
    EvalSource own;
    float v = ReadAxis1D(frame, b, tag, own);
    OfferSource(source, own);
    // The gate is this binding's own record, not the caller's, so a binding that found no device
    // never runs its processors even when the caller already has one.
    if (own.valid) RunBindingAxisProcessors(frame, b, tag, source, v);
    return v;
}

glm::vec2 EvalAxis2DRawOnly(const RawInputFrame& frame, Binding& b, EvalSource* source, std::uint64_t tag) {
    if (!b.enabled) return glm::vec2(0.0f);
    // Fills the caller's record only while it is still empty, matching the first-found-wins rule.
    const auto mark = [&](auto&& apply) {
        if (source && !source->valid) apply(*source);
    };
    switch (Kind(b)) {
        case static_cast<int>(BindingType::MouseDelta2D): {
            const KeyboardMouseSource* window = PickPreferredMouseSource(frame);
            if (!window) return glm::vec2(0.0f);
            mark([&](EvalSource& s) { MarkWindow(s, *window); });
            return {SaturateToFloat(window->state.mouseDeltaX), SaturateToFloat(window->state.mouseDeltaY)};
        }
        case static_cast<int>(BindingType::GamepadAxis2D): {
            glm::vec2 v(0.0f);
            // Both axis numbers must be in range; otherwise the value is 0 and no device is
            // recorded.
            if (!IsGamepadAxis(b.gamepadAxisX) || !IsGamepadAxis(b.gamepadAxisY)) return v;
            ForEachCountingGamepad(frame, b, [&](const RawGamepadState& pad, int index) {
                mark([&](EvalSource& s) { MarkGamepad(s, pad, index); });
                v.x = SaturatingMulAdd(v.x, pad.gamepadAxes[static_cast<std::size_t>(b.gamepadAxisX)], b.scaleX);
                v.y = SaturatingMulAdd(v.y, pad.gamepadAxes[static_cast<std::size_t>(b.gamepadAxisY)], b.scaleY);
            });
            return v;
        }
        case static_cast<int>(BindingType::JoystickAxis2D): {
            glm::vec2 v(0.0f);
            ForEachCountingJoystick(
                frame, b,
                [&](const RawGamepadState& pad) {
                    return RawAxisUsable(pad, b.joystickAxisX) && RawAxisUsable(pad, b.joystickAxisY);
                },
                [&](const RawGamepadState& pad) {
                    MarkJoystickSource(source, pad);
                    v.x = SaturatingMulAdd(v.x, RawAxis(pad, b.joystickAxisX), b.joystickScaleX);
                    v.y = SaturatingMulAdd(v.y, RawAxis(pad, b.joystickAxisY), b.joystickScaleY);
                });
            return v;
        }
        case static_cast<int>(BindingType::CompositeAxis2D): {
            // A composite needs two children for x and y; any extra children are ignored.
            if (b.children.size() < 2) return glm::vec2(0.0f);
            float values[2];
            ReadComposite(frame, b, tag, source, values);
            return {values[0], values[1]};
        }
        default: return glm::vec2(0.0f);
    }
}

glm::vec3 EvalAxis3DRawOnly(const RawInputFrame& frame, Binding& b, EvalSource& source, std::uint64_t tag) {
    if (!b.enabled) return glm::vec3(0.0f);
    // Only joystick and composite kinds yield three axes; every other kind gives 0 with no device.
    switch (Kind(b)) {
        case static_cast<int>(BindingType::JoystickAxis3D): {
            glm::vec3 v(0.0f);
            ForEachCountingJoystick(
                frame, b,
                [&](const RawGamepadState& pad) {
                    return RawAxisUsable(pad, b.joystickAxisX) && RawAxisUsable(pad, b.joystickAxisY) &&
                           RawAxisUsable(pad, b.joystickAxisZ);
                },
                [&](const RawGamepadState& pad) {
                    MarkJoystickSource(&source, pad);
                    v.x = SaturatingMulAdd(v.x, RawAxis(pad, b.joystickAxisX), b.joystickScaleX);
                    v.y = SaturatingMulAdd(v.y, RawAxis(pad, b.joystickAxisY), b.joystickScaleY);
                    v.z = SaturatingMulAdd(v.z, RawAxis(pad, b.joystickAxisZ), b.joystickScaleZ);
                });
            return v;
        }
        case static_cast<int>(BindingType::CompositeAxis3D): {
            // A composite needs three children for x, y and z; any extra children are ignored.
            if (b.children.size() < 3) return glm::vec3(0.0f);
            float values[3];
            ReadComposite(frame, b, tag, &source, values);
            return {values[0], values[1], values[2]};
        }
        default: return glm::vec3(0.0f);
    }
}

glm::vec2 EvalAxis2D(const RawInputFrame& frame, Binding& b, EvalSource* source, std::uint64_t tag) {
    // Reading into a fresh record lets this binding decide, by its own device, whether its
    // processors run, whatever the caller already holds.
    EvalSource own;
    glm::vec2 v = EvalAxis2DRawOnly(frame, b, &own, tag);
    OfferSource(source, own);
    if (own.valid) RunBindingAxisProcessors(frame, b, tag, source, v);
    return v;
}

glm::vec3 EvalAxis3D(const RawInputFrame& frame, Binding& b, EvalSource* source, std::uint64_t tag) {
    EvalSource own;
    glm::vec3 v = EvalAxis3DRawOnly(frame, b, own, tag);
    OfferSource(source, own);
    if (own.valid) RunBindingAxisProcessors(frame, b, tag, source, v);
    return v;
}

void MergeButtonState(ButtonState& into, const ButtonState& from) {
    // Flags are ORed and counts summed. The longest hold and the most recent edge win: for a
    // binding down for 0.5 s and another pressed this frame, heldTime is 0.5 and timeSincePress is
    // 0.
    into.down = into.down || from.down;
    into.pressed = into.pressed || from.pressed;
    into.released = into.released || from.released;
    into.pressCount += from.pressCount;
    into.releaseCount += from.releaseCount;
    into.heldTime = std::max(into.heldTime, from.heldTime);
    into.timeSincePress = std::min(into.timeSincePress, from.timeSincePress);
    into.timeSinceRelease = std::min(into.timeSinceRelease, from.timeSinceRelease);
    into.timeSinceChange = std::min(into.timeSinceChange, from.timeSinceChange);
}

bool DeriveToggleOn(const ToggleState& toggle, bool previousOn) {
    // A single edge sets the state directly. Both edges together flip the previous state: previous
    // on with both edges gives off. With no edge, the previous state is kept.
    if (toggle.turnedOn && !toggle.turnedOff) return true;
    if (toggle.turnedOff && !toggle.turnedOn) return false;
    if (toggle.turnedOn && toggle.turnedOff) return !previousOn;
    return previousOn;
}

// [SECTION] Maintenance

namespace {

// Declared first because processors and bindings refer to each other in the recursion: a binding's
// modifiers hold buttons that are bindings themselves.
void RefreshBindingKeyboardLayout(Binding& binding);

void RefreshProcessorsKeyboardLayout(const ProcessorList& processors) {
    for (const auto& processor : processors) {
        // Only modifier processors hold a binding, so other processors are passed over.
        if (auto* modifier = dynamic_cast<ModifierProcessor*>(processor.get())) RefreshBindingKeyboardLayout(modifier->button);
    }
}

void RefreshBindingKeyboardLayout(Binding& binding) {
    if (IsKind(binding, BindingType::KeyButton))
        binding.glfwScanCode = binding.glfwKey >= 0 ? Glimmerstack::KeyScancode(binding.glfwKey) : -1;
    RefreshProcessorsKeyboardLayout(binding.processors);
    for (Binding& child : binding.children) RefreshBindingKeyboardLayout(child);
}

void ResetSourceRow(std::vector<ActionSourceInfo>& row, std::size_t actionCount) {
    // A row of the wrong size is rebuilt with defaults; a row of the right size is cleared in
    // place and keeps its storage.
    if (row.size() != actionCount) {
        row.assign(actionCount, ActionSourceInfo{});
        return;
    }
    for (ActionSourceInfo& info : row) ClearSourceInfo(info);
}

}  // namespace

// Scan codes are refreshed and binding state cleared for every action before the registry's lookup
// tables, the runtime slots and the source cache are rebuilt, so the cache ends up shaped like the
// maps.
void System::RebuildRuntime() {
    for (MapDesc& map : registry.maps) {
        for (ActionDesc& action : map.actions) {
            RefreshProcessorsKeyboardLayout(action.processors);
            RefreshProcessorsKeyboardLayout(action.gameProcessors);
            for (Binding& binding : action.bindings) RefreshBindingKeyboardLayout(binding);
            for (Binding& binding : action.bindings) ResetBindingRuntimeState(binding);
        }
    }
    registry.RebuildLookupTables();
    runtime.RebuildFromRegistry(registry);
    RebuildSourceCache();
}

void System::RebuildSourceCache() {
    // Clearing before resizing leaves every entry as a default record, one row per map and one
    // entry per action; pointers from GetSourceInfo do not survive this.
    sourceCache.clear();
    sourceCache.resize(registry.maps.size());
    for (std::size_t m = 0; m < registry.maps.size(); ++m) sourceCache[m].resize(registry.maps[m].actions.size());
}

void System::ClearSourceCache() {
    // A map count that no longer matches forces a full rebuild; otherwise each row is resized or
    // cleared on its own.
    if (sourceCache.size() != registry.maps.size()) {
        RebuildSourceCache();
        return;
    }
    for (std::size_t m = 0; m < registry.maps.size(); ++m) ResetSourceRow(sourceCache[m], registry.maps[m].actions.size());
}

const ActionSourceInfo* System::GetSourceInfo(std::uint32_t mapIndex, std::uint32_t actionIndex) const {
    // The invalid index and any out-of-range index give null rather than a record. The pointer
    // points into the cache and is valid until the cache is next rebuilt or resized.
    if (mapIndex == kInvalidIndex || actionIndex == kInvalidIndex) return nullptr;
    if (mapIndex >= sourceCache.size() || actionIndex >= sourceCache[mapIndex].size()) return nullptr;
    return &sourceCache[mapIndex][actionIndex];
}

void System::SetMapEnabled(const std::string& mapName, bool enabled) {
    // An unknown map name is ignored.
    if (MapDesc* map = registry.FindMap(mapName)) map->enabled = enabled;
}

void System::SetMapEnabled(std::uint32_t mapIndex, bool enabled) {
    // The invalid index and out-of-range indices are ignored.
    if (mapIndex == kInvalidIndex || mapIndex >= registry.maps.size()) return;
    registry.maps[mapIndex].enabled = enabled;
}

bool System::IsMapEnabled(const std::string& mapName) const {
    const MapDesc* map = registry.FindMap(mapName);
    // An unknown name reports disabled.
    return map && map->enabled;
}

bool System::IsMapEnabled(std::uint32_t mapIndex) const {
    return mapIndex != kInvalidIndex && mapIndex < registry.maps.size() && registry.maps[mapIndex].enabled;
}

// [SECTION] The evaluation pass

namespace {

// Per action: F, the first device found (lets the action's processors run) and A, the device that
// drove the action (goes to the cache); plus the scratch record the modifier buttons fill.
struct ActionPass {
    // The first record only gates the action's processors. The driver record, filled only by
    // bindings or modifier buttons that were active, is the one written to the cache.
    const RawInputFrame* frame;
    std::uint64_t tag;
    EvalSource first;
    EvalSource driver;
    // Shares the pass's frame and tag, so modifier buttons reuse the per-tag cache of the action's
    // bindings.
    ButtonEvalContext eval;
};

// Bindings that may count in this pass; an unavailable one starts from scratch when it returns.
template <typename Visit>
void ForEachCountedBinding(const RawInputFrame& frame, ActionDesc& action, Visit visit) {
    for (Binding& binding : action.bindings) {
        if (!binding.enabled) continue;
        // A binding whose devices are not connected or not permitted is reset, so when it becomes
        // available again it does not report edges or held time from before.
        if (!IsBindingSourceAvailable(frame, binding, g_sourceFilter)) {
            ResetBindingRuntimeState(binding);
            continue;
        }
        visit(binding);
    }
}

void Keep(EvalSource& into, const EvalSource& candidate) {
    // First valid record wins, as with OfferSource.
    if (!into.valid && candidate.valid) into = candidate;
}

bool ButtonActive(const ButtonState& s) { return s.down || s.pressed || s.released; }
bool ToggleActive(const ToggleState& t) { return t.on || t.turnedOn || t.turnedOff; }
// NaN is not active, because its comparison is false.
bool AxisActive(float v) { return std::fabs(v) > 0.0f; }
bool AxisActive(const glm::vec2& v) { return AxisActive(v.x) || AxisActive(v.y); }
bool AxisActive(const glm::vec3& v) { return AxisActive(v.x) || AxisActive(v.y) || AxisActive(v.z); }

void EvaluateButtonAction(ActionPass& pass, ActionDesc& action, RuntimeAction& slot, ActionSourceInfo& cache) {
    ButtonState value;
    ForEachCountedBinding(*pass.frame, action, [&](Binding& b) {
        EvalSource s;
        const ButtonState state = EvalButtonBinding(*pass.frame, b, &s, pass.tag);
        MergeButtonState(value, state);
        Keep(pass.first, s);
        // Only a binding whose state shows down or an edge can become the driver; an idle binding
        // with a device only fills the first record.
        if (ButtonActive(state)) Keep(pass.driver, s);
    });
    // The processors run only when some binding found a device, so an action with no device keeps
    // its merged value untouched.
    if (pass.first.valid && !action.processors.empty()) {
        struct Context {
            ActionPass* pass;
            const ButtonState* value;
        } context{&pass, &value};
        RunProcessorsWithModifiers(action.processors, value, MakeButtonEvaluator(pass.eval),
                                   [c = &context](const ModifierProcessor&, const ButtonState& state) {
                                       // A modifier's button becomes the driver only if the action
                                       // is still active after processing and the button is down.
                                       if (ButtonActive(*c->value) && state.down) Keep(c->pass->driver, c->pass->eval.scratch);
                                   });
    }
    slot.button = value;
    // An inactive result leaves the cache cleared, as Evaluate blanked it before the call.
    if (pass.driver.valid && ButtonActive(value)) ApplyEvalSource(cache, pass.driver);
}

void EvaluateToggleAction(ActionPass& pass, ActionDesc& action, RuntimeAction& slot, ActionSourceInfo& cache) {
    bool set = false;
    bool reset = false;
    for (Binding& b : action.bindings) {
        // Only CompositeKeyAxis1D bindings with two children drive a toggle: the first child sets
        // it and the second resets it. Every other binding is skipped without being reset.
        if (!b.enabled || !IsKind(b, BindingType::CompositeKeyAxis1D) || b.children.size() < 2) continue;
        if (!IsBindingSourceAvailable(*pass.frame, b, g_sourceFilter)) {
            ResetBindingRuntimeState(b);
            continue;
        }
        EvalSource setSource;
        EvalSource resetSource;
        const ButtonState s = EvalButtonBinding(*pass.frame, b.children[0], &setSource, pass.tag);
        const ButtonState r = EvalButtonBinding(*pass.frame, b.children[1], &resetSource, pass.tag);
        Keep(pass.first, setSource);
        Keep(pass.first, resetSource);
        // A nonzero setting uses the release edge; zero uses the press edge.
        const bool setEdge = action.toggleSetOn != 0 ? s.released : s.pressed;
        const bool resetEdge = action.toggleResetOn != 0 ? r.released : r.pressed;
        if (setEdge) {
            set = true;
            Keep(pass.driver, setSource);
        }
        if (resetEdge) {
            reset = true;
            Keep(pass.driver, resetSource);
        }
    }
    const bool previous = slot.toggle.on;
    ToggleState toggle;
    // An edge counts only against the opposite state: set while already on produces no turnedOn.
    // With previous off and both edges this frame, only turnedOn is true, so the toggle turns on.
    toggle.turnedOn = set && !previous;
    toggle.turnedOff = reset && previous;
    toggle.on = DeriveToggleOn(toggle, previous);
    // The context points at the live toggle, so the observer sees the toggle as the processors are
    // changing it.
    if (pass.first.valid && !action.processors.empty()) {
        struct Context {
            ActionPass* pass;
            const ToggleState* value;
        } context{&pass, &toggle};
        RunProcessorsWithModifiers(action.processors, toggle, MakeButtonEvaluator(pass.eval),
                                   [c = &context](const ModifierProcessor&, const ButtonState& state) {
                                       if (ToggleActive(*c->value) && state.down) Keep(c->pass->driver, c->pass->eval.scratch);
                                   });
    }
    // A modifier that swallowed the edges also keeps the toggle where it was.
    toggle.on = DeriveToggleOn(toggle, previous);
    slot.toggle = toggle;
    // As with buttons, the cache is written only when the final toggle shows on or an edge and a
    // driver was found.
    if (pass.driver.valid && ToggleActive(toggle)) ApplyEvalSource(cache, pass.driver);
}

template <typename T>
void RunActionAxisProcessors(ActionPass& pass, const ProcessorList& processors, T& value) {
    if (processors.empty()) return;
    RunProcessorsWithModifiers(processors, value, MakeButtonEvaluator(pass.eval),
                               [p = &pass](const ModifierProcessor& modifier, const ButtonState& state) {
                                   // Mirrors the binding-level rule: a modifier with a nonzero
                                   // current factor names its button's device as driver, if no
                                   // driver is known yet.
                                   if (!(ModifierFactor(modifier, state) == 0.0f)) Keep(p->driver, p->eval.scratch);
                               });
}

template <typename T, typename ReadBinding>
void EvaluateAxisAction(ActionPass& pass, ActionDesc& action, T& slotValue, ActionSourceInfo& cache, ReadBinding read) {
    T sum(0.0f);
    ForEachCountedBinding(*pass.frame, action, [&](Binding& b) {
        EvalSource s;
        const T v = read(b, &s);
        // Bindings add up, so two sticks pushing the same way give a larger value. Processors, not
        // this sum, are what limit the range.
        sum = SaturatingAdd(sum, v);
        Keep(pass.first, s);
        if (AxisActive(v)) Keep(pass.driver, s);
    });
    // Action processors run before game processors, and both run only when some binding found a
    // device.
    if (pass.first.valid) {
        RunActionAxisProcessors(pass, action.processors, sum);
        RunActionAxisProcessors(pass, action.gameProcessors, sum);
    }
    slotValue = sum;
    // A sum of exactly zero leaves the cache cleared even when a binding found a device.
    if (pass.driver.valid && AxisActive(sum)) ApplyEvalSource(cache, pass.driver);
}

void RestDisabledMap(const MapDesc& map, RuntimeMap* runtimeMap, std::vector<ActionSourceInfo>& row) {
    for (std::size_t a = 0; a < map.actions.size(); ++a) {
        // A missing runtime map or a runtime map shorter than the description leaves those slots
        // untouched, but every entry in the cache row is still cleared.
        if (runtimeMap && a < runtimeMap->actions.size()) {
            RuntimeAction& slot = runtimeMap->actions[a];
            switch (map.actions[a].type) {
                case ActionType::Button: ClearButtonState(slot.button); break;
                case ActionType::Toggle: slot.toggle = ToggleState{}; break;
                case ActionType::Axis1D: slot.axis1D = 0.0f; break;
                case ActionType::Axis2D: slot.axis2D = glm::vec2(0.0f); break;
                case ActionType::Axis3D: slot.axis3D = glm::vec3(0.0f); break;
                default: break;
            }
        }
        ClearSourceInfo(row[a]);
    }
}

}  // namespace

void System::Evaluate(const RawInputFrame& frame, const InputSourceFilter& filter) {
    // The filter stays published for the whole pass, and the previous one is restored on return,
    // including when a nested pass runs.
    ScopedSourceFilter publish(&filter);
    // A fresh tag each pass makes every binding's cached raw state stale, so each one reads this
    // frame exactly once.
    const std::uint64_t tag = s_evalTagCounter++;
    if (sourceCache.size() != registry.maps.size()) RebuildSourceCache();

    for (std::size_t m = 0; m < registry.maps.size(); ++m) {
        MapDesc& map = registry.maps[m];
        std::vector<ActionSourceInfo>& row = sourceCache[m];
        // Rows are resized here too, so an action added since the last rebuild still gets a cache
        // entry before it is indexed.
        if (row.size() != map.actions.size()) row.assign(map.actions.size(), ActionSourceInfo{});
        if (!map.enabled) {
            RestDisabledMap(map, m < runtime.maps.size() ? &runtime.maps[m] : nullptr, row);
            continue;
        }
        for (std::size_t a = 0; a < map.actions.size(); ++a) {
            // Actions with no runtime slot are skipped, and their cache entries are not cleared.
            RuntimeAction* slot = runtime.Get(static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(a));
            if (!slot) continue;
            ActionDesc& action = map.actions[a];
            ActionSourceInfo& cache = row[a];
            // The cache is cleared before every evaluation, so it names a device only when this
            // pass found an active driver.
            ClearSourceInfo(cache);
            // Each action starts with empty first and driver records and an empty scratch record,
            // so no device carries over from one action to the next.
            ActionPass pass{&frame, tag, {}, {}, {&frame, tag, {}}};
            switch (action.type) {
                case ActionType::Button: EvaluateButtonAction(pass, action, *slot, cache); break;
                case ActionType::Toggle: EvaluateToggleAction(pass, action, *slot, cache); break;
                case ActionType::Axis1D:
                    EvaluateAxisAction(pass, action, slot->axis1D, cache,
                                       [&](Binding& b, EvalSource* s) { return EvalAxis1D(frame, b, s, tag); });
                    break;
                case ActionType::Axis2D:
                    EvaluateAxisAction(pass, action, slot->axis2D, cache,
                                       [&](Binding& b, EvalSource* s) { return EvalAxis2D(frame, b, s, tag); });
                    break;
                case ActionType::Axis3D:
                    EvaluateAxisAction(pass, action, slot->axis3D, cache,
                                       [&](Binding& b, EvalSource* s) { return EvalAxis3D(frame, b, s, tag); });
                    break;
                default: break;
            }
        }
    }
}

void System::Evaluate(const RawInputFrame& frame) {
    // A default filter enables no device class, and such a filter permits every device.
    const InputSourceFilter everything;
    Evaluate(frame, everything);
}

}  // namespace Glimmerstack::modules::inputCore
