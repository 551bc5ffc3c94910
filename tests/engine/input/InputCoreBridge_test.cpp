/*
 * Checks BuildInputCoreFrame, which turns an ordered list of window sources into one
 * RawInputFrame. Each source is a window id, a per-window Input pointer and two flags that
 * withhold parts of that window's input. Each entry with a nonzero id and an input gives a
 * keyboard/mouse source in list order. A preferred window's state heads the frame, and a pointer
 * position and delta are chosen from the windows. Joysticks come from the first entry that has an
 * input, even one with window id 0. An overload writes into an existing frame and must leave
 * exactly what a fresh build gives, without allocating when the sources repeat.
 */
#include "engine/input/InputCoreBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"

using namespace Glimmerstack;

namespace {

// Window inputs are filled by hand: the per-window record has public fields for its readers.
std::unique_ptr<Input> WindowInput(bool focused, bool hovered, double dx = 0.0) {
    // The workspace X is 100 plus the delta, so the tests can tell which window's position the
    // frame took. mouseX is fixed at 7 to show the cursor still passes when other parts are
    // withheld.
    auto in = std::make_unique<Input>();
    in->focused = focused;
    in->hovered = hovered;
    in->mouseDeltaX = dx;
    in->mouseWorkspaceX = 100.0 + dx;
    in->mouseX = 7.0;
    return in;
}

}  // namespace

// With no sources, every list is empty and the heading state and pointer stay at their zero
// defaults.
TEST(InputCoreBridge, EmptyListGivesAnEmptyFrame) {
    const auto frame = BuildInputCoreFrame({});
    EXPECT_TRUE(frame.keyboardMouseSources.empty());
    EXPECT_TRUE(frame.gamepads.empty());
    EXPECT_EQ(frame.pointerWorkspaceX, 0.0);
    EXPECT_FALSE(frame.keyboardMouse.keysDown[65]);
}

TEST(InputCoreBridge, PreferredAndPointerWindows) {
    auto focused = WindowInput(true, false);
    auto hovered = WindowInput(false, true);
    auto hoveredToo = WindowInput(false, true);
    focused->keys[65] = true;
    hovered->keys[66] = true;
    // The focused window comes first, then two hovered ones. Only the first hovered window's key
    // 66 reaches the heading state, so hovering outranks focus and list order breaks ties.
    const auto frame = BuildInputCoreFrame({{1, focused.get()}, {2, hovered.get()}, {3, hoveredToo.get()}});
    ASSERT_EQ(frame.keyboardMouseSources.size(), 3u);
    EXPECT_TRUE(frame.keyboardMouse.keysDown[66]) << "the first hovered window heads the frame";
    EXPECT_FALSE(frame.keyboardMouse.keysDown[65]);

    auto idle = WindowInput(false, false);
    auto moving = WindowInput(false, false, 4.0);
    // Neither window is focused or hovered. The pointer comes from the first window whose mouse
    // moved: a delta of 4 and a workspace X of 100 + 4 = 104.
    const auto pointer = BuildInputCoreFrame({{5, idle.get()}, {6, moving.get()}});
    EXPECT_EQ(pointer.pointerDeltaX, 4.0) << "the first window that moved";
    EXPECT_EQ(pointer.pointerWorkspaceX, 104.0);
    // Sources keep the order of the list, so window 5 stays first.
    EXPECT_EQ(pointer.keyboardMouseSources[0].windowId, 5u);

    auto still = WindowInput(false, false);
    // With no movement anywhere, the pointer falls back to a workspace X of 100 and a delta of 0.
    const auto fallback = BuildInputCoreFrame({{5, idle.get()}, {6, still.get()}});
    EXPECT_EQ(fallback.pointerWorkspaceX, 100.0);
    EXPECT_EQ(fallback.pointerDeltaX, 0.0);
}

