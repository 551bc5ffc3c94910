#pragma once
// The game object: the implementation of the engine's game interface. It owns its parts (each a
// class with private state and a header of its own, listed below), the game-wide objects no part
// holds (developer UI host, menu bar, bindings editor, input copies, local multiplayer, lens
// flares, the lobby window) and every tuning value: the tuning page holds their addresses, so they
// stay plain members here. Its entry points are the ones the engine and the tests call; where the
// work belongs to a part they forward to it, and the glue between parts stays here.
//
// Parts, in declaration order (construction order; destruction runs backwards)
//   splash (game/SplashScreen.h): the loading-screen poster texture, its shader pair and vertex
//     array, the spacing of presents
//   tuningPage (game/TuningPage.h): the inspector and its page, the inspected slot's index, the
//     page's requests (rebuild, debug-slot removal) and the last finite value of every tuning float
//   renderer (game/GameRenderer.h): GPU programs with their uniform locations, cascade and point
//     shadow maps, goal mesh, cascade light matrices, culling statistics and the passes using them
//   map (game/MapScene.h): the map model, its textures and scene, the animated map objects read
//     from its node names and the water node; their kinematic bodies stay with the game
//   droneModel (game/DroneModel.h): the drone and rotor models with their bounds, the drone body
//     object and its renderer
//   cameras (game/GameCameras.h): the scene camera object and component, the lobby view selector
//     and the lobby debug camera, and the camera maths (slot camera state stays in the slots)
//   lights (game/SceneLights.h): the sun and marker light objects and components, the marker
//     blink and placement and the sun's placement around a focus
//   flightWorld (game/FlightWorld.h): the Bullet world, the map's static collision and the
//     kinematic bodies of the animated map objects; the drones' bodies are owned by their
//     slots (each slot's `drone`, game/DroneBody.h) and leave the world before it goes
//   playerSlots (game/PlayerSlots.h): the slots in creation order (records in DronePlayerState.h)
//     and the active player
//   hud (game/FlightHud.h): HUD text renderer and styles, frame statistics, controls table scroll
//
// Index
//   [SECTION] Nested types: slot record names, dynamic map objects
//   [SECTION] Engine callbacks
//   [SECTION] Slots, lobby and player windows       (FlitterwingGame.cpp)
//   [SECTION] Per-frame update and global actions   (FlitterwingGame.cpp)
//   [SECTION] Cameras                               (FlitterwingGame.cpp)
//   [SECTION] Visuals, loading screen               (FlitterwingGame.cpp)
//   [SECTION] Physics, flight model, drone body, map collision, dynamic map
//                                                   (FlitterwingGame_Physics.cpp)
//   [SECTION] Rendering, HUD and tuning page entry points
//                                                   (FlitterwingGame_Hud.cpp, TuningPage.cpp)
//   [SECTION] Members, in declaration order
//
// Construction creates no window and makes no GL call, so everything that needs neither (the
// flight model, the physics world, the slots) works on a game object that never saw OnInit.
// Main thread only; the one background task (the map collision build) touches none of these
// members.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/DearImGui.h"
#include "engine/Engine.h"
#include "engine/RenderTarget.h"
#include "engine/SceneInstance.h"
#include "engine/components/lensFlare/LensFlareRenderer.h"
#include "engine/input/InputCoreBridge.h"
#include "engine/input/System.h"
#include "game/DroneInput.h"
#include "game/DroneModel.h"
#include "game/DronePlayerState.h"
#include "game/FlightHud.h"
#include "game/FlightWorld.h"
#include "game/GameCameras.h"
#include "game/GameRenderer.h"
#include "game/GoalSystem.h"
#include "game/MapScene.h"
#include "game/PlayerSlots.h"
#include "game/SceneLights.h"
#include "game/SplashScreen.h"
#include "game/TuningPage.h"
#include "packages/imguiMenuBar/MenuBar.h"
#include "packages/inputEditorImGui/InputEditor.h"
#include "packages/localMultiplayer/LocalMultiplayer.h"
#include "packages/localMultiplayerImGui/LocalMultiplayerInspector.h"

class btCollisionObject;
class btRigidBody;
class btTransform;

namespace Flitterwing {

class FlitterwingGame : public Glimmerstack::IGame {
public:
    // [SECTION] Nested types ------------------------------------------------------------------

