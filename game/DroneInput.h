#pragma once
// The game's input layer: declares the input schema (maps "Lobby", "Game", "Drone", "Camera"
// with their actions, default bindings and processors), resolves the handles the game reads
// every frame, builds the game's raw frame from its windows and reads the per-frame control
// record from any input system that holds the schema.
//
// Handles go stale whenever a registry is rebuilt: resolve again after every refresh of the
// bindings. A handle that resolves to nothing reads as false or 0. Main thread only.

#include <glm/vec2.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Input.h"
#include "engine/input/InputCoreBridge.h"
#include "engine/input/System.h"

namespace Flitterwing {

// What the user asked for in one frame. All zero means no input.
struct DroneControlState {
    bool quitPressed = false;
    bool pausePressed = false;
    bool lobbyWindowPressed = false;
    bool cycleLobbyCameraPressed = false;
    bool toggleUiPressed = false;
    bool disconnectPressed = false;
    bool toggleLobbyKeybindingsHudPressed = false;
    bool toggleCameraModePressed = false;
    bool toggleTelemetryHudPressed = false;
    bool toggleKeybindingsHudPressed = false;
    bool toggleCollisionWireframePressed = false;
    bool resetDronePressed = false;
    bool resetCameraPressed = false;
    bool flipUprightPressed = false;
    bool cycleBalanceModePressed = false;
    bool cycleHoverModePressed = false;
    bool panicBrakeHeld = false;
    bool orbitOverrideHeld = false;
    float orbitYawDelta = 0.0f;
    float orbitPitchDelta = 0.0f;
    float zoomDelta = 0.0f;
    float throttle = 0.0f;
    glm::vec2 pitchRoll{0.0f};
    glm::vec2 pitchRollDeflection{0.0f};  // per-component stick deflection 0..1
    float yaw = 0.0f;
    float hoverShift = 0.0f;
};

class DroneInput {
public:
    using System = Glimmerstack::modules::inputCore::System;
    using ButtonHandle = Glimmerstack::modules::inputCore::ButtonHandle;
    using Axis1DHandle = Glimmerstack::modules::inputCore::Axis1DHandle;
    using Axis2DHandle = Glimmerstack::modules::inputCore::Axis2DHandle;

    Glimmerstack::modules::inputCore::RawInputFrame rawFrame;

    ButtonHandle quitGame;                  // Lobby
    ButtonHandle pauseResumeLobby;          // Lobby
    ButtonHandle pauseResumeGame;           // Game
    ButtonHandle toggleLobbyWindowLobby;    // Lobby
    ButtonHandle toggleLobbyWindowGame;     // Game
    ButtonHandle cycleLobbyCamera;          // Lobby
    ButtonHandle toggleUi;                  // Lobby
    ButtonHandle toggleLobbyKeybindingsHud; // Lobby
    ButtonHandle disconnect;
    ButtonHandle toggleCameraMode;
    ButtonHandle toggleTelemetryHud;
    ButtonHandle toggleKeybindingsHud;
    ButtonHandle toggleCollisionWireframe;
    ButtonHandle resetDrone;
    ButtonHandle resetCamera;
    ButtonHandle flipDroneUpright;
    ButtonHandle toggleAutoLevel;
    ButtonHandle cycleHoverMode;
    ButtonHandle panicBrake;
    ButtonHandle orbitManualOverrideHeld;   // Camera
    Axis1DHandle orbitManualYawDelta;
    Axis1DHandle orbitManualPitchDelta;
    Axis1DHandle cameraZoomDelta;
    Axis1DHandle throttle;                  // Drone
    Axis2DHandle pitchRoll;
    Axis1DHandle yaw;
    Axis1DHandle shiftHoverHeight;

    // Replaces the system's registry with the schema and rebuilds its runtime.
    static void BuildSchema(System& system);
    // Whether the game acts on an action of the schema whichever window has the keyboard, a
    // player's included: the "Lobby" actions it reads from the engine's global input system,
    // which sees every window. The other "Lobby" actions act in the lobby window alone; the
    // other maps act for the player whose devices drive them.
    static bool ActsFromEveryWindow(std::string_view map, std::string_view action);
    void ResolveHandles(const System& system);

    DroneControlState Read(const System& system) const;
    static float ReadAxis1D(const System& system, Axis1DHandle handle);
    static glm::vec2 ReadAxis2D(const System& system, Axis2DHandle handle);
    static bool ReadButtonPressed(const System& system, ButtonHandle handle);
    static bool ReadButtonDown(const System& system, ButtonHandle handle);

    void BuildRawFrame(const std::vector<Glimmerstack::InputCoreWindowSource>& sources);
    void BuildRawFrame(std::uint32_t windowId, const Glimmerstack::Input& input, bool suppressMouse,
                       bool suppressKeyboard);
};

}  // namespace Flitterwing
