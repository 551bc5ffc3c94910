#pragma once
// The scene camera that every window view writes, the lobby's view selector and the lobby's
// free-fly debug camera, with the camera maths that turns a slot's camera state (which lives in
// the slot record) into that camera's transform.
//
// Owns: `cameraObject` (named "Camera") and its `camera` component (null until CreateCamera;
// the pointer stays valid for the part's life), `lobbyCameraIndex` and the lobby debug camera's
// position and angles. The camera settings ("Mouse Look Sens", "Orbit Offset", the obstruction
// and lobby-orbit values, ...) stay on the game, whose tuning page edits them; they come in
// through the game passed by const reference.
//
// Lobby views, numbered by `lobbyCameraIndex`: 0 the map, 1 to n the n-th active slot, n + 1 the
// debug camera (a view only while the UI is visible). SelectLobbyView and ClampLobbyCameraIndex
// keep the index in [0, view count - 1]; CycleLobbyCamera wraps to 0 after the last view.
// Angles are radians, a vec2 of yaw (0 along +Z) and pitch (positive up). Main thread only.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/Component.h"
#include "engine/Input.h"
#include "game/DroneInput.h"
#include "game/DronePlayerState.h"

namespace Flitterwing {

class FlitterwingGame;
class PlayerSlots;

class GameCameras {
public:
    GameCameras();

    // The scene camera object and its component.
    Glimmerstack::GameObject& cameraObject() { return sceneCameraObject; }
    const Glimmerstack::GameObject& cameraObject() const { return sceneCameraObject; }
    Glimmerstack::CameraComponent* camera() const { return sceneCamera; }
    // Adds the camera component (near 0.03, far 2000) unless it exists; returns it.
    Glimmerstack::CameraComponent& CreateCamera();

    // The rotation turning +Z to `forward` with its up as close to `up` as possible; a forward
    // parallel to `up` looks along +Z (or along +X × up when `up` is not vertical).
    static glm::quat LookRotationWorldUpLH(const glm::vec3& forward, const glm::vec3& up);

    // One free-fly step: the right mouse button looks, W/S/A/D move level, E/Q straight up and
    // down, Left Shift triples the speed; the move is `moveSpeed` x `dt` along the normalised sum.
    static void FreeFlyStep(const Glimmerstack::Input& input, float dt, float moveSpeed, float lookSens,
                            glm::vec3& position, glm::vec2& angles);

    // A slot's views: the control record's orbit and zoom input on its current view, and the
    // reset of one view, with the game's camera settings.
    static void ApplyCameraInput(const FlitterwingGame& game, DronePlayerState& slot,
                                 const DroneControlState& control);
    static void ResetCameraView(const FlitterwingGame& game, DronePlayerState& slot, CameraMode mode);

    // Writes `slot`'s current view into the camera object.
    void UpdateCameraTransform(const FlitterwingGame& game, const DronePlayerState& slot);
    // The view-projection of `slot`'s view; the camera object's transform is left as it was.
    // Identity without a camera component.
    glm::mat4 BuildPlayerCullingViewProj(const FlitterwingGame& game, const DronePlayerState& slot, float aspect);
    // Clamps the lobby view, writes it into the camera object at engine time `timeSeconds` and
    // returns the point the view is about (the shadows' focus).
    glm::vec3 UpdateLobbyCameraTransform(const FlitterwingGame& game, float timeSeconds);

    // The lobby view selector.
    static int LobbyCameraViewCount(int activeSlots, bool uiVisible) { return activeSlots + (uiVisible ? 1 : 0) + 1; }
    int lobbyCameraIndex() const { return lobbyIndex; }
    void SelectLobbyView(int index, int activeSlots, bool uiVisible);
    void ClampLobbyCameraIndex(int activeSlots, bool uiVisible);
    void CycleLobbyCamera(int activeSlots, bool uiVisible);
    bool LobbyCameraDebugActive(int activeSlots, bool uiVisible) const;
    // The list position of the slot the lobby view shows, or -1 (map view, debug view, too few).
    int LobbyCameraPlayerIndex(const PlayerSlots& slots) const;

    // The lobby debug camera.
    const glm::vec3& lobbyDebugCameraPosition() const { return lobbyDebugPosition; }
    const glm::vec2& lobbyDebugCameraAngles() const { return lobbyDebugAngles; }
    void SetLobbyDebugCameraPosition(const glm::vec3& position) { lobbyDebugPosition = position; }
    void SetLobbyDebugCameraAngles(const glm::vec2& angles) { lobbyDebugAngles = angles; }
    void UpdateLobbyDebugFlyCamera(const Glimmerstack::Input& input, float dt, float moveSpeed, float lookSens);

private:
    Glimmerstack::GameObject sceneCameraObject;
    Glimmerstack::CameraComponent* sceneCamera = nullptr;
    int lobbyIndex = 0;
    glm::vec3 lobbyDebugPosition{0.0f, 4.0f, -8.0f};
    glm::vec2 lobbyDebugAngles{0.0f, -0.15f};
};

}  // namespace Flitterwing