    // The slot record and what it is made of live in game/DronePlayerState.h and game/LineMesh.h;
    // these names keep reaching them through the game.
    using CameraMode = Flitterwing::CameraMode;
    using enum Flitterwing::CameraMode;
    using BalanceMode = Flitterwing::BalanceMode;
    using enum Flitterwing::BalanceMode;
    using HoverMode = Flitterwing::HoverMode;
    using enum Flitterwing::HoverMode;
    using LineMesh = Flitterwing::LineMesh;
    using RotorVisual = Flitterwing::RotorVisual;
    using DronePlayerState = Flitterwing::DronePlayerState;

    // The animated map objects and the parsed node names live in game/MapScene.h.
    using DynamicMapObject = Flitterwing::DynamicMapObject;
    using DynamicMapCommand = Flitterwing::DynamicMapCommand;

    struct DynamicMapCollisionBody {
        DynamicMapCollisionBody() = default;
        DynamicMapCollisionBody(DynamicMapCollisionBody&&) noexcept = default;
        DynamicMapCollisionBody& operator=(DynamicMapCollisionBody&&) noexcept = default;
        int nodeIndex = -1;
        glm::vec3 localCenter{0.0f};
        btRigidBody* body = nullptr;  // with its hull, owned by flightWorld until ClearDynamicMapCollisionBodies
        LineMesh wireMesh;
    };

    // [SECTION] Engine callbacks ----------------------------------------------------------------
    FlitterwingGame();
    ~FlitterwingGame() override;
    FlitterwingGame(const FlitterwingGame&) = delete;
    FlitterwingGame& operator=(const FlitterwingGame&) = delete;

    void OnInit(Glimmerstack::Engine& engine) override;
    void OnUpdate(Glimmerstack::Engine& engine, double dt) override;
    void OnFixedUpdate(Glimmerstack::Engine& engine, double dt) override;
    void OnRender(Glimmerstack::Engine& engine, double dt) override;
    void OnShutdown(Glimmerstack::Engine& engine) override;

    // [SECTION] Slots, lobby and player windows ---------------------------------------------------
    void CreateLobbyWindow(Glimmerstack::Engine& engine);
    void CloseLobbyWindow(Glimmerstack::Engine& engine);
    void SyncLobbyWindowState(Glimmerstack::Engine& engine);
    void ToggleLobbyWindow(Glimmerstack::Engine& engine);
    std::uint32_t CreatePlayerWindow(Glimmerstack::Engine& engine,
                                     const Glimmerstack::packages::localMultiplayer::Player& player,
                                     std::uint32_t placementWindow);
    DronePlayerState& AddDronePlayerForDebug();
    void RemoveLastDebugDronePlayer();
    // The player's slot; a new player takes the first left player's slot, made anew in its place,
    // and only when none is left a slot at the end.
    DronePlayerState& EnsureDronePlayerForMultiplayerPlayer(const Glimmerstack::packages::localMultiplayer::Player& player);
    // Everything a new slot starts with (window, colour, rotors, renderers, body at its start
    // place, camera, goals), for a default slot whose slotIndex is set.
    void StartDronePlayer(DronePlayerState& slot);
    // Drops what the game keeps about `slot` outside it (remembered tuning values, culling
    // statistics), before the slot goes or is made anew.
    void ForgetDronePlayer(const DronePlayerState& slot);
    void HandleMultiplayerEvents(Glimmerstack::Engine& engine);
    void DisconnectPlayer(Glimmerstack::Engine& engine, int playerId, bool closeWindow);
    void RefreshMultiplayerRuntime(Glimmerstack::modules::inputCore::System& globalSystem);

    DronePlayerState& ActivePlayer();
    const DronePlayerState& ActivePlayer() const;
    DronePlayerState* PushActivePlayer(DronePlayerState& slot);
    void PopActivePlayer(DronePlayerState* previous);
    static bool IsPlayerSlotActive(const DronePlayerState& slot);
    int ActivePlayerSlotCount() const;
    DronePlayerState* FindDronePlayerByMultiplayerId(int id);
    const DronePlayerState* FindDronePlayerByMultiplayerId(int id) const;

    void UpdateGoals();
    void BuildDefaultGoals(DronePlayerState& slot);
    void BuildDefaultGoals();

