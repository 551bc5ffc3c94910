// The cameras without a window: the look rotation, the free-fly step, a slot's view input and
// resets, the lobby view selector as slots come and go, and the transforms written into the
// scene camera.

#include "game/GameCameras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/Input.h"
#include "engine/Key.h"
#include "game/FlitterwingGame.h"
#include "game/PlayerSlots.h"

using namespace Flitterwing;
using Slot = FlitterwingGame::DronePlayerState;

namespace {

// A window whose keys, right mouse button and cursor the test sets; no joysticks.
class FakePlatform : public Glimmerstack::InputPlatform {
public:
    // Indexed by key code; KeyDown turns away any code outside 0 to 348 instead of reading past
    // the end.
    bool keys[349] = {};
    bool rightMouse = false;
    double cursorX = 0.0, cursorY = 0.0;

    bool KeyDown(int key) const override { return key >= 0 && key < 349 && keys[key]; }
    int Scancode(int) const override { return -1; }
    // Only button 1 can be down, and only while rightMouse is set.
    bool MouseDown(int button) const override { return button == 1 && rightMouse; }
    bool Focused() const override { return true; }
    bool Hovered() const override { return true; }
    // The window sits at the origin, so the cursor positions set here are used as they are.
    void WindowPos(int& x, int& y) const override { x = y = 0; }
    void CursorPos(double& x, double& y) const override { x = cursorX, y = cursorY; }
    bool JoystickPresent(int) const override { return false; }
    const char* JoystickName(int) const override { return nullptr; }
    const char* JoystickGuid(int) const override { return nullptr; }
    // The comma expression zeroes count and then returns null, so every joystick reads as having
    // nothing.
    const float* JoystickAxes(int, int& count) const override { return count = 0, nullptr; }
    const unsigned char* JoystickButtons(int, int& count) const override { return count = 0, nullptr; }
    const unsigned char* JoystickHats(int, int& count) const override { return count = 0, nullptr; }
    bool JoystickIsGamepad(int) const override { return false; }
    bool ReadGamepadState(int, bool (&)[Glimmerstack::kInputGamepadButtons],
                          float (&)[Glimmerstack::kInputGamepadAxes]) const override {
        return false;
    }
};

// The input of one pass with `keys` held; with `look`, the right button is down and the cursor
// moved by (dx, dy) since the previous pass.
struct MakeInput {
    // Poll then NewFrame with nothing held, then a second Poll with the keys and cursor set: the
    // keys read as newly down and the cursor as having moved from (0, 0) by (dx, dy).
    Glimmerstack::Input input;
    explicit MakeInput(const std::vector<Glimmerstack::Key::Code>& keys, bool look = false, double dx = 0.0,
                       double dy = 0.0) {
        FakePlatform platform;
        input.Poll(platform);
        input.NewFrame();
        for (Glimmerstack::Key::Code key : keys) platform.keys[static_cast<int>(key)] = true;
        platform.rightMouse = look;
        platform.cursorX = dx;
        platform.cursorY = dy;
        input.Poll(platform);
    }
    // Lets a MakeInput temporary stand wherever the camera code takes an Input.
    operator const Glimmerstack::Input&() const { return input; }
};

// Compares each component on its own, so a failure shows which one is off and which check it was.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// A slot that counts as active (a player owns it) at `position`.
Slot& AddActive(PlayerSlots& slots, const glm::vec3& position = glm::vec3(0.0f)) {
    Slot& slot = slots.Append();
    // Index and id follow the append order: the first slot gets index 0 and id 1, so the id is
    // never zero.
    slot.slotIndex = static_cast<int>(slots.size()) - 1;
    slot.multiplayerId = slot.slotIndex + 1;
    slot.cachedPosition = position;
    return slot;
}

}  // namespace

