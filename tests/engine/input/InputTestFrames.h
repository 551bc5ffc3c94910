#pragma once
// Synthetic raw frames and systems for the evaluation tests: no joystick exists on the build
// machines, so every device record is filled here.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/Json.h"
#include "engine/input/RawInputFrame.h"
#include "engine/input/Registry.h"
#include "engine/input/System.h"

namespace inputtest {

using namespace Glimmerstack::modules::inputCore;

inline KeyboardMouseSource& AddWindow(RawInputFrame& frame, std::uint32_t id, bool focused = false, bool hovered = false) {
    frame.keyboardMouseSources.reserve(16);  // references handed out stay valid
    KeyboardMouseSource& w = frame.keyboardMouseSources.emplace_back();
    w.windowId = id;
    w.focused = focused;
    w.hovered = hovered;
    return w;
}

// A key's state this pass given whether it was down the previous pass.
inline void SetKey(KeyboardMouseSource& w, int key, bool down, bool wasDown) {
    w.state.keysDown[key] = down;
    w.state.keysPressed[key] = down && !wasDown;
    w.state.keysReleased[key] = !down && wasDown;
}

inline void SetMouse(KeyboardMouseSource& w, int button, bool down, bool wasDown) {
    w.state.mouseDown[button] = down;
    w.state.mousePressed[button] = down && !wasDown;
    w.state.mouseReleased[button] = !down && wasDown;
}

inline RawGamepadState& AddGamepad(RawInputFrame& frame, int joystickId, std::string guid = "",
                                   std::string name = "Pad") {
    frame.gamepads.reserve(16);  // references handed out stay valid
    RawGamepadState& pad = frame.gamepads.emplace_back();
    pad.connected = true;
    pad.isGamepad = true;
    pad.id = joystickId;
    pad.guid = std::move(guid);
    pad.name = std::move(name);
    return pad;
}

inline RawGamepadState& AddJoystick(RawInputFrame& frame, int joystickId, int buttons, int axes,
                                    std::string guid = "", std::string name = "Stick") {
    frame.gamepads.reserve(16);  // references handed out stay valid
    RawGamepadState& pad = frame.gamepads.emplace_back();
    pad.connected = true;
    pad.isGamepad = false;
    pad.id = joystickId;
    pad.guid = std::move(guid);
    pad.name = std::move(name);
    pad.rawButtonCount = buttons;
    pad.rawAxisCount = axes;
    pad.rawButtons.assign(static_cast<std::size_t>(buttons), 0);
    pad.prevRawButtons.assign(static_cast<std::size_t>(buttons), 0);
    pad.rawAxes.assign(static_cast<std::size_t>(axes), 0.0f);
    return pad;
}

// A registry with one map "Game" holding the given actions, runtime rebuilt.
inline System MakeSystem(std::vector<ActionDesc> actions) {
    System system;
    system.registry.AddMap("Game");
    system.registry.maps[0].actions = std::move(actions);
    system.RebuildRuntime();
    return system;
}

// A system holding one of the bindings files under tests/engine/input/bindings/, read through the
// game's own reader, runtime rebuilt.
inline System SystemFromBindingsFile(const std::string& name) {
    std::ifstream in(std::string(GLIMMERSTACK_SOURCE_DIR) + "/tests/engine/input/bindings/" + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    System system;
    const io::DeserializeResult read = io::DeserializeRegistryFromJson(system.registry, text);
    EXPECT_TRUE(read.ok) << name << ": " << read.error;
    system.RebuildRuntime();
    return system;
}

// One loop pass as the engine runs it: new runtime frame, cleared source cache, evaluation.
inline void Pass(System& system, const RawInputFrame& frame) {
    system.runtime.NewFrame();
    system.ClearSourceCache();
    system.Evaluate(frame);
}

inline Binding Key(int key) { return Registry::KeyButton("A", key, KeyboardLayoutMode::ByKeyCode); }

}  // namespace inputtest
