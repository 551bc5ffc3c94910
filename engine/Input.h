#pragma once
// Raw input of one output window for the current pass of the main loop: keys with their
// scancodes, mouse buttons, cursor, mouse and scroll movement, focus and hover, and every
// present joystick with its gamepad state.
//
// Sampled by polling once per pass. Scrolling, which GLFW delivers solely as events, is added
// by the window's scroll callback through `OnScroll`; key and button presses are also noted by
// the window's callbacks (`NoteKeyPress`, `NoteMousePress`), so a tap that goes down and up
// between two polls still reads as pressed in one pass and released in the next. The previous
// pass's key and button states are kept so readers can tell presses and releases as edges.
//
// The keyboard is one device behind all windows: `KeyboardHolds` keeps which keys it held over
// from earlier passes, so a hold that moves to another window (or is still down when a window
// appears) is not pressed again there.
//
// `Poll` reads the platform through `InputPlatform`: the GLFW one for a real window, or one a
// test fills itself (no joysticks exist on the build machines). Joysticks belong to no window:
// the engine reads them once per pass (`ReadJoysticks`) and gives every window's Input the same
// list. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Key.h"

struct GLFWwindow;

namespace Glimmerstack {

inline constexpr int kInputKeyCount = Key::Last + 1;
inline constexpr int kInputMouseButtonCount = 8;
inline constexpr int kInputMaxJoysticks = 16;
inline constexpr int kInputGamepadButtons = 15;
inline constexpr int kInputGamepadAxes = 6;
inline constexpr int kInputMaxRawButtons = 32;
inline constexpr int kInputMaxRawAxes = 16;
inline constexpr int kInputMaxRawHats = 8;

// The platform scancode of a GLFW key code, or -1 when there is none. Every scancode query of
// the engine goes through here: GLFW 3.3.8 answers 0 rather than -1 for codes below 32.
int KeyScancode(int key);

// One joystick that the platform reports present. Entries beyond a count are 0.
struct GamepadState {
    std::int32_t id = 0;
    bool connected = false;
    bool isGamepad = false;
    std::string name;
    std::string guid;
    bool gamepadButtons[kInputGamepadButtons] = {};
    bool prevGamepadButtons[kInputGamepadButtons] = {};
    float gamepadAxes[kInputGamepadAxes] = {};
    std::int32_t rawButtonCount = 0;
    std::int32_t rawAxisCount = 0;
    std::int32_t rawHatCount = 0;
    bool rawButtons[kInputMaxRawButtons] = {};
    bool prevRawButtons[kInputMaxRawButtons] = {};
    float rawAxes[kInputMaxRawAxes] = {};
    std::uint8_t rawHats[kInputMaxRawHats] = {};
};

// The questions `Input::Poll` asks, shaped like GLFW's calls so the GLFW platform is a thin
// pass-through. Array results stay valid until the next call for the same joystick.
class InputPlatform {
public:
    virtual ~InputPlatform() = default;
    virtual bool KeyDown(int key) const = 0;     // GLFW_PRESS or GLFW_REPEAT
    virtual int Scancode(int key) const = 0;     // -1 when none
    virtual bool MouseDown(int button) const = 0;
    virtual bool Focused() const = 0;
    virtual bool Hovered() const = 0;
    virtual void WindowPos(int& x, int& y) const = 0;
    virtual void CursorPos(double& x, double& y) const = 0;

