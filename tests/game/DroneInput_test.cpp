/*
 * Tests the drone control schema through the input system. Each case builds the schema into a
 * System, resolves a DroneInput's handles against it, feeds a synthetic raw frame through Evaluate
 * and reads back a DroneControlState. Handles are resolved only after the schema is built. After
 * any registry edit, the test calls RebuildRuntime and then ResolveHandles again. ReadFrame starts
 * a runtime frame and clears the source cache before each evaluation; the partial-schema test
 * repeats the same sequence by hand.
 */
#include "game/DroneInput.h"

#include <gtest/gtest.h>

#include "engine/input/InputTestFrames.h"

using namespace Flitterwing;
using namespace inputtest;

namespace {

// GLFW key codes, so the synthetic frames match what the keyboard source reads.
constexpr int kKeyW = 87, kKeyD = 68, kKeyQ = 81, kKeyE = 69, kKeySpace = 32, kKeyLeftControl = 341,
              kKeyEscape = 256;

struct SchemaFixture : ::testing::Test {
    System system;
    DroneInput input;
    SchemaFixture() {
        DroneInput::BuildSchema(system);
        input.ResolveHandles(system);
    }
    // One window with the given keys held down (pressed this pass).
    DroneControlState ReadKeys(std::initializer_list<int> keys) {
        RawInputFrame frame;
        KeyboardMouseSource& w = AddWindow(frame, 1, true, true);
        // The last SetKey argument is false, marking a fresh press; the held Escape later passes
        // true instead.
        for (int key : keys) SetKey(w, key, true, false);
        // The window's state is copied into the frame after the keys are set, so keys set
        // afterwards would not be seen.
        frame.keyboardMouse = w.state;
        return ReadFrame(frame);
    }
    DroneControlState ReadFrame(const RawInputFrame& frame) {
        system.runtime.NewFrame();
        system.ClearSourceCache();
        system.Evaluate(frame);
        return input.Read(system);
    }
};

}  // namespace

TEST_F(SchemaFixture, MapsActionsGroupsAndProcessors) {
    const auto& maps = system.registry.maps;
    ASSERT_EQ(maps.size(), 4u);
    const char* names[] = {"Lobby", "Game", "Drone", "Camera"};
    // Action counts per map, in registry order. Lobby is the only map not scoped to a device group
    // and the only one without input groups.
    const size_t counts[] = {6, 14, 4, 4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(maps[i].name, names[i]);
        EXPECT_EQ(maps[i].actions.size(), counts[i]);
        EXPECT_EQ(maps[i].deviceGroupScoped, i != 0);
        for (const auto& action : maps[i].actions) {
            EXPECT_TRUE(action.processors.empty());
            EXPECT_TRUE(action.rebindable);
            EXPECT_FALSE(action.description.empty()) << action.name;
            if (i == 0) {
                EXPECT_TRUE(action.inputGroups.empty());
                EXPECT_EQ(action.bindings.size(), 1u);
            } else {
                ASSERT_EQ(action.inputGroups.size(), 1u) << action.name;
                EXPECT_EQ(action.inputGroups[0].name, "default");
                EXPECT_EQ(action.inputGroups[0].bindings.size(), action.bindings.size());
            }
        }
    }
    // Only the three flight axes carry game processors.
    EXPECT_EQ(system.registry.FindAction("Drone", "Throttle")->gameProcessors.size(), 1u);
    EXPECT_EQ(system.registry.FindAction("Drone", "PitchRoll")->gameProcessors.size(), 2u);
    EXPECT_EQ(system.registry.FindAction("Drone", "Yaw")->gameProcessors.size(), 1u);
    EXPECT_EQ(system.registry.FindAction("Game", "Join")->bindings.size(), 3u);
    EXPECT_EQ(system.registry.FindAction("Game", "ResetCamera")->bindings.size(), 2u);
    EXPECT_TRUE(input.shiftHoverHeight.IsValid());
    // Pause exists as a separate action in both Lobby and Game, so the two handles differ.
    EXPECT_NE(input.pauseResumeLobby, input.pauseResumeGame);
}

TEST_F(SchemaFixture, KeyboardFlightAxes) {
    DroneControlState c = ReadKeys({kKeyW});
    EXPECT_FLOAT_EQ(c.pitchRoll.y, 1.0f);
    EXPECT_FLOAT_EQ(c.pitchRoll.x, 0.0f);
    EXPECT_FLOAT_EQ(c.pitchRollDeflection.y, 1.0f);

    c = ReadKeys({kKeyW, kKeyD});
    // W and D give (1, 1), which comes out at unit length: 1/sqrt(2) on each axis.
    EXPECT_NEAR(c.pitchRoll.x, 0.70710677f, 1e-5f);
    EXPECT_NEAR(c.pitchRoll.y, 0.70710677f, 1e-5f);

    c = ReadKeys({kKeyLeftControl});
    // Control and Space drive throttle across 0..1 while hoverShift spans -1..1.
    EXPECT_FLOAT_EQ(c.throttle, 0.0f);
    EXPECT_FLOAT_EQ(c.hoverShift, -1.0f);
    c = ReadKeys({kKeySpace});
    EXPECT_FLOAT_EQ(c.throttle, 1.0f);
    EXPECT_FLOAT_EQ(c.hoverShift, 1.0f);
    // Opposite yaw keys cancel to zero.
    c = ReadKeys({kKeyQ, kKeyE});
    EXPECT_FLOAT_EQ(c.yaw, 0.0f);
}

