// The cameras: the slot views, the lobby views and the free-fly debug cameras.

#include "game/GameCameras.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/Key.h"
#include "game/FlitterwingGame.h"
#include "game/FlitterwingGame_Render.h"
#include "game/PlayerSlots.h"

namespace Flitterwing {

namespace {
// Float values of pi and 2 pi, used to wrap the orbit yaw and to spread the lobby orbit angles.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// A look or zoom delta times its sensitivity. One that is not finite (an unbounded Scale
// processor can give infinity, and infinity times 0 is NaN) moves nothing, rather than leave the
// camera's angles NaN until the view is reset.
float FiniteTurn(float delta, float sensitivity) {
    const float turn = delta * sensitivity;
    return std::isfinite(turn) ? turn : 0.0f;
}

// Rotation that pitches about +X first and then yaws about +Y, since y * p applies p to a vector
// before y; glm's quat constructor takes (w, x, y, z).
glm::quat YawPitch(float yaw, float pitch) {
    const glm::quat y(std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f);
    const glm::quat p(std::cos(pitch * 0.5f), std::sin(pitch * 0.5f), 0.0f, 0.0f);
    return y * p;
}

// Unit direction where yaw 0 and pitch 0 give +Z and yaw pi/2 gives +X; a positive pitch raises y.
glm::vec3 YawPitchDirection(float yaw, float pitch) {
    return glm::normalize(
        glm::vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)));
}
}  // namespace

GameCameras::GameCameras() { sceneCameraObject.name = "Camera"; }

// Adds the camera component on the first call only, so later calls return the same component with
// its near and far planes untouched.
Glimmerstack::CameraComponent& GameCameras::CreateCamera() {
    if (!sceneCamera) {
        sceneCamera = sceneCameraObject.AddComponent<Glimmerstack::CameraComponent>();
        sceneCamera->camera.nearZ = 0.03f;
        sceneCamera->camera.farZ = 2000.0f;
    }
    return *sceneCamera;
}

