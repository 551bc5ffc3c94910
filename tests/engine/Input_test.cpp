// Per-window input through a platform the test fills itself, so every edge and every joystick
// path runs without a window (no joysticks exist on the build machines).
#include "engine/Input.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using Glimmerstack::GamepadState;
using Glimmerstack::Input;
using Glimmerstack::InputPlatform;

struct FakeJoystick {
    std::string name, guid;
    bool hasName = true;
    std::vector<float> axes;
    std::vector<unsigned char> buttons;
    std::vector<unsigned char> hats;
    bool isGamepad = false;
    bool gamepadReadOk = true;
    bool padButtons[15] = {};
    float padAxes[6] = {};
};

class FakePlatform : public InputPlatform {
public:
    bool keys[349] = {};
    bool mouse[8] = {};
    bool focused = false, hovered = false;
    int winX = 0, winY = 0;
    double cursorX = 0, cursorY = 0;
    std::map<int, FakeJoystick> joysticks;
    mutable int presenceQueries = 0;

    bool KeyDown(int key) const override { return key >= 0 && key < 349 && keys[key]; }
    int Scancode(int key) const override { return key >= 32 ? key + 1000 : -1; }
    bool MouseDown(int b) const override { return mouse[b]; }
    bool Focused() const override { return focused; }
    bool Hovered() const override { return hovered; }
    void WindowPos(int& x, int& y) const override { x = winX, y = winY; }
    void CursorPos(double& x, double& y) const override { x = cursorX, y = cursorY; }
    bool JoystickPresent(int jid) const override {
        ++presenceQueries;
        return joysticks.count(jid) != 0;
    }
    const char* JoystickName(int jid) const override {
        const auto& j = joysticks.at(jid);
        return j.hasName ? j.name.c_str() : nullptr;
    }
    const char* JoystickGuid(int jid) const override { return joysticks.at(jid).guid.c_str(); }
    const float* JoystickAxes(int jid, int& count) const override {
        const auto& v = joysticks.at(jid).axes;
        count = int(v.size());
        return v.data();
    }
    const unsigned char* JoystickButtons(int jid, int& count) const override {
        const auto& v = joysticks.at(jid).buttons;
        count = int(v.size());
        return v.data();
    }
    const unsigned char* JoystickHats(int jid, int& count) const override {
        const auto& v = joysticks.at(jid).hats;
        count = int(v.size());
        return v.data();
    }
    bool JoystickIsGamepad(int jid) const override { return joysticks.at(jid).isGamepad; }
    bool ReadGamepadState(int jid, bool (&buttons)[15], float (&axes)[6]) const override {
        const auto& j = joysticks.at(jid);
        if (!j.gamepadReadOk) return false;
        std::copy_n(j.padButtons, 15, buttons);
        std::copy_n(j.padAxes, 6, axes);
        return true;
    }
};

// One loop pass as the engine runs it: NewFrame, then the poll.
void Pass(Input& input, const FakePlatform& platform) {
    input.NewFrame();
    input.Poll(platform);
}

TEST(Input, NewInputIsZeroed) {
    auto input = std::make_unique<Input>();
    EXPECT_FALSE(input->KeyDown(65));
    EXPECT_EQ(input->KeyScanCode(65), 0);  // value-initialised until the first poll
    EXPECT_EQ(input->GamepadCount(), 0);
    EXPECT_FALSE(input->hasLastMouse);
}

TEST(Input, KeyHeldOverSeveralPassesGivesOneEdgeEachWay) {
    auto input = std::make_unique<Input>();
    FakePlatform p;
    // Each row: key down during the pass, then the expected down, pressed, released.
    struct Step { bool down, expDown, expPressed, expReleased; };
    const Step steps[] = {
        {false, false, false, false}, {true, true, true, false}, {true, true, false, false},
        {true, true, false, false},   {false, false, false, true}, {false, false, false, false},
    };
    int pass = 0;
    for (const Step& s : steps) {
        p.keys[87] = s.down;
        p.mouse[1] = s.down;
        Pass(*input, p);
        SCOPED_TRACE(pass++);
        EXPECT_EQ(input->KeyDown(87), s.expDown);
        EXPECT_EQ(input->KeyPressed(87), s.expPressed);
        EXPECT_EQ(input->KeyReleased(87), s.expReleased);
        EXPECT_EQ(input->MouseDown(1), s.expDown);
        EXPECT_EQ(input->MousePressed(1), s.expPressed);
        EXPECT_EQ(input->MouseReleased(1), s.expReleased);
    }
}