    // [SECTION] Per-frame update and global actions -----------------------------------------------
    void HandleGlobalActions(Glimmerstack::Engine& engine, const DroneControlState& control);
    void ApplyControlToPlayer(DronePlayerState& slot, const DroneControlState& control);
    void CycleBalanceMode();
    void CycleHoverMode();
    void CaptureHoverTargetForMode(DronePlayerState& slot);
    const char* BalanceModeDisplayName() const;
    const char* HoverModeDisplayName() const;
    static const char* BalanceModeName(int mode);
    static const char* HoverModeName(int mode);

    // [SECTION] Cameras ----------------------------------------------------------------------------
    void ApplyCameraInput(const DroneControlState& control, float dt);
    void ResetCameraView(CameraMode mode);
    void ResetActiveCameraView();
    static glm::quat LookRotationWorldUpLH(const glm::vec3& forward, const glm::vec3& up);
    void UpdateDebugFlyCamera(const Glimmerstack::Input& input, float dt);
    void UpdateLobbyDebugFlyCamera(const Glimmerstack::Input& input, float dt);
    int LobbyCameraPlayerIndex() const;
    int LobbyCameraViewCount() const;
    bool LobbyCameraDebugActive() const;
    void CycleLobbyCamera();

    // [SECTION] Visuals and loading screen -----------------------------------------------------------
    void LoadVisualAssets();
    void SetupRenderers();
    void SetupPlayerRenderers(DronePlayerState& slot);
    void ConfigureDronePlayerVisuals(DronePlayerState& slot);
    void UpdateRotorVisualSpin(float dt);
    void UpdateRotorSceneTransforms();
    void CreatePointShadowMap();
    void DestroyPointShadowMap();
    // Makes the cube of every light whose shadow switch is on and frees the others; a new cube
    // starts cleared to the far depth.
    void SyncPointShadowCubes();
    // The LUT file every window grades through, as configured (found by the asset search).
    static constexpr const char* kLutCubePath = "assets/luts/postprocess.cube";
    void ApplyWindowPresentationSettings(Glimmerstack::Engine& engine, std::uint32_t window);
    void ApplyPresentationSettingsToAllWindows(Glimmerstack::Engine& engine);
    void DebugLogFrameState(double dt);
    void DebugLogPhysicsState(const char* tag);
    static bool IsFiniteVec3(const glm::vec3& v);
    static bool IsFiniteQuat(const glm::quat& q);

    void LoadSplashTexture();
    void InitSplashRenderer();
    void DestroySplashRenderer();
    void DestroySplashTexture();
    glm::vec4 ComputeSplashUvRect(int width, int height, double timeSeconds) const;
    Glimmerstack::IntRect ComputeSplashDestinationRect(int width, int height) const;
    void RenderSplashImage(int width, int height, double timeSeconds);
    void PresentLoadingSplash(Glimmerstack::Engine& engine, bool force);
    // Starts the poster's pan at `now` when it never started or a restart was asked for.
    void StartSplashPanIfDue(double now);

    // [SECTION] Physics ------------------------------------------------------------------------------
    void InitPhysics();
    void ShutdownPhysics();
    void SyncDroneBodyFromPhysics();
    // A drone this far below the lowest point of the map's collision has left the map for good.
    static constexpr float kLostBelowMapMeters = 100.0f;
    // Catches the active slot's drone once it is lost below the map (it counts as crashed) and
    // holds it still where it was caught; a reset or a flip lets it go.
    void HoldDroneLostBelowMap();
    float RaycastGroundDistance(const glm::vec3& origin, float maxDistance) const;
    void ApplyDronePhysics(float dt);

    void RebuildDroneRigidBody();
    void BuildDroneRigidBody(DronePlayerState& slot);
    btTransform MakeRotorCollisionTransform(const RotorVisual& rotor) const;
    void UpdateDroneCollisionRotorTransforms(bool recomputeBounds);
    void ClearDroneCollisionShapes();
    void DestroyDronePlayerPhysics(DronePlayerState& slot);
    void ResetDroneToSpawn();
    void FlipDroneUprightCurrentPosition();
    void BuildDroneColliderWireMesh();

    void RebuildMapRigidBody(Glimmerstack::Engine* engine);
    void BuildMapColliderWireMesh();