// Builds the basis columns right = up x forward, up' = forward x right and forward, so the result
// turns local +Z onto forward with up' on the side of `up`.
glm::quat GameCameras::LookRotationWorldUpLH(const glm::vec3& forward, const glm::vec3& up) {
    glm::vec3 f = glm::normalize(forward);
    glm::vec3 c = glm::cross(up, f);
    if (glm::dot(c, c) < 1e-8f) {
        f = std::fabs(up.y) > 0.999f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(glm::cross(glm::vec3(1, 0, 0), up));
        c = glm::cross(up, f);
    }
    const glm::vec3 r = glm::normalize(c);
    const glm::vec3 u = glm::normalize(glm::cross(f, r));
    return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

// Turns only while mouse button 1 is held. The pitch clamp of plus or minus 1.54 rad stays short
// of pi/2, so forward never reaches world up and the cross product for right keeps a length.
void GameCameras::FreeFlyStep(const Glimmerstack::Input& input, float dt, float moveSpeed, float lookSens,
                              glm::vec3& position, glm::vec2& angles) {
    if (input.MouseDown(1)) {
        angles.x += FiniteTurn(static_cast<float>(input.MouseDeltaX()), lookSens);
        // Subtracting means a positive mouse Y delta lowers the pitch.
        angles.y = std::clamp(angles.y - FiniteTurn(static_cast<float>(input.MouseDeltaY()), lookSens), -1.54f, 1.54f);
    }
    const glm::vec3 worldUp(0.0f, 1.0f, 0.0f);
    const glm::vec3 f = glm::normalize(glm::vec3(std::sin(angles.x) * std::cos(angles.y), std::sin(angles.y),
                                                 std::cos(angles.x) * std::cos(angles.y)));
    const glm::vec3 right = glm::normalize(glm::cross(worldUp, f));
    glm::vec3 flat = f - worldUp * glm::dot(f, worldUp);
    // Forward straight up or down has no horizontal part, which can happen when the angles were
    // set without passing the clamp; +Z then serves as the walking direction.
    flat = glm::dot(flat, flat) < 1e-8f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(flat);
    glm::vec3 m(0.0f);
    if (input.KeyDown(Glimmerstack::Key::W)) m += flat;
    if (input.KeyDown(Glimmerstack::Key::S)) m -= flat;
    if (input.KeyDown(Glimmerstack::Key::D)) m += right;
    if (input.KeyDown(Glimmerstack::Key::A)) m -= right;
    if (input.KeyDown(Glimmerstack::Key::E)) m += worldUp;
    if (input.KeyDown(Glimmerstack::Key::Q)) m -= worldUp;
    // Normalising makes diagonal moves as fast as straight ones. With W and D held, moveSpeed 2
    // and dt 0.5, the camera moves 1 unit, or 3 with LeftShift.
    if (glm::dot(m, m) > 0.0f) m = glm::normalize(m);
    const float speed = moveSpeed * (input.KeyDown(Glimmerstack::Key::LeftShift) ? 3.0f : 1.0f);
    position += m * speed * dt;
}

// Look deltas count only while the orbit override is held; the pitch delta is negated. Mounted
// look is clamped to plus or minus 80 degrees of yaw and 75 degrees of pitch.
void GameCameras::ApplyCameraInput(const FlitterwingGame& game, DronePlayerState& slot,
                                   const DroneControlState& control) {
    glm::vec2 delta(0.0f);
    if (control.orbitOverrideHeld) {
        delta = {FiniteTurn(control.orbitYawDelta, game.mouseLookSens),
                 -FiniteTurn(control.orbitPitchDelta, game.mouseLookSens)};
    }
    if (slot.cameraMode == Mounted) {
        slot.mountedLook += delta;
        slot.mountedLook.x = std::clamp(slot.mountedLook.x, -1.3962634f, 1.3962634f);
        slot.mountedLook.y = std::clamp(slot.mountedLook.y, -1.3089969f, 1.3089969f);
    } else if (slot.cameraMode == OrbitFollow) {
        float yaw = slot.orbitAngles.x + delta.x;
        // Far outside one turn, subtracting 2 pi no longer changes a float (and never ends for an
        // infinite yaw): reduce such a yaw in one go. NaN stays NaN, as before.
        if (!(std::fabs(yaw) <= 2.0f * kTwoPi)) yaw = std::remainder(yaw, kTwoPi);
        // Wraps yaw into about [-pi, pi], for example 3.5 becomes 3.5 - 2 pi = -2.78. After the
        // reduction above, each loop runs at most twice.
        if (yaw > kPi) {
            while (yaw > kPi) yaw -= kTwoPi;
        } else {
            while (yaw < -kPi) yaw += kTwoPi;
        }
        // Pitch stops at plus or minus 89 degrees, so the orbit never looks straight down or up.
        slot.orbitAngles = {yaw, std::clamp(slot.orbitAngles.y + delta.y, -1.553343f, 1.553343f)};
        // Zoom applies whether or not the override is held. A positive delta shortens the
        // distance, for example 5 - 1.5 = 3.5, before the clamp to the game's minimum and maximum.
        const float zoom = FiniteTurn(control.zoomDelta, game.zoomSpeed);
        slot.orbitDistance =
            std::min(game.orbitMaxDistance, std::max(game.orbitMinDistance, slot.orbitDistance - zoom));
    }
}

// Resets only the state of the given mode; other modes keep theirs. The debug camera starts 0.2 up
// and 0.8 along world -Z from the drone, facing +Z and tilted slightly down.
void GameCameras::ResetCameraView(const FlitterwingGame& game, DronePlayerState& slot, CameraMode mode) {
    switch (mode) {
        case Mounted: slot.mountedLook = {0.0f, 0.0f}; break;
        case OrbitFollow:
            slot.orbitAngles = {0.0f, 0.0f};
            slot.orbitDistance =
                std::min(game.orbitMaxDistance, std::max(game.orbitMinDistance, game.defaultOrbitDistance));
            break;
        case DebugFly:
            slot.debugCameraAngles = {0.0f, -0.12f};
            slot.debugCameraPosition = slot.cachedPosition + glm::vec3(0.0f, 0.2f, -0.8f);
            break;
        default: break;
    }
}

// DebugFly uses the free-fly pose as it is. The other modes place the camera through
// ResolveCameraObstruction between a pivot and a desired point, passing the drone's own body as
// the one to ignore.
void GameCameras::UpdateCameraTransform(const FlitterwingGame& game, const DronePlayerState& slot) {
    Glimmerstack::Transform& t = sceneCameraObject.transform;
    if (slot.cameraMode == DebugFly) {
        t.localPosition = slot.debugCameraPosition;
        t.localRotation = LookRotationWorldUpLH(YawPitchDirection(slot.debugCameraAngles.x, slot.debugCameraAngles.y),
                                                Glimmerstack::Up);
        return;
    }
    // A zero cached rotation becomes identity here rather than spreading NaN into the camera.
    const glm::quat q = NormalizedOrIdentity(slot.cachedRotation);
    const glm::vec3 p = slot.cachedPosition;
    const btCollisionObject* ignore = slot.drone.body();
    const float minDistance = game.cameraObstructionMinDistance;
    const float padding = game.cameraObstructionPadding;
    if (slot.cameraMode == Mounted) {
        // The pivot sits at the offset's height in the drone's frame. The view turns with the
        // drone and then by the mounted look.
        const glm::vec3 pivot = p + q * glm::vec3(0.0f, game.mountedOffset.y, 0.0f);
        const glm::vec3 desired = p + q * game.mountedOffset;
        t.localPosition = game.ResolveCameraObstruction(pivot, desired, minDistance, padding, ignore);
        t.localRotation = NormalizedOrIdentity(q * YawPitch(slot.mountedLook.x, slot.mountedLook.y));
        return;
    }
    const glm::vec3& orbitOffset = game.orbitOffset;
    // Orbit follows only the drone's flattened heading, so its pitch and roll do not tip the
    // camera. A drone pointing straight up or down falls back to +Z.
    const glm::vec3 f = q * glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec3 heading(f.x, 0.0f, f.z);
    heading = glm::dot(heading, heading) < 1e-8f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(heading);
    const glm::quat H = LookRotationWorldUpLH(heading, Glimmerstack::Up);
    // With orbit angles 0, offset (0, 1, 0) and distance 4, local is (0, 1, -4): 1 up and 4 behind
    // along the heading.
    const glm::vec3 local =
        YawPitch(slot.orbitAngles.x, slot.orbitAngles.y) * glm::vec3(orbitOffset.x, orbitOffset.y, -slot.orbitDistance);
    const glm::vec3 pivot = p + H * glm::vec3(0.0f, 0.35f * orbitOffset.y, 0.0f);
    const glm::vec3 desired = p + H * local;
    t.localPosition = game.ResolveCameraObstruction(pivot, desired, minDistance, padding, ignore);
    glm::vec3 look = pivot - t.localPosition;
    // A camera pushed onto the pivot has no look vector, so it looks along the heading.
    look = glm::dot(look, look) < 1e-8f ? heading : glm::normalize(look);
    t.localRotation = LookRotationWorldUpLH(look, Glimmerstack::Up);
}

// Computes the slot's view-projection by posing the shared camera, reading ViewProj, then
// restoring the saved position and rotation. It returns identity before CreateCamera has run. The
// transform pointer set here is not restored.
glm::mat4 GameCameras::BuildPlayerCullingViewProj(const FlitterwingGame& game, const DronePlayerState& slot,
                                                  float aspect) {
    if (!sceneCamera) return glm::mat4(1.0f);
    Glimmerstack::Transform& t = sceneCameraObject.transform;
    const glm::vec3 savedPosition = t.localPosition;
    const glm::quat savedRotation = t.localRotation;
    UpdateCameraTransform(game, slot);
    sceneCamera->camera.transform = &sceneCamera->TransformRef();
    const glm::mat4 vp = sceneCamera->camera.ViewProj(aspect);
    t.localPosition = savedPosition;
    t.localRotation = savedRotation;
    return vp;
}

// Lobby index 0 is the slow overview orbit, 1 to activeSlots follow the active players in order,
// and activeSlots + 1 is the debug camera when the UI is visible. The return value is the view's
// focus point.
glm::vec3 GameCameras::UpdateLobbyCameraTransform(const FlitterwingGame& game, float time) {
    const int activeSlots = game.ActivePlayerSlotCount();
    // The active slot count or UI visibility may have changed since the index was set, so the
    // index is clamped again every frame.
    ClampLobbyCameraIndex(activeSlots, game.uiVisible);
    Glimmerstack::Transform& t = sceneCameraObject.transform;
    if (LobbyCameraDebugActive(activeSlots, game.uiVisible)) {
        t.localPosition = lobbyDebugPosition;
        const glm::vec3 d = YawPitchDirection(lobbyDebugAngles.x, lobbyDebugAngles.y);
        t.localRotation = LookRotationWorldUpLH(d, Glimmerstack::Up);
        return t.localPosition + 3.0f * d;
    }
    const int k = LobbyCameraPlayerIndex(game.playerSlots);
    if (k >= 0 && k < static_cast<int>(game.playerSlots.size())) {
        const DronePlayerState& slot = game.playerSlots[static_cast<std::size_t>(k)];
        const float radius = game.lobbyOrbitRadius;
        const float height = game.lobbyOrbitHeight;
        // Offsetting each player by 0.618034 of a turn spreads their start angles; for k = 1 that
        // is about 3.88 rad, before time times orbit speed is added.
        const float angle = static_cast<float>(k) * kTwoPi * 0.618034f + time * game.lobbyOrbitSpeed;
        const glm::vec3 pivot = slot.cachedPosition + glm::vec3(0.0f, 0.35f * height, 0.0f);
        const glm::vec3 desired = pivot + glm::vec3(radius * std::cos(angle), height, radius * std::sin(angle));
        t.localPosition = game.ResolveCameraObstruction(pivot, desired, game.cameraObstructionMinDistance,
                                                        game.cameraObstructionPadding, slot.drone.body());
        glm::vec3 look = pivot - t.localPosition;
        // When the camera lands on the pivot, the look falls back to the drone's flattened
        // forward, then to +Z.
        if (glm::dot(look, look) < 1e-8f) {
            look = slot.cachedRotation * glm::vec3(0.0f, 0.0f, 1.0f);
            look.y = 0.0f;
            look = glm::dot(look, look) < 1e-8f ? glm::vec3(0.0f, 0.0f, 1.0f) : look;
        }
        t.localRotation = LookRotationWorldUpLH(glm::normalize(look), Glimmerstack::Up);
        return pivot;
    }
    // Circles at height 90 and radius 165 around x = 0, z = 20 at 0.12 rad per unit of time, one
    // lap every 52.4 units, looking at (0, 8, 20).
    const float a = 0.12f * time;
    t.localPosition = {165.0f * std::cos(a), 90.0f, 165.0f * std::sin(a) + 20.0f};
    t.LookAt({0.0f, 8.0f, 20.0f}, {0.0f, 1.0f, 0.0f});
    return {0.0f, 8.0f, 20.0f};
}

void GameCameras::SelectLobbyView(int index, int activeSlots, bool uiVisible) {
    lobbyIndex = index;
    ClampLobbyCameraIndex(activeSlots, uiVisible);
}

void GameCameras::ClampLobbyCameraIndex(int activeSlots, bool uiVisible) {
    // The upper bound never drops below 0, so an empty view count leaves the index at 0.
    lobbyIndex = std::clamp(lobbyIndex, 0, std::max(0, LobbyCameraViewCount(activeSlots, uiVisible) - 1));
}

void GameCameras::CycleLobbyCamera(int activeSlots, bool uiVisible) {
    // Steps to the next view and wraps after the last; with 4 views, index 3 goes to 0. There is
    // no clamp first, so an index that is too large is reduced modulo the count.
    lobbyIndex = (lobbyIndex + 1) % LobbyCameraViewCount(activeSlots, uiVisible);
}

bool GameCameras::LobbyCameraDebugActive(int activeSlots, bool uiVisible) const {
    return uiVisible && lobbyIndex == activeSlots + 1;
}

// Maps lobby index n to the array index of the n-th active slot. With active, inactive, active
// slots, index 2 gives 2; seen counts only active slots.
int GameCameras::LobbyCameraPlayerIndex(const PlayerSlots& slots) const {
    if (lobbyIndex <= 0) return -1;
    int seen = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (PlayerSlots::IsActive(slots[i]) && ++seen == lobbyIndex) return static_cast<int>(i);
    }
    return -1;
}

void GameCameras::UpdateLobbyDebugFlyCamera(const Glimmerstack::Input& input, float dt, float moveSpeed,
                                            float lookSens) {
    // The lobby debug camera keeps its own position and angles, apart from any slot's.
    FreeFlyStep(input, dt, moveSpeed, lookSens, lobbyDebugPosition, lobbyDebugAngles);
}

}  // namespace Flitterwing