TEST(InputCoreBridge, WithheldMouseAndKeyboardParts) {
    auto in = WindowInput(false, true, 3.0);
    in->keys[65] = true;
    in->scancodes[65] = 38;
    in->mouseButtons[0] = true;
    in->scrollDeltaY = 2.0;
    // Both withholding flags are set. Key, mouse button, delta and scroll state are cleared, while
    // scancodes, cursor position and the hover flag still pass.
    const auto frame = BuildInputCoreFrame({{1, in.get(), true, true}});
    const auto& w = frame.keyboardMouseSources.at(0);
    EXPECT_FALSE(w.state.keysDown[65]);
    EXPECT_FALSE(w.state.keysPressed[65]);
    EXPECT_EQ(w.state.scancodes[65], 38) << "scancodes pass while keys are withheld";
    EXPECT_FALSE(w.state.mouseDown[0]);
    EXPECT_EQ(w.state.mouseDeltaX, 0.0);
    EXPECT_EQ(w.state.scrollDeltaY, 0.0);
    EXPECT_EQ(w.state.mouseX, 7.0) << "the cursor position still passes";
    EXPECT_TRUE(w.hovered);
    // The hovered window is the pointer window, and with its movement withheld the frame's pointer
    // delta is 0, not 3.
    EXPECT_EQ(frame.pointerDeltaX, 0.0) << "hovered pointer window with zero movement";

    // The same input with no flags passes keys, buttons and scroll unchanged.
    const auto open = BuildInputCoreFrame({{1, in.get()}});
    EXPECT_TRUE(open.keyboardMouseSources[0].state.keysPressed[65]);
    EXPECT_TRUE(open.keyboardMouseSources[0].state.mousePressed[0]);
    EXPECT_EQ(open.keyboardMouseSources[0].state.scrollDeltaY, 2.0);
}

TEST(InputCoreBridge, JoysticksFromTheFirstEntryWithAnInput) {
    auto in = WindowInput(false, false);
    GamepadState stick;
    stick.id = 3;
    stick.connected = true;
    stick.guid = "03000000de280000ff11000000000000";
    stick.rawButtonCount = 32;
    stick.rawAxisCount = 2;
    stick.rawButtons[31] = true;
    stick.prevRawButtons[0] = true;
    stick.rawAxes[1] = -0.5f;
    // Index 2 lies past the axis count of 2, so the frame must not carry this value.
    stick.rawAxes[2] = 9.0f;  // beyond the count
    in->gamepads.push_back(stick);
    auto other = WindowInput(true, true);
    // The first entry has window id 0: it gives no window record but still supplies the joysticks.
    // The null entry gives nothing, and window 4 gives the only record.
    const auto frame = BuildInputCoreFrame({{0, in.get()}, {0, nullptr}, {4, other.get()}});
    ASSERT_EQ(frame.keyboardMouseSources.size(), 1u) << "window id 0 gives no window record";
    ASSERT_EQ(frame.gamepads.size(), 1u);
    const auto& pad = frame.gamepads[0];
    EXPECT_EQ(pad.id, 3) << "position 0 holds joystick 3";
    // The raw button list is sized to the reported count of 32. The stored booleans come out as 1.
    EXPECT_EQ(pad.rawButtons.size(), 32u);
    EXPECT_EQ(pad.rawButtons[31], 1);
    EXPECT_EQ(pad.prevRawButtons[0], 1);
    // Axes are cut to the reported count of 2, so the 9.0 at index 2 is dropped.
    EXPECT_EQ(pad.rawAxes, std::vector<float>({0.0f, -0.5f}));
    EXPECT_EQ(pad.guid, stick.guid);
    // The bridge sets no frame time; dt stays 0.
    EXPECT_EQ(frame.dt, 0.0);
}

