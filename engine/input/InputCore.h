#pragma once
// The value types of the input module: binding tree nodes, actions, input groups, maps and
// the typed handles by which game code reads action values.
//
// Everything here is a plain value type with public fields. Copies are deep for bindings and
// groups but share processor objects (std::shared_ptr), so a processor edited through one copy
// of a binding or action changes for every copy. Main thread only.

#include "engine/input/ProcessorUtils.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Glimmerstack::modules::inputCore {

// Kind of a binding node. 13..16 are composites; every other kind is a leaf. A value outside
// 0..16 counts as no kind: never equal, never empty, never available.
enum class BindingType : std::int32_t {
    KeyButton = 0,
    MouseButton = 1,
    MouseScrollY = 2,
    MouseDeltaX = 3,
    MouseDeltaY = 4,
    MouseDelta2D = 5,
    GamepadButton = 6,
    GamepadAxis1D = 7,
    GamepadAxis2D = 8,
    JoystickButton = 9,
    JoystickAxis1D = 10,
    JoystickAxis2D = 11,
    JoystickAxis3D = 12,
    ButtonFromAxis1D = 13,
    CompositeKeyAxis1D = 14,
    CompositeAxis2D = 15,
    CompositeAxis3D = 16,
};
inline constexpr std::int32_t kBindingTypeCount = 17;

enum class ActionType : std::int32_t {
    Button = 0,
    Toggle = 1,
    Axis1D = 2,
    Axis2D = 3,
    Axis3D = 4,
};

// Edge on which a Toggle action's set or reset child acts. Stored as a plain int32 in
// `ActionDesc` (the evaluation treats every non-zero value as Released).
enum class ToggleTrigger : std::int32_t {
    Pressed = 0,
    Released = 1,
};

// How the key factories treat a key code. Only ByKeyCode (1) is tested for; any other value
// behaves as ByCharacter.
enum class KeyboardLayoutMode : std::int32_t {
    ByCharacter = 0,
    ByKeyCode = 1,
};

// The device that drove an action (and, as `evalSource`, a binding). Default = empty source.
struct ActionSourceInfo {
    std::uint32_t windowId = 0;
    bool keyboardMouse = false;
    bool gamepad = false;
    bool joystick = false;
    std::int32_t gamepadIndex = -1;
    std::int32_t gamepadJoystickId = -1;
    std::string gamepadGuid;
    std::string gamepadName;
    std::int32_t joystickId = -1;
    std::string joystickGuid;
    std::string joystickName;
};

// One node of a binding tree. -1 means "none" for a key, button or axis and "any device" for
// `gamepadIndex` / `joystickId`. The last six fields are evaluation state: never saved,
// carried over unchanged by copies and moves.
struct Binding {
    std::string action;
    BindingType type = BindingType::KeyButton;
    bool enabled = true;
    std::vector<std::shared_ptr<Processor>> processors;
    std::vector<Binding> children;

    std::int32_t glfwKey = -1;
    std::int32_t glfwScanCode = -1;
    std::int32_t glfwMouseButton = -1;

    std::int32_t gamepadIndex = -1;
    std::string gamepadGuid;
    std::string gamepadName;
    std::int32_t gamepadButton = -1;
    std::int32_t gamepadAxis = -1;
    std::int32_t gamepadAxisX = -1;
    std::int32_t gamepadAxisY = -1;
    float scale = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

    std::int32_t joystickId = -1;
    std::string joystickGuid;
    std::string joystickName;
    std::int32_t joystickButton = -1;
    std::int32_t joystickAxis = -1;
    std::int32_t joystickAxisX = -1;
    std::int32_t joystickAxisY = -1;
    std::int32_t joystickAxisZ = -1;
    float joystickScale = 1.0f;
    float joystickScaleX = 1.0f;
    float joystickScaleY = 1.0f;
    float joystickScaleZ = 1.0f;

    bool axisToButtonEnabled = false;
    bool axisToButtonUseMin = false;
    bool axisToButtonUseMax = false;
    float axisToButtonMin = 0.5f;
    float axisToButtonMax = 1.0f;

    // Evaluation state.
    bool axisToButtonWasActive = false;
    ButtonState rawState;
    ButtonState processedState;
    std::uint64_t evalTag = 0;
    ActionSourceInfo evalSource;
    bool evalSourceValid = false;
};

// A named alternative binding set of one action; "default" always exists once normalised.
struct InputGroupDesc {
    std::string name = "default";
    std::vector<Binding> bindings;
};

struct ActionDesc {
    std::string name;
    std::string display;
    std::string description;  // help text from game code; never saved
    ActionType type = ActionType::Button;
    bool rebindable = false;
    std::vector<Binding> bindings;  // the active set, evaluated
    std::vector<InputGroupDesc> inputGroups;
    std::vector<std::shared_ptr<Processor>> processors;
    std::vector<std::shared_ptr<Processor>> gameProcessors;  // owned by game code; never saved
    std::int32_t toggleSetOn = std::int32_t(ToggleTrigger::Pressed);
    std::int32_t toggleResetOn = std::int32_t(ToggleTrigger::Pressed);
};

struct MapDesc {
    std::string name;
    bool enabled = true;  // run-time switch; never saved
    bool deviceGroupScoped = true;
    std::vector<ActionDesc> actions;
};

inline constexpr std::uint32_t kInvalidHandleIndex = std::numeric_limits<std::uint32_t>::max();

// A map position and an action position. The kinds are distinct types so that a handle of one
// action kind cannot be passed where another is expected. Default-constructed = invalid.
template <ActionType Kind>
struct ActionHandle {
    std::uint32_t mapIndex = kInvalidHandleIndex;
    std::uint32_t actionIndex = kInvalidHandleIndex;

    // Invalid when either index is all ones, not only when both are.
    bool IsValid() const { return mapIndex != kInvalidHandleIndex && actionIndex != kInvalidHandleIndex; }
    // Map index in the low half.
    std::uint64_t Packed() const { return std::uint64_t(mapIndex) | (std::uint64_t(actionIndex) << 32); }
    static ActionHandle FromPacked(std::uint64_t packed) {
        return {std::uint32_t(packed & 0xFFFFFFFFu), std::uint32_t(packed >> 32)};
    }
    friend bool operator==(const ActionHandle&, const ActionHandle&) = default;
};

using ButtonHandle = ActionHandle<ActionType::Button>;
using ToggleHandle = ActionHandle<ActionType::Toggle>;
using Axis1DHandle = ActionHandle<ActionType::Axis1D>;
using Axis2DHandle = ActionHandle<ActionType::Axis2D>;
using Axis3DHandle = ActionHandle<ActionType::Axis3D>;

}  // namespace Glimmerstack::modules::inputCore
