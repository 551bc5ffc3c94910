/*
 * Samples one window's keys, mouse buttons, cursor, focus and hover each pass through an
 * InputPlatform, either GLFW's or one a test fills, and carries joystick button edges over by
 * joystick id. NewFrame moves current key and button states into the previous ones before Poll
 * refreshes them, so presses and releases read as edges between the two. Notes from the window's
 * callbacks are folded in by Poll and then cleared. ReadJoysticks fills one reusable list per
 * pass, and each window's Poll copies it. KeyboardHolds gathers the keys every polled window saw
 * down, then EndPass uses the X server's keymap from ReadKeyboardDown to decide which are held
 * into the next pass.
 */
#include "engine/Input.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// GLFW's native X11 access; declared here because its header also wants the XRandR headers.
extern "C" Display* glfwGetX11Display(void);

namespace Glimmerstack {

int KeyScancode(int key) {
    // GLFW 3.3.8 gives 0 for codes below 32 (and -1 before glfwInit); X11 scancodes start at 8,
    // so 0 never names a key.
    const int scancode = glfwGetKeyScancode(key);
    // Zero and negative answers both become -1, so callers test a single value.
    return scancode > 0 ? scancode : -1;
}

// --- GLFW platform ------------------------------------------------------------------------

bool GlfwInputPlatform::KeyDown(int key) const {
    const int state = glfwGetKey(window_, key);
    return state == GLFW_PRESS || state == GLFW_REPEAT;
}
int GlfwInputPlatform::Scancode(int key) const { return KeyScancode(key); }
bool GlfwInputPlatform::MouseDown(int button) const { return glfwGetMouseButton(window_, button) == GLFW_PRESS; }
bool GlfwInputPlatform::Focused() const { return glfwGetWindowAttrib(window_, GLFW_FOCUSED) == 1; }
bool GlfwInputPlatform::Hovered() const { return glfwGetWindowAttrib(window_, GLFW_HOVERED) == 1; }
void GlfwInputPlatform::WindowPos(int& x, int& y) const { glfwGetWindowPos(window_, &x, &y); }
void GlfwInputPlatform::CursorPos(double& x, double& y) const { glfwGetCursorPos(window_, &x, &y); }
bool GlfwInputPlatform::JoystickPresent(int jid) const { return glfwJoystickPresent(jid) == GLFW_TRUE; }
const char* GlfwInputPlatform::JoystickName(int jid) const { return glfwGetJoystickName(jid); }
const char* GlfwInputPlatform::JoystickGuid(int jid) const { return glfwGetJoystickGUID(jid); }
const float* GlfwInputPlatform::JoystickAxes(int jid, int& count) const { return glfwGetJoystickAxes(jid, &count); }
const unsigned char* GlfwInputPlatform::JoystickButtons(int jid, int& count) const {
    return glfwGetJoystickButtons(jid, &count);
}
const unsigned char* GlfwInputPlatform::JoystickHats(int jid, int& count) const {
    return glfwGetJoystickHats(jid, &count);
}
bool GlfwInputPlatform::JoystickIsGamepad(int jid) const { return glfwJoystickIsGamepad(jid) == GLFW_TRUE; }
bool GlfwInputPlatform::ReadGamepadState(int jid, bool (&buttons)[kInputGamepadButtons],
                                         float (&axes)[kInputGamepadAxes]) const {
    GLFWgamepadstate state{};
    // On failure the caller's arrays are left as they were passed.
    if (glfwGetGamepadState(jid, &state) != GLFW_TRUE) return false;
    // A button reads pressed only when its byte equals GLFW_PRESS.
    for (int i = 0; i < kInputGamepadButtons; ++i) buttons[i] = state.buttons[i] == GLFW_PRESS;
    for (int i = 0; i < kInputGamepadAxes; ++i) axes[i] = state.axes[i];
    return true;
}

// --- Joysticks ----------------------------------------------------------------------------

namespace {

void ReadJoystick(const InputPlatform& platform, int jid, GamepadState& pad) {
    // The old name and guid keep their buffers for the new texts.
    std::string name = std::move(pad.name);
    std::string guid = std::move(pad.guid);
    // Resetting to defaults keeps nothing from the joystick that used this slot before, including
    // its previous button states.
    pad = GamepadState{};
    pad.id = jid;
    pad.connected = true;
    const char* platformName = platform.JoystickName(jid);
    const char* platformGuid = platform.JoystickGuid(jid);
    name.assign(platformName ? platformName : "");
    guid.assign(platformGuid ? platformGuid : "");
    pad.name = std::move(name);
    pad.guid = std::move(guid);

    int count = 0;
    const float* axes = platform.JoystickAxes(jid, count);
    // A null array gives a count of 0, so copy_n copies nothing from it; a larger count is cut to
    // capacity (20 axes keep the first 16), and a negative count clamps to 0.
    pad.rawAxisCount = axes ? std::clamp(count, 0, kInputMaxRawAxes) : 0;
    std::copy_n(axes, pad.rawAxisCount, pad.rawAxes);

    count = 0;
    const unsigned char* buttons = platform.JoystickButtons(jid, count);
    pad.rawButtonCount = buttons ? std::clamp(count, 0, kInputMaxRawButtons) : 0;
    for (int i = 0; i < pad.rawButtonCount; ++i) pad.rawButtons[i] = buttons[i] == GLFW_PRESS;

    count = 0;
    const unsigned char* hats = platform.JoystickHats(jid, count);
    pad.rawHatCount = hats ? std::clamp(count, 0, kInputMaxRawHats) : 0;
    std::copy_n(hats, pad.rawHatCount, pad.rawHats);

    if (platform.JoystickIsGamepad(jid)) {
        pad.isGamepad = true;
        bool padButtons[kInputGamepadButtons] = {};
        float padAxes[kInputGamepadAxes] = {};
        // When this read fails, isGamepad stays true while the gamepad arrays keep the zeros from
        // the reset.
        if (platform.ReadGamepadState(jid, padButtons, padAxes)) {
            std::copy_n(padButtons, kInputGamepadButtons, pad.gamepadButtons);
            std::copy_n(padAxes, kInputGamepadAxes, pad.gamepadAxes);
        }
    }
}

}  // namespace

void ReadJoysticks(const InputPlatform& platform, std::vector<GamepadState>& joysticks) {
    std::size_t count = 0;
    // count is both the number filled and the next slot to write. Example: last pass left 3
    // entries and now only ids 0 and 5 are present, so slots 0 and 1 are rewritten and resize
    // drops the third.
    for (int jid = 0; jid < kInputMaxJoysticks; ++jid) {
        if (!platform.JoystickPresent(jid)) continue;
        if (count == joysticks.size()) joysticks.emplace_back();
        ReadJoystick(platform, jid, joysticks[count++]);
    }
    joysticks.resize(count);
}

// --- Input --------------------------------------------------------------------------------

void Input::NewFrame() {
    // Must run before Poll in each pass, because Poll overwrites keys; without it the edge readers
    // compare against an older pass.
    std::memcpy(prevKeys, keys, sizeof(keys));
    std::memcpy(prevMouseButtons, mouseButtons, sizeof(mouseButtons));
    mouseDeltaX = 0.0;
    mouseDeltaY = 0.0;
    // Only cleared here: OnScroll keeps adding to it until the next NewFrame.
    scrollDeltaY = 0.0;
    // Each pad's current buttons become its previous ones; TakeJoysticks later moves these by id
    // into the new list.
    for (GamepadState& pad : gamepads) {
        std::memcpy(pad.prevGamepadButtons, pad.gamepadButtons, sizeof(pad.gamepadButtons));
        std::memcpy(pad.prevRawButtons, pad.rawButtons, sizeof(pad.rawButtons));
    }
}

void Input::Poll(GLFWwindow* window) {
    if (!window) return;
    Poll(GlfwInputPlatform(window));
}

void Input::Poll(const InputPlatform& platform) {
    // A local list, so this path does not reuse elements across calls the way a kept list passed
    // to ReadJoysticks does.
    std::vector<GamepadState> joysticks;
    ReadJoysticks(platform, joysticks);
    Poll(platform, joysticks);
}

void Input::Poll(const InputPlatform& platform, const std::vector<GamepadState>& joysticks) {
    for (int k = 0; k < kInputKeyCount; ++k) {
        // The note keeps a tap that went down and up between polls down for this one poll;
        // clearing it lets the next poll read the key's real state.
        keys[k] = platform.KeyDown(k) || keyPressNoted[k];
        keyPressNoted[k] = false;
        scancodes[k] = platform.Scancode(k);
        // Not a press: the hold began before this pass, in another window or before this one
        // existed.
        if (keys[k] && !prevKeys[k] && keyboard && keyboard->HeldBefore(k)) prevKeys[k] = true;
    }
    for (int b = 0; b < kInputMouseButtonCount; ++b) {
        mouseButtons[b] = platform.MouseDown(b) || mousePressNoted[b];
        mousePressNoted[b] = false;
    }
    focused = platform.Focused();
    hovered = platform.Hovered();
    int x = 0, y = 0;
    platform.WindowPos(x, y);
    windowScreenX = x;
    windowScreenY = y;
    platform.CursorPos(mouseX, mouseY);
    // Example: a window at (100, 50) with the cursor at (10.5, 20) gives a workspace position of
    // (110.5, 70).
    mouseWorkspaceX = double(windowScreenX) + mouseX;
    mouseWorkspaceY = double(windowScreenY) + mouseY;
    if (!hasLastMouse) {
        // The first poll reports no movement wherever the cursor is.
        hasLastMouse = true;
        lastMouseX = mouseX;
        lastMouseY = mouseY;
    }
    // On the first poll both deltas are 0, because the last position was just set to the current
    // one.
    mouseDeltaX = mouseX - lastMouseX;
    mouseDeltaY = mouseY - lastMouseY;
    lastMouseX = mouseX;
    lastMouseY = mouseY;
    TakeJoysticks(joysticks);
}

void Input::TakeJoysticks(const std::vector<GamepadState>& joysticks) {
    // Edges carry over by joystick id. One that was absent last poll starts with everything
    // released, so buttons it holds on return read as new presses.
    bool held[kInputMaxJoysticks] = {};
    bool prevGamepadButtons[kInputMaxJoysticks][kInputGamepadButtons] = {};
    bool prevRawButtons[kInputMaxJoysticks][kInputMaxRawButtons] = {};
    // gamepads still holds the previous poll's list here, with the previous states NewFrame set.
    // Ids out of range are skipped so they never index these arrays.
    for (const GamepadState& pad : gamepads) {
        if (pad.id < 0 || pad.id >= kInputMaxJoysticks) continue;
        held[pad.id] = true;
        std::memcpy(prevGamepadButtons[pad.id], pad.prevGamepadButtons, sizeof(pad.prevGamepadButtons));
        std::memcpy(prevRawButtons[pad.id], pad.prevRawButtons, sizeof(pad.prevRawButtons));
    }
    gamepads = joysticks;  // reuses the elements and their names
    for (GamepadState& pad : gamepads) {
        // Example: id 2 was listed last poll with a button held, so its previous state is restored
        // and that button, still held, is no new press. A pad absent last poll keeps the previous
        // states the incoming list carries, which are released when the list came from
        // ReadJoysticks.
        if (pad.id < 0 || pad.id >= kInputMaxJoysticks || !held[pad.id]) continue;
        std::memcpy(pad.prevGamepadButtons, prevGamepadButtons[pad.id], sizeof(pad.prevGamepadButtons));
        std::memcpy(pad.prevRawButtons, prevRawButtons[pad.id], sizeof(pad.prevRawButtons));
    }
}

void Input::OnScroll(double /*xOffset*/, double yOffset) { scrollDeltaY += yOffset; }

namespace {
bool InRange(int index, int count) { return index >= 0 && index < count; }
}  // namespace

void Input::NoteKeyPress(int key) {
    if (InRange(key, kInputKeyCount)) keyPressNoted[key] = true;
}
void Input::NoteMousePress(int button) {
    if (InRange(button, kInputMouseButtonCount)) mousePressNoted[button] = true;
}

bool Input::KeyDown(int key) const { return InRange(key, kInputKeyCount) && keys[key]; }
bool Input::KeyPressed(int key) const { return InRange(key, kInputKeyCount) && keys[key] && !prevKeys[key]; }
bool Input::KeyReleased(int key) const { return InRange(key, kInputKeyCount) && !keys[key] && prevKeys[key]; }
int Input::KeyScanCode(int key) const { return InRange(key, kInputKeyCount) ? scancodes[key] : -1; }
bool Input::MouseDown(int button) const { return InRange(button, kInputMouseButtonCount) && mouseButtons[button]; }
bool Input::MousePressed(int button) const {
    return InRange(button, kInputMouseButtonCount) && mouseButtons[button] && !prevMouseButtons[button];
}
bool Input::MouseReleased(int button) const {
    return InRange(button, kInputMouseButtonCount) && !mouseButtons[button] && prevMouseButtons[button];
}
const GamepadState* Input::GamepadByIndex(int index) const {
    // index is a position in the list, so a joystick's index shifts when a lower id disconnects.
    return InRange(index, GamepadCount()) ? &gamepads[std::size_t(index)] : nullptr;
}

// --- The one keyboard ----------------------------------------------------------------------

bool KeyboardHolds::HeldBefore(int key) const { return InRange(key, kInputKeyCount) && held_[key]; }

void KeyboardHolds::Note(const Input& input) {
    // An OR over every window polled this pass; seen_ stays set until EndPass.
    for (int k = 0; k < kInputKeyCount; ++k) seen_[k] = seen_[k] || input.keys[k];
}

// held_ becomes (held or seen) and down on the keyboard. Example: a key held from before, seen in
// no window this pass (the focus just moved), still down on the keymap stays held. Once the keymap
// shows it up it is dropped, whatever the windows show. Without a keymap only this pass's
// sightings count.
void KeyboardHolds::EndPass(const bool* keyboardDown) {
    for (int k = 0; k < kInputKeyCount; ++k) {
        // A key pressed after the events of this pass were read is down on the keyboard but in
        // no window yet: it is not held over, so its press next pass counts.
        held_[k] = keyboardDown ? (held_[k] || seen_[k]) && keyboardDown[k] : seen_[k];
        // Cleared so the Note calls of the next pass start empty.
        seen_[k] = false;
    }
}

bool ReadKeyboardDown(const Input& scancodeSource, bool (&down)[kInputKeyCount]) {
    Display* display = glfwGetX11Display();
    if (!display) return false;
    // XQueryKeymap gives one bit per X key code 0 to 255, bit code % 8 of byte code / 8; for
    // example, code 38 is bit 6 of byte 4.
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    for (int k = 0; k < kInputKeyCount; ++k) {
        // These are the scancodes from this Input's last poll, so a poll must come first; -1, 0
        // and codes past 255 read as up.
        const int code = scancodeSource.scancodes[k];  // an X key code, -1 when none
        down[k] = code > 0 && code < 256 && (keymap[code / 8] >> (code % 8) & 1) != 0;
    }
    return true;
}

}  // namespace Glimmerstack
