#include "engine/input/InputCoreBridge.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Glimmerstack;

namespace {

// Window inputs are filled by hand: the per-window record has public fields for its readers.
std::unique_ptr<Input> WindowInput(bool focused, bool hovered, double dx = 0.0) {
    auto in = std::make_unique<Input>();
    in->focused = focused;
    in->hovered = hovered;
    in->mouseDeltaX = dx;
    in->mouseWorkspaceX = 100.0 + dx;
    in->mouseX = 7.0;
    return in;
}

}  // namespace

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
    const auto frame = BuildInputCoreFrame({{1, focused.get()}, {2, hovered.get()}, {3, hoveredToo.get()}});
    ASSERT_EQ(frame.keyboardMouseSources.size(), 3u);
    EXPECT_TRUE(frame.keyboardMouse.keysDown[66]) << "the first hovered window heads the frame";
    EXPECT_FALSE(frame.keyboardMouse.keysDown[65]);

    auto idle = WindowInput(false, false);
    auto moving = WindowInput(false, false, 4.0);
    const auto pointer = BuildInputCoreFrame({{5, idle.get()}, {6, moving.get()}});
    EXPECT_EQ(pointer.pointerDeltaX, 4.0) << "the first window that moved";
    EXPECT_EQ(pointer.pointerWorkspaceX, 104.0);
    EXPECT_EQ(pointer.keyboardMouseSources[0].windowId, 5u);

    auto still = WindowInput(false, false);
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
    EXPECT_EQ(frame.pointerDeltaX, 0.0) << "hovered pointer window with zero movement";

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
    stick.rawAxes[2] = 9.0f;  // beyond the count
    in->gamepads.push_back(stick);
    auto other = WindowInput(true, true);
    const auto frame = BuildInputCoreFrame({{0, in.get()}, {0, nullptr}, {4, other.get()}});
    ASSERT_EQ(frame.keyboardMouseSources.size(), 1u) << "window id 0 gives no window record";
    ASSERT_EQ(frame.gamepads.size(), 1u);
    const auto& pad = frame.gamepads[0];
    EXPECT_EQ(pad.id, 3) << "position 0 holds joystick 3";
    EXPECT_EQ(pad.rawButtons.size(), 32u);
    EXPECT_EQ(pad.rawButtons[31], 1);
    EXPECT_EQ(pad.prevRawButtons[0], 1);
    EXPECT_EQ(pad.rawAxes, std::vector<float>({0.0f, -0.5f}));
    EXPECT_EQ(pad.guid, stick.guid);
    EXPECT_EQ(frame.dt, 0.0);
}
