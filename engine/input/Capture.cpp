/*
 * Scans one raw input frame in a fixed order and builds candidate bindings with the Registry
 * factories. The order is keyboard and mouse windows first, then mapped gamepads, then unmapped
 * joysticks. Every gamepad or joystick hit goes through PushCandidatePair, which pushes a generic
 * binding and a GUID-and-name profile copy. Every push passes PushUnique, which drops a binding
 * already listed under BindingsEqual. Pad buttons qualify on an up-to-down edge, keys and mouse
 * buttons on the frame's pressed flag, and axes on magnitude against the caller's thresholds.
 */
#include "engine/input/Capture.h"

#include "engine/input/BindingUtils.h"
#include "engine/input/Labels.h"
#include "engine/input/Registry.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace Glimmerstack::modules::inputCore {

namespace {

enum class DeviceKind { Gamepad, Joystick };

const char* KindWord(DeviceKind kind) { return kind == DeviceKind::Gamepad ? "Gamepad" : "Joystick"; }

void PushUnique(std::vector<CaptureCandidate>& out, Binding binding, std::string label) {
    // Because BindingsEqual ignores names, the equality test only sees kind, slot, GUID and the
    // input indices.
    if (ListsBinding(out, binding)) return;
    out.push_back({std::move(binding), std::move(label)});
}

std::string DeviceProfileLabel(const RawGamepadState& device, const char* kindWord) {
    if (!device.name.empty()) return device.name;
    // Follows the same order as the text helper: the device name, then "<Kind> Profile" when a
    // GUID exists, else the bare kind word. There is no slot branch, since the profile copy never
    // has one.
    if (!device.guid.empty()) return std::string(kindWord) + " Profile";
    return kindWord;
}

// The generic candidate, then its copy tied to the device's GUID and name. The selector stays
// -1 in both, so the profile form follows the device model into any slot.
void PushCandidatePair(std::vector<CaptureCandidate>& out, const RawGamepadState& device, DeviceKind kind,
                       const Binding& generic, const std::string& inputName) {
    const char* kindWord = KindWord(kind);
    PushUnique(out, generic, std::string(kindWord) + ": " + inputName);
    Binding profile = generic;
    if (kind == DeviceKind::Gamepad) {
        // Every caller in this file already builds the generic binding with selector -1. The value
        // is set again so the profile copy never carries a slot.
        profile.gamepadIndex = -1;
        profile.gamepadGuid = device.guid;
        profile.gamepadName = device.name;
    } else {
        profile.joystickId = -1;
        profile.joystickGuid = device.guid;
        profile.joystickName = device.name;
    }
    PushUnique(out, std::move(profile), DeviceProfileLabel(device, kindWord) + ": " + inputName);
}

std::string AxisPairSuffix(const char* nameA, const char* nameB, const char* pairWord) {
    return std::string(pairWord) + " (" + nameA + " / " + nameB + ")";
}

void PushGamepadAxis2DPair(std::vector<CaptureCandidate>& out, const RawGamepadState& device, int axisX, int axisY,
                           const char* stickLabel, const char* pairWord) {
    // Built with unit scales and selector -1, so the generic form reports each stick axis unscaled
    // from whichever pad matches.
    const Binding generic = Registry::GamepadAxis2D("", axisX, axisY, 1.0f, 1.0f, -1);
    const std::string pair =
        AxisPairSuffix(GamepadAxisName(axisX).c_str(), GamepadAxisName(axisY).c_str(), pairWord);
    PushCandidatePair(out, device, DeviceKind::Gamepad, generic, std::string(stickLabel) + " " + pair);
}

void PushJoystickAxis2DPair(std::vector<CaptureCandidate>& out, const RawGamepadState& device, int axisX, int axisY,
                            const char* pairWord) {
    const Binding generic = Registry::JoystickAxis2D("", axisX, axisY, 1.0f, 1.0f, -1);
    const std::string pair = AxisPairSuffix(RawJoystickAxisName(device, axisX).c_str(),
                                            RawJoystickAxisName(device, axisY).c_str(), pairWord);
    PushCandidatePair(out, device, DeviceKind::Joystick, generic, pair);
}

// Mouse deltas and axes compare with >=, but scroll uses > 0. A threshold of 0 therefore lets
// every mouse or axis value except NaN qualify, while scroll still needs real movement.
bool MouseQualifies(double value, double threshold) { return std::fabs(value) >= threshold; }
bool AxisQualifies(float value, float threshold) { return std::fabs(value) >= threshold; }
bool ScrollQualifies(double value) { return std::fabs(value) > 0.0; }

// Raw axes that exist both by count and in the vector.
int RawAxisLimit(const RawGamepadState& device) {
    // For example, rawAxisCount 4 with 3 stored values gives 3, so the indexing below stays inside
    // the vector.
    const int stored = int(device.rawAxes.size());
    return device.rawAxisCount < stored ? device.rawAxisCount : stored;
}

// Callers pass a count they have already checked against both rawAxisCount and the stored axes.
bool AnyRawAxisQualifies(const RawGamepadState& device, int count, float threshold) {
    for (int i = 0; i < count; ++i)
        if (AxisQualifies(device.rawAxes[std::size_t(i)], threshold)) return true;
    return false;
}

std::string WindowLabel(const char* device, std::uint32_t windowId, const std::string& input) {
    return std::string(device) + " [window " + std::to_string(windowId) + "]: " + input;
}

// Only the frame where a button goes from up to down counts, so a held pad button is offered once
// rather than in every frame.
bool NewlyDown(std::uint8_t now, std::uint8_t before) { return now != 0 && before == 0; }

}  // namespace

