/*
 * Decides whether a binding, or any binding of an action, could be read this frame from the raw
 * input: whether its device class and device pass the optional source filter, its profile matches,
 * and its indices fit the device. Leaf bindings are tested against the keyboard-mouse windows, the
 * gamepads or the joysticks of the frame. Composite bindings recurse through
 * `IsBindingSourceAvailable` into their children. A null filter allows every source.
 */
#include "engine/input/SourceAvailability.h"

#include <algorithm>

namespace Glimmerstack::modules::inputCore {

namespace {

// A filter with all three classes switched off restricts nothing, so each `SourceFilterAllows*`
// lets a disabled class through in that case only.
bool NoClassEnabled(const InputSourceFilter& f) {
    return !f.allowKeyboardMouse && !f.allowGamepad && !f.allowJoystick;
}

bool Contains(const std::vector<std::int32_t>& ids, std::int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Lets the switch below run over the binding type as an int, with `default` catching any value not
// listed.
int Kind(const Binding& b) { return static_cast<int>(b.type); }

// True when at least one keyboard-mouse source of the frame passes the filter; with no sources at
// all it is false even for a null filter.
bool AnyPermittedWindow(const RawInputFrame& frame, const InputSourceFilter* filter) {
    for (const KeyboardMouseSource& source : frame.keyboardMouseSources) {
        if (SourceFilterAllowsKeyboardMouseSource(filter, source)) return true;
    }
    return false;
}

// Only connected pads that report as gamepads qualify, and they must pass both the filter, at
// their frame position, and the binding's profile.
bool IsGamepadCandidate(const RawGamepadState& pad, int index, const Binding& b, const InputSourceFilter* filter) {
    return pad.connected && pad.isGamepad && SourceFilterAllowsGamepadSource(filter, pad, index) &&
           BindingMatchesGamepadProfile(b, pad);
}

// Joysticks are the connected pads that are not gamepads; a negative `joystickId` on the binding
// accepts any id.
bool IsJoystickCandidate(const RawGamepadState& pad, const Binding& b, const InputSourceFilter* filter) {
    return pad.connected && !pad.isGamepad && SourceFilterAllowsJoystickSource(filter, pad) &&
           BindingMatchesJoystickProfile(b, pad) && (b.joystickId < 0 || pad.id == b.joystickId);
}

// Rejects binding indices outside the fixed gamepad ranges of 0 to 5 for axes and 0 to 14 for
// buttons.
bool IsGamepadAxis(int axis) { return axis >= 0 && axis <= 5; }
bool IsGamepadButton(int button) { return button >= 0 && button <= 14; }

// The axis must lie within both the reported axis count and the stored axes, so a disagreement
// between the two never indexes past the vector.
bool RawAxisUsable(const RawGamepadState& pad, int axis) {
    return axis >= 0 && axis < pad.rawAxisCount && static_cast<std::size_t>(axis) < pad.rawAxes.size();
}

// Tries the pad the binding names by position, or every pad in order; `fits` checks the
// binding's own indices against the chosen pad.
template <typename Fits>
bool AnyGamepadCandidate(const RawInputFrame& frame, const Binding& b, const InputSourceFilter* filter, Fits fits) {
    const int count = static_cast<int>(frame.gamepads.size());
    // A fixed position checks just that one pad, and a position past the end of the frame's pads
    // means unavailable.
    if (b.gamepadIndex >= 0) {
        if (b.gamepadIndex >= count) return false;
        const RawGamepadState& pad = frame.gamepads[static_cast<std::size_t>(b.gamepadIndex)];
        return IsGamepadCandidate(pad, b.gamepadIndex, b, filter) && fits(pad);
    }
    // With no fixed position, the first pad that qualifies and fits makes the binding available.
    for (int i = 0; i < count; ++i) {
        const RawGamepadState& pad = frame.gamepads[static_cast<std::size_t>(i)];
        if (IsGamepadCandidate(pad, i, b, filter) && fits(pad)) return true;
    }
    return false;
}

template <typename Fits>
bool AnyJoystickCandidate(const RawInputFrame& frame, const Binding& b, const InputSourceFilter* filter, Fits fits) {
    for (const RawGamepadState& pad : frame.gamepads) {
        if (IsJoystickCandidate(pad, b, filter) && fits(pad)) return true;
    }
    return false;
}

// A composite with no children counts as unavailable, and one unavailable child makes the whole
// composite unavailable.
bool AllChildrenAvailable(const RawInputFrame& frame, const Binding& b, const InputSourceFilter* filter) {
    if (b.children.empty()) return false;
    for (const Binding& child : b.children) {
        if (!IsBindingSourceAvailable(frame, child, filter)) return false;
    }
    return true;
}

}  // namespace

bool SourceFilterAllowsKeyboardMouseSource(const InputSourceFilter* filter, const KeyboardMouseSource& source) {
    if (!filter) return true;
    // A disabled keyboard-mouse class blocks the source unless no class is enabled at all.
    if (!filter->allowKeyboardMouse) return NoClassEnabled(*filter);
    // A window id of 0 in the filter accepts a source from any window.
    return filter->keyboardMouseWindowId == 0 || filter->keyboardMouseWindowId == source.windowId;
}

bool SourceFilterAllowsGamepadSource(const InputSourceFilter* filter, const RawGamepadState& pad, int index) {
    if (!filter) return true;
    const InputSourceFilter& f = *filter;
    if (!f.allowGamepad) return NoClassEnabled(f);
    // Each set constraint must hold, so a pad passes only when its position, id, id list and GUID
    // all agree with the filter.
    if (f.gamepadIndex >= 0 && f.gamepadIndex != index) return false;
    if (f.gamepadJoystickId >= 0 && f.gamepadJoystickId != pad.id) return false;
    if (!f.gamepadJoystickIds.empty() && !Contains(f.gamepadJoystickIds, pad.id)) return false;
    if (!f.gamepadGuid.empty() && f.gamepadGuid != pad.guid) return false;
    return true;
}

bool SourceFilterAllowsJoystickSource(const InputSourceFilter* filter, const RawGamepadState& pad) {
    if (!filter) return true;
    const InputSourceFilter& f = *filter;
    if (!f.allowJoystick) return NoClassEnabled(f);
    if (f.joystickId >= 0 && f.joystickId != pad.id) return false;
    if (!f.joystickIds.empty() && !Contains(f.joystickIds, pad.id)) return false;
    if (!f.joystickGuid.empty() && f.joystickGuid != pad.guid) return false;
    return true;
}

// A GUID takes precedence, so the name is ignored whenever a GUID is set; with neither set, any
// pad matches.
bool BindingMatchesGamepadProfile(const Binding& binding, const RawGamepadState& pad) {
    if (!binding.gamepadGuid.empty()) return binding.gamepadGuid == pad.guid;
    if (!binding.gamepadName.empty()) return binding.gamepadName == pad.name;
    return true;
}

bool BindingMatchesJoystickProfile(const Binding& binding, const RawGamepadState& pad) {
    if (!binding.joystickGuid.empty()) return binding.joystickGuid == pad.guid;
    if (!binding.joystickName.empty()) return binding.joystickName == pad.name;
    return true;
}

bool IsBindingSourceAvailable(const RawInputFrame& frame, const Binding& b, const InputSourceFilter* filter) {
    // A disabled binding is unavailable whatever its kind, and for composites this also covers the
    // children.
    if (!b.enabled) return false;
    switch (Kind(b)) {
        case static_cast<int>(BindingType::KeyButton):
            return IsReadableKey(b.glfwKey) && AnyPermittedWindow(frame, filter);
        case static_cast<int>(BindingType::MouseButton):
            return IsReadableMouseButton(b.glfwMouseButton) && AnyPermittedWindow(frame, filter);
        case static_cast<int>(BindingType::MouseScrollY):
        case static_cast<int>(BindingType::MouseDeltaX):
        case static_cast<int>(BindingType::MouseDeltaY):
        case static_cast<int>(BindingType::MouseDelta2D):
            return AnyPermittedWindow(frame, filter);
        case static_cast<int>(BindingType::GamepadButton):
            // The gamepad kinds check only their indices against the fixed ranges, so the lambda
            // accepts every candidate pad.
            return IsGamepadButton(b.gamepadButton) &&
                   AnyGamepadCandidate(frame, b, filter, [](const RawGamepadState&) { return true; });
        case static_cast<int>(BindingType::GamepadAxis1D):
            return IsGamepadAxis(b.gamepadAxis) &&
                   AnyGamepadCandidate(frame, b, filter, [](const RawGamepadState&) { return true; });
        case static_cast<int>(BindingType::GamepadAxis2D):
            return IsGamepadAxis(b.gamepadAxisX) && IsGamepadAxis(b.gamepadAxisY) &&
                   AnyGamepadCandidate(frame, b, filter, [](const RawGamepadState&) { return true; });
        case static_cast<int>(BindingType::JoystickButton):
            // Joystick indices are checked against each candidate's own counts, so the same
            // binding can fit one joystick and not another.
            return AnyJoystickCandidate(frame, b, filter, [&](const RawGamepadState& pad) {
                return b.joystickButton >= 0 && b.joystickButton < pad.rawButtonCount &&
                       static_cast<std::size_t>(b.joystickButton) < pad.rawButtons.size();
            });
        case static_cast<int>(BindingType::JoystickAxis1D):
            return AnyJoystickCandidate(frame, b, filter,
                                        [&](const RawGamepadState& pad) { return RawAxisUsable(pad, b.joystickAxis); });
        case static_cast<int>(BindingType::JoystickAxis2D):
            return AnyJoystickCandidate(frame, b, filter, [&](const RawGamepadState& pad) {
                return RawAxisUsable(pad, b.joystickAxisX) && RawAxisUsable(pad, b.joystickAxisY);
            });
        case static_cast<int>(BindingType::JoystickAxis3D):
            return AnyJoystickCandidate(frame, b, filter, [&](const RawGamepadState& pad) {
                return RawAxisUsable(pad, b.joystickAxisX) && RawAxisUsable(pad, b.joystickAxisY) &&
                       RawAxisUsable(pad, b.joystickAxisZ);
            });
        // Only the first child is looked at, and switching off `axisToButtonEnabled` makes the
        // binding unavailable even when that child could be read.
        case static_cast<int>(BindingType::ButtonFromAxis1D):
            return b.axisToButtonEnabled && !b.children.empty() &&
                   IsBindingSourceAvailable(frame, b.children.front(), filter);
        case static_cast<int>(BindingType::CompositeKeyAxis1D):
        case static_cast<int>(BindingType::CompositeAxis2D):
        case static_cast<int>(BindingType::CompositeAxis3D):
            return AllChildrenAvailable(frame, b, filter);
        default:
            return false;
    }
}

// An action is available as soon as one binding is; an action with no bindings never is.
bool IsActionSourceAvailable(const RawInputFrame& frame, const ActionDesc& action, const InputSourceFilter* filter) {
    for (const Binding& b : action.bindings) {
        if (IsBindingSourceAvailable(frame, b, filter)) return true;
    }
    return false;
}

}  // namespace Glimmerstack::modules::inputCore