TEST(Input, TapBetweenTwoPollsGivesOnePressedPassThenOneReleasedPass) {
    // The platform reports the key and button up at every poll; only the window's callbacks saw
    // them go down in between.
    struct Case { const char* name; int repeatsBetween; };
    for (const Case c : {Case{"tap", 0}, Case{"tap noted twice", 1}}) {
        SCOPED_TRACE(c.name);
        auto input = std::make_unique<Input>();
        FakePlatform p;
        Pass(*input, p);
        input->NewFrame();
        for (int i = 0; i <= c.repeatsBetween; ++i) {
            input->NoteKeyPress(65);
            input->NoteMousePress(0);
        }
        input->Poll(p);
        EXPECT_TRUE(input->KeyPressed(65));
        EXPECT_TRUE(input->KeyDown(65));
        EXPECT_TRUE(input->MousePressed(0));
        Pass(*input, p);
        EXPECT_FALSE(input->KeyPressed(65));
        EXPECT_TRUE(input->KeyReleased(65));
        EXPECT_TRUE(input->MouseReleased(0));
        Pass(*input, p);
        EXPECT_FALSE(input->KeyReleased(65));
        EXPECT_FALSE(input->MouseReleased(0));
    }
    // A press noted for a key still held at the next poll is one edge, not two.
    auto input = std::make_unique<Input>();
    FakePlatform p;
    input->NoteKeyPress(65);
    p.keys[65] = true;
    Pass(*input, p);
    EXPECT_TRUE(input->KeyPressed(65));
    Pass(*input, p);
    EXPECT_FALSE(input->KeyPressed(65));
    EXPECT_TRUE(input->KeyDown(65));
    // Codes out of range are ignored.
    input->NoteKeyPress(-1);
    input->NoteKeyPress(349);
    input->NoteMousePress(8);
}

// Two windows over one keyboard, as the engine runs them: every window polled, then the pass
// ends with the keyboard's own key states.
struct TwoWindows {
    Glimmerstack::KeyboardHolds keyboard;
    std::unique_ptr<Input> a = std::make_unique<Input>(), b = std::make_unique<Input>();
    FakePlatform pa, pb;
    bool keyboardDown[349] = {};
    bool keyboardKnown = true;

    TwoWindows() { a->keyboard = b->keyboard = &keyboard; }
    void Pass() {
        for (auto [input, platform] : {std::pair{a.get(), &pa}, std::pair{b.get(), &pb}}) {
            input->NewFrame();
            input->Poll(*platform);
            keyboard.Note(*input);
        }
        keyboard.EndPass(keyboardKnown ? keyboardDown : nullptr);
    }
    int Presses(int key) const { return int(a->KeyPressed(key)) + int(b->KeyPressed(key)); }
};

TEST(KeyboardHolds, OneHoldIsOnePressWhicheverWindowReceivesIt) {
    // Escape held in window A; A loses the focus (GLFW releases the key there) and window B,
    // new or newly focused, receives X's key repeats as presses of a key it never saw go down.
    TwoWindows w;
    const int esc = 256;
    int presses = 0;
    w.keyboardDown[esc] = true;
    w.pa.keys[esc] = true;
    w.Pass();
    presses += w.Presses(esc);
    EXPECT_TRUE(w.a->KeyPressed(esc));
    w.pa.keys[esc] = false;  // focus moved: released in A
    w.Pass();
    presses += w.Presses(esc);
    EXPECT_TRUE(w.a->KeyReleased(esc));
    w.Pass();  // no window shows it until the first repeat
    presses += w.Presses(esc);
    w.b->NoteKeyPress(esc);  // the repeat, as B's callback sees it
    w.pb.keys[esc] = true;
    w.Pass();
    presses += w.Presses(esc);
    EXPECT_TRUE(w.b->KeyDown(esc));
    w.Pass();
    presses += w.Presses(esc);
    EXPECT_EQ(presses, 1);
    // The real release in B ends the hold there; the next press is a press again.
    w.pb.keys[esc] = false;
    w.keyboardDown[esc] = false;
    w.Pass();
    EXPECT_TRUE(w.b->KeyReleased(esc));
    w.pb.keys[esc] = true;
    w.keyboardDown[esc] = true;
    w.Pass();
    EXPECT_TRUE(w.b->KeyPressed(esc));
}

