/*
 * Builds the one RawInputFrame the input system reads from the windows' Input objects. Each source
 * with an input and a non-zero window id becomes one keyboard-mouse record, in source order. The
 * first record that is focused, hovered or moving sets the frame pointer, falling back to the
 * first record. The frame's keyboard and mouse state is copied from the first hovered record, else
 * the first focused one, else the first record. Joysticks are copied once, from the first source
 * that has an input.
 */
#include "engine/input/InputCoreBridge.h"

#include <algorithm>

namespace Glimmerstack {

namespace {

using modules::inputCore::KeyboardMouseSource;
using modules::inputCore::KeyboardMouseState;
using modules::inputCore::RawGamepadState;
using modules::inputCore::RawInputFrame;

// Withheld mouse or key fields are not written, so they keep whatever the newly emplaced record
// holds.
void FillWindowRecord(const InputCoreWindowSource& entry, KeyboardMouseSource& record) {
    const Input& input = *entry.input;
    record.windowId = entry.windowId;
    record.focused = input.IsFocused();
    record.hovered = input.IsHovered();
    KeyboardMouseState& s = record.state;
    s.mouseX = input.MouseX();
    s.mouseY = input.MouseY();
    s.mouseWorkspaceX = input.MouseWorkspaceX();
    s.mouseWorkspaceY = input.MouseWorkspaceY();
    if (!entry.suppressMouse) {
        s.mouseDeltaX = input.MouseDeltaX();
        s.mouseDeltaY = input.MouseDeltaY();
        s.scrollDeltaY = input.ScrollDeltaY();
        for (int b = 0; b < modules::inputCore::kMouseButtonCount; ++b) {
            s.mouseDown[b] = input.MouseDown(b);
            s.mousePressed[b] = input.MousePressed(b);
            s.mouseReleased[b] = input.MouseReleased(b);
        }
    }
    // Scancodes are copied before the suppress check, so a suppressed keyboard still reports its
    // scancodes.
    for (int k = 0; k < modules::inputCore::kKeyCount; ++k) {
        s.scancodes[k] = input.KeyScanCode(k);
        if (entry.suppressKeyboard) continue;
        s.keysDown[k] = input.KeyDown(k);
        s.keysPressed[k] = input.KeyPressed(k);
        s.keysReleased[k] = input.KeyReleased(k);
    }
}

void SetPointer(RawInputFrame& frame, const KeyboardMouseState& s) {
    frame.pointerWorkspaceX = s.mouseWorkspaceX;
    frame.pointerWorkspaceY = s.mouseWorkspaceY;
    frame.pointerDeltaX = s.mouseDeltaX;
    frame.pointerDeltaY = s.mouseDeltaY;
}

// A NaN movement counts as movement.
bool Moving(const KeyboardMouseState& s) { return s.mouseDeltaX != 0.0 || s.mouseDeltaY != 0.0; }

// Hover outranks focus: with window A focused and window B hovered, B is returned. Null only when
// there are no records.
const KeyboardMouseSource* PreferredWindow(const std::vector<KeyboardMouseSource>& windows) {
    for (const KeyboardMouseSource& w : windows) {
        if (w.hovered) return &w;
    }
    for (const KeyboardMouseSource& w : windows) {
        if (w.focused) return &w;
    }
    return windows.empty() ? nullptr : &windows.front();
}

// Writes every member of the record, so a reused record ends up as a new one would.
void CopyJoystick(const GamepadState& pad, RawGamepadState& record) {
    record.connected = pad.connected;
    record.isGamepad = pad.isGamepad;
    record.id = pad.id;
    record.name = pad.name;
    record.guid = pad.guid;
    std::copy(std::begin(pad.gamepadButtons), std::end(pad.gamepadButtons), record.gamepadButtons);
    std::copy(std::begin(pad.prevGamepadButtons), std::end(pad.prevGamepadButtons), record.prevGamepadButtons);
    std::copy(std::begin(pad.gamepadAxes), std::end(pad.gamepadAxes), record.gamepadAxes);
    record.rawButtonCount = pad.rawButtonCount;
    record.rawAxisCount = pad.rawAxisCount;
    record.rawHatCount = pad.rawHatCount;
    // Clamping the counts means a negative count copies nothing and no read goes past the fixed
    // arrays, while the record keeps the counts exactly as reported.
    const auto buttons = static_cast<std::size_t>(std::clamp(pad.rawButtonCount, 0, kInputMaxRawButtons));
    const auto axes = static_cast<std::size_t>(std::clamp(pad.rawAxisCount, 0, kInputMaxRawAxes));
    const auto hats = static_cast<std::size_t>(std::clamp(pad.rawHatCount, 0, kInputMaxRawHats));
    record.rawButtons.assign(pad.rawButtons, pad.rawButtons + buttons);
    record.prevRawButtons.assign(pad.prevRawButtons, pad.prevRawButtons + buttons);
    record.rawAxes.assign(pad.rawAxes, pad.rawAxes + axes);
    record.rawHats.assign(pad.rawHats, pad.rawHats + hats);
}

// Into the records the frame already holds, then new ones; the ones left over go.
void CopyJoysticks(const std::vector<InputCoreWindowSource>& sources, RawInputFrame& frame) {
    std::size_t count = 0;
    // This source may have window id 0, although such a source gets no keyboard-mouse record.
    const auto first = std::find_if(sources.begin(), sources.end(), [](const auto& e) { return e.input != nullptr; });
    if (first != sources.end()) {
        const Input& input = *first->input;
        frame.gamepads.reserve(static_cast<std::size_t>(std::max(input.GamepadCount(), 0)));
        // Null pads are skipped without taking a slot, so records stay packed and count may end
        // below GamepadCount.
        for (int i = 0; i < input.GamepadCount(); ++i) {
            const GamepadState* pad = input.GamepadByIndex(i);
            if (!pad) continue;
            if (count == frame.gamepads.size()) frame.gamepads.emplace_back();
            CopyJoystick(*pad, frame.gamepads[count++]);
        }
    }
    // Drops records left over from a previous frame that had more pads; new records were added by
    // emplace_back, so count never exceeds the size.
    frame.gamepads.resize(count);
}

}  // namespace

modules::inputCore::RawInputFrame BuildInputCoreFrame(const std::vector<InputCoreWindowSource>& sources) {
    RawInputFrame frame;
    BuildInputCoreFrame(sources, frame);
    return frame;
}

void BuildInputCoreFrame(const std::vector<InputCoreWindowSource>& sources, RawInputFrame& frame) {
    // The lists are moved out before the reset and moved back after it, so their allocations
    // survive. clear() keeps the capacity while emptying the window list; the pad records are kept
    // whole so CopyJoystick can reuse their vectors.
    std::vector<KeyboardMouseSource> windows = std::move(frame.keyboardMouseSources);
    std::vector<RawGamepadState> pads = std::move(frame.gamepads);
    frame = RawInputFrame{};
    frame.keyboardMouseSources = std::move(windows);
    frame.keyboardMouseSources.clear();
    frame.gamepads = std::move(pads);
    frame.keyboardMouseSources.reserve(sources.size());
    bool pointerChosen = false;
    for (const InputCoreWindowSource& entry : sources) {
        if (!entry.input || entry.windowId == 0) continue;
        KeyboardMouseSource& record = frame.keyboardMouseSources.emplace_back();
        FillWindowRecord(entry, record);
        // Example: if source 1 is unfocused and still, and source 2 is hovered, source 2's cursor
        // becomes the pointer. Later records cannot replace it.
        if (!pointerChosen && (record.focused || record.hovered || Moving(record.state))) {
            SetPointer(frame, record.state);
            pointerChosen = true;
        }
    }
    // When no window is focused, hovered or moving, the first record still supplies the pointer,
    // so a frame with any window never keeps the reset pointer values.
    if (!pointerChosen && !frame.keyboardMouseSources.empty()) SetPointer(frame, frame.keyboardMouseSources.front().state);
    if (const KeyboardMouseSource* preferred = PreferredWindow(frame.keyboardMouseSources))
        frame.keyboardMouse = preferred->state;
    CopyJoysticks(sources, frame);
}

}  // namespace Glimmerstack