bool ListsBinding(const std::vector<CaptureCandidate>& list, const Binding& binding) {
    for (const CaptureCandidate& listed : list)
        if (BindingsEqual(listed.binding, binding)) return true;
    return false;
}

std::vector<CaptureCandidate> CaptureButtonCandidates(const RawInputFrame& frame) {
    std::vector<CaptureCandidate> out;
    // Keys and mouse buttons are gathered per window, with the window id in the label. The
    // bindings themselves carry no window, so the same key held in two windows collapses to the
    // first window's candidate.
    for (const KeyboardMouseSource& source : frame.keyboardMouseSources) {
        const KeyboardMouseState& state = source.state;
        for (int key = 0; key < kKeyCount; ++key) {
            // Keys use the frame's pressed flag directly rather than comparing against a previous
            // state the way pad buttons do.
            if (!state.keysPressed[key]) continue;
            Binding binding = Registry::KeyButton("", key, KeyboardLayoutMode::ByKeyCode);
            // The scancode is stored on the binding, but BindingsEqual ignores it, so two
            // scancodes sharing one key code collapse into one candidate.
            binding.glfwScanCode = state.scancodes[key];
            PushUnique(out, std::move(binding),
                       WindowLabel("Keyboard", source.windowId, KeyName(key, state.scancodes[key])));
        }
        for (int button = 0; button < kMouseButtonCount; ++button) {
            if (!state.mousePressed[button]) continue;
            PushUnique(out, Registry::MouseButton("", button),
                       WindowLabel("Mouse", source.windowId, MouseButtonName(button)));
        }
    }
    for (const RawGamepadState& device : frame.gamepads) {
        // A mapped gamepad offers only its mapped buttons here; its raw buttons are never scanned,
        // because the joystick loop below skips mapped devices.
        if (!device.isGamepad) continue;
        for (int button = 0; button < kGamepadButtonCount; ++button) {
            if (!NewlyDown(device.gamepadButtons[button], device.prevGamepadButtons[button])) continue;
            PushCandidatePair(out, device, DeviceKind::Gamepad, Registry::GamepadButton("", button, -1),
                              GamepadButtonName(button));
        }
    }
    for (const RawGamepadState& device : frame.gamepads) {
        if (device.isGamepad) continue;
        for (int i = 0; i < device.rawButtonCount; ++i) {
            const std::size_t at = std::size_t(i);
            // Skips indices past either stored vector, so a rawButtonCount larger than the data
            // reads nothing out of range.
            if (at >= device.rawButtons.size() || at >= device.prevRawButtons.size()) continue;
            if (!NewlyDown(device.rawButtons[at], device.prevRawButtons[at])) continue;
            PushCandidatePair(out, device, DeviceKind::Joystick, Registry::JoystickButton("", i, -1),
                              RawJoystickButtonName(device, i));
        }
    }
    return out;
}