TEST(KeyboardHolds, PressesAfterAHoldEndedOrBeganUnseenCount) {
    const int tab = 258;
    {
        SCOPED_TRACE("released while no window showed it");
        TwoWindows w;
        w.keyboardDown[tab] = w.pa.keys[tab] = true;
        w.Pass();
        w.pa.keys[tab] = false;
        w.Pass();
        w.keyboardDown[tab] = false;  // let go before any repeat reached B: B never hears of it
        w.Pass();
        w.keyboardDown[tab] = w.pb.keys[tab] = true;
        w.Pass();
        EXPECT_TRUE(w.b->KeyPressed(tab));
    }
    {
        SCOPED_TRACE("pressed after the pass's events were read");
        TwoWindows w;
        w.keyboardDown[tab] = true;  // down on the keyboard, in no window yet
        w.Pass();
        w.pa.keys[tab] = true;
        w.Pass();
        EXPECT_TRUE(w.a->KeyPressed(tab));
    }
    {
        SCOPED_TRACE("held while a window appears, keyboard state unknown");
        TwoWindows w;
        w.keyboardKnown = false;
        w.pa.keys[tab] = true;
        w.Pass();
        EXPECT_TRUE(w.a->KeyPressed(tab));
        w.pb.keys[tab] = true;  // the new window's first poll sees the held key
        w.Pass();
        EXPECT_FALSE(w.b->KeyPressed(tab));
        EXPECT_TRUE(w.b->KeyDown(tab));
    }
}

TEST(Input, AccessorsRejectOutOfRangeCodes) {
    auto input = std::make_unique<Input>();
    FakePlatform p;
    for (bool& k : p.keys) k = true;
    for (bool& b : p.mouse) b = true;
    Pass(*input, p);
    EXPECT_TRUE(input->KeyDown(0));
    EXPECT_TRUE(input->KeyDown(348));
    EXPECT_FALSE(input->KeyDown(-1));
    EXPECT_FALSE(input->KeyDown(349));
    EXPECT_FALSE(input->KeyPressed(349));
    EXPECT_EQ(input->KeyScanCode(349), -1);
    EXPECT_EQ(input->KeyScanCode(-1), -1);
    EXPECT_EQ(input->KeyScanCode(20), -1);  // the platform has none below 32
    EXPECT_EQ(input->KeyScanCode(65), 1065);
    EXPECT_FALSE(input->MouseDown(8));
    EXPECT_FALSE(input->MouseDown(-1));
    EXPECT_TRUE(input->MouseDown(7));
}

TEST(Input, MouseDeltaPositionsAndScroll) {
    auto input = std::make_unique<Input>();
    FakePlatform p;
    p.winX = 100, p.winY = 50;
    p.cursorX = 30, p.cursorY = 40;
    p.focused = true;
    Pass(*input, p);
    // The first poll reports no movement wherever the cursor is.
    EXPECT_EQ(input->MouseDeltaX(), 0.0);
    EXPECT_EQ(input->MouseDeltaY(), 0.0);
    EXPECT_EQ(input->MouseWorkspaceX(), 130.0);
    EXPECT_EQ(input->MouseWorkspaceY(), 90.0);
    EXPECT_EQ(input->WindowScreenX(), 100);
    EXPECT_TRUE(input->IsFocused());
    EXPECT_FALSE(input->IsHovered());

    input->NewFrame();
    input->OnScroll(3.0, 1.5);
    input->OnScroll(-7.0, 0.5);
    p.cursorX = 35, p.cursorY = 38;
    input->Poll(p);
    EXPECT_EQ(input->MouseDeltaX(), 5.0);
    EXPECT_EQ(input->MouseDeltaY(), -2.0);
    EXPECT_EQ(input->ScrollDeltaY(), 2.0);  // horizontal offsets have no effect

    // Two polls in one pass leave the movement since the first of them.
    p.cursorX = 36;
    input->Poll(p);
    EXPECT_EQ(input->MouseDeltaX(), 1.0);

    input->NewFrame();
    EXPECT_EQ(input->ScrollDeltaY(), 0.0);
    EXPECT_EQ(input->MouseDeltaX(), 0.0);
}