    virtual bool JoystickPresent(int jid) const = 0;
    virtual const char* JoystickName(int jid) const = 0;  // null when none
    virtual const char* JoystickGuid(int jid) const = 0;  // null when none
    virtual const float* JoystickAxes(int jid, int& count) const = 0;
    virtual const unsigned char* JoystickButtons(int jid, int& count) const = 0;
    virtual const unsigned char* JoystickHats(int jid, int& count) const = 0;
    virtual bool JoystickIsGamepad(int jid) const = 0;
    // Fills buttons (pressed or not) and axes; false when the state read fails.
    virtual bool ReadGamepadState(int jid, bool (&buttons)[kInputGamepadButtons],
                              float (&axes)[kInputGamepadAxes]) const = 0;
};

// GLFW's answers for one window (joysticks are global in GLFW).
class GlfwInputPlatform final : public InputPlatform {
public:
    explicit GlfwInputPlatform(GLFWwindow* window) : window_(window) {}
    bool KeyDown(int key) const override;
    int Scancode(int key) const override;
    bool MouseDown(int button) const override;
    bool Focused() const override;
    bool Hovered() const override;
    void WindowPos(int& x, int& y) const override;
    void CursorPos(double& x, double& y) const override;
    bool JoystickPresent(int jid) const override;
    const char* JoystickName(int jid) const override;
    const char* JoystickGuid(int jid) const override;
    const float* JoystickAxes(int jid, int& count) const override;
    const unsigned char* JoystickButtons(int jid, int& count) const override;
    const unsigned char* JoystickHats(int jid, int& count) const override;
    bool JoystickIsGamepad(int jid) const override;
    bool ReadGamepadState(int jid, bool (&buttons)[kInputGamepadButtons],
                      float (&axes)[kInputGamepadAxes]) const override;

private:
    GLFWwindow* window_;
};

class KeyboardHolds;

// Every joystick the platform reports present, by ascending id, into `joysticks` (whose elements
// and names are reused, so a steady set of joysticks costs no allocation). Previous-pass button
// states are left released: each Input keeps its own.
void ReadJoysticks(const InputPlatform& platform, std::vector<GamepadState>& joysticks);

// Never copied or moved: its owner keeps it in place (the window's slot).
struct Input {
    bool keys[kInputKeyCount] = {};
    bool prevKeys[kInputKeyCount] = {};
    std::int32_t scancodes[kInputKeyCount] = {};
    bool mouseButtons[kInputMouseButtonCount] = {};
    bool prevMouseButtons[kInputMouseButtonCount] = {};
    double mouseX = 0.0;
    double mouseY = 0.0;
    double lastMouseX = 0.0;
    double lastMouseY = 0.0;
    double mouseDeltaX = 0.0;
    double mouseDeltaY = 0.0;
    double scrollDeltaY = 0.0;
    double mouseWorkspaceX = 0.0;
    double mouseWorkspaceY = 0.0;
    std::int32_t windowScreenX = 0;
    std::int32_t windowScreenY = 0;
    bool focused = false;
    bool hovered = false;
    bool hasLastMouse = false;
    std::vector<GamepadState> gamepads;  // present joysticks, ascending id; replaced by Poll
    bool keyPressNoted[kInputKeyCount] = {};           // went down since the last Poll
    bool mousePressNoted[kInputMouseButtonCount] = {};  // went down since the last Poll
    const KeyboardHolds* keyboard = nullptr;  // the engine's record of the one keyboard; not owned

    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Current key and button states become the previous ones; deltas and scroll clear.
    void NewFrame();
    // Samples the window and all joysticks; a null window does nothing.
    void Poll(GLFWwindow* window);
    void Poll(const InputPlatform& platform);
    // Samples the window; the joysticks are the list read for this pass (see ReadJoysticks).
    void Poll(const InputPlatform& platform, const std::vector<GamepadState>& joysticks);
    // Adds the vertical offset; horizontal scrolling is discarded.
    void OnScroll(double xOffset, double yOffset);
    // A key or mouse button went down (not a repeat): the next Poll reads it down even when it
    // is up again by then. Codes out of range are ignored.
    void NoteKeyPress(int key);
    void NoteMousePress(int button);

    bool KeyDown(int key) const;
    bool KeyPressed(int key) const;
    bool KeyReleased(int key) const;
    int KeyScanCode(int key) const;
    bool MouseDown(int button) const;
    bool MousePressed(int button) const;
    bool MouseReleased(int button) const;
    double MouseX() const { return mouseX; }
    double MouseY() const { return mouseY; }
    double MouseDeltaX() const { return mouseDeltaX; }
    double MouseDeltaY() const { return mouseDeltaY; }
    double MouseWorkspaceX() const { return mouseWorkspaceX; }
    double MouseWorkspaceY() const { return mouseWorkspaceY; }
    int WindowScreenX() const { return windowScreenX; }
    int WindowScreenY() const { return windowScreenY; }
    bool IsFocused() const { return focused; }
    bool IsHovered() const { return hovered; }
    double ScrollDeltaY() const { return scrollDeltaY; }
    int GamepadCount() const { return int(gamepads.size()); }
    // By list position, not joystick id; valid until the next Poll.
    const GamepadState* GamepadByIndex(int index) const;

private:
    void TakeJoysticks(const std::vector<GamepadState>& joysticks);
};

// Which keys the one keyboard behind all windows holds over from earlier passes.
//
// X gives a held key to a newly focused window through its key repeats, which that window takes
// for a press of a key it never saw go down, and GLFW releases every held key in the window that
// loses the focus. So a window's own states cannot tell a hand-over from a new press. The rule:
// a key that a window newly sees down while the keyboard has held it since an earlier pass
// continues that hold; it is pressed only when the keyboard did not hold it at the end of the
// previous pass. A key counts as held once some window has seen it down, and stays held (also
// while no window shows it, between a focus loss and the first repeat) until the keyboard's
// own state shows it up. Releases stay per window: a window that loses a held key reads it
// released. Mouse buttons need no such rule: X keeps a held button's events on the window
// where it went down.
class KeyboardHolds {
public:
    // Held since the end of the previous pass.
    bool HeldBefore(int key) const;
    // Every window polled in this pass, then EndPass with the keyboard's own key states (null
    // when the platform cannot tell; a key then counts as held only while a window shows it).
    void Note(const Input& input);
    void EndPass(const bool* keyboardDown);

private:
    bool held_[kInputKeyCount] = {};
    bool seen_[kInputKeyCount] = {};  // down in some window this pass
};

// The X server's own key states by GLFW key code, through the scancodes a poll recorded; false
// when there is no X display (then `down` is untouched).
bool ReadKeyboardDown(const Input& scancodeSource, bool (&down)[kInputKeyCount]);

}  // namespace Glimmerstack