std::vector<CaptureCandidate> CaptureAxis1DCandidates(const RawInputFrame& frame, double mouseThreshold,
                                                      float axisThreshold) {
    std::vector<CaptureCandidate> out;
    for (const KeyboardMouseSource& source : frame.keyboardMouseSources) {
        const KeyboardMouseState& state = source.state;
        // Scroll ignores mouseThreshold; any non-zero delta qualifies.
        if (ScrollQualifies(state.scrollDeltaY))
            PushUnique(out, Registry::MouseScrollY(""), WindowLabel("Mouse", source.windowId, "Scroll Y"));
        if (MouseQualifies(state.mouseDeltaX, mouseThreshold))
            PushUnique(out, Registry::MouseDeltaX(""), WindowLabel("Mouse", source.windowId, "Delta X"));
        if (MouseQualifies(state.mouseDeltaY, mouseThreshold))
            PushUnique(out, Registry::MouseDeltaY(""), WindowLabel("Mouse", source.windowId, "Delta Y"));
    }
    for (const RawGamepadState& device : frame.gamepads) {
        if (!device.isGamepad) continue;
        for (int axis = 0; axis < kGamepadAxisCount; ++axis) {
            // Each mapped axis is tested on its own, so a diagonal stick move past the threshold
            // yields one candidate pair per axis.
            if (!AxisQualifies(device.gamepadAxes[axis], axisThreshold)) continue;
            PushCandidatePair(out, device, DeviceKind::Gamepad, Registry::GamepadAxis1D("", axis, 1.0f, -1),
                              GamepadAxisName(axis));
        }
    }
    for (const RawGamepadState& device : frame.gamepads) {
        if (device.isGamepad) continue;
        const int count = RawAxisLimit(device);
        for (int i = 0; i < count; ++i) {
            if (!AxisQualifies(device.rawAxes[std::size_t(i)], axisThreshold)) continue;
            PushCandidatePair(out, device, DeviceKind::Joystick, Registry::JoystickAxis1D("", i, 1.0f, -1),
                              RawJoystickAxisName(device, i));
        }
    }
    return out;
}

std::vector<CaptureCandidate> CaptureAxis2DCandidates(const RawInputFrame& frame, double mouseThreshold,
                                                      float axisThreshold) {
    std::vector<CaptureCandidate> out;
    for (const KeyboardMouseSource& source : frame.keyboardMouseSources) {
        const KeyboardMouseState& state = source.state;
        // Either delta past the threshold offers the 2D binding. For example, deltaX 3 and deltaY
        // 0 with threshold 2 still qualifies.
        if (MouseQualifies(state.mouseDeltaX, mouseThreshold) || MouseQualifies(state.mouseDeltaY, mouseThreshold))
            PushUnique(out, Registry::MouseDelta2D(""), WindowLabel("Mouse", source.windowId, "MouseXY"));
    }
    for (const RawGamepadState& device : frame.gamepads) {
        if (!device.isGamepad) continue;
        const float* axes = device.gamepadAxes;
        // Axes 0/1 and 2/3 are offered as the left and right stick; axes 4 and 5 are never offered
        // as a 2D pair.
        if (AxisQualifies(axes[0], axisThreshold) || AxisQualifies(axes[1], axisThreshold))
            PushGamepadAxis2DPair(out, device, 0, 1, "Left Stick", "XY");
        if (AxisQualifies(axes[2], axisThreshold) || AxisQualifies(axes[3], axisThreshold))
            PushGamepadAxis2DPair(out, device, 2, 3, "Right Stick", "XY");
    }
    for (const RawGamepadState& device : frame.gamepads) {
        if (device.isGamepad) continue;
        const int count = RawAxisLimit(device);
        // A two-axis joystick offers only X/Y. A device with three or more axes offers every pair
        // of its first three axes, and a single-axis device offers nothing.
        if (count == 2 && AnyRawAxisQualifies(device, 2, axisThreshold)) {
            PushJoystickAxis2DPair(out, device, 0, 1, "XY");
        } else if (count >= 3 && AnyRawAxisQualifies(device, 3, axisThreshold)) {
            PushJoystickAxis2DPair(out, device, 0, 1, "XY");
            PushJoystickAxis2DPair(out, device, 0, 2, "XZ");
            PushJoystickAxis2DPair(out, device, 1, 2, "YZ");
        }
    }
    return out;
}

std::vector<CaptureCandidate> CaptureAxis3DCandidates(const RawInputFrame& frame, double /*mouseThreshold*/,
                                                      float axisThreshold) {
    std::vector<CaptureCandidate> out;
    for (const RawGamepadState& device : frame.gamepads) {
        // Needs at least three axes both by count and in storage. Axes 0, 1 and 2 are always the
        // ones bound, whichever of them moved.
        if (device.isGamepad || device.rawAxisCount <= 2 || device.rawAxes.size() < 3) continue;
        if (!AnyRawAxisQualifies(device, 3, axisThreshold)) continue;
        const std::string name = RawJoystickAxisName(device, 0) + " / " + RawJoystickAxisName(device, 1) + " / " +
                                 RawJoystickAxisName(device, 2);
        PushCandidatePair(out, device, DeviceKind::Joystick,
                          Registry::JoystickAxis3D("", 0, 1, 2, 1.0f, 1.0f, 1.0f, -1), name);
    }
    return out;
}

}  // namespace Glimmerstack::modules::inputCore
