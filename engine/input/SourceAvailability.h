#pragma once
// Which devices one evaluation may read (InputSourceFilter), when a binding or an action could be
// driven now by a connected, permitted device, and how a device-specific binding is matched to a
// joystick by GUID or name. Everything here is a pure function of its arguments.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/InputCore.h"
#include "engine/input/RawInputFrame.h"

namespace Glimmerstack::modules::inputCore {

// A filter that enables no class at all permits every device, whatever its other fields hold.
// One that enables at least one class permits nothing of the classes it leaves disabled.
struct InputSourceFilter {
    bool allowKeyboardMouse = false;
    std::uint32_t keyboardMouseWindowId = 0;  // 0: any window
    bool allowGamepad = false;
    std::int32_t gamepadIndex = -1;        // position in the frame's pad list; -1 any
    std::int32_t gamepadJoystickId = -1;   // -1 any
    std::vector<std::int32_t> gamepadJoystickIds;  // empty: any
    std::string gamepadGuid;                       // empty: any
    bool allowJoystick = false;
    std::int32_t joystickId = -1;
    std::vector<std::int32_t> joystickIds;
    std::string joystickGuid;
};

// A null filter permits everything.
bool SourceFilterAllowsKeyboardMouseSource(const InputSourceFilter* filter, const KeyboardMouseSource& source);
bool SourceFilterAllowsGamepadSource(const InputSourceFilter* filter, const RawGamepadState& pad, int index);
bool SourceFilterAllowsJoystickSource(const InputSourceFilter* filter, const RawGamepadState& pad);

// A GUID, when the binding names one, decides alone; then the name; a binding naming neither matches any pad.
bool BindingMatchesGamepadProfile(const Binding& binding, const RawGamepadState& pad);
bool BindingMatchesJoystickProfile(const Binding& binding, const RawGamepadState& pad);

// Key codes above the last GLFW key and mouse buttons above the last GLFW button cannot be read
// from a frame: such bindings are treated as having no device at all.
inline bool IsReadableKey(int key) { return key >= 0 && key < kKeyCount; }
inline bool IsReadableMouseButton(int button) { return button >= 0 && button < kMouseButtonCount; }

bool IsBindingSourceAvailable(const RawInputFrame& frame, const Binding& binding, const InputSourceFilter* filter);
bool IsActionSourceAvailable(const RawInputFrame& frame, const ActionDesc& action, const InputSourceFilter* filter);

}  // namespace Glimmerstack::modules::inputCore