TEST(Input, NullWindowPollChangesNothingButNewFrameStillTurnsOver) {
    auto input = std::make_unique<Input>();
    FakePlatform p;
    p.keys[65] = true;
    p.cursorX = 10;
    Pass(*input, p);
    input->NewFrame();
    input->OnScroll(0, 2);
    input->NewFrame();
    input->Poll(static_cast<GLFWwindow*>(nullptr));
    EXPECT_TRUE(input->KeyDown(65));
    EXPECT_FALSE(input->KeyPressed(65));
    EXPECT_EQ(input->ScrollDeltaY(), 0.0);
    EXPECT_EQ(input->MouseX(), 10.0);
}

TEST(Input, JoysticksAreListedByIdWithCountsCutToTheirLimits) {
    auto input = std::make_unique<Input>();
    FakePlatform p;
    FakeJoystick big;
    big.name = "Stick";
    big.guid = "0300abcd";
    big.axes.assign(20, 0.25f);
    big.buttons.assign(40, 1);
    big.hats.assign(10, 4);
    p.joysticks[3] = big;
    FakeJoystick pad;
    pad.hasName = false;
    pad.isGamepad = true;
    pad.padAxes[4] = -1.0f;  // triggers rest at -1
    pad.padAxes[5] = -1.0f;
    pad.padButtons[2] = true;
    p.joysticks[0] = pad;
    Pass(*input, p);

    ASSERT_EQ(input->GamepadCount(), 2);
    EXPECT_EQ(input->GamepadByIndex(-1), nullptr);
    EXPECT_EQ(input->GamepadByIndex(2), nullptr);
    const GamepadState* first = input->GamepadByIndex(0);
    const GamepadState* second = input->GamepadByIndex(1);
    EXPECT_EQ(first->id, 0);
    EXPECT_TRUE(first->connected);
    EXPECT_TRUE(first->isGamepad);
    EXPECT_EQ(first->name, "");
    EXPECT_TRUE(first->gamepadButtons[2]);
    EXPECT_EQ(first->gamepadAxes[4], -1.0f);
    EXPECT_EQ(second->id, 3);
    EXPECT_EQ(second->name, "Stick");
    EXPECT_EQ(second->guid, "0300abcd");
    EXPECT_FALSE(second->isGamepad);
    EXPECT_EQ(second->rawAxisCount, 16);
    EXPECT_EQ(second->rawButtonCount, 32);
    EXPECT_EQ(second->rawHatCount, 8);
    EXPECT_TRUE(second->rawButtons[31]);
    EXPECT_EQ(second->rawAxes[15], 0.25f);
    EXPECT_EQ(second->rawHats[7], 4);
    for (bool b : second->gamepadButtons) EXPECT_FALSE(b);
}

TEST(Input, FailedGamepadReadLeavesMappedStateZero) {
    auto input = std::make_unique<Input>();
    FakePlatform p;
    FakeJoystick pad;
    pad.isGamepad = true;
    pad.gamepadReadOk = false;
    pad.padButtons[0] = true;
    pad.padAxes[0] = 0.7f;
    p.joysticks[1] = pad;
    Pass(*input, p);
    const GamepadState* g = input->GamepadByIndex(0);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isGamepad);
    EXPECT_FALSE(g->gamepadButtons[0]);
    EXPECT_EQ(g->gamepadAxes[0], 0.0f);
}