TEST(GameCameras, LookRotationTurnsZOntoForwardWithUpNearestUp) {
    const float s = std::sqrt(0.5f);
    // Each case gives forward and up, and where the rotation must carry +Z and +Y.
    struct Case {
        glm::vec3 forward, up;
        glm::vec3 expectedForward, expectedUp;
    } cases[] = {
        {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},       // identity
        {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},       // a quarter turn about +Y
        {{0, 0, -3}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}},     // a half turn, forward normalised
        {{0, 1, 1}, {0, 1, 0}, {0, s, s}, {0, s, -s}},      // pitched up, up tilted back
        {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},       // parallel to up: looks along +Z
        {{0, -2, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},      // antiparallel too
        {{0, 0, 1}, {0, 0, 1}, {0, -1, 0}, {0, 0, 1}},      // parallel to a level up: x cross up
    };
    for (const Case& c : cases) {
        const glm::quat q = GameCameras::LookRotationWorldUpLH(c.forward, c.up);
        // Every result must be a unit quaternion before its images of the axes are compared.
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        ExpectNear(q * glm::vec3(0, 0, 1), c.expectedForward, 1e-5f, "forward");
        ExpectNear(q * glm::vec3(0, 1, 0), c.expectedUp, 1e-5f, "up");
    }
    const glm::quat identity = GameCameras::LookRotationWorldUpLH({0, 1, 0}, {0, 1, 0});
    // For forward along up the rotation is no turn at all; w may be 1 or -1, since both
    // quaternions turn vectors the same way.
    EXPECT_NEAR(std::fabs(identity.w), 1.0f, 1e-6f);
    // The game's entry point is the same function.
    EXPECT_EQ(FlitterwingGame::LookRotationWorldUpLH({1, 2, 3}, {0, 1, 0}),
              GameCameras::LookRotationWorldUpLH({1, 2, 3}, {0, 1, 0}));
}

