#pragma once
// A player slot: everything the game keeps for one drone (window, colour, rotors, collision
// shape and body, the controls it was last given, camera, assist modes, goals, HUD target), and
// the enums and records it is made of. The slot owns its Bullet shapes and body through `drone`
// (game/DroneBody.h), which the game's physics fills and empties and which takes the body out of
// its world before freeing it, also when the slot goes with it still inside. Its GL objects
// (wireframes, HUD target) belong to the hidden shared context. A slot is never copied or moved:
// the slot list keeps it in place while it exists, and may make it anew there (PlayerSlots::Renew),
// which is why making one allocates nothing and cannot throw. Main thread only.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <LinearMath/btTransform.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/RenderTarget.h"
#include "game/DroneBody.h"
#include "game/GoalSystem.h"
#include "game/LineMesh.h"
#include "packages/hudText/KeptTextLayout.h"

namespace Flitterwing {

enum CameraMode : int { Mounted = 0, OrbitFollow = 1, DebugFly = 2 };
enum BalanceMode : int { BalanceNone = 0, Balance = 1, AlphaFloor = 2, BalanceAlphaFloor = 3 };
enum HoverMode : int { HoverNone = 0, HoverGround = 1, HoverWorld = 2 };

// The flight model's per-step outputs that the HUD shows.
struct FlightTelemetry {
    float appliedThrottle = 0.0f;
    float appliedPitch = 0.0f;
    float appliedRoll = 0.0f;
    float appliedYaw = 0.0f;
    float hoverThrottle = 0.0f;
    float pitchAssist = 0.0f;
    float rollAssist = 0.0f;
};

struct RotorVisual {
    Glimmerstack::GameObject object;
    Glimmerstack::MeshRendererComponent* renderer = nullptr;
    glm::vec3 localOffset{0.0f};
    float spinAngleDeg = 0.0f;
    float thrust = 0.0f;
    int spinDirection = -1;
    bool mirrorX = false;
};

struct DronePlayerState {
    DronePlayerState() noexcept;
    ~DronePlayerState();
    DronePlayerState(const DronePlayerState&) = delete;
    DronePlayerState& operator=(const DronePlayerState&) = delete;

    int slotIndex = 0;
    int multiplayerId = 0;
    std::uint32_t window = 0;
    glm::vec3 color{0.15f, 0.75f, 1.0f};
    std::array<RotorVisual, 4> rotors;                    // LF, RF, LB, RB
    DroneBody drone;  // collisionShape, collisionChildShapes and body (with its motion state)
    int rotorChildIndex[4] = {-1, -1, -1, -1};
    LineMesh colliderWire;
    std::vector<LineMesh> colliderWireParts;
    bool colliderWireDirty = true;
    float throttle = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float yaw = 0.0f;
    float hoverHeightShift = 0.0f;
    float pitchInputMagnitude = 0.0f;
    float rollInputMagnitude = 0.0f;
    bool panicBrakeHeld = false;
    FlightTelemetry flightTelemetry;
    bool orbitManualOverrideHeld = false;
    float orbitManualYawDelta = 0.0f;
    float orbitManualPitchDelta = 0.0f;
    int cameraMode = OrbitFollow;
    int inspectorCameraMode = OrbitFollow;
    glm::vec2 mountedLook{0.0f};
    glm::vec2 orbitAngles{0.0f};
    float orbitDistance = 1.0100001f;
    glm::vec3 debugCameraPosition{0.0f, 4.0f, -8.0f};
    glm::vec2 debugCameraAngles{0.0f, -0.15f};
    float rotorThrusts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 cachedPosition{0.0f};
    glm::quat cachedRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 stepStartPosition{0.0f};  // body origin before the running fixed step
    // Where the drone, fallen far below the map, is held still (crashed) until a reset or a flip.
    std::optional<btTransform> lostBelowMapPose;
    int balanceMode = Balance;
    int hoverMode = HoverNone;
    int inspectorBalanceMode = Balance;
    int inspectorHoverMode = HoverNone;
    float hoverGroundTarget = 0.17999999f;
    float hoverWorldTarget = 0.0f;
    GoalSystem goals;
    int endState = 0;  // 0 none, 1 win, 2 crash
    bool showKeybindingsHud = true;
    std::string hudTextCache[4];
    // Where the HUD's panels last laid those texts out: they change only when a text does.
    std::array<Glimmerstack::packages::hudText::KeptTextLayout, 4> hudTextLayouts;
    double hudTextNextRefresh = -1.0;
    Glimmerstack::RenderTarget hudTarget;
};

}  // namespace Flitterwing
