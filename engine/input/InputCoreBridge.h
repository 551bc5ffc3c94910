#pragma once
// Turns the per-window raw input of the output windows into the one frame the input system
// evaluates: which window's keyboard and mouse head the frame, which window's cursor is the
// frame pointer, and one copy of the joysticks (every window polls the same ones).

#include <cstdint>
#include <vector>

#include "engine/Input.h"
#include "engine/input/RawInputFrame.h"

namespace Glimmerstack {

struct InputCoreWindowSource {
    std::uint32_t windowId = 0;   // 0: no window
    const Input* input = nullptr;  // may be null; used only during BuildInputCoreFrame
    bool suppressMouse = false;    // withhold mouse buttons, movement and scroll (not the cursor)
    bool suppressKeyboard = false; // withhold key states (not the scancodes)
};

// The frame's dt and time are left 0 for the caller to fill in.
modules::inputCore::RawInputFrame BuildInputCoreFrame(const std::vector<InputCoreWindowSource>& sources);
// The same frame written over `frame`, whose lists keep their storage (and its joystick records
// theirs): a caller that builds one every loop pass allocates nothing once the lists have grown.
void BuildInputCoreFrame(const std::vector<InputCoreWindowSource>& sources, modules::inputCore::RawInputFrame& frame);

}  // namespace Glimmerstack