TEST(GameCameras, FreeFlyMovesSpeedTimesDtLevelOrStraightUp) {
    namespace K = Glimmerstack::Key;
    // Each key moves d = 0.8 * 0.5 = 0.4; the diagonal moves 0.4 * sqrt(0.5), about 0.283, on each
    // axis, so its length is still 0.4, and Shift gives 1.2.
    const float speed = 0.8f, dt = 0.5f, d = speed * dt, s = std::sqrt(0.5f);
    struct Case {
        std::vector<K::Code> keys;
        float yaw;
        glm::vec3 move;
    } cases[] = {
        {{K::W}, 0.0f, {0, 0, d}},
        {{K::S}, 0.0f, {0, 0, -d}},
        {{K::D}, 0.0f, {d, 0, 0}},
        {{K::A}, 0.0f, {-d, 0, 0}},
        {{K::E}, 0.0f, {0, d, 0}},
        {{K::Q}, 0.0f, {0, -d, 0}},
        {{K::W}, 1.5707964f, {d, 0, 0}},              // yaw a quarter turn: forward is +X
        {{K::W, K::D}, 0.0f, {s * d, 0, s * d}},      // a diagonal is no faster
        {{K::W, K::S}, 0.0f, {0, 0, 0}},
        {{K::W, K::LeftShift}, 0.0f, {0, 0, 3 * d}},  // Shift triples the speed
        {{}, 0.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const MakeInput input(c.keys);
        glm::vec3 position(1.0f, 2.0f, 3.0f);
        glm::vec2 angles(c.yaw, -0.9f);  // pitched down: W and S still move level
        GameCameras::FreeFlyStep(input, dt, speed, 0.0025f, position, angles);
        ExpectNear(position - glm::vec3(1.0f, 2.0f, 3.0f), c.move, 1e-5f, "move");
        EXPECT_EQ(angles, glm::vec2(c.yaw, -0.9f));  // no look without the right button
    }
}

TEST(GameCameras, FreeFlyLooksWithTheRightButtonClampsPitchAndIgnoresNonFiniteTurns) {
    glm::vec3 position(0.0f);
    glm::vec2 angles(0.0f, 0.0f);
    // At sensitivity 0.0025, 100 pixels right turns yaw by 0.25 and 40 pixels down pitches by
    // -0.1; dt is zero, so nothing moves.
    GameCameras::FreeFlyStep(MakeInput({}, true, 100.0, 40.0), 0.0f, 0.8f, 0.0025f, position, angles);
    EXPECT_NEAR(angles.x, 0.25f, 1e-6f);
    EXPECT_NEAR(angles.y, -0.1f, 1e-6f);  // cursor down looks down
    // 4000 pixels up would pitch by +10 on top of -0.1; the pitch stops at 1.54.
    GameCameras::FreeFlyStep(MakeInput({}, true, 0.0, -4000.0), 0.0f, 0.8f, 0.0025f, position, angles);
    EXPECT_FLOAT_EQ(angles.y, 1.54f);
    // An infinite sensitivity makes every turn non-finite, so both angles keep their values.
    GameCameras::FreeFlyStep(MakeInput({}, true, 10.0, 10.0), 0.0f, 0.8f, std::numeric_limits<float>::infinity(),
                             position, angles);
    EXPECT_NEAR(angles.x, 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(angles.y, 1.54f);
    EXPECT_EQ(position, glm::vec3(0.0f));

    // The lobby's debug camera takes the same step on its own state, with the game's settings.
    FlitterwingGame game;
    // At speed 2 and dt 0.25, W moves 0.5 along +Z with yaw 0; the pitch of 0.4 does not tilt the
    // move, and without the right button the angles stay.
    game.debugMoveSpeed = 2.0f;
    game.cameras.SetLobbyDebugCameraPosition({1.0f, 1.0f, 1.0f});
    game.cameras.SetLobbyDebugCameraAngles({0.0f, 0.4f});
    game.UpdateLobbyDebugFlyCamera(MakeInput({Glimmerstack::Key::W}), 0.25f);
    ExpectNear(game.cameras.lobbyDebugCameraPosition(), {1.0f, 1.0f, 1.5f}, 1e-5f, "lobby debug camera");
    EXPECT_EQ(game.cameras.lobbyDebugCameraAngles(), glm::vec2(0.0f, 0.4f));
}

TEST(GameCameras, SlotOperationsWithoutASlotDoNothing) {
    FlitterwingGame game;  // ActivePlayer throws on an empty list
    DroneControlState control;
    control.orbitOverrideHeld = true;
    control.orbitYawDelta = 1.0f;
    // Each of these would reach the active slot with none there; none may throw.
    EXPECT_NO_THROW(game.ApplyCameraInput(control, 0.0f));
    EXPECT_NO_THROW(game.ResetCameraView(FlitterwingGame::DebugFly));
    EXPECT_NO_THROW(game.ResetActiveCameraView());
    EXPECT_NO_THROW(game.UpdateDebugFlyCamera(MakeInput({Glimmerstack::Key::W}), 1.0f));

    // With slots, they work on the active one.
    game.playerSlots.Append();
    // Two slots with the second made active, so the checks below also show the first left
    // untouched.
    Slot& slot = game.playerSlots.Append();
    game.PushActivePlayer(slot);
    slot.cameraMode = FlitterwingGame::Mounted;
    // A yaw delta of 1 at the default sensitivity of 0.01 turns the mounted look by 0.01.
    game.ApplyCameraInput(control, 0.0f);
    EXPECT_FLOAT_EQ(slot.mountedLook.x, 0.01f);
    game.ResetActiveCameraView();
    EXPECT_EQ(slot.mountedLook, glm::vec2(0.0f));
    // The reset puts the debug camera 0.2 above and 0.8 behind the slot's cached position, here
    // the origin; E held for one second then lifts it by debugMoveSpeed.
    game.ResetCameraView(FlitterwingGame::DebugFly);
    game.UpdateDebugFlyCamera(MakeInput({Glimmerstack::Key::E}), 1.0f);
    ExpectNear(slot.debugCameraPosition, {0.0f, 0.2f + game.debugMoveSpeed, -0.8f}, 1e-5f, "active debug camera");
    EXPECT_EQ(game.playerSlots.front().mountedLook, glm::vec2(0.0f));
    EXPECT_EQ(game.playerSlots.front().debugCameraPosition, Slot{}.debugCameraPosition);
    game.PopActivePlayer(nullptr);
}

TEST(GameCameras, OrbitYawWrapEndsForHugeDeltas) {
    FlitterwingGame game;
    Slot slot;
    slot.cameraMode = FlitterwingGame::OrbitFollow;
    DroneControlState control;
    control.orbitOverrideHeld = true;
    slot.orbitAngles = {3.1f, 0.0f};
    control.orbitYawDelta = 20.0f;  // 0.2 rad at "Mouse Look Sens" 0.01: one wrap
    GameCameras::ApplyCameraInput(game, slot, control);
    // 3.1 + 0.2 = 3.3 is past pi, so one 2 pi comes off: 3.3 - 6.2831855 is about -2.983.
    EXPECT_NEAR(slot.orbitAngles.x, 3.3f - 6.2831855f, 1e-5f);
    // 1e10 rad: subtracting 2 pi leaves the float unchanged, so a step-wise wrap never ends.
    control.orbitYawDelta = 1e12f;
    GameCameras::ApplyCameraInput(game, slot, control);
    // However the wrap is done, it must end and leave the yaw within pi of zero.
    EXPECT_LE(std::fabs(slot.orbitAngles.x), 3.1415927f);
    const float wrapped = slot.orbitAngles.x;
    control.orbitYawDelta = std::numeric_limits<float>::infinity();
    GameCameras::ApplyCameraInput(game, slot, control);
    EXPECT_EQ(slot.orbitAngles.x, wrapped);  // no turn at all, like a NaN delta
}

// A delta that is not finite, or whose product with its sensitivity is not, turns and zooms
// nothing in either view; the next good delta works as usual.
TEST(GameCameras, NonFiniteCameraDeltasAreIgnored) {
    FlitterwingGame game;
    Slot slot;
    const float inf = std::numeric_limits<float>::infinity();
    // Each case is a delta and the sensitivity it meets: infinities and NaN as they are, 1e30 *
    // 1e30 overflowing to infinity, and infinity * 0 giving NaN.
    struct Case {
        float delta, sensitivity;
    } cases[] = {{inf, 0.01f}, {-inf, 0.01f}, {std::nanf(""), 0.01f}, {1e30f, 1e30f}, {inf, 0.0f}};
    for (int mode : {FlitterwingGame::Mounted, FlitterwingGame::OrbitFollow}) {
        slot.cameraMode = mode;
        for (const Case& c : cases) {
            // Both views' angles and the distance are set back before each case, so one case
            // cannot leak into the next.
            slot.mountedLook = slot.orbitAngles = {0.3f, -0.2f};
            slot.orbitDistance = 1.5f;
            game.mouseLookSens = game.zoomSpeed = c.sensitivity;
            DroneControlState control;
            control.orbitOverrideHeld = true;
            control.orbitYawDelta = control.orbitPitchDelta = control.zoomDelta = c.delta;
            GameCameras::ApplyCameraInput(game, slot, control);
            const glm::vec2 angles = mode == FlitterwingGame::Mounted ? slot.mountedLook : slot.orbitAngles;
            EXPECT_EQ(angles, glm::vec2(0.3f, -0.2f)) << mode << " " << c.delta << " " << c.sensitivity;
            EXPECT_EQ(slot.orbitDistance, 1.5f) << mode << " " << c.delta << " " << c.sensitivity;
        }
        game.mouseLookSens = game.zoomSpeed = 0.01f;
        DroneControlState control;
        control.orbitOverrideHeld = true;
        // The good delta: yaw 10 * 0.01 = 0.1 turns 0.3 into 0.4, and zoom 10 * 0.01 brings the
        // orbit from 1.5 to 1.4; the mounted view does not zoom, so its distance stays 1.5.
        control.orbitYawDelta = 10.0f;
        control.zoomDelta = 10.0f;
        GameCameras::ApplyCameraInput(game, slot, control);
        const glm::vec2 angles = mode == FlitterwingGame::Mounted ? slot.mountedLook : slot.orbitAngles;
        EXPECT_NEAR(angles.x, 0.4f, 1e-6f);
        EXPECT_NEAR(slot.orbitDistance, mode == FlitterwingGame::Mounted ? 1.5f : 1.4f, 1e-6f);
    }
}

TEST(GameCameras, ViewInputClampsAnglesAndDistance) {
    FlitterwingGame game;
    Slot slot;
    DroneControlState control;
    control.orbitOverrideHeld = true;
    control.orbitYawDelta = 1000.0f;     // 10 rad
    control.orbitPitchDelta = -1000.0f;  // pitch +10 rad
    control.zoomDelta = -1000.0f;        // 120 m further
    slot.cameraMode = FlitterwingGame::Mounted;
    GameCameras::ApplyCameraInput(game, slot, control);
    // 10 rad of yaw and of pitch are held at the mounted view's limits, 1.3962634 and 1.3089969.
    EXPECT_EQ(slot.mountedLook, glm::vec2(1.3962634f, 1.3089969f));
    slot.cameraMode = FlitterwingGame::OrbitFollow;
    GameCameras::ApplyCameraInput(game, slot, control);
    // The orbit view clamps its pitch at 1.553343 and its distance at orbitMaxDistance.
    EXPECT_FLOAT_EQ(slot.orbitAngles.y, 1.553343f);
    EXPECT_FLOAT_EQ(slot.orbitDistance, game.orbitMaxDistance);
    control.zoomDelta = 1000.0f;
    control.orbitOverrideHeld = false;  // still zooms
    GameCameras::ApplyCameraInput(game, slot, control);
    // From the maximum, 120 m nearer goes past the minimum, which holds.
    EXPECT_FLOAT_EQ(slot.orbitDistance, game.orbitMinDistance);
    slot.cameraMode = FlitterwingGame::DebugFly;  // no view input at all
    slot.debugCameraAngles = {0.5f, 0.5f};
    control.orbitOverrideHeld = true;
    GameCameras::ApplyCameraInput(game, slot, control);
    EXPECT_EQ(slot.debugCameraAngles, glm::vec2(0.5f, 0.5f));
}

TEST(GameCameras, ResetPutsEachViewBackAndLeavesTheOthers) {
    FlitterwingGame game;
    game.defaultOrbitDistance = 9.0f;  // beyond the maximum: clamped
    Slot slot;
    slot.cachedPosition = {1.0f, 2.0f, 3.0f};
    slot.mountedLook = slot.orbitAngles = slot.debugCameraAngles = {0.5f, 0.5f};
    slot.orbitDistance = 2.0f;
    // The debug reset sets the angles to yaw 0 and pitch -0.12 and puts the camera at the cached
    // position plus (0, 0.2, -0.8): (1, 2, 3) gives (1, 2.2, 2.2).
    GameCameras::ResetCameraView(game, slot, FlitterwingGame::DebugFly);
    EXPECT_EQ(slot.debugCameraAngles, glm::vec2(0.0f, -0.12f));
    ExpectNear(slot.debugCameraPosition, {1.0f, 2.2f, 2.2f}, 1e-6f, "debug camera");
    EXPECT_EQ(slot.mountedLook, glm::vec2(0.5f, 0.5f));
    GameCameras::ResetCameraView(game, slot, FlitterwingGame::OrbitFollow);
    // The orbit reset zeroes both angles and takes the default distance, which here the maximum
    // caps.
    EXPECT_EQ(slot.orbitAngles, glm::vec2(0.0f));
    EXPECT_EQ(slot.orbitDistance, game.orbitMaxDistance);
    EXPECT_EQ(slot.mountedLook, glm::vec2(0.5f, 0.5f));
    GameCameras::ResetCameraView(game, slot, FlitterwingGame::Mounted);
    EXPECT_EQ(slot.mountedLook, glm::vec2(0.0f));
}

TEST(GameCameras, LobbyViewsCountCycleAndClamp) {
    // A lobby has one map view, one view per active slot and, while the UI is visible, a debug
    // view last: 0 slots without UI give 1, 3 slots with UI give 5.
    struct Case {
        int activeSlots;
        bool uiVisible;
        int viewCount;
    } cases[] = {{0, false, 1}, {0, true, 2}, {3, false, 4}, {3, true, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(GameCameras::LobbyCameraViewCount(c.activeSlots, c.uiVisible), c.viewCount);
        GameCameras cameras;
        // Cycling viewCount times from 0 comes back to 0; the debug view is active only at the
        // last index and only with the UI visible.
        for (int step = 1; step <= c.viewCount; ++step) {
            cameras.CycleLobbyCamera(c.activeSlots, c.uiVisible);
            EXPECT_EQ(cameras.lobbyCameraIndex(), step % c.viewCount);  // wraps to the map view
            EXPECT_EQ(cameras.LobbyCameraDebugActive(c.activeSlots, c.uiVisible),
                      c.uiVisible && step == c.viewCount - 1);
        }
        // Picks out of range clamp to the last or the first view.
        cameras.SelectLobbyView(99, c.activeSlots, c.uiVisible);
        EXPECT_EQ(cameras.lobbyCameraIndex(), c.viewCount - 1);
        cameras.SelectLobbyView(-2, c.activeSlots, c.uiVisible);
        EXPECT_EQ(cameras.lobbyCameraIndex(), 0);
    }
    // The debug view of three players; two leave and the UI hides: the index follows.
    GameCameras cameras;
    // With three slots and the UI shown, index 4 is the debug view.
    cameras.SelectLobbyView(4, 3, true);
    EXPECT_TRUE(cameras.LobbyCameraDebugActive(3, true));
    // One slot with the UI leaves three views, so the debug view moves to index 2 and stays the
    // debug view.
    cameras.ClampLobbyCameraIndex(1, true);
    EXPECT_EQ(cameras.lobbyCameraIndex(), 2);
    EXPECT_TRUE(cameras.LobbyCameraDebugActive(1, true));
    // With the UI hidden there are two views; the index clamps to 1, the slot's own view.
    cameras.ClampLobbyCameraIndex(1, false);
    EXPECT_EQ(cameras.lobbyCameraIndex(), 1);
    EXPECT_FALSE(cameras.LobbyCameraDebugActive(1, false));
}

TEST(GameCameras, LobbyViewNamesTheNthActiveSlot) {
    PlayerSlots slots;
    AddActive(slots);
    slots.Append();  // inactive: no player, no body
    AddActive(slots);
    GameCameras cameras;
    const int expected[] = {-1, 0, 2, -1};  // map, first active, second active, debug view
    for (int index = 0; index < 4; ++index) {
        cameras.SelectLobbyView(index, 2, true);
        // Active views name slots by their place in the whole list, skipping the inactive slot at
        // 1.
        EXPECT_EQ(cameras.LobbyCameraPlayerIndex(slots), expected[index]) << index;
    }
}

TEST(GameCameras, LobbyTransformClampsTheIndexAndWritesTheChosenView) {
    FlitterwingGame game;
    GameCameras& cameras = game.cameras;
    const Glimmerstack::Transform& t = cameras.cameraObject().transform;

    // The debug view while the UI is visible.
    game.uiVisible = true;
    // With no slots and the UI shown, view 1 is the debug view.
    cameras.SelectLobbyView(1, 0, true);
    cameras.SetLobbyDebugCameraPosition({1.0f, 2.0f, 3.0f});
    cameras.SetLobbyDebugCameraAngles({0.0f, 0.0f});
    // The returned focus lies 3 ahead along the view: (1, 2, 3) + 3 * (0, 0, 1) = (1, 2, 6).
    ExpectNear(cameras.UpdateLobbyCameraTransform(game, 0.0f), {1.0f, 2.0f, 6.0f}, 1e-5f, "debug focus");
    EXPECT_EQ(t.localPosition, glm::vec3(1.0f, 2.0f, 3.0f));
    ExpectNear(t.localRotation * glm::vec3(0, 0, 1), {0, 0, 1}, 1e-5f, "debug forward");

    // The UI hides: the debug view is gone, and the index with it.
    game.uiVisible = false;
    // With the UI hidden only the map view is left, so the index falls to 0 and the map view's
    // fixed focus and position are written.
    EXPECT_EQ(cameras.UpdateLobbyCameraTransform(game, 0.0f), glm::vec3(0.0f, 8.0f, 20.0f));
    EXPECT_EQ(cameras.lobbyCameraIndex(), 0);
    ExpectNear(t.localPosition, {165.0f, 90.0f, 20.0f}, 1e-4f, "map view");

    // A slot's view orbits it at "Lobby Orbit Radius" and "Lobby Orbit Height" and looks at it.
    Slot& slot = AddActive(game.playerSlots, {10.0f, 0.0f, 0.0f});
    // One active slot with the UI hidden: view 1 is that slot's.
    cameras.SelectLobbyView(1, 1, false);
    const glm::vec3 pivot = cameras.UpdateLobbyCameraTransform(game, 0.0f);
    ExpectNear(pivot, slot.cachedPosition + glm::vec3(0.0f, 0.35f * game.lobbyOrbitHeight, 0.0f), 1e-5f, "pivot");
    // At time 0 the camera sits lobbyOrbitRadius along +X and lobbyOrbitHeight above a pivot that
    // is itself 0.35 of that height above the slot.
    ExpectNear(t.localPosition, pivot + glm::vec3(game.lobbyOrbitRadius, game.lobbyOrbitHeight, 0.0f), 1e-4f,
               "orbit");
    ExpectNear(t.localRotation * glm::vec3(0, 0, 1), glm::normalize(pivot - t.localPosition), 1e-5f, "looks");

    // The slot goes away: back to the map view.
    game.playerSlots.RemoveLast();
    // The update clamps the stale index 1 once no active slot is left.
    cameras.UpdateLobbyCameraTransform(game, 0.0f);
    EXPECT_EQ(cameras.lobbyCameraIndex(), 0);
}

TEST(GameCameras, OrbitCameraSitsBehindAndLooksAtThePivot) {
    FlitterwingGame game;
    Slot slot;
    slot.cachedPosition = {0, 1, 0};
    slot.cameraMode = FlitterwingGame::OrbitFollow;
    slot.orbitDistance = 1.01f;
    game.cameras.UpdateCameraTransform(game, slot);
    const glm::vec3 p = game.cameras.cameraObject().transform.localPosition;
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    // A distance of 1.01 puts the camera 1.01 behind on -Z and 0.293 above the drone.
    EXPECT_NEAR(p.y, 1.293f, 1e-5f);
    EXPECT_NEAR(p.z, -1.01f, 1e-5f);
    const glm::vec3 forward = game.cameras.cameraObject().transform.localRotation * glm::vec3(0, 0, 1);
    // The pivot is the drone raised by 0.35 of that 0.293, so the camera looks slightly down at
    // it.
    const glm::vec3 expected = glm::normalize(glm::vec3(0, 1.0f + 0.35f * 0.293f, 0) - p);
    EXPECT_NEAR(glm::dot(forward, expected), 1.0f, 1e-5f);
}

TEST(GameCameras, MountedAndDebugViewsFollowTheirSlotState) {
    FlitterwingGame game;
    Slot slot;
    slot.cachedPosition = {0, 1, 0};
    slot.cameraMode = FlitterwingGame::Mounted;
    slot.mountedLook = {1.5707964f, 0.0f};  // looking right
    game.cameras.UpdateCameraTransform(game, slot);
    const Glimmerstack::Transform& t = game.cameras.cameraObject().transform;
    // The mounted camera sits at the cached position plus mountedOffset; a yaw of +pi/2 turns
    // forward from +Z onto +X.
    ExpectNear(t.localPosition, glm::vec3(0, 1, 0) + game.mountedOffset, 1e-6f, "mounted");
    ExpectNear(t.localRotation * glm::vec3(0, 0, 1), {1, 0, 0}, 1e-5f, "mounted forward");
    slot.cameraMode = FlitterwingGame::DebugFly;
    slot.debugCameraPosition = {5, 6, 7};
    // The debug camera uses its own position as it is; a yaw of -pi/2 faces -X.
    slot.debugCameraAngles = {-1.5707964f, 0.0f};
    game.cameras.UpdateCameraTransform(game, slot);
    EXPECT_EQ(t.localPosition, glm::vec3(5, 6, 7));
    ExpectNear(t.localRotation * glm::vec3(0, 0, 1), {-1, 0, 0}, 1e-5f, "debug forward");
}

TEST(GameCameras, CullingViewProjLeavesTheCameraWhereItWas) {
    FlitterwingGame game;
    GameCameras& cameras = game.cameras;
    Slot slot;
    slot.cameraMode = FlitterwingGame::DebugFly;
    slot.debugCameraPosition = {5, 6, 7};
    // Without a camera component there is nothing to project with, and identity comes back.
    EXPECT_EQ(cameras.BuildPlayerCullingViewProj(game, slot, 1.5f), glm::mat4(1.0f));  // no component yet
    Glimmerstack::CameraComponent& camera = cameras.CreateCamera();
    // A second call hands back the same component, so the object keeps exactly one.
    EXPECT_EQ(&cameras.CreateCamera(), &camera);  // once
    EXPECT_EQ(cameras.camera(), &camera);
    EXPECT_EQ(cameras.cameraObject().components.size(), 1u);
    EXPECT_FLOAT_EQ(camera.camera.nearZ, 0.03f);
    EXPECT_FLOAT_EQ(camera.camera.farZ, 2000.0f);
    EXPECT_EQ(cameras.cameraObject().name, "Camera");

    // The transform is moved away from the slot's view; building the matrix must read the slot's
    // view and leave this transform as it is.
    Glimmerstack::Transform& t = cameras.cameraObject().transform;
    t.localPosition = {-1, -2, -3};
    const glm::vec3 before = t.localPosition;
    const glm::quat rotationBefore = t.localRotation;
    const glm::mat4 vp = cameras.BuildPlayerCullingViewProj(game, slot, 1.5f);
    EXPECT_EQ(t.localPosition, before);
    EXPECT_EQ(t.localRotation, rotationBefore);
    // Writing the slot's view into the transform and pointing the camera at it makes ViewProj use
    // that view, which must match what the build returned.
    cameras.UpdateCameraTransform(game, slot);
    camera.camera.transform = &camera.TransformRef();
    EXPECT_EQ(vp, camera.camera.ViewProj(1.5f));
}