    static bool HasDynamicMapCommand(std::string_view name) { return MapScene::HasDynamicMapCommand(name); }
    static bool IsMapWaterNodeName(std::string_view name) { return MapScene::IsMapWaterNodeName(name); }
    static DynamicMapCommand ParseDynamicMapCommand(std::string_view name, float defaultSeconds) {
        return MapScene::ParseDynamicMapCommand(name, defaultSeconds);
    }
    // The water settings of the tuning page, as the map's water node takes them.
    MapWaterSettings MapWater() const { return {waterAmplitude, waterFrequency, waterSpeed}; }
    void IndexDynamicMapObjects();
    void UpdateDynamicMapObjects(double timeSeconds);
    void SyncWaterDisplacementComponent();
    void RebuildDynamicMapCollisionBodies();
    void UpdateDynamicMapCollisionBodies();
    void ClearDynamicMapCollisionBodies();

    // [SECTION] Rendering, HUD and tuning page entry points ---------------------------------------------
    // The calls the simulation makes into the HUD, the developer UI pass and the tuning page.
    void InitFpsHud();
    void DestroyFpsHud();
    void UpdateFpsHud(double dt);  // takes the fixed-step count of the frame
    void EvaluateEndMessages();
    void ClearEndMessage();
    void DrawUi(Glimmerstack::Engine& engine);
    std::string BuildLoadingProgressText() const;
    void RenderLoadingBarOverlay(int width, int height);
    void BuildInspector();
    void ApplyInspectorEdits(Glimmerstack::Engine& engine);
    // Every float the tuning page edits (of the game and of `slot` when given): a value that is
    // not finite takes the last finite value remembered for it, or its default. The table is the
    // tuning page's; the constructor remembers the defaults.
    void RestoreNonFiniteTuningValues(DronePlayerState* slot);
    void RememberTuningValues(DronePlayerState* slot);
    // Drops what the table remembers for the floats of `slot`.
    void ForgetTuningValues(const DronePlayerState& slot);

    // [SECTION] Members, in declaration order ------------------------------------------------------
    bool frameLogEnabled = false;
    bool physicsLogEnabled = false;
    int frameLogEvery = 20;
    std::uint64_t frameLogCounter = 0;
    std::uint64_t physicsLogCounter = 0;
    int physicsLogEvery = 120;
    bool uiTraceEnabled = false;
    std::uint32_t lobbyWindow = 0;