TEST(Input, JoystickButtonEdgesSurvivePollsAndRestartAfterUnplugging) {
    auto input = std::make_unique<Input>();
    FakePlatform p;
    FakeJoystick pad;
    pad.isGamepad = true;
    pad.buttons.assign(4, 0);
    p.joysticks[2] = pad;
    Pass(*input, p);

    p.joysticks[2].buttons[1] = 1;
    p.joysticks[2].padButtons[0] = true;
    Pass(*input, p);
    const GamepadState* g = input->GamepadByIndex(0);
    EXPECT_TRUE(g->rawButtons[1] && !g->prevRawButtons[1]);  // pressed this pass
    EXPECT_TRUE(g->gamepadButtons[0] && !g->prevGamepadButtons[0]);

    Pass(*input, p);
    g = input->GamepadByIndex(0);
    EXPECT_TRUE(g->rawButtons[1] && g->prevRawButtons[1]);  // held: no new edge
    EXPECT_TRUE(g->gamepadButtons[0] && g->prevGamepadButtons[0]);

    // Unplugged: the record disappears at the next poll.
    const FakeJoystick saved = p.joysticks[2];
    p.joysticks.erase(2);
    Pass(*input, p);
    EXPECT_EQ(input->GamepadCount(), 0);

    // Back with the button still held: it reads as a new press.
    p.joysticks[2] = saved;
    Pass(*input, p);
    g = input->GamepadByIndex(0);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->rawButtons[1] && !g->prevRawButtons[1]);
    EXPECT_TRUE(g->gamepadButtons[0] && !g->prevGamepadButtons[0]);
}

TEST(Input, WindowsShareOneReadOfTheJoysticksAndKeepTheirOwnEdges) {
    auto first = std::make_unique<Input>();
    auto second = std::make_unique<Input>();
    FakePlatform p;
    FakeJoystick pad;
    pad.name = "A gamepad with a long name";
    pad.isGamepad = true;
    pad.padButtons[0] = true;
    pad.buttons.assign(3, 1);
    pad.hats.assign(1, 2);
    p.joysticks[0] = pad;
    FakeJoystick stick;
    stick.name = "Stick";
    stick.axes.assign(2, 0.5f);
    p.joysticks[3] = stick;
    std::vector<GamepadState> joysticks;
    auto pass = [&](Input& input) {
        input.NewFrame();
        input.Poll(p, joysticks);
    };

    p.presenceQueries = 0;
    Glimmerstack::ReadJoysticks(p, joysticks);
    pass(*first);
    EXPECT_EQ(p.presenceQueries, Glimmerstack::kInputMaxJoysticks);  // the polls ask nothing more
    ASSERT_EQ(first->GamepadCount(), 2);
    EXPECT_TRUE(first->GamepadByIndex(0)->gamepadButtons[0] && !first->GamepadByIndex(0)->prevGamepadButtons[0]);

    // The second window first polls in the next pass: the held button is new to it alone.
    Glimmerstack::ReadJoysticks(p, joysticks);
    pass(*first);
    pass(*second);
    EXPECT_TRUE(first->GamepadByIndex(0)->prevGamepadButtons[0]);
    EXPECT_TRUE(first->GamepadByIndex(0)->prevRawButtons[2]);
    EXPECT_FALSE(second->GamepadByIndex(0)->prevGamepadButtons[0]);
    EXPECT_FALSE(second->GamepadByIndex(0)->prevRawButtons[2]);

    // The gamepad leaves: the stick takes its place in the reused list with nothing left over.
    p.joysticks.erase(0);
    Glimmerstack::ReadJoysticks(p, joysticks);
    pass(*first);
    ASSERT_EQ(first->GamepadCount(), 1);
    const GamepadState& only = *first->GamepadByIndex(0);
    EXPECT_EQ(only.id, 3);
    EXPECT_EQ(only.name, "Stick");
    EXPECT_FALSE(only.isGamepad);
    EXPECT_FALSE(only.gamepadButtons[0]);
    EXPECT_FALSE(only.prevGamepadButtons[0]);
    EXPECT_EQ(only.rawButtonCount, 0);
    EXPECT_FALSE(only.rawButtons[0]);
    EXPECT_EQ(only.rawHatCount, 0);
    EXPECT_EQ(only.rawHats[0], 0);
    EXPECT_EQ(only.rawAxisCount, 2);
}

TEST(Input, ScancodeQueryGivesMinusOneWhereGlfwHasNone) {
    // Before glfwInit GLFW answers -1; codes below 32 must never give 0.
    EXPECT_EQ(Glimmerstack::KeyScancode(5), -1);
    EXPECT_EQ(Glimmerstack::KeyScancode(65), -1);
    EXPECT_EQ(Glimmerstack::KeyScancode(-1), -1);
}

}  // namespace
