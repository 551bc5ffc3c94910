#pragma once
// One frame of raw input as the input system sees it: every output window's keyboard and
// mouse, the pointer, the time step and every joystick. A frame holds copies only, with no
// reference back to the windows, so it stays valid while their input moves on.
// Default-constructed records are all zero/false/empty, except RawGamepadState::id (-1).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Key.h"

namespace Glimmerstack::modules::inputCore {

inline constexpr int kKeyCount = Key::Last + 1;  // GLFW key codes 0..348
inline constexpr int kMouseButtonCount = 8;  // GLFW mouse buttons 0..7
inline constexpr int kGamepadButtonCount = 15;
inline constexpr int kGamepadAxisCount = 6;

struct KeyboardMouseState {
    double mouseX = 0.0;
    double mouseY = 0.0;
    double mouseDeltaX = 0.0;
    double mouseDeltaY = 0.0;
    double scrollDeltaY = 0.0;
    double mouseWorkspaceX = 0.0;
    double mouseWorkspaceY = 0.0;
    bool keysDown[kKeyCount] = {};
    bool keysPressed[kKeyCount] = {};
    bool keysReleased[kKeyCount] = {};
    std::int32_t scancodes[kKeyCount] = {};
    bool mouseDown[kMouseButtonCount] = {};
    bool mousePressed[kMouseButtonCount] = {};
    bool mouseReleased[kMouseButtonCount] = {};
};

struct KeyboardMouseSource {
    std::uint32_t windowId = 0;
    bool focused = false;
    bool hovered = false;
    KeyboardMouseState state;
};

// One joystick present in the frame, with or without a gamepad mapping. Button edges are not
// stored: readers compare the current arrays with the previous ones.
struct RawGamepadState {
    bool connected = false;
    bool isGamepad = false;
    std::int32_t id = -1;
    std::string name;
    std::string guid;
    bool gamepadButtons[kGamepadButtonCount] = {};
    bool prevGamepadButtons[kGamepadButtonCount] = {};
    float gamepadAxes[kGamepadAxisCount] = {};
    std::int32_t rawButtonCount = 0;
    std::int32_t rawAxisCount = 0;
    std::int32_t rawHatCount = 0;
    std::vector<std::uint8_t> rawButtons;      // 1 pressed, 0 released
    std::vector<std::uint8_t> prevRawButtons;
    std::vector<float> rawAxes;
    std::vector<std::uint8_t> rawHats;         // GLFW bit masks: up 1, right 2, down 4, left 8
};

struct RawInputFrame {
    KeyboardMouseState keyboardMouse;  // the preferred window's state
    std::vector<KeyboardMouseSource> keyboardMouseSources;
    double pointerWorkspaceX = 0.0;
    double pointerWorkspaceY = 0.0;
    double pointerDeltaX = 0.0;
    double pointerDeltaY = 0.0;
    double dt = 0.0;    // seconds; the caller sets it
    double time = 0.0;  // the caller's clock, seconds
    std::vector<RawGamepadState> gamepads;  // ascending joystick id
};

}  // namespace Glimmerstack::modules::inputCore
