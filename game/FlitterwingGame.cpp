// The game object: construction, lifecycle, per-frame update and global actions, player slots
// with the lobby and player windows, cameras, drone visuals and the loading screen.
// The rendering and HUD live in FlitterwingGame_Render.cpp and FlitterwingGame_Hud.cpp, the
// tuning page in TuningPage.cpp.
//
// Index
//   [SECTION] Construction and lifecycle
//   [SECTION] Per-frame update and global actions
//   [SECTION] Slots, lobby and player windows
//   [SECTION] Goals
//   [SECTION] Cameras
//   [SECTION] Visuals and presentation settings
//   [SECTION] Loading screen and splash

#include "game/FlitterwingGame.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "engine/File.h"
#include "engine/GLContext.h"
#include "game/BodyPose.h"
#include "packages/postProcessingLut/PostProcessingLut.h"

namespace Flitterwing {

using Slot = FlitterwingGame::DronePlayerState;
namespace lm = Glimmerstack::packages::localMultiplayer;
namespace ic = Glimmerstack::modules::inputCore;

namespace {
// Pi divided by 180, as a float.
constexpr float kDegToRad = 0.017453292f;

// Turns a heading in degrees into a rotation about the y axis, with w = cos(h/2) and y = sin(h/2);
// 90 degrees gives about (0.7071, 0, 0.7071, 0).
glm::quat HeadingQuat(float degrees) {
    const float h = degrees * kDegToRad;
    glm::quat q(std::cos(h * 0.5f), 0.0f, std::sin(h * 0.5f), 0.0f);
    const float length = glm::length(q);
    // Renormalised to drop rounding; a zero or NaN length fails the comparison and gives the
    // identity rotation.
    return length > 0.0f ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

bool Finite(float v) { return std::isfinite(v); }
}  // namespace

// [SECTION] Construction and lifecycle --------------------------------------------------------------

FlitterwingGame::FlitterwingGame() {
    RememberTuningValues(nullptr);  // the defaults stand in for values that were never finite
}

FlitterwingGame::~FlitterwingGame() {
    // OnShutdown normally released the world; a game that never ran it (a failed start, a
    // headless caller) still returns the Bullet memory.
    if (flightWorld.physicsWorld()) ShutdownPhysics();
}

// The lobby window and its GL context come first, because every later step makes GL objects or
// draws into it. The splash is loaded and shown before the long loading steps and presented again
// between them, and each present also polls window events. Physics is initialised before the map's
// rigid body is built over it.
void FlitterwingGame::OnInit(Glimmerstack::Engine& engine) {
    lutFilesFound = engine.SharedLutFiles();
    CreateLobbyWindow(engine);
    // Any slots left from before lose their physics before the list is emptied.
    for (Slot& slot : playerSlots) DestroyDronePlayerPhysics(slot);
    playerSlots.Clear();

    LoadSplashTexture();
    InitSplashRenderer();
    PresentLoadingSplash(engine, true);

    // The schema is built before the handles are resolved against it.
    DroneInput::BuildSchema(engine.GlobalInputSystem());
    droneInput.ResolveHandles(engine.GlobalInputSystem());
    // A separate system over the same input, which OnUpdate evaluates only for the lobby window's
    // keyboard and mouse.
    lobbyInputSystem = engine.GlobalInputSystem();
    multiplayer.Configure(engine.GlobalInputSystem(), {"Game", "Join"}, {"default"});
    menuBar.Clear();
    inputEditor.RegisterToMenuBar(menuBar, false, false, "Tools");
    tuningPage.inspector().RegisterToMenuBar(menuBar, false, "Tools");
    inputEditor.SetInitialSelection("Drone", "Throttle", 0);

    renderer.LoadPrograms();
    lensFlares.Initialize();
    renderer.CreateShadowMaps(*this);
    InitFpsHud();
    PresentLoadingSplash(engine, true);

    renderer.CreateGoalMesh();
    droneModel.CreateBodyRenderer();
    cameras.CreateCamera();
    lights.CreateLights(*this);

    LoadVisualAssets();
    PresentLoadingSplash(engine, true);
    SetupRenderers();
    PresentLoadingSplash(engine, true);
    InitPhysics();
    PresentLoadingSplash(engine, true);
    RebuildMapRigidBody(&engine);
    PresentLoadingSplash(engine, true);

    cameras.SetLobbyDebugCameraAngles({0.0f, -0.12f});
    cameras.SetLobbyDebugCameraPosition(spawnPosition + glm::vec3(0.0f, 0.2f, -0.8f));
    // Both distances start from the depth of the orbit offset: an offset z of -3 gives 3, clamped
    // between the minimum and maximum orbit distance.
    defaultOrbitDistance = inspectorOrbitDistance = std::clamp(-orbitOffset.z, orbitMinDistance, orbitMaxDistance);
    // Only with a slot is there a camera to reset.
    if (!playerSlots.empty()) {
        ActivePlayer().mountedLook = {0.0f, 0.0f};
        ResetCameraView(OrbitFollow);
    }
    // These record the scale and mass that the current bodies were built with.
    appliedBodyScale = bodyScale;
    appliedMass = massKg;
    BuildInspector();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glDisable(GL_CULL_FACE);
}

void FlitterwingGame::OnShutdown(Glimmerstack::Engine&) {
    // Physics goes first, so the destructor later finds no world and skips ShutdownPhysics.
    ShutdownPhysics();
    debugUi.Shutdown();
    DestroyFpsHud();
    mapColliderWire.Destroy();
    for (Slot& slot : playerSlots) {
        slot.colliderWire.Destroy();
        for (LineMesh& part : slot.colliderWireParts) part.Destroy();
        slot.colliderWireParts.clear();
    }
    map.Release();
    droneModel.Release();
    renderer.Release();
    lensFlares.Shutdown();
    DestroySplashRenderer();
    DestroySplashTexture();
}

// [SECTION] Per-frame update and global actions --------------------------------------------------------

void FlitterwingGame::OnUpdate(Glimmerstack::Engine& engine, double dt) {
    // Runs first, so a lobby closed by the user reads as id 0 for the rest of the frame.
    SyncLobbyWindowState(engine);
    UpdateFpsHud(dt);
    StartSplashPanIfDue(engine.TimeSeconds());
    const bool lobbyOpen = engine.IsWindowValid(lobbyWindow);

    // Kept as a member, so the vector's capacity carries over from frame to frame.
    std::vector<Glimmerstack::InputCoreWindowSource>& sources = frameSources;
    sources.clear();
    const bool capturing = inputEditor.IsListeningForInput();
    if (lobbyOpen) {
        // Game keys stay live while a developer window merely has the focus; only typing and
        // modal popups keep them. A key or button pressed for the editor's capture drives no
        // game action at all: the capture gets a frame of its own (below).
        const bool withholdMouse = capturing || debugUi.WantsCaptureMouse();
        const bool withholdKeyboard = capturing || debugUi.TakesKeyboard();
        engine.SetInputCoreSuppression(lobbyWindow, withholdMouse, withholdKeyboard);
        // The lobby source is pushed first, so while the lobby is open it is sources.front().
        sources.push_back({lobbyWindow, &engine.InputState(lobbyWindow), withholdMouse, withholdKeyboard});
    }
    for (const Slot& slot : playerSlots) {
        // A debug slot shows in the lobby window, already listed above.
        if (IsPlayerSlotActive(slot) && slot.window != lobbyWindow && engine.IsWindowValid(slot.window)) {
            sources.push_back({slot.window, &engine.InputState(slot.window), false, false});
        }
    }
    // The game's raw frame is built with the suppression above applied.
    droneInput.BuildRawFrame(sources);
    // While the bindings editor listens, a second frame is built from the same sources with the
    // lobby's suppression lifted, so the pressed key reaches the capture even though the game
    // frame withheld it.
    if (capturing) {
        if (lobbyOpen) {
            sources.front().suppressMouse = false;
            sources.front().suppressKeyboard = false;
        }
        captureFrame = Glimmerstack::BuildInputCoreFrame(sources);
    }

    ic::System& global = engine.GlobalInputSystem();
    // Each system starts a new frame and drops its source cache before it is evaluated.
    global.runtime.NewFrame();
    global.ClearSourceCache();
    global.Evaluate(droneInput.rawFrame);
    // The lobby system moves to a new frame even while the lobby is closed; only its evaluation is
    // skipped.
    lobbyInputSystem.runtime.NewFrame();
    lobbyInputSystem.ClearSourceCache();
    if (lobbyOpen) {
        ic::InputSourceFilter lobbyOnly;
        lobbyOnly.allowKeyboardMouse = true;
        lobbyOnly.keyboardMouseWindowId = lobbyWindow;
        // The filter lets only the lobby window's keyboard and mouse drive the lobby system.
        lobbyInputSystem.Evaluate(droneInput.rawFrame, lobbyOnly);
    }

    multiplayer.NewFrame(droneInput.rawFrame);
    // Players whose windows are gone are removed, and the events this produces are handled at
    // once.
    multiplayer.RemovePlayersWithInvalidWindows([&](std::uint32_t id) { return engine.IsWindowValid(id); });
    HandleMultiplayerEvents(engine);

    const DroneControlState global_ = droneInput.Read(global);
    DroneControlState lobby;
    // With the lobby closed, the lobby state stays default-constructed.
    if (lobbyOpen) lobby = droneInput.Read(lobbyInputSystem);

    if (global_.quitPressed) {
        engine.RequestQuit();
        // The multiplayer frame opened by NewFrame is still closed before returning early.
        multiplayer.EndFrame();
        return;
    }
    if (global_.toggleUiPressed) uiVisible = !uiVisible;
    if (global_.pausePressed) {
        paused = !paused;
        // Pausing reopens the lobby if it was closed.
        if (!engine.IsWindowValid(lobbyWindow)) CreateLobbyWindow(engine);
        std::cout << "[Game] " << (paused ? "Paused" : "Resumed") << "\n";
    }
    if (global_.lobbyWindowPressed) ToggleLobbyWindow(engine);
    const bool lobbyExists = engine.IsWindowValid(lobbyWindow);
    if (lobby.cycleLobbyCameraPressed && lobbyExists) CycleLobbyCamera();
    if (lobby.toggleLobbyKeybindingsHudPressed && lobbyExists) showLobbyKeybindingsHud = !showLobbyKeybindingsHud;
    // The fly camera moves only while no capture, mouse-hungry UI or typing takes the input.
    if (LobbyCameraDebugActive() && lobbyExists && !capturing && !debugUi.WantsCaptureMouse() &&
        !debugUi.TakesKeyboard()) {
        UpdateLobbyDebugFlyCamera(engine.InputState(lobbyWindow), static_cast<float>(dt));
    }

    // Without joined players the global system drives the actions; otherwise each player drives
    // them from its own evaluated system.
    if (multiplayer.players.empty()) {
        HandleGlobalActions(engine, global_);
    } else {
        // Disconnects are collected and run after the loop, so the players list does not change
        // while it is walked.
        std::vector<int> leaving;
        framePlayers = multiplayer.players;  // the loop may add slots, not players
        for (const lm::Player& player : framePlayers) {
            Slot& slot = EnsureDronePlayerForMultiplayerPlayer(player);
            ic::System* system = multiplayer.EvaluatePlayer(player);
            if (!system) {
                // A player without an evaluated system gets a neutral control, so its drone does
                // not keep its last input.
                ApplyControlToPlayer(slot, DroneControlState{});
                continue;
            }
            const DroneControlState control = droneInput.Read(*system);
            if (control.disconnectPressed) {
                leaving.push_back(player.id);
                continue;
            }
            // Push returns the slot pushed before, which the matching Pop puts back.
            Slot* previous = PushActivePlayer(slot);
            HandleGlobalActions(engine, control);
            // While paused, the drone gets a neutral control and camera input is skipped.
            if (paused) {
                ApplyControlToPlayer(slot, DroneControlState{});
            } else {
                ApplyControlToPlayer(slot, control);
                ApplyCameraInput(control, static_cast<float>(dt));
            }
            PopActivePlayer(previous);
        }
        for (int id : leaving) DisconnectPlayer(engine, id, true);
    }

    // Joins are processed after the player loop, and their events are handled right away.
    multiplayer.ProcessJoins();
    HandleMultiplayerEvents(engine);
    multiplayer.EndFrame();

    // Game time advances only while unpaused and only for a positive dt.
    if (!paused && dt > 0.0) gameTime += dt;
    ApplyInspectorEdits(engine);

    for (Slot& slot : playerSlots) {
        Slot* previous = PushActivePlayer(slot);
        // While paused, rotor transforms are still refreshed, but the rotors do not spin and goals
        // are not updated.
        if (paused) {
            UpdateRotorSceneTransforms();
            UpdateDroneCollisionRotorTransforms(false);
        } else {
            UpdateRotorVisualSpin(static_cast<float>(dt));
            UpdateRotorSceneTransforms();
            UpdateDroneCollisionRotorTransforms(false);
            slot.goals.Update(slot.drone.body());
            EvaluateEndMessages();
        }
        PopActivePlayer(previous);
    }
    DebugLogFrameState(dt);
}

const char* FlitterwingGame::BalanceModeName(int mode) {
    switch (mode) {
        case BalanceNone: return "None";
        case Balance: return "Balance";
        case AlphaFloor: return "Alpha Floor";
        case BalanceAlphaFloor: return "Balance + Alpha Floor";
        default: return "Unknown";
    }
}

const char* FlitterwingGame::HoverModeName(int mode) {
    switch (mode) {
        case HoverNone: return "None";
        case HoverGround: return "Hover Ground";
        case HoverWorld: return "Hover World";
        default: return "Unknown";
    }
}

const char* FlitterwingGame::BalanceModeDisplayName() const { return BalanceModeName(ActivePlayer().balanceMode); }
const char* FlitterwingGame::HoverModeDisplayName() const { return HoverModeName(ActivePlayer().hoverMode); }

void FlitterwingGame::CycleBalanceMode() {
    if (playerSlots.empty()) return;
    Slot& slot = ActivePlayer();
    // The mode steps as a number, wrapping from 3 back to 0, and the inspector's copy is set to
    // match.
    slot.balanceMode = (slot.balanceMode + 1) % 4;
    slot.inspectorBalanceMode = slot.balanceMode;
}

void FlitterwingGame::CycleHoverMode() {
    if (playerSlots.empty()) return;
    Slot& slot = ActivePlayer();
    // Three hover modes, wrapping from 2 back to 0.
    slot.hoverMode = (slot.hoverMode + 1) % 3;
    slot.inspectorHoverMode = slot.hoverMode;
    // Entering a hover mode captures its target from the drone's current position.
    if (slot.hoverMode != HoverNone) CaptureHoverTargetForMode(slot);
}

void FlitterwingGame::HandleGlobalActions(Glimmerstack::Engine&, const DroneControlState& control) {
    // A slot is pushed only inside OnUpdate's per-player loop; without one, only the telemetry and
    // wireframe toggles act, and the actions after the empty check apply to ActivePlayer.
    const bool pushed = playerSlots.Pushed() != nullptr;
    if (control.toggleCameraModePressed && pushed) {
        Slot& slot = ActivePlayer();
        // Two camera modes, toggled between 0 and 1; the view is then reset for the new mode.
        slot.cameraMode = (slot.cameraMode + 1) % 2;
        slot.inspectorCameraMode = slot.cameraMode;
        ResetCameraView(static_cast<CameraMode>(slot.cameraMode));
    }
    if (control.toggleTelemetryHudPressed) showTelemetryHud = !showTelemetryHud;
    if (control.toggleKeybindingsHudPressed && pushed) ActivePlayer().showKeybindingsHud = !ActivePlayer().showKeybindingsHud;
    if (control.toggleCollisionWireframePressed) showCollisionWireframe = !showCollisionWireframe;
    if (playerSlots.empty()) return;
    if (control.resetDronePressed) ResetDroneToSpawn();
    if (control.resetCameraPressed && pushed) ResetCameraView(static_cast<CameraMode>(ActivePlayer().cameraMode));
    if (control.flipUprightPressed) FlipDroneUprightCurrentPosition();
    if (control.cycleBalanceModePressed) {
        CycleBalanceMode();
        std::cout << "[Drone] Balance mode: " << BalanceModeDisplayName() << "\n";
    }
    if (control.cycleHoverModePressed) {
        CycleHoverMode();
        std::cout << "[Drone] Hover mode: " << HoverModeDisplayName() << "\n";
    }
}

void FlitterwingGame::ApplyControlToPlayer(Slot& slot, const DroneControlState& c) {
    // A non-finite control is reported but not rejected; the lines below replace each bad value
    // with 0.
    if (!Finite(c.throttle) || !Finite(c.pitchRoll.x) || !Finite(c.pitchRoll.y) || !Finite(c.yaw) ||
        !Finite(c.hoverShift)) {
        std::cout << "[Input][WARN] Non-finite control state detected: " << " throttle=" << c.throttle
                  << " pitchRoll=(" << c.pitchRoll.x << ", " << c.pitchRoll.y << ")" << " yaw=" << c.yaw
                  << " shiftHoverHeight=" << c.hoverShift << "\n";
    }
    // NaN or infinity becomes 0, and finite values are clamped: a throttle of 1.3 becomes 1.
    const auto clamped = [](float v, float lo, float hi) { return Finite(v) ? std::clamp(v, lo, hi) : 0.0f; };
    slot.throttle = clamped(c.throttle, 0.0f, 1.0f);
    // Pitch comes from the stick's y and roll from its x.
    slot.pitch = clamped(c.pitchRoll.y, -1.0f, 1.0f);
    slot.roll = clamped(c.pitchRoll.x, -1.0f, 1.0f);
    slot.yaw = clamped(c.yaw, -1.0f, 1.0f);
    // The hover shift is only checked for being finite, never clamped.
    slot.hoverHeightShift = Finite(c.hoverShift) ? c.hoverShift : 0.0f;
    // Without a finite deflection, the magnitude falls back to the absolute axis value: a pitch of
    // -0.6 gives 0.6.
    const float pitchMag = Finite(c.pitchRollDeflection.y) ? c.pitchRollDeflection.y : std::fabs(slot.pitch);
    const float rollMag = Finite(c.pitchRollDeflection.x) ? c.pitchRollDeflection.x : std::fabs(slot.roll);
    slot.pitchInputMagnitude = std::clamp(pitchMag, 0.0f, 1.0f);
    slot.rollInputMagnitude = std::clamp(rollMag, 0.0f, 1.0f);
    slot.panicBrakeHeld = c.panicBrakeHeld;
    slot.orbitManualOverrideHeld = c.orbitOverrideHeld;
    slot.orbitManualYawDelta = Finite(c.orbitYawDelta) ? c.orbitYawDelta : 0.0f;
    slot.orbitManualPitchDelta = Finite(c.orbitPitchDelta) ? c.orbitPitchDelta : 0.0f;
}

void FlitterwingGame::CaptureHoverTargetForMode(Slot& slot) {
    if (slot.hoverMode == HoverNone) return;
    glm::vec3 position = slot.cachedPosition;
    // The body's live pose is preferred over the cached render position.
    if (slot.drone.body()) {
        const btTransform transform = BodyWorldTransform(*slot.drone.body());
        position = {transform.getOrigin().x(), transform.getOrigin().y(), transform.getOrigin().z()};
    }
    if (slot.hoverMode == HoverGround) {
        const float d = RaycastGroundDistance(position, groundRay);
        // A ray miss (a negative distance) falls back to the drone's absolute height.
        slot.hoverGroundTarget = d >= 0.0f ? d : position.y;
    } else if (slot.hoverMode == HoverWorld) {
        slot.hoverWorldTarget = position.y;
    }
}

// [SECTION] Slots, lobby and player windows --------------------------------------------------------

void FlitterwingGame::CreateLobbyWindow(Glimmerstack::Engine& engine) {
    // An open lobby is left as it is.
    if (engine.IsWindowValid(lobbyWindow)) return;
    Glimmerstack::EngineConfig config;
    config.title = "Flitterwing - Lobby";
    lobbyWindow = engine.CreateOutputWindow(config);
    ApplyWindowPresentationSettings(engine, lobbyWindow);
    // ImGui is bound to the lobby window; it is initialised only when no instance is running, so a
    // reopened lobby after CloseLobbyWindow gets a fresh one, and a failure throws.
    if (!debugUi.IsInitialized() && !debugUi.Initialize(engine.DebugGetGlfwWindow(lobbyWindow), "#version 450")) {
        throw std::runtime_error("Failed to initialize Dear ImGui");
    }
    debugUi.SetUiScale(imguiUiScale);
}

void FlitterwingGame::CloseLobbyWindow(Glimmerstack::Engine& engine) {
    if (engine.IsWindowValid(lobbyWindow)) {
        // ImGui is shut down before its window is asked to close.
        debugUi.Shutdown();
        engine.RequestQuit(lobbyWindow);
    }
    // The id is cleared even if the window was already gone.
    lobbyWindow = 0;
}

// The engine ends the program when its last output window closes: the lobby closes only while
// some player window stays open (slots alone, inactive or debug ones, keep no window open).
void FlitterwingGame::ToggleLobbyWindow(Glimmerstack::Engine& engine) {
    if (!engine.IsWindowValid(lobbyWindow)) {
        CreateLobbyWindow(engine);
        return;
    }
    const auto staysOpen = [&](std::uint32_t window) {
        // A window counts only if it is a real player window that is valid and not already asked
        // to close.
        if (window == 0 || window == lobbyWindow || !engine.IsWindowValid(window)) return false;
        GLFWwindow* handle = engine.DebugGetGlfwWindow(window);
        return handle && !glfwWindowShouldClose(handle);
    };
    const bool otherWindowOpen =
        std::any_of(playerSlots.begin(), playerSlots.end(), [&](const Slot& slot) { return staysOpen(slot.window); }) ||
        std::any_of(multiplayer.players.begin(), multiplayer.players.end(),
                    [&](const lm::Player& player) { return staysOpen(player.window); });
    // Otherwise the toggle does nothing, because closing the lobby would end the program.
    if (otherWindowOpen) CloseLobbyWindow(engine);
}

void FlitterwingGame::SyncLobbyWindowState(Glimmerstack::Engine& engine) {
    // A lobby that the user closed is forgotten here, along with its ImGui.
    if (lobbyWindow != 0 && !engine.IsWindowValid(lobbyWindow)) {
        lobbyWindow = 0;
        if (debugUi.IsInitialized()) debugUi.Shutdown();
    }
    // The lobby camera index is kept within the views that exist now.
    cameras.ClampLobbyCameraIndex(ActivePlayerSlotCount(), uiVisible);
}

// With a valid placement window, the new window copies its monitor and either its full-screen
// state or its position, size and maximised state; without one, the default config is used.
std::uint32_t FlitterwingGame::CreatePlayerWindow(Glimmerstack::Engine& engine, const lm::Player& player,
                                                  std::uint32_t placementWindow) {
    Glimmerstack::EngineConfig config;
    config.title = "Flitterwing - Player " + std::to_string(player.id) + " (" + player.group + ")";
    GLFWwindow* placement = engine.IsWindowValid(placementWindow) ? engine.DebugGetGlfwWindow(placementWindow) : nullptr;
    bool copyWindow = false;
    int px = 0, py = 0, pw = 1, ph = 1;
    bool maximised = false;
    if (placement) {
        glfwGetWindowPos(placement, &px, &py);
        glfwGetWindowSize(placement, &pw, &ph);
        // Sizes are kept at least 1 pixel.
        pw = std::max(pw, 1);
        ph = std::max(ph, 1);
        maximised = glfwGetWindowAttrib(placement, GLFW_MAXIMIZED) != 0;
        // Non-null only when the placement window is full screen.
        GLFWmonitor* fullscreenMonitor = glfwGetWindowMonitor(placement);
        int monitorCount = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&monitorCount);
        bool fullscreen = false;
        if (monitorCount > 0) {
            int best = 0;
            long long bestArea = -1;
            // A monitor the window is full screen on wins outright; otherwise the monitor with the
            // largest overlap does. For a window at (100, 100) of 800 x 600 on a monitor at (0, 0)
            // of 1920 x 1080, the overlap is 800 x 600, an area of 480000.
            for (int i = 0; i < monitorCount; ++i) {
                if (monitors[i] == fullscreenMonitor) {
                    best = i;
                    fullscreen = true;
                    break;
                }
                int mx = 0, my = 0;
                glfwGetMonitorPos(monitors[i], &mx, &my);
                const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
                // A monitor without a video mode cannot be measured and is skipped.
                if (!mode) continue;
                // A negative extent means no overlap and is clamped to 0.
                const long long w = std::max(0, std::min(px + pw, mx + mode->width) - std::max(px, mx));
                const long long h = std::max(0, std::min(py + ph, my + mode->height) - std::max(py, my));
                if (w * h > bestArea) {
                    bestArea = w * h;
                    best = i;
                }
            }
            config.monitor = best;
            if (!fullscreen) {
                GLFWmonitor* monitor = monitors[std::min(best, monitorCount - 1)];
                int mx = 0, my = 0;
                glfwGetMonitorPos(monitor, &mx, &my);
                const GLFWvidmode* mode = glfwGetVideoMode(monitor);
                const bool decorated = glfwGetWindowAttrib(placement, GLFW_DECORATED) != 0;
                const bool resizable = glfwGetWindowAttrib(placement, GLFW_RESIZABLE) != 0;
                // A borderless window filling its monitor counts as full screen there.
                fullscreen = mode && std::abs(px - mx) <= 2 && std::abs(py - my) <= 2 && pw >= mode->width - 2 &&
                             ph >= mode->height - 2 && !decorated && !resizable;
            }
        } else {
            // With no monitors listed, only the placement window's own monitor decides.
            fullscreen = fullscreenMonitor != nullptr;
        }
        if (fullscreen) {
            config.fullscreen = true;
            config.resizable = false;
        } else {
            copyWindow = true;
            config.width = pw;
            config.height = ph;
            config.resizable = true;
        }
    }
    const std::uint32_t id = engine.CreateOutputWindow(config);
    ApplyWindowPresentationSettings(engine, id);
    // Position and size are set after creation, and maximising comes last, so the restored size is
    // the copied one.
    if (copyWindow) {
        if (GLFWwindow* window = engine.DebugGetGlfwWindow(id)) {
            glfwSetWindowPos(window, px, py);
            glfwSetWindowSize(window, pw, ph);
            if (maximised) glfwMaximizeWindow(window);
        }
    }
    return id;
}

Slot& FlitterwingGame::AddDronePlayerForDebug() {
    Slot& slot = playerSlots.Append();
    // The slot's index is its position in the list.
    slot.slotIndex = static_cast<int>(playerSlots.size()) - 1;
    StartDronePlayer(slot);
    return slot;
}

void FlitterwingGame::StartDronePlayer(Slot& slot) {
    const int n = slot.slotIndex;
    slot.window = lobbyWindow;
    // Colours repeat every six slots: slot 7 gets colour 1.
    slot.color = slotColors[n % 6];
    ConfigureDronePlayerVisuals(slot);
    // Rotor renderers are bound only once the rotor mesh is loaded; SetupRenderers binds those of
    // slots made earlier.
    if (droneModel.HasRotorMesh()) SetupPlayerRenderers(slot);

    // While the slot is pushed, spawnPosition holds this slot's place on the map; it is restored
    // afterwards, so the shared spawn stays the base for the next slot.
    Slot* previous = PushActivePlayer(slot);
    const glm::vec3 spawn = spawnPosition;
    spawnPosition = SlotSpawnPlace(spawn, n, flightWorld.mapFootprint());
    RebuildDroneRigidBody();
    slot.cachedPosition = spawnPosition;
    slot.cachedRotation = HeadingQuat(spawnHeadingDeg);
    slot.cameraMode = slot.inspectorCameraMode = OrbitFollow;
    slot.debugCameraAngles = {0.0f, -0.12f};
    slot.debugCameraPosition = slot.cachedPosition + glm::vec3(0.0f, 0.2f, -0.8f);
    slot.mountedLook = slot.orbitAngles = {0.0f, 0.0f};
    slot.orbitDistance = std::clamp(defaultOrbitDistance, orbitMinDistance, orbitMaxDistance);
    BuildDefaultGoals(slot);
    UpdateRotorSceneTransforms();
    PopActivePlayer(previous);
    spawnPosition = spawn;
    RememberTuningValues(&slot);
    tuningPage.InspectPlayer(n);
}

void FlitterwingGame::ForgetDronePlayer(const Slot& slot) {
    ForgetTuningValues(slot);
    renderer.ClearFrustumCullingStatsRow(FrustumCullingStatsIndexForPlayer(slot));
}

void FlitterwingGame::RemoveLastDebugDronePlayer() {
    // A joined player's slot goes only when the player leaves; its window would show nothing.
    if (playerSlots.size() < 2 || playerSlots.back().multiplayerId != 0) return;
    // Physics is freed first, then tuning values and stats, then the slot itself.
    DestroyDronePlayerPhysics(playerSlots.back());
    ForgetDronePlayer(playerSlots.back());
    playerSlots.RemoveLast();
    tuningPage.RequestRebuild();
    tuningPage.ClampInspectedPlayerIndex(playerSlots.size());
}

Slot& FlitterwingGame::EnsureDronePlayerForMultiplayerPlayer(const lm::Player& player) {
    if (Slot* existing = FindDronePlayerByMultiplayerId(player.id)) return *existing;
    // Player ids are never reused, so without taking a left player's slot every join would
    // grow the list.
    Slot* slot = playerSlots.FirstInactive();
    // A reused slot first drops its old tuning values and stats, is renewed, and then starts as a
    // new player.
    if (slot) {
        ForgetDronePlayer(*slot);
        slot = &playerSlots.Renew(*slot);
        StartDronePlayer(*slot);
    } else {
        slot = &AddDronePlayerForDebug();
    }
    slot->multiplayerId = player.id;
    return *slot;
}

void FlitterwingGame::HandleMultiplayerEvents(Glimmerstack::Engine& engine) {
    // A frame without events still clears the request flag.
    if (multiplayer.events.empty()) {
        playerLeftByRequest = false;
        return;
    }
    // The events are taken out before handling, and the moved-from vector is cleared so it is
    // certainly empty.
    const std::vector<lm::Event> events = std::move(multiplayer.events);
    multiplayer.events.clear();
    for (const lm::Event& event : events) {
        switch (event.type) {
            case lm::EventType::PlayerJoined: {
                const lm::Player* player = multiplayer.FindPlayerById(event.playerId);
                if (!player) break;
                // A copy, so the steps below no longer read through the looked-up pointer.
                const lm::Player joined = *player;
                std::uint32_t placement = 0;
                bool closeLobby = false;
                // Only the first join takes over the lobby window's placement and closes the
                // lobby.
                if (!firstJoinHandled && engine.IsWindowValid(lobbyWindow)) {
                    placement = lobbyWindow;
                    closeLobby = true;
                }
                firstJoinHandled = true;
                Slot& slot = EnsureDronePlayerForMultiplayerPlayer(joined);
                // A slot that has no window of its own, or that shows in the lobby, gets a new
                // player window.
                if (!engine.IsWindowValid(slot.window) || slot.window == lobbyWindow) {
                    slot.window = CreatePlayerWindow(engine, joined, placement);
                }
                multiplayer.SetPlayerWindow(joined.id, slot.window);
                // The lobby closes only after the player window exists, so an output window always
                // remains open.
                if (closeLobby && engine.IsWindowValid(lobbyWindow)) CloseLobbyWindow(engine);
                tuningPage.RequestRebuild();
                tuningPage.InspectPlayer(slot.slotIndex);
                std::cout << "[Multiplayer] Player " << joined.id << " joined group=" << joined.group
                          << " source=" << lm::ClaimLabel(event.claim) << "\n";
                break;
            }
            case lm::EventType::MultiJoinConfirmed:
                std::cout << "[Multiplayer] Player " << event.playerId << " confirmed multi-join\n";
                break;
            case lm::EventType::PlayerDisconnected: {
                // The slot stays in the list but is emptied, with no body, player, window or
                // input, so a later join can take it over through FirstInactive.
                if (Slot* slot = FindDronePlayerByMultiplayerId(event.playerId)) {
                    DestroyDronePlayerPhysics(*slot);
                    slot->hudTarget.Destroy();
                    slot->multiplayerId = 0;
                    slot->window = 0;
                    ApplyControlToPlayer(*slot, DroneControlState{});
                    // If this slot was being inspected, the inspector moves to the first active
                    // slot.
                    if (slot->slotIndex == tuningPage.InspectedPlayerIndex()) {
                        for (const Slot& other : playerSlots) {
                            if (IsPlayerSlotActive(other)) {
                                tuningPage.InspectPlayer(other.slotIndex);
                                break;
                            }
                        }
                    }
                    tuningPage.RequestRebuild();
                    cameras.ClampLobbyCameraIndex(ActivePlayerSlotCount(), uiVisible);
                }
                // Only a disconnect requested through DisconnectPlayer that leaves no players
                // reopens the lobby on view 0.
                if (playerLeftByRequest && multiplayer.players.empty()) {
                    CreateLobbyWindow(engine);
                    cameras.SelectLobbyView(0, ActivePlayerSlotCount(), uiVisible);
                }
                std::cout << "[Multiplayer] Player " << event.playerId << " disconnected\n";
                break;
            }
            case lm::EventType::SourceAdded:
                std::cout << "[Multiplayer] Player " << event.playerId << " added source=" << lm::ClaimLabel(event.claim)
                          << "\n";
                break;
            case lm::EventType::DuplicateJoinIgnored:
                std::cout << "[Multiplayer] Duplicate join ignored group=" << event.group
                          << " source=" << lm::ClaimLabel(event.claim) << "\n";
                break;
            default:
                break;
        }
    }
    // The flag covers only the batch just handled.
    playerLeftByRequest = false;
    multiplayer.events.clear();
}

void FlitterwingGame::DisconnectPlayer(Glimmerstack::Engine& engine, int playerId, bool closeWindow) {
    const Slot* slot = FindDronePlayerByMultiplayerId(playerId);
    // The window is read before the multiplayer side forgets the player.
    const std::uint32_t window = slot ? slot->window : 0;
    if (multiplayer.DisconnectPlayer(playerId)) {
        playerLeftByRequest = true;
        // The window closes only if the disconnect took effect.
        if (closeWindow && engine.IsWindowValid(window)) engine.RequestQuit(window);
    }
    // The resulting events are handled at once, while the request flag is set.
    HandleMultiplayerEvents(engine);
}

void FlitterwingGame::RefreshMultiplayerRuntime(ic::System& globalSystem) {
    droneInput.ResolveHandles(globalSystem);
    // Assignment is skipped when both name the same system.
    if (&lobbyInputSystem != &globalSystem) lobbyInputSystem = globalSystem;
    multiplayer.RefreshRuntimeSystem(globalSystem);
}

bool FlitterwingGame::IsPlayerSlotActive(const Slot& slot) { return PlayerSlots::IsActive(slot); }

int FlitterwingGame::ActivePlayerSlotCount() const { return playerSlots.ActiveCount(); }

Slot* FlitterwingGame::FindDronePlayerByMultiplayerId(int id) { return playerSlots.FindByMultiplayerId(id); }

const Slot* FlitterwingGame::FindDronePlayerByMultiplayerId(int id) const {
    return playerSlots.FindByMultiplayerId(id);
}

Slot& FlitterwingGame::ActivePlayer() {
    // The index passes through Active and is then handed back to the tuning page, so any change
    // Active makes to it is kept; the const overload writes nothing back.
    int index = tuningPage.InspectedPlayerIndex();
    Slot& slot = playerSlots.Active(index);
    tuningPage.InspectPlayer(index);
    return slot;
}

const Slot& FlitterwingGame::ActivePlayer() const { return playerSlots.Active(tuningPage.InspectedPlayerIndex()); }

Slot* FlitterwingGame::PushActivePlayer(Slot& slot) { return playerSlots.Push(slot); }

void FlitterwingGame::PopActivePlayer(Slot* previous) { playerSlots.Pop(previous); }

// [SECTION] Goals -----------------------------------------------------------------------------------

void FlitterwingGame::UpdateGoals() {
    Slot& slot = ActivePlayer();
    slot.goals.Update(slot.drone.body());
}

void FlitterwingGame::BuildDefaultGoals() { BuildDefaultGoals(ActivePlayer()); }

void FlitterwingGame::BuildDefaultGoals(Slot& slot) {
    struct Row {
        glm::vec3 center, half;
    };
    // The centre and half-size of each of the six fly-through boxes.
    static const Row kCourse[6] = {{{21.0f, 1.1f, -44.0f}, {2.0f, 1.0f, 2.0f}}, {{39.0f, 3.0f, -7.0f}, {2.0f, 2.0f, 2.0f}},
                                   {{5.5f, 2.1f, 0.4f}, {2.0f, 2.0f, 2.0f}},    {{-44.0f, 2.1f, 1.0f}, {2.0f, 2.0f, 2.0f}},
                                   {{2.0f, 2.1f, 26.5f}, {2.0f, 2.0f, 2.0f}},   {{11.0f, 2.1f, 66.5f}, {2.0f, 2.0f, 4.0f}}};
    // Any existing course is replaced.
    slot.goals.boxes.clear();
    for (int i = 0; i < 6; ++i) {
        GoalBox goal;
        goal.name = "Goal " + std::to_string(i);
        goal.kind = GoalKind::FlyThrough;
        goal.state = GoalState::Active;
        goal.center = kCourse[i].center;
        goal.halfExtents = kCourse[i].half;
        goal.maxLinearSpeed = 0.35f;
        goal.maxAngularSpeed = 0.8f;
        goal.minUpDot = 0.92f;
        // Each goal after the first depends on the one before it, so goal 3 needs goal 2.
        if (!slot.goals.boxes.empty()) goal.dependencies = {static_cast<int>(slot.goals.boxes.size()) - 1};
        slot.goals.AddGoal(goal);
    }
    GoalBox finish;
    finish.name = "Finish";
    finish.kind = GoalKind::Landing;
    finish.state = GoalState::Active;
    finish.center = {-45.0f, 0.35f, 84.0f};
    finish.halfExtents = {2.0f, 0.4f, 2.0f};
    // The landing finish depends on the last fly-through goal (index 5) and allows a much lower
    // speed: 0.025 against 0.35.
    finish.dependencies = {5};
    finish.maxLinearSpeed = 0.025f;
    finish.maxAngularSpeed = 0.45f;
    finish.minUpDot = 0.94f;
    slot.goals.AddGoal(finish);
    // The course is reset only after every goal has been added.
    slot.goals.Reset();
}

// [SECTION] Cameras ---------------------------------------------------------------------------------

void FlitterwingGame::ApplyCameraInput(const DroneControlState& control, float) {
    if (playerSlots.empty()) return;
    GameCameras::ApplyCameraInput(*this, ActivePlayer(), control);
}

void FlitterwingGame::ResetCameraView(CameraMode mode) {
    if (playerSlots.empty()) return;
    GameCameras::ResetCameraView(*this, ActivePlayer(), mode);
}

void FlitterwingGame::ResetActiveCameraView() {
    if (playerSlots.empty()) return;
    ResetCameraView(static_cast<CameraMode>(ActivePlayer().cameraMode));
}

glm::quat FlitterwingGame::LookRotationWorldUpLH(const glm::vec3& forward, const glm::vec3& up) {
    return GameCameras::LookRotationWorldUpLH(forward, up);
}

void FlitterwingGame::UpdateDebugFlyCamera(const Glimmerstack::Input& input, float dt) {
    if (playerSlots.empty()) return;
    Slot& slot = ActivePlayer();
    GameCameras::FreeFlyStep(input, dt, debugMoveSpeed, debugLookSens, slot.debugCameraPosition,
                             slot.debugCameraAngles);
}

void FlitterwingGame::UpdateLobbyDebugFlyCamera(const Glimmerstack::Input& input, float dt) {
    cameras.UpdateLobbyDebugFlyCamera(input, dt, debugMoveSpeed, debugLookSens);
}

int FlitterwingGame::LobbyCameraPlayerIndex() const { return cameras.LobbyCameraPlayerIndex(playerSlots); }

int FlitterwingGame::LobbyCameraViewCount() const {
    return GameCameras::LobbyCameraViewCount(ActivePlayerSlotCount(), uiVisible);
}

bool FlitterwingGame::LobbyCameraDebugActive() const {
    return cameras.LobbyCameraDebugActive(ActivePlayerSlotCount(), uiVisible);
}

void FlitterwingGame::CycleLobbyCamera() { cameras.CycleLobbyCamera(ActivePlayerSlotCount(), uiVisible); }

// [SECTION] Visuals and presentation settings ----------------------------------------------------------
void FlitterwingGame::LoadVisualAssets() {
    map.Load("assets/models/MapDynamic.glb", mapScale, dynamicDefaultSeconds, MapWater());
    droneModel.Load();
}

void FlitterwingGame::SetupRenderers() {
    droneModel.BindBodyRenderer();
    for (Slot& slot : playerSlots) SetupPlayerRenderers(slot);
}

void FlitterwingGame::SetupPlayerRenderers(Slot& slot) {
    for (RotorVisual& rotor : slot.rotors) {
        // The renderer component is added only once per rotor.
        if (!rotor.renderer) rotor.renderer = rotor.object.AddComponent<Glimmerstack::MeshRendererComponent>();
        droneModel.BindRotorRenderer(*rotor.renderer);
    }
}

void FlitterwingGame::ConfigureDronePlayerVisuals(Slot& slot) {
    struct Default {
        int spin;
        bool mirror;
        glm::vec3 offset;
    };
    // Four rotors sit on the corners at ±1.75 in x and z and 1.4 up; rotors 0 and 3 spin +1 and
    // are mirrored, while rotors 1 and 2 spin -1.
    static const Default kDefaults[4] = {{1, true, {-1.75f, 1.4f, 1.75f}},
                                         {-1, false, {1.75f, 1.4f, 1.75f}},
                                         {-1, false, {-1.75f, 1.4f, -1.75f}},
                                         {1, true, {1.75f, 1.4f, -1.75f}}};
    for (std::size_t i = 0; i < 4; ++i) {
        RotorVisual& rotor = slot.rotors[i];
        if (!rotor.renderer) rotor.renderer = rotor.object.AddComponent<Glimmerstack::MeshRendererComponent>();
        rotor.spinDirection = kDefaults[i].spin;
        rotor.mirrorX = kDefaults[i].mirror;
        rotor.localOffset = kDefaults[i].offset;
    }
}

void FlitterwingGame::UpdateRotorVisualSpin(float dt) {
    Slot& slot = ActivePlayer();
    for (std::size_t i = 0; i < 4; ++i) {
        RotorVisual& rotor = slot.rotors[i];
        rotor.thrust = slot.rotorThrusts[i];
        // The angle grows by direction × thrust × spinMultiplier × dt: a thrust of 0.5 with a
        // multiplier of 1000 over 0.016 s turns 8 degrees.
        rotor.spinAngleDeg += static_cast<float>(rotor.spinDirection) * rotor.thrust * spinMultiplier * dt;
        if (rotor.spinAngleDeg > 360.0f || rotor.spinAngleDeg < -360.0f) {
            // fmod keeps the sign: 370 becomes 10, and -370 becomes -10.
            rotor.spinAngleDeg = std::fmod(rotor.spinAngleDeg, 360.0f);
        }
    }
}

void FlitterwingGame::UpdateRotorSceneTransforms() {
    Slot& slot = ActivePlayer();
    for (RotorVisual& rotor : slot.rotors) {
        const float a = rotor.spinAngleDeg * kDegToRad;
        auto& t = rotor.object.transform;
        t.localPosition = rotor.localOffset;
        // A rotation about y by the spin angle, built the same way as HeadingQuat.
        t.localRotation = glm::quat(std::cos(a * 0.5f), 0.0f, std::sin(a * 0.5f), 0.0f);
        t.localScale = rotorScale;
        // Only mirrored rotors spinning +1 get their x scale flipped.
        if (rotor.spinDirection == 1 && rotor.mirrorX) t.localScale.x = -t.localScale.x;
    }
}

void FlitterwingGame::CreatePointShadowMap() { renderer.CreatePointShadowMap(*this); }

void FlitterwingGame::DestroyPointShadowMap() { renderer.DestroyPointShadowMap(); }

void FlitterwingGame::SyncPointShadowCubes() { renderer.SyncPointShadowCubes(*this); }

void FlitterwingGame::ApplyWindowPresentationSettings(Glimmerstack::Engine& engine, std::uint32_t window) {
    // Invalid ids, such as a closed lobby's 0, are skipped.
    if (!engine.IsWindowValid(window)) return;
    Glimmerstack::packages::postProcessingLut::Config config;
    config.enabled = lut;
    config.path = kLutCubePath;
    config.size = 32;
    config.createIfMissing = true;
    config.hotReload = true;
    config.strength = 1.0f;
    Glimmerstack::packages::postProcessingLut::Install(engine, window, config);
    // FXAA is on only when antiAliasing is 1.
    engine.SetWindowPresentFxaa(window, antiAliasing == 1);
}

void FlitterwingGame::ApplyPresentationSettingsToAllWindows(Glimmerstack::Engine& engine) {
    ApplyWindowPresentationSettings(engine, lobbyWindow);
    for (const Slot& slot : playerSlots) {
        if (IsPlayerSlotActive(slot)) ApplyWindowPresentationSettings(engine, slot.window);
    }
    // These record the values that all windows now show.
    appliedLut = lut;
    appliedAntiAliasing = antiAliasing;
}

bool FlitterwingGame::IsFiniteVec3(const glm::vec3& v) {
    constexpr float kMax = std::numeric_limits<float>::max();
    // NaN fails every comparison, and infinity exceeds the largest float, so only finite
    // components pass.
    return std::fabs(v.x) <= kMax && std::fabs(v.y) <= kMax && std::fabs(v.z) <= kMax;
}

bool FlitterwingGame::IsFiniteQuat(const glm::quat& q) {
    return IsFiniteVec3({q.x, q.y, q.z}) && std::fabs(q.w) <= std::numeric_limits<float>::max();
}

void FlitterwingGame::DebugLogFrameState(double dt) {
    if (!frameLogEnabled || playerSlots.empty()) return;
    ++frameLogCounter;
    // Logs every Nth frame: with frameLogEvery 10, frames 10, 20 and so on; a value of 0 or 1 logs
    // every frame.
    if (frameLogEvery > 1 && frameLogCounter % static_cast<std::uint64_t>(frameLogEvery) != 0) return;
    const Slot& s = ActivePlayer();
    // Floats are widened to double before they are streamed.
    const auto d = [](float v) { return static_cast<double>(v); };
    // Formatted apart, so the fixed notation does not stay on standard output for later lines.
    std::ostringstream line;
    line << std::fixed << std::setprecision(4) << "[Frame] #" << frameLogCounter << " dt=" << dt
              << " fixedAccum=" << d(fixedStepAccumulator) << " camMode=" << s.cameraMode << " ui=" << (uiVisible ? 1 : 0)
              << " input(thr,pitch,roll,yaw)=(" << d(s.throttle) << ", " << d(s.pitch) << ", " << d(s.roll) << ", "
              << d(s.yaw) << ")" << " rotor=(" << d(s.rotorThrusts[0]) << ", " << d(s.rotorThrusts[1]) << ", "
              << d(s.rotorThrusts[2]) << ", " << d(s.rotorThrusts[3]) << ")" << " droneRenderPos=("
              << d(s.cachedPosition.x) << ", " << d(s.cachedPosition.y) << ", " << d(s.cachedPosition.z) << ")"
              << " droneRenderRot=(" << d(s.cachedRotation.x) << ", " << d(s.cachedRotation.y) << ", "
              << d(s.cachedRotation.z) << ", " << d(s.cachedRotation.w) << ")\n";
    std::cout << line.str();
    if (!IsFiniteVec3(s.cachedPosition) || !IsFiniteQuat(s.cachedRotation)) {
        std::cout << "[Frame][WARN] Non-finite drone render pose detected.\n";
    }
}

void FlitterwingGame::DebugLogPhysicsState(const char* tag) {
    if (!physicsLogEnabled || playerSlots.empty()) return;
    ++physicsLogCounter;
    if (physicsLogEvery > 1 && physicsLogCounter % static_cast<std::uint64_t>(physicsLogEvery) != 0) return;
    const Slot& s = ActivePlayer();
    // Without a body, only that fact is logged.
    if (!s.drone.body()) {
        std::cout << "[Physics][" << tag << "] droneBody=nullptr\n";
        return;
    }
    const btTransform t = BodyWorldTransform(*s.drone.body());
    const btQuaternion q = t.getRotation();
    const btVector3 p = t.getOrigin(), lv = s.drone.body()->getLinearVelocity(),
                    av = s.drone.body()->getAngularVelocity();
    const auto d = [](btScalar v) { return static_cast<double>(v); };
    std::ostringstream line;
    line << std::fixed << std::setprecision(4) << "[Physics][" << tag << "] #" << physicsLogCounter << " pos=("
              << d(p.x()) << ", " << d(p.y()) << ", " << d(p.z()) << ")" << " rot=(" << d(q.x()) << ", " << d(q.y())
              << ", " << d(q.z()) << ", " << d(q.w()) << ")" << " linVel=(" << d(lv.x()) << ", " << d(lv.y()) << ", "
              << d(lv.z()) << ")" << " angVel=(" << d(av.x()) << ", " << d(av.y()) << ", " << d(av.z()) << ")\n";
    std::cout << line.str();
}

// [SECTION] Loading screen and splash ----------------------------------------------------------------

void FlitterwingGame::LoadSplashTexture() {
    // Any previous poster is freed first.
    DestroySplashTexture();
    const std::string resolved = Glimmerstack::ResolveRuntimePath("assets/images/PosterSplash.png");
    const Glimmerstack::ImageLoadResult poster = splash.LoadPoster(resolved);
    if (poster.Loaded()) {
        // A pan start of -1 means the pan has not started; StartSplashPanIfDue sets it at its next
        // call.
        splashPanStartTime = -1.0;
        return;
    }
    // A refused poster is skipped like a missing one; its line says what limit it broke.
    if (poster.status == Glimmerstack::ImageLoadStatus::Refused) {
        std::cout << "[Splash][WARN] Poster skipped: " << poster.message << "\n";
        return;
    }
    std::cout << "[Splash][WARN] Could not load assets/images/PosterSplash.png resolved=\"" << resolved << "\"\n";
}

void FlitterwingGame::InitSplashRenderer() { splash.InitRenderer(); }

void FlitterwingGame::DestroySplashRenderer() { splash.DestroyRenderer(); }

void FlitterwingGame::DestroySplashTexture() {
    splash.DestroyPoster();
    splashPanStartTime = -1.0;
}

glm::vec4 FlitterwingGame::ComputeSplashUvRect(int width, int height, double t) const {
    return splash.UvRect(width, height, t, splashPanStartTime, panDownSeconds);
}

Glimmerstack::IntRect FlitterwingGame::ComputeSplashDestinationRect(int width, int height) const {
    return splash.DestinationRect(width, height);
}

void FlitterwingGame::StartSplashPanIfDue(double now) {
    // The start time is set when the pan has not started or a reset was asked for.
    if (splashPanStartTime >= 0.0 && !splashPanResetRequested) return;
    splashPanStartTime = now;
    splashPanResetRequested = false;
}

void FlitterwingGame::RenderSplashImage(int width, int height, double t) {
    splash.Draw(width, height, ComputeSplashUvRect(width, height, t));
}

void FlitterwingGame::PresentLoadingSplash(Glimmerstack::Engine& engine, bool force) {
    // Events are polled even when nothing is drawn.
    engine.PollEvents();
    if (!engine.IsWindowValid(lobbyWindow) || !splash.HasPoster()) return;
    const double t = engine.TimeSeconds();
    StartSplashPanIfDue(t);
    if (!splash.PresentDue(t, force)) return;
    const int w = engine.BackbufferWidth(lobbyWindow), h = engine.BackbufferHeight(lobbyWindow);
    if (w <= 0 || h <= 0) return;
    Glimmerstack::RenderTarget& target = engine.WindowRenderTarget(lobbyWindow);
    // The target may refuse the size, so its own size is read back and used from here on.
    target.ResizeIfNeeded(w, h);
    const int W = target.Width(), H = target.Height();
    if (W <= 0 || H <= 0) return;
    // The splash goes straight to the window's single-sample target and is presented. The HUD
    // target is then cleared to transparent, the loading bar is drawn into it, and it is
    // composited and swapped.
    target.BindForRenderSingleSample();
    glViewport(0, 0, W, H);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    RenderSplashImage(W, H, t);
    engine.PresentWindow(lobbyWindow);

    lobbyHudTarget.ResizeIfNeeded(W, H);
    lobbyHudTarget.BindForRender();
    glViewport(0, 0, W, H);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    RenderLoadingBarOverlay(W, H);
    engine.CompositeRenderTargetToWindow(lobbyWindow, lobbyHudTarget, {0, 0, W, H}, {0, 0, W, H}, false);
    engine.SwapOutputWindow(lobbyWindow);
    // The present time is recorded so that PresentDue can judge the next present.
    splash.MarkPresented(t);
}

}  // namespace Flitterwing
