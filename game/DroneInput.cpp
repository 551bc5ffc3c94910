/*
 * Defines the game's input schema and reads it back each frame. BuildSchema fills a fresh registry
 * with four maps (Lobby, Game, Drone, Camera), their actions, descriptions, bindings and
 * processors, then activates the default input group and rebuilds the runtime. ResolveHandles
 * looks up each action by map and name in that registry, and Read turns the runtime's current
 * values for those handles into a DroneControlState, with any handle the runtime gives nothing for
 * reading as zero or false. BuildRawFrame fills `rawFrame` from the windows' input.
 */
#include "game/DroneInput.h"

#include "engine/Key.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/Offset.h"
#include "engine/input/Scale.h"
#include "engine/input/SphericalClamp.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

namespace Flitterwing {
namespace {

using namespace Glimmerstack::modules::inputCore;

// Every keyboard binding this file makes is given this layout mode.
constexpr KeyboardLayoutMode kByCharacter = KeyboardLayoutMode::ByCharacter;

namespace Key = Glimmerstack::Key;

// A stick reaches at most this magnitude after the schema's pitch/roll scale.
constexpr float kStickPitchRollScale = 0.1f;

// Each helper makes a new processor, so no two bindings share one; Deadzone covers every channel
// unless told otherwise.
std::shared_ptr<Processor> Deadzone(float deadzone, Channels channels = kChannelsAll) {
    auto p = std::make_shared<DeadzoneProcessor>();
    p->deadzone = deadzone;
    p->channels = channels;
    return p;
}
std::shared_ptr<Processor> Scale(float scale) {
    auto p = std::make_shared<ScaleProcessor>();
    p->scale = scale;
    return p;
}
std::shared_ptr<Processor> Offset(float offset) {
    auto p = std::make_shared<OffsetProcessor>();
    p->offset = offset;
    return p;
}
std::shared_ptr<Processor> Clamp(float minValue, float maxValue) {
    auto p = std::make_shared<ClampProcessor>();
    p->minValue = minValue;
    p->maxValue = maxValue;
    return p;
}
std::shared_ptr<Processor> SphericalClamp(float maxLength, Channels channels) {
    auto p = std::make_shared<SphericalClampProcessor>();
    p->maxLength = maxLength;
    p->channels = channels;
    return p;
}

// The given processors are appended, in their order, after any the binding already carries.
Binding WithProcessors(Binding binding, std::vector<std::shared_ptr<Processor>> processors) {
    for (auto& p : processors) binding.processors.push_back(std::move(p));
    return binding;
}

// Adds keyboard, joystick and gamepad bindings, in that order, to one button action; AddGameMap
// uses it only when a row has both a joystick and a gamepad button.
void AddButtonDeviceBindings(ActionDesc& action, int key, int joystickButton, int gamepadButton) {
    action.bindings.push_back(Registry::KeyButton(action.name, key, kByCharacter));
    action.bindings.push_back(Registry::JoystickButton(action.name, joystickButton, -1));
    action.bindings.push_back(Registry::GamepadButton(action.name, gamepadButton, -1));
}

// Starts from the key composite and puts the two given bindings in its first and second child,
// negative then positive, so buttons of any device can drive a one-dimensional axis; the composite
// must have at least two children.
Binding MakeButtonCompositeAxis1D(const std::string& actionName, const Binding& negative, const Binding& positive) {
    Binding composite = Registry::CompositeKeyAxis1D(actionName);
    composite.children[0] = negative;
    composite.children[1] = positive;
    return composite;
}

// One button action: `name` is what FindAction and ResolveButton look it up by, `display` its
// shown name, and `help` becomes its description.
struct ButtonRow {
    const char* name;
    const char* display;
    const char* help;
    int key;
    int joystickButton;  // -1: none
    int gamepadButton;   // -1: none
};

// Keyboard only: AddLobbyMap reads just `key` from these rows.
const ButtonRow kLobbyActions[] = {
    {"QuitGame", "Quit Game", "Quit the game. Keyboard: T.", Key::T, -1, -1},
    {"PauseResume", "Pause / Resume", "Pause or resume the drones. Keyboard: Escape.", Key::Escape, -1, -1},
    {"ToggleLobbyWindow", "Lobby Window Toggle", "Open or close the lobby window. Keyboard: O.", Key::O, -1, -1},
    {"CycleLobbyCamera", "Cycle Lobby Camera",
     "Cycle lobby camera: map, players, debug when UI is visible. Keyboard: C.", Key::C, -1, -1},
    {"ToggleUi", "Toggle UI", "Show or hide all ImGui UI. Keyboard: F10.", Key::F10, -1, -1},
    {"ToggleLobbyKeybindingsHud", "Binding HUD Toggle", "Show or hide the lobby keybindings overlay. Keyboard: L.",
     Key::L, -1, -1},
};

// PauseResume and ToggleLobbyWindow also stand in kLobbyActions with the same names, keys and help
// text. Rows with -1 in both device columns get only their key.
const ButtonRow kGameActions[] = {
    {"Join", "Join", "Join local multiplayer. Keyboard: Tab. Joystick: button 1. Gamepad: Start/Menu.", Key::Tab, 1, 7},
    {"PauseResume", "Pause / Resume", "Pause or resume the drones. Keyboard: Escape.", Key::Escape, -1, -1},
    {"ToggleLobbyWindow", "Lobby Window Toggle", "Open or close the lobby window. Keyboard: O.", Key::O, -1, -1},
    {"Disconnect", "Disconnect",
     "Disconnect this local multiplayer player. Keyboard: Backspace. Joystick: button 10. Gamepad: Back/View.",
     Key::Backspace, 10, 6},
    {"ToggleCameraMode", "Toggle Camera Mode",
     "Switch between mounted and orbit follow camera. Keyboard: C. Joystick: button 4. Gamepad: X.", Key::C, 4, 2},
    {"ToggleTelemetryHud", "Toggle Telemetry HUD", "Show or hide the telemetry HUD. Keyboard: F8.", Key::F8, -1, -1},
    {"ToggleKeybindingsHud", "Binding HUD Toggle",
     "Show or hide the keybindings overlay. Keyboard: H. Joystick: button 5. Gamepad: right thumb.", Key::H, 5, 10},
    {"ToggleCollisionWireframe", "Toggle Collision Wireframe", "Show or hide collision wireframe. Keyboard: F3.",
     Key::F3, -1, -1},
    {"ResetDrone", "Reset Drone",
     "Reset the drone to spawn. Keyboard: R. Joystick: button 6. Gamepad: right bumper.", Key::R, 6, 5},
    {"ResetCamera", "Reset Camera", "Reset the active camera view. Keyboard: M. Joystick: button 7.", Key::M, 7, -1},
    {"FlipDroneUpright", "Flip Drone Upright",
     "Flip the drone upright in place. Keyboard: V. Joystick: button 8. Gamepad: left bumper.", Key::V, 8, 4},
    {"ToggleAutoLevel", "Cycle Balance Mode",
     "Cycle drone balance mode. Keyboard: B. Joystick: button 2. Gamepad: A.", Key::B, 2, 0},
    {"CycleHoverMode", "Cycle Hover Mode", "Cycle drone hover mode. Keyboard: N. Joystick: button 3. Gamepad: Y.",
     Key::N, 3, 3},
    {"PanicBrake", "Panic Brake",
     "Hold panic brake and hover near ground. Keyboard: P. Joystick: trigger button 0. Gamepad: B.", Key::P, 0, 1},
};

// Every action is added before any is looked up, so no push_back runs while a pointer from
// FindAction is held.
void AddLobbyMap(Registry& registry) {
    const std::uint32_t index = registry.AddMap("Lobby");
    // Only the Lobby map sets this; the other three maps keep the registry's default.
    registry.maps[index].deviceGroupScoped = false;
    for (const ButtonRow& row : kLobbyActions) {
        registry.maps[index].actions.push_back(Registry::Button(row.name, row.display, true));
    }
    for (const ButtonRow& row : kLobbyActions) {
        ActionDesc* action = registry.FindAction("Lobby", row.name);
        // A name FindAction cannot find is skipped.
        if (!action) continue;
        action->description = row.help;
        // Assigned, not appended: the action ends up with exactly this one key binding.
        action->bindings = {Registry::KeyButton(row.name, row.key, kByCharacter)};
    }
}

void AddGameMap(Registry& registry) {
    const std::uint32_t index = registry.AddMap("Game");
    for (const ButtonRow& row : kGameActions) {
        registry.maps[index].actions.push_back(Registry::Button(row.name, row.display, true));
    }
    for (const ButtonRow& row : kGameActions) {
        ActionDesc* action = registry.FindAction("Game", row.name);
        if (!action) continue;
        action->description = row.help;
        // Three cases by device columns: both set (Join: Tab, joystick 1, gamepad 7) gives all
        // three bindings; only the joystick set (ResetCamera: M, joystick 7) gives key and
        // joystick; neither set gives the key alone. A row with only a gamepad button would also
        // get the key alone.
        if (row.joystickButton >= 0 && row.gamepadButton >= 0) {
            AddButtonDeviceBindings(*action, row.key, row.joystickButton, row.gamepadButton);
        } else {
            action->bindings.push_back(Registry::KeyButton(row.name, row.key, kByCharacter));
            if (row.joystickButton >= 0) {
                action->bindings.push_back(Registry::JoystickButton(row.name, row.joystickButton, -1));
            }
        }
    }
}

// Four axis actions; each is then found by name and given its description, bindings and
// processors.
void AddDroneMap(Registry& registry) {
    const std::uint32_t index = registry.AddMap("Drone");
    auto& actions = registry.maps[index].actions;
    actions.push_back(Registry::Axis1D("Throttle", "Throttle", true));
    actions.push_back(Registry::Axis2D("PitchRoll", "Pitch / Roll", true));
    actions.push_back(Registry::Axis1D("Yaw", "Yaw", true));
    actions.push_back(Registry::Axis1D("ShiftHoverHeight", "Shift Hover Height", true));

    if (ActionDesc* a = registry.FindAction("Drone", "Throttle")) {
        a->description = "Throttle. Keyboard: Left Ctrl / Space. Joystick: axis 3. Gamepad: right trigger.";
        a->bindings.push_back(Registry::KeyCompositeAxis1D(a->name, Key::LeftControl, Key::Space, kByCharacter));
        // Joystick axis 3 is turned upside down and shifted onto 0..1: past the 0.02 deadzone, -1
        // becomes -1 × -0.5 + 0.5 = 1 and +1 becomes 0, with the centre at 0.5.
        a->bindings.push_back(WithProcessors(Registry::JoystickAxis1D(a->name, 3, 1.0f, -1),
                                             {Deadzone(0.02f), Scale(-0.5f), Offset(0.5f)}));
        // Gamepad axis 5 keeps its direction: -1 × 0.5 + 0.5 = 0 and +1 gives 1.
        a->bindings.push_back(WithProcessors(Registry::GamepadAxis1D(a->name, 5, 1.0f, -1),
                                             {Deadzone(0.02f), Scale(0.5f), Offset(0.5f)}));
        // Kept on the action rather than on one binding: the throttle value is held to 0..1.
        a->gameProcessors.push_back(Clamp(0.0f, 1.0f));
    }
    if (ActionDesc* a = registry.FindAction("Drone", "PitchRoll")) {
        a->description = "Pitch / roll. Keyboard: A/D and S/W. Joystick: axes 0/1. Gamepad: left stick.";
        // The key composite carries no Scale processor, unlike the stick bindings below.
        a->bindings.push_back(Registry::KeyCompositeAxis2D(a->name, Key::A, Key::D, Key::S, Key::W, kByCharacter));
        // Stick bindings are scaled by kStickPitchRollScale after a 0.12 deadzone, so a full stick
        // reaches 0.1; Read divides by the same constant to get the stick's own deflection back.
        a->bindings.push_back(WithProcessors(Registry::JoystickAxis2D(a->name, 0, 1, 1.0f, -1.0f, -1),
                                             {Deadzone(0.12f), Scale(kStickPitchRollScale)}));
        a->bindings.push_back(WithProcessors(Registry::GamepadAxis2D(a->name, 0, 1, 1.0f, -1.0f, -1),
                                             {Deadzone(0.12f), Scale(kStickPitchRollScale)}));
        // The length of X and Y together is capped at 1, so a diagonal cannot exceed what one axis
        // reaches alone. The 0.01 deadzone that follows is a tenth of the 0.1 a full stick
        // reaches.
        a->gameProcessors.push_back(SphericalClamp(1.0f, kChannelX | kChannelY));
        a->gameProcessors.push_back(Deadzone(0.01f));
    }
    if (ActionDesc* a = registry.FindAction("Drone", "Yaw")) {
        a->description = "Yaw. Keyboard: Q / E. Joystick: twist axis. Gamepad: right stick X.";
        a->bindings.push_back(Registry::KeyCompositeAxis1D(a->name, Key::Q, Key::E, kByCharacter));
        // The joystick's twist axis gets a much wider deadzone (0.35) than the gamepad's stick
        // (0.12).
        a->bindings.push_back(WithProcessors(Registry::JoystickAxis1D(a->name, 2, 1.0f, -1), {Deadzone(0.35f)}));
        a->bindings.push_back(WithProcessors(Registry::GamepadAxis1D(a->name, 2, 0.5f, -1), {Deadzone(0.12f)}));
        a->gameProcessors.push_back(Clamp(-1.0f, 1.0f));
    }
    // Bound to the same keys and joystick axis 3 as Throttle, so one input moves both actions;
    // this one has no gamepad binding and no game processor.
    if (ActionDesc* a = registry.FindAction("Drone", "ShiftHoverHeight")) {
        a->description =
            "Shift hover height target. Used only in hover modes. Keyboard: Left Ctrl / Space. Joystick: axis 3.";
        a->bindings.push_back(Registry::KeyCompositeAxis1D(a->name, Key::LeftControl, Key::Space, kByCharacter));
        // Scale -1 flips the raw axis with no offset, so here the joystick gives -1..1 rather than
        // Throttle's 0..1; the deadzone is 0.2 against Throttle's 0.02.
        a->bindings.push_back(
            WithProcessors(Registry::JoystickAxis1D(a->name, 3, 1.0f, -1), {Deadzone(0.2f), Scale(-1.0f)}));
    }
}

// Camera inputs: a held override button and three delta axes.
void AddCameraMap(Registry& registry) {
    const std::uint32_t index = registry.AddMap("Camera");
    auto& actions = registry.maps[index].actions;
    actions.push_back(Registry::Button("OrbitManualOverrideHeld", "Orbit Manual Override", true));
    actions.push_back(Registry::Axis1D("OrbitManualYawDelta", "Orbit Manual Yaw Delta", true));
    actions.push_back(Registry::Axis1D("OrbitManualPitchDelta", "Orbit Manual Pitch Delta", true));
    actions.push_back(Registry::Axis1D("CameraZoomDelta", "Camera Zoom Delta", true));

    if (ActionDesc* a = registry.FindAction("Camera", "OrbitManualOverrideHeld")) {
        a->description =
            "Hold/input source for rotating the active camera. Mouse: RMB. Gamepad: D-pad. Joystick: hat buttons 12-15.";
        a->bindings.push_back(Registry::MouseButton(a->name, 1));
        // Gamepad buttons 14, 12, 11, 13 and joystick buttons 12-15 are exactly those the yaw and
        // pitch composites below use, so pressing any one direction both holds the override and
        // drives a delta.
        for (int button : {14, 12, 11, 13}) a->bindings.push_back(Registry::GamepadButton(a->name, button, -1));
        for (int button : {12, 13, 14, 15}) a->bindings.push_back(Registry::JoystickButton(a->name, button, -1));
    }
    if (ActionDesc* a = registry.FindAction("Camera", "OrbitManualYawDelta")) {
        a->description = "Manual camera yaw. Mouse: X delta. Gamepad: D-pad left/right. Joystick: hat left/right.";
        a->bindings.push_back(Registry::MouseDeltaX(a->name));
        // Gamepad 14 gives negative yaw and 12 positive; on the joystick, 15 and 13.
        a->bindings.push_back(MakeButtonCompositeAxis1D(a->name, Registry::GamepadButton(a->name, 14, -1),
                                                        Registry::GamepadButton(a->name, 12, -1)));
        a->bindings.push_back(MakeButtonCompositeAxis1D(a->name, Registry::JoystickButton(a->name, 15, -1),
                                                        Registry::JoystickButton(a->name, 13, -1)));
    }
    if (ActionDesc* a = registry.FindAction("Camera", "OrbitManualPitchDelta")) {
        a->description =
            "Manual camera pitch. Mouse: Y delta, scaled -1. Gamepad: D-pad up/down. Joystick: hat up/down.";
        // The mouse Y delta has its sign flipped before it becomes pitch.
        a->bindings.push_back(WithProcessors(Registry::MouseDeltaY(a->name), {Scale(-1.0f)}));
        // Gamepad 13 gives negative pitch and 11 positive; on the joystick, 14 and 12.
        a->bindings.push_back(MakeButtonCompositeAxis1D(a->name, Registry::GamepadButton(a->name, 13, -1),
                                                        Registry::GamepadButton(a->name, 11, -1)));
        a->bindings.push_back(MakeButtonCompositeAxis1D(a->name, Registry::JoystickButton(a->name, 14, -1),
                                                        Registry::JoystickButton(a->name, 12, -1)));
    }
    if (ActionDesc* a = registry.FindAction("Camera", "CameraZoomDelta")) {
        a->description = "External camera zoom. Mouse: wheel.";
        a->bindings.push_back(Registry::MouseScrollY(a->name));
    }
}

}  // namespace

// Replaces the whole registry, so calling this again starts over rather than adding the maps
// twice. The input group is synced from the bindings just built before it is activated, and the
// runtime is rebuilt last so it sees the finished schema. ResolveHandles reads this registry, so
// it runs after.
void DroneInput::BuildSchema(System& system) {
    system.registry = Registry{};
    AddLobbyMap(system.registry);
    AddGameMap(system.registry);
    AddDroneMap(system.registry);
    AddCameraMap(system.registry);
    SyncInputGroupFromActiveBindings(system.registry, kDefaultInputGroup);
    ActivateInputGroup(system.registry, kDefaultInputGroup);
    system.RebuildRuntime();
}

// True only for QuitGame, PauseResume, ToggleLobbyWindow and ToggleUi in the Lobby map: ("Lobby",
// "PauseResume") gives true, while ("Game", "PauseResume") and ("Lobby", "CycleLobbyCamera") give
// false.
bool DroneInput::ActsFromEveryWindow(std::string_view map, std::string_view action) {
    // The game's update takes these from the global record; the lobby camera and the lobby's
    // controls table take theirs from the lobby window's own copy of the system.
    static constexpr std::string_view kEveryWindow[] = {"QuitGame", "PauseResume", "ToggleLobbyWindow", "ToggleUi"};
    return map == "Lobby" && std::find(std::begin(kEveryWindow), std::end(kEveryWindow), action) != std::end(kEveryWindow);
}

void DroneInput::ResolveHandles(const System& system) {
    // Names must match those BuildSchema adds; PauseResume and ToggleLobbyWindow are resolved in
    // both Lobby and Game, each into its own handle.
    const Registry& r = system.registry;
    quitGame = r.ResolveButton("Lobby", "QuitGame");
    pauseResumeLobby = r.ResolveButton("Lobby", "PauseResume");
    pauseResumeGame = r.ResolveButton("Game", "PauseResume");
    toggleLobbyWindowLobby = r.ResolveButton("Lobby", "ToggleLobbyWindow");
    toggleLobbyWindowGame = r.ResolveButton("Game", "ToggleLobbyWindow");
    cycleLobbyCamera = r.ResolveButton("Lobby", "CycleLobbyCamera");
    toggleUi = r.ResolveButton("Lobby", "ToggleUi");
    toggleLobbyKeybindingsHud = r.ResolveButton("Lobby", "ToggleLobbyKeybindingsHud");
    disconnect = r.ResolveButton("Game", "Disconnect");
    toggleCameraMode = r.ResolveButton("Game", "ToggleCameraMode");
    toggleTelemetryHud = r.ResolveButton("Game", "ToggleTelemetryHud");
    toggleKeybindingsHud = r.ResolveButton("Game", "ToggleKeybindingsHud");
    toggleCollisionWireframe = r.ResolveButton("Game", "ToggleCollisionWireframe");
    resetDrone = r.ResolveButton("Game", "ResetDrone");
    resetCamera = r.ResolveButton("Game", "ResetCamera");
    flipDroneUpright = r.ResolveButton("Game", "FlipDroneUpright");
    toggleAutoLevel = r.ResolveButton("Game", "ToggleAutoLevel");
    cycleHoverMode = r.ResolveButton("Game", "CycleHoverMode");
    panicBrake = r.ResolveButton("Game", "PanicBrake");
    orbitManualOverrideHeld = r.ResolveButton("Camera", "OrbitManualOverrideHeld");
    orbitManualYawDelta = r.ResolveAxis1D("Camera", "OrbitManualYawDelta");
    orbitManualPitchDelta = r.ResolveAxis1D("Camera", "OrbitManualPitchDelta");
    cameraZoomDelta = r.ResolveAxis1D("Camera", "CameraZoomDelta");
    throttle = r.ResolveAxis1D("Drone", "Throttle");
    pitchRoll = r.ResolveAxis2D("Drone", "PitchRoll");
    yaw = r.ResolveAxis1D("Drone", "Yaw");
    shiftHoverHeight = r.ResolveAxis1D("Drone", "ShiftHoverHeight");
}

// A handle the runtime has no value for reads as 0; the 2D and button readers below fall back
// likewise to zero and false.
float DroneInput::ReadAxis1D(const System& system, Axis1DHandle handle) {
    const float* value = system.runtime.GetAxis1D(handle);
    return value ? *value : 0.0f;
}

glm::vec2 DroneInput::ReadAxis2D(const System& system, Axis2DHandle handle) {
    const glm::vec2* value = system.runtime.GetAxis2D(handle);
    return value ? *value : glm::vec2(0.0f);
}

// `pressed` serves the one-shot commands in Read; `down` is used only for PanicBrake and the orbit
// override, which act while held.
bool DroneInput::ReadButtonPressed(const System& system, ButtonHandle handle) {
    const ButtonState* state = system.runtime.GetButton(handle);
    return state && state->pressed;
}

bool DroneInput::ReadButtonDown(const System& system, ButtonHandle handle) {
    const ButtonState* state = system.runtime.GetButton(handle);
    return state && state->down;
}

DroneControlState DroneInput::Read(const System& system) const {
    DroneControlState c;
    c.disconnectPressed = ReadButtonPressed(system, disconnect);
    c.quitPressed = ReadButtonPressed(system, quitGame);
    // Either map's copy triggers the command, so a system holding only one of them still works.
    c.pausePressed = ReadButtonPressed(system, pauseResumeLobby) || ReadButtonPressed(system, pauseResumeGame);
    c.lobbyWindowPressed =
        ReadButtonPressed(system, toggleLobbyWindowLobby) || ReadButtonPressed(system, toggleLobbyWindowGame);
    c.cycleLobbyCameraPressed = ReadButtonPressed(system, cycleLobbyCamera);
    c.toggleUiPressed = ReadButtonPressed(system, toggleUi);
    c.toggleLobbyKeybindingsHudPressed = ReadButtonPressed(system, toggleLobbyKeybindingsHud);
    c.toggleCameraModePressed = ReadButtonPressed(system, toggleCameraMode);
    c.toggleTelemetryHudPressed = ReadButtonPressed(system, toggleTelemetryHud);
    c.toggleKeybindingsHudPressed = ReadButtonPressed(system, toggleKeybindingsHud);
    c.toggleCollisionWireframePressed = ReadButtonPressed(system, toggleCollisionWireframe);
    c.resetDronePressed = ReadButtonPressed(system, resetDrone);
    c.resetCameraPressed = ReadButtonPressed(system, resetCamera);
    c.flipUprightPressed = ReadButtonPressed(system, flipDroneUpright);
    c.cycleBalanceModePressed = ReadButtonPressed(system, toggleAutoLevel);
    c.cycleHoverModePressed = ReadButtonPressed(system, cycleHoverMode);
    c.panicBrakeHeld = ReadButtonDown(system, panicBrake);

    c.throttle = ReadAxis1D(system, throttle);
    c.pitchRoll = ReadAxis2D(system, pitchRoll);
    c.yaw = ReadAxis1D(system, yaw);
    c.hoverShift = ReadAxis1D(system, shiftHoverHeight);

    // Starts as the absolute value of each channel, e.g. (-0.7, 0.3) gives (0.7, 0.3); a keyboard
    // source, or none found, keeps it so.
    c.pitchRollDeflection = glm::abs(c.pitchRoll);
    // The source info for the PitchRoll action, found by the handle's map and action indices.
    const auto* source = system.GetSourceInfo(pitchRoll.mapIndex, pitchRoll.actionIndex);
    if (source && (source->joystick || source->gamepad)) {
        // Sticks arrive scaled down to at most 0.1: recover the stick's own deflection.
        c.pitchRollDeflection.x = std::min(c.pitchRollDeflection.x / kStickPitchRollScale, 1.0f);
        c.pitchRollDeflection.y = std::min(c.pitchRollDeflection.y / kStickPitchRollScale, 1.0f);
    }

    c.orbitOverrideHeld = ReadButtonDown(system, orbitManualOverrideHeld);
    c.orbitYawDelta = ReadAxis1D(system, orbitManualYawDelta);
    c.orbitPitchDelta = ReadAxis1D(system, orbitManualPitchDelta);
    c.zoomDelta = ReadAxis1D(system, cameraZoomDelta);
    return c;
}

// Builds the frame into `rawFrame` from every window's input at once.
void DroneInput::BuildRawFrame(const std::vector<Glimmerstack::InputCoreWindowSource>& sources) {
    Glimmerstack::BuildInputCoreFrame(sources, rawFrame);
}

// One window as a one-element source list, with its mouse and keyboard suppression flags passed
// through.
void DroneInput::BuildRawFrame(std::uint32_t windowId, const Glimmerstack::Input& input, bool suppressMouse,
                               bool suppressKeyboard) {
    BuildRawFrame(std::vector<Glimmerstack::InputCoreWindowSource>{{windowId, &input, suppressMouse, suppressKeyboard}});
}

}  // namespace Flitterwing