namespace {

using modules::inputCore::KeyboardMouseState;
using modules::inputCore::RawGamepadState;
using modules::inputCore::RawInputFrame;

// Element-by-element equality for the state's fixed arrays.
template <typename T, std::size_t N>
bool Same(const T (&a)[N], const T (&b)[N]) {
    return std::equal(std::begin(a), std::end(a), std::begin(b));
}

// Equality over every field of a window's keyboard and mouse state, arrays included.
bool Same(const KeyboardMouseState& a, const KeyboardMouseState& b) {
    return a.mouseX == b.mouseX && a.mouseY == b.mouseY && a.mouseDeltaX == b.mouseDeltaX &&
           a.mouseDeltaY == b.mouseDeltaY && a.scrollDeltaY == b.scrollDeltaY &&
           a.mouseWorkspaceX == b.mouseWorkspaceX && a.mouseWorkspaceY == b.mouseWorkspaceY &&
           Same(a.keysDown, b.keysDown) && Same(a.keysPressed, b.keysPressed) &&
           Same(a.keysReleased, b.keysReleased) && Same(a.scancodes, b.scancodes) && Same(a.mouseDown, b.mouseDown) &&
           Same(a.mousePressed, b.mousePressed) && Same(a.mouseReleased, b.mouseReleased);
}

// Equality over every field of a pad record, including the raw vectors, whose sizes must match as
// well.
bool Same(const RawGamepadState& a, const RawGamepadState& b) {
    return a.connected == b.connected && a.isGamepad == b.isGamepad && a.id == b.id && a.name == b.name &&
           a.guid == b.guid && Same(a.gamepadButtons, b.gamepadButtons) &&
           Same(a.prevGamepadButtons, b.prevGamepadButtons) && Same(a.gamepadAxes, b.gamepadAxes) &&
           a.rawButtonCount == b.rawButtonCount && a.rawAxisCount == b.rawAxisCount &&
           a.rawHatCount == b.rawHatCount && a.rawButtons == b.rawButtons && a.prevRawButtons == b.prevRawButtons &&
           a.rawAxes == b.rawAxes && a.rawHats == b.rawHats;
}

// Equality of whole frames: list sizes, each window and pad in order, the heading state, the
// pointer fields, dt and time.
bool Same(const RawInputFrame& a, const RawInputFrame& b) {
    if (a.keyboardMouseSources.size() != b.keyboardMouseSources.size() || a.gamepads.size() != b.gamepads.size())
        return false;
    for (std::size_t i = 0; i < a.keyboardMouseSources.size(); ++i) {
        const auto& x = a.keyboardMouseSources[i];
        const auto& y = b.keyboardMouseSources[i];
        if (x.windowId != y.windowId || x.focused != y.focused || x.hovered != y.hovered || !Same(x.state, y.state))
            return false;
    }
    for (std::size_t i = 0; i < a.gamepads.size(); ++i)
        if (!Same(a.gamepads[i], b.gamepads[i])) return false;
    // dt and time are compared too. The reused frame below starts at 0.5 and 9, so building into
    // it must overwrite them with the fresh frame's values.
    return Same(a.keyboardMouse, b.keyboardMouse) && a.pointerWorkspaceX == b.pointerWorkspaceX &&
           a.pointerWorkspaceY == b.pointerWorkspaceY && a.pointerDeltaX == b.pointerDeltaX &&
           a.pointerDeltaY == b.pointerDeltaY && a.dt == b.dt && a.time == b.time;
}

// Even ids report as gamepads and odd ids as joysticks. The last raw button is pressed, so a list
// of the wrong size shows up. Axis 2 scales with the id (0.25 times id), which tells the pads
// apart.
GamepadState Stick(int id, const std::string& name, int buttons) {
    GamepadState stick;
    stick.id = id;
    stick.connected = true;
    stick.isGamepad = id % 2 == 0;
    stick.name = name;
    stick.guid = "03000000de280000ff11000000000000";
    stick.rawButtonCount = buttons;
    stick.rawAxisCount = 3;
    stick.rawHatCount = 1;
    stick.rawButtons[buttons - 1] = true;
    stick.rawAxes[2] = 0.25f * static_cast<float>(id);
    stick.rawHats[0] = 4;
    stick.gamepadButtons[1] = true;
    return stick;
}

}  // namespace

// The engine and the game build a frame every loop pass into the same record: written over an
// earlier frame, whatever that held (more windows, other withheld parts, more or other
// joysticks), the record is exactly the frame built afresh, and the same sources again cost no
// allocation.
TEST(InputCoreBridge, AFrameWrittenOverAnotherIsTheFrameBuiltAfresh) {
    auto keys = WindowInput(true, true, 2.0);
    keys->keys[65] = true;
    keys->mouseButtons[1] = true;
    keys->scrollDeltaY = -1.0;
    // The keys window carries two pads, the idle window one. Names of different lengths make each
    // rewrite change string contents.
    keys->gamepads = {Stick(0, "A Gamepad With A Long Enough Name", 16), Stick(3, "Stick", 32)};
    auto idle = WindowInput(false, false);
    idle->gamepads = {Stick(1, "Another Controller Name Of Some Length", 12)};

    // The passes shrink and grow the window list, switch withholding flags and empty the list. The
    // last two passes are identical, so the final rebuild finds every vector already at its size.
    const std::vector<std::vector<InputCoreWindowSource>> passes = {
        {{1, keys.get()}, {2, idle.get()}, {3, idle.get(), true, false}},
        {{2, idle.get(), false, true}},
        {},
        {{1, keys.get(), true, true}, {2, idle.get()}},
        {{1, keys.get(), true, true}, {2, idle.get()}},
    };
    // dt and time start at values a fresh frame does not have, so any field left over from the
    // earlier contents would fail the comparison.
    RawInputFrame reused;
    reused.dt = 0.5;
    reused.time = 9.0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        BuildInputCoreFrame(passes[i], reused);
        EXPECT_TRUE(Same(reused, BuildInputCoreFrame(passes[i]))) << "pass " << i;
    }

    // Counts heap allocations only around one rebuild with the same sources as the previous pass.
    std::uint64_t allocations = 0;
    {
        const testsupport::AllocationCounter counter;
        BuildInputCoreFrame(passes.back(), reused);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
}