TEST_F(SchemaFixture, PauseFromEitherMapAndOneShotFlags) {
    DroneControlState c = ReadKeys({kKeyEscape});
    EXPECT_TRUE(c.pausePressed);
    // Held for a second pass: the edge is gone.
    RawInputFrame frame;
    KeyboardMouseSource& w = AddWindow(frame, 1, true, true);
    SetKey(w, kKeyEscape, true, true);
    frame.keyboardMouse = w.state;
    EXPECT_FALSE(ReadFrame(frame).pausePressed);

    // With either pause map removed, the remaining one still reports the press.
    for (const char* removedMap : {"Lobby", "Game"}) {
        System partial;
        DroneInput::BuildSchema(partial);
        auto& maps = partial.registry.maps;
        std::erase_if(maps, [&](const auto& m) { return m.name == removedMap; });
        partial.RebuildRuntime();
        DroneInput handles;
        handles.ResolveHandles(partial);
        RawInputFrame press;
        KeyboardMouseSource& pw = AddWindow(press, 1, true, true);
        SetKey(pw, kKeyEscape, true, false);
        press.keyboardMouse = pw.state;
        partial.runtime.NewFrame();
        partial.ClearSourceCache();
        partial.Evaluate(press);
        EXPECT_TRUE(handles.Read(partial).pausePressed) << "without " << removedMap;
    }
}

TEST_F(SchemaFixture, StickAxesAndDeflection) {
    RawInputFrame frame;
    AddWindow(frame, 1, true, true);
    RawGamepadState& pad = AddGamepad(frame, 0);
    pad.gamepadAxes[1] = -1.0f;  // left stick fully up (GLFW's y points down)
    pad.gamepadAxes[5] = -1.0f;  // right trigger released
    DroneControlState c = ReadFrame(frame);
    // The raw deflection reaches 1 while pitchRoll reads 0.1 of it. At half deflection it reads
    // 0.05 against 0.5, so the scale is linear.
    EXPECT_NEAR(c.pitchRoll.y, 0.1f, 1e-6f);
    EXPECT_NEAR(c.pitchRollDeflection.y, 1.0f, 1e-5f);
    // The trigger's -1..1 range maps onto throttle 0..1: released (-1) gives 0, fully pressed (+1)
    // gives 1.
    EXPECT_FLOAT_EQ(c.throttle, 0.0f);

    pad.gamepadAxes[1] = -0.5f;
    pad.gamepadAxes[5] = 1.0f;
    c = ReadFrame(frame);
    EXPECT_NEAR(c.pitchRoll.y, 0.05f, 1e-6f);
    EXPECT_NEAR(c.pitchRollDeflection.y, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(c.throttle, 1.0f);

    RawInputFrame stick;
    AddWindow(stick, 1, true, true);
    RawGamepadState& js = AddJoystick(stick, 0, 16, 4);
    // On this joystick axis 3 drives throttle inverted: -1 reads 1, +1 reads 0 and centre reads
    // 0.5.
    js.rawAxes = {0.0f, 0.0f, 0.0f, -1.0f};
    EXPECT_FLOAT_EQ(ReadFrame(stick).throttle, 1.0f);
    js.rawAxes[3] = 1.0f;
    EXPECT_FLOAT_EQ(ReadFrame(stick).throttle, 0.0f);
    js.rawAxes[3] = 0.0f;
    EXPECT_FLOAT_EQ(ReadFrame(stick).throttle, 0.5f);
}

// A System with no schema still evaluates, and every field of the read state stays zero or false.
TEST_F(SchemaFixture, EmptyRegistryAndDeletedActionReadZero) {
    System empty;
    DroneInput none;
    none.ResolveHandles(empty);
    RawInputFrame frame;
    empty.Evaluate(frame);
    const DroneControlState c = none.Read(empty);
    EXPECT_FALSE(c.pausePressed);
    EXPECT_FLOAT_EQ(c.throttle, 0.0f);
    EXPECT_EQ(c.pitchRoll, glm::vec2(0.0f));

    // Index 2 is the Drone map, per the order asserted in the first test.
    auto& drone = system.registry.maps[2].actions;
    std::erase_if(drone, [](const auto& a) { return a.name == "Yaw"; });
    system.RebuildRuntime();
    input.ResolveHandles(system);
    // Only the deleted action's handle turns invalid; the others still resolve, and reading an
    // invalid handle yields zero.
    EXPECT_FALSE(input.yaw.IsValid());
    EXPECT_TRUE(input.shiftHoverHeight.IsValid());
    EXPECT_FLOAT_EQ(ReadKeys({kKeyE}).yaw, 0.0f);
}