    SplashScreen splash;  // the poster, its shader pair and the last present time
    double splashPanStartTime = -1.0;
    bool splashPanResetRequested = false;
    // Category Splash
    bool previewActive = false;                 // "Preview Active"
    float panDownSeconds = 60.0f;               // "Pan Down Seconds"
    float previewLoadProgress = 0.55f;          // "Preview Load Progress"
    glm::vec4 splashBlackColor{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 splashRedColor{0.94509804f, 0.28235295f, 0.20784314f, 1.0f};
    glm::vec4 splashWhiteColor{1.0f};
    glm::vec4 splashProgressTextColor{1.0f};
    glm::vec4 splashDetailTextColor{1.0f};
    glm::vec2 splashProgressTextPos{0.39f, 0.82f};
    glm::vec2 splashDetailTextPos{0.61f, 0.9f};
    float splashProgressTextSize = 50.0f;
    float splashDetailTextSize = 40.0f;
    glm::vec2 splashBlackCorners[4] = {{0.15f, 0.79f}, {0.6f, 0.79f}, {0.63f, 0.89f}, {0.18f, 0.89f}};
    glm::vec2 splashRedCorners[4] = {{0.4f, 0.85f}, {0.85f, 0.85f}, {0.83495f, 0.917f}, {0.37495f, 0.917f}};
    glm::vec2 splashWhiteCorners[4] = {{0.179f, 0.86f}, {0.84f, 0.86f}, {0.836f, 0.88f}, {0.185f, 0.88f}};
    std::string loadingDetailText = "Preparing";

    Glimmerstack::debug::DearImGui debugUi;
    // The menu bar holds the addresses of the tool windows' open flags: once registered (OnInit),
    // the editor and the inspector never move, which a member of a game that is never copied gives.
    Glimmerstack::packages::imguiMenuBar::MenuBar menuBar;
    Glimmerstack::packages::inputEditorImGui::InputEditor inputEditor;
    // The tuning page's rows hold addresses of game members and of the inspected slot; the page
    // is rebuilt (BuildInspector) whenever those could move. game/TuningPage.h.
    TuningPage tuningPage;
    DroneInput droneInput;
    // This frame's raw input with nothing of the lobby window withheld, built only while the
    // bindings editor captures; the game itself never evaluates it.
    Glimmerstack::modules::inputCore::RawInputFrame captureFrame;
    Glimmerstack::packages::localMultiplayer::Manager multiplayer;
    // The players evaluated this frame, a copy kept as a member so that its storage is reused.
    std::vector<Glimmerstack::packages::localMultiplayer::Player> framePlayers;
    // The windows whose input this frame reads, kept as a member for the same reason.
    std::vector<Glimmerstack::InputCoreWindowSource> frameSources;
    Glimmerstack::modules::inputCore::System lobbyInputSystem;
    Glimmerstack::packages::localMultiplayerImGui::InspectorState multiplayerPage;

    // Programs, shadow maps, point-shadow cubes, goal mesh and the passes that use them.
    GameRenderer renderer;

    MapScene map;  // the map model, its textures and scene, the animated objects, the water node
    std::vector<DynamicMapCollisionBody> dynamicMapCollisionBodies;
    bool frustumCulling = true;   // "Frustum Culling"
    int debugCullingSource = 0;   // "Debug Culling Source"
    // Category Dynamic Map
    float dynamicSpeedScale = 1.0f;        // "Speed Scale"
    float dynamicDefaultSeconds = 4.0f;    // "Default Seconds"
    float waterAmplitude = 0.5f;           // "Water Amplitude m"
    float waterFrequency = 0.45f;          // "Water Frequency"
    float waterSpeed = 0.65f;              // "Water Speed"

    DroneModel droneModel;  // drone and rotor models, their bounds, the drone body object and renderer
    GameCameras cameras;    // the scene camera, the lobby view selector and the lobby debug camera
    SceneLights lights;     // the sun and the five marker lights, their objects and components
    bool markerLightsEnabled = true;       // "Enabled" (Marker Lights)
    bool markerLightsBlink = true;         // "Blink"
    double gameTime = 0.0;
    float markerBlinkHz = 1.0f;            // "Blink Hz"
    float markerBlinkDuty = 0.5f;          // "Blink Duty"
    float markerIntensity = 1.0f;          // "Intensity" (Marker Lights)
    float markerRange = 0.4f;              // "Range"
    glm::vec3 markerLocalOffset{0.0f, -2.3f, 0.0f};
    float markerTopIntensity = 1.0f;       // "Top Intensity"
    float markerTopRange = 2.5f;           // "Top Range"
    glm::vec3 markerTopOffset{0.0f, 3.0f, 0.0f};
    // Category Shadows Point
    bool pointShadows = false;
    bool topPointShadows = true;
    bool pointShadowCastDrone = true;
    float pointShadowNear = 0.0050000004f;
    float pointShadowBias = 0.0015f;
    float pointShadowNormalOffset = 0.0015f;
    float pointShadowFovPad = 1.0f;
    float topShadowBias = 0.0015f;
    float topShadowNormalOffset = 0.0015f;

    // Declared before `playerSlots`, whose drone bodies live in its world: the slots go first.
    FlightWorld flightWorld;
    LineMesh mapColliderWire;
    bool mapColliderWirePending = false;  // a map mesh exists whose wireframe was not built yet
    PlayerSlots playerSlots;              // the slots and the active player
    bool paused = false;
    bool playerLeftByRequest = false;
    bool firstJoinHandled = false;
    glm::vec3 appliedBodyScale{1.0f, 0.3f, 1.0f};
    glm::vec3 appliedRotorScale{0.1f, 0.3f, 0.1f};
    float appliedMass = 0.7f;
    int defaultCameraMode = 1;
    int inspectorCameraMode = 1;
    glm::vec3 mountedOffset{0.0f, 0.010000001f, 0.120000005f};  // "Mounted Offset"
    glm::vec3 orbitOffset{0.0f, 0.293f, -1.0100001f};           // "Orbit Offset"
    float defaultOrbitDistance = 1.0100001f;
    float inspectorOrbitDistance = 1.0100001f;
    float orbitMinDistance = 0.1f;
    float orbitMaxDistance = 3.5f;
    float mouseLookSens = 0.01f;         // "Mouse Look Sens"
    float zoomSpeed = 0.120000005f;      // "Zoom Speed"
    float cameraObstructionPadding = 0.25f;
    float cameraObstructionMinDistance = 0.3f;
    float lobbyOrbitRadius = 5.0f;
    float lobbyOrbitHeight = 1.7f;
    float lobbyOrbitSpeed = 0.28f;
    float debugMoveSpeed = 0.8f;         // "Debug Move Speed"
    float debugLookSens = 0.0025f;       // "Debug Look Sens"
    glm::vec3 mapScale{1.0f};
    // Category Drone Placement
    glm::vec3 spawnPosition{-16.0f, 0.1f, -63.0f};  // "Spawn Position"
    float spawnHeadingDeg = 66.0f;                   // "Spawn Heading Deg"
    // Category Rotors
    glm::vec3 rotorScale{0.1f, 0.3f, 0.1f};          // "Rotor Scale"
    float spinMultiplier = 8200.0f;                  // "Spin Multiplier"
    // Category Drone Physics
    glm::vec3 bodyScale{0.1f, 0.030000001f, 0.1f};   // "Body Scale"
    float forcePerRotor = 4.5f;                      // "Force / Rotor"
    float pitchRotorMix = 0.1f;
    float rollRotorMix = 0.1f;
    float yawRotorMix = 0.2f;
    float pitchTorque = 0.002f;
    float rollTorque = 0.002f;
    float yawTorque = 0.1f;
    float droneLinearDamping = 0.08f;
    float droneAngularDamping = 0.5f;
    float massKg = 0.7f;                             // "Mass Kg"
    float fixedStepAccumulator = 0.0f;
    float fixedStepSeconds = 0.004166667f;           // "Fixed Step Seconds"
    std::uint32_t fixedStepCounter = 0;
    FlightHud hud;  // HUD text renderer, styles, frame statistics, controls table scroll
    bool mapBuildActive = false;
    float mapBuildProgress = 0.0f;
    float imguiUiScale = 1.2f;                        // "ImGui UI Scale"
    bool showGoalBoxes = true;                        // "Show Goal Boxes"
    glm::vec4 background{0.448148f, 0.76768f, 0.915612f, 1.0f};
    bool lut = true;                                  // "LUT"
    bool appliedLut = true;
    int antiAliasing = 2;                             // "Anti Aliasing": 0 None, 1 FXAA, 2 SSAA 2x
    int appliedAntiAliasing = 2;
    bool supersampleFallbackLogged = false;  // a window was once too large for "SSAA 2x"
    Glimmerstack::components::lensFlare::LensFlareRenderer lensFlares;
    // The flare sources of the window being drawn, storage kept from window to window.
    std::vector<Glimmerstack::components::lensFlare::Source> lensFlareSources;
    // Category Lens Flares
    bool flaresEnabled = true;
    bool flaresSun = true;
    bool flaresMarkers = true;
    float flareGlobalIntensity = 0.98f;
    float flareSourceDotIntensity = 1.11f;
    float flareSourceDotRadiusScale = 11.25f;
    float flareArtifactRadiusScale = 4.3f;
    float flareEdgeFade = 0.061f;
    bool flareGhostsEnabled = true;
    float flareGhosts = 1.41f;
    bool flareHaloEnabled = true;
    float flareHalo = 0.54f;
    bool flareStreaksEnabled = true;
    float flareStreaks = 0.49f;
    float flareSunScale = 0.47f;
    float flareSunAngularRadiusDeg = 1.026f;
    float flareMarkerScale = 0.63f;
    float flareMarkerEmitterRadius = 0.016f;
    float flareMarkerPower = 0.3f;
    float flareMarkerMinRadiusPx = 1.0f;
    float flareMarkerMaxRadiusPx = 5.0f;
    bool flareOcclusion = true;
    float flareOcclusionBias = 0.04f;
    // Category Sun (colour and intensity live on the sun light component)
    float sunYaw = 0.825f;
    float sunPitch = -0.94f;
    float sunDistance = 500.0f;
    // Category Ambient Light
    glm::vec3 ambientColor{1.0f};
    float ambientIntensity = 0.26f;
    // Category Shadows Cascades
    float cascadeNear = 0.1f;
    float cascadeHalf[3] = {0.63000005f, 25.0f, 130.0f};
    float cascadeFar[3] = {60.0f, 110.0f, 260.0f};
    float cascadeCenter[3] = {0.0f, 0.25f, 0.45f};
    float cascadeBiasMax[3] = {0.012f, 0.05f, 0.030000001f};
    float cascadeNormalOffset[3] = {0.0f, 0.05f, 0.23f};
    float slopeOffsetFactor = 1.3f;
    float slopeOffsetUnits = 2.0f;
    bool uiVisible = false;
    bool showTelemetryHud = false;
    bool showLobbyKeybindingsHud = true;
    Glimmerstack::RenderTarget lobbyHudTarget;
    bool showCollisionWireframe = false;
    std::string lutStatusText = "Runtime LUT: assets/luts/postprocess.cube";
    // The LUT file the windows' passes found, set once the engine runs: the tuning page's LUT
    // buttons convert that file, wherever it went meanwhile. Null before then.
    std::shared_ptr<const Glimmerstack::postprocessing::FoundLutFiles> lutFilesFound;
    // Category Drone Assist
    float autoLevelStrength = 0.45f;
    float autoLevelDamping = 0.18f;
    float assistMaxPitchRoll = 0.45f;
    float assistFadeStart = 0.05f;
    float assistFadeEnd = 0.35f;
    // Category Drone Hover
    float groundRay = 10.0f;
    float shiftSpeed = 0.5f;
    float heightStrength = 18.0f;
    float heightDamping = 5.2f;
    float maxDesiredForce = 18.0f;
    float maxSinkForce = 2.0f;
    float landingGroundDistance = 0.05f;
    float landingTargetBelowCurrent = 0.03f;
    // Category Drone Panic
    float brakeLeanPerSpeed = 0.75f;
    float brakeMaxLean = 0.42f;
    float brakeMinSpeed = 0.2f;
    float panicBrakeLeanPerSpeed = 1.6f;
    float panicBrakeMaxLean = 1.3f;
    float panicBrakeSettleSpeed = 7.61f;
    float panicBrakePrediction = 1.0f;
    float panicMaxPitchRoll = 0.95f;
    float panicHoverGroundHeight = 2.0f;

    // [SECTION] Rendering and HUD -------------------------------------------------------------------
    // Window frames, cameras, shadows, lit pass, goal boxes, collision wireframe, lens flares
    // (FlitterwingGame_Render.cpp); flight HUD, end messages, controls table, loading overlay and
    // developer UI pass (FlitterwingGame_Hud.cpp).

    using FrameRenderContext = GameRenderer::FrameRenderContext;
    using FrustumCullingStatsRow = GameRenderer::FrustumCullingStatsRow;

    // Window frames
    void RenderPlayerWindow(Glimmerstack::Engine& engine, std::uint32_t window, DronePlayerState& slot,
                            bool drawDebugUi, double dt);
    bool BeginHudTarget(Glimmerstack::RenderTarget& target, int width, int height);
    Glimmerstack::RenderTarget& SizeSceneTarget(Glimmerstack::Engine& engine, std::uint32_t window, int width,
                                                int height);
    void RenderLobbyWindow(Glimmerstack::Engine& engine);
    void RenderCascadePasses();
    void FillFrameSceneFields(FrameRenderContext& ctx, float aspect);

    // Cameras
    void UpdateCameraTransform(float dt);
    glm::vec3 ResolveCameraObstruction(const glm::vec3& pivot, const glm::vec3& desired, float minDistance,
                                       float margin, const btCollisionObject* ignore) const;
    glm::vec3 UpdateLobbyCameraTransform(Glimmerstack::Engine& engine);
    glm::mat4 BuildPlayerCullingViewProj(DronePlayerState& slot, float aspect);

    // Sun and cascades
    void UpdateSunTransformForFocus(const glm::vec3& focus);
    void UpdateSunTransform();
    void UpdateLightMatricesForFocus(const glm::vec3& focus);
    void UpdateLightMatrices();
    // The mesh-space bounding sphere of a drone or rotor renderer; false for any other mesh.
    bool ShadowCasterSphere(const Glimmerstack::MeshRendererComponent& renderer, glm::vec3& center,
                            float& radius) const;
    // True when a drone or rotor mesh at `model` lies wholly outside the planes.
    bool IsShadowCasterCulled(const std::array<glm::vec4, 6>& planes, const glm::mat4& model,
                              const Glimmerstack::MeshRendererComponent& renderer) const;

    // Point lights
    float MarkerBlinkFactor() const;
    glm::vec3 MarkerWorldPosition(const DronePlayerState& slot, int light) const;
    void UpdatePointLightsForPlayer(const DronePlayerState& slot);
    void PopulateActivePlayerPointLights(FrameRenderContext& ctx) const;
    void RenderPointShadowPass();

    // Lit pass and culling
    void BeginLitPass(const FrameRenderContext& ctx);
    void RenderSceneLit(const Glimmerstack::SceneInstance& sceneInstance, const FrameRenderContext& ctx);
    void EndLitPass();
    void EnsureFrustumCullingStatsRows();
    int FrustumCullingStatsIndexForPlayer(const DronePlayerState& slot) const;
    // Counts one scene's mesh objects as drawn or culled against cullViewProj; draws the drawn
    // ones through `draw` (no GL here, so the culling is testable without a context).
    void CullScene(const Glimmerstack::SceneInstance& sceneInstance, const glm::mat4& cullViewProj, int& drawn,
                   int& culled,
                   const std::function<void(const Glimmerstack::GameObject&, const Glimmerstack::MeshRendererComponent&)>&
                       draw) const;

    // Drone and rotor matrices
    glm::vec3 DroneLocalPointToWorld(const glm::vec3& local) const;
    glm::vec3 DroneLocalPointToWorld(const DronePlayerState& slot, const glm::vec3& local) const;
    glm::mat4 GetDroneRenderMatrix() const;
    glm::mat4 GetRotorWorldMatrix(const RotorVisual& rotor) const;

    // Goal boxes, collision wireframe, lens flares
    void RenderGoalBoxes(const glm::mat4& viewProj, int width, int height);
    void RenderCollisionWireframe(const glm::mat4& viewProj, int width, int height);
    void RenderLensFlares(const FrameRenderContext& ctx, int width, int height);
    float ComputeLensFlareVisibility(const glm::vec3& from, const glm::vec3& to, float bias) const;
    std::vector<Glimmerstack::components::lensFlare::Source> BuildLensFlareSources(const FrameRenderContext& ctx,
                                                                                   float focal) const;
    // The same sources written over `sources`.
    void BuildLensFlareSources(const FrameRenderContext& ctx, float focal,
                               std::vector<Glimmerstack::components::lensFlare::Source>& sources) const;
    Glimmerstack::components::lensFlare::Config LensFlareConfig() const;

    // Flight HUD and end messages
    void RenderFpsHud(int w, int h, const Glimmerstack::modules::inputCore::System& system, bool showControls);
    void RebuildHudPanelTexts(DronePlayerState& slot) const;
    std::string BuildFpsHudText() const;
    void RenderHudText(std::string_view text, Glimmerstack::font::TextStyle style, float x, float y);
    bool IsDroneUpsideDownGrounded() const;
    std::string BuildEndMessageText() const;

    // Developer UI, controls table, loading overlay
    void DrawTelemetryHud();
    void RenderButtonMappingsHud(int width, int height, const Glimmerstack::modules::inputCore::System& system);
    float LoadingProgress() const;
    void RenderLoadingShapeQuad(const std::array<glm::vec2, 4>& corners, const glm::vec4& color, int width,
                                int height);
    float ScaleSplashFontPx(float px, int width, int height) const;
    std::string BuildLoadingDetailText() const;
    void RenderLoadingProgressText(int width, int height);
    void RenderLoadingDetailText(int width, int height);

};

// Player colours, chosen by slot index modulo 6.
inline const glm::vec3 slotColors[6] = {
    {0.15f, 0.75f, 1.0f}, {1.0f, 0.55f, 0.12f}, {0.35f, 0.9f, 0.35f},
    {1.0f, 0.85f, 0.2f},  {0.9f, 0.35f, 1.0f},  {1.0f, 0.25f, 0.25f},
};

}  // namespace Flitterwing
