// The game's tuning page: building it into the inspector, its button actions and read-outs, and
// the once-per-frame clamping and applying of what the inspector window wrote. The game's entry
// points (BuildInspector, ApplyInspectorEdits and the remembered tuning values) forward here.
//
// Index
//   [SECTION] Text forms
//   [SECTION] Culling statistics rows
//   [SECTION] Page build: rows that exist without a slot
//   [SECTION] Page build: rows of the inspected slot and its goals
//   [SECTION] Button actions
//   [SECTION] Applying edits
//   [SECTION] Page state and the game's entry points

#include "game/TuningPage.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>

#include "engine/postprocessing/LutCubeFile.h"
#include "game/FlitterwingGame.h"
#include "packages/postProcessingLut/PostProcessingLut.h"

namespace Flitterwing {

using Slot = FlitterwingGame::DronePlayerState;
using Glimmerstack::packages::inspectorImGui::Inspector;
namespace mpui = Glimmerstack::packages::localMultiplayerImGui;
namespace lut = Glimmerstack::packages::postProcessingLut;

namespace {
// Key under which the windows' passes record the found `.cube`, and the path resolved when none is
// recorded.
constexpr const char* kLutCubePath = FlitterwingGame::kLutCubePath;
// Only the file name is used; the PNG is placed in the `.cube`'s directory.
constexpr const char* kLutPngPath = "assets/luts/postprocess.png";

// The files the LUT buttons read and write are the ones the windows grade with: the `.cube` the
// windows' passes found (kept while a save has it away) and its PNG strip beside it. A `.cube`
// written anywhere else would never be graded with, and at the next start would be found before
// the user's own. Before any pass found one, the asset search decides; found nowhere, both are
// taken relative to the working directory, where the windows create the `.cube`.
struct LutFiles {
    std::string cube;
    std::string png;
};
// Example: a `.cube` recorded at "mods/grade.cube" makes the PNG "mods/postprocess.png"; with no
// record the path comes from ResolveLutPath.
LutFiles FindLutFiles(const FlitterwingGame& g) {
    const std::filesystem::path* found = g.lutFilesFound ? g.lutFilesFound->Find(kLutCubePath) : nullptr;
    const std::filesystem::path cube = found ? *found : Glimmerstack::postprocessing::ResolveLutPath(kLutCubePath);
    return {cube.string(), (cube.parent_path() / std::filesystem::path(kLutPngPath).filename()).string()};
}

// "Save LUT as png"'s status: a `.cube` that is there but could not be read is said, with why,
// before the user converts the identity strip back over it.
std::string CubeToPngStatus(bool saved, const lut::CubeToPngReport& report) {
    // Status messages name the configured paths, not the resolved ones.
    if (!saved) return "Failed to save " + std::string(kLutPngPath);
    if (!report.cubeUnreadable) return "Saved " + std::string(kLutPngPath);
    return "Could not read " + std::string(kLutCubePath) + " (" + report.cubeError + "); saved an identity strip as " +
           kLutPngPath + " instead";
}
// 180 / pi rounded to float, used for both quaternion and heading conversions.
constexpr float kDegreesPerRadian = 57.29578f;
// Shared by the Fixed Step row and its clamp so the two upper ends agree.
constexpr float kOneThirtieth = 1.0f / 30.0f;  // 0.0333333351
// The next float above the float nearest 0.01: orbit limits must stay strictly apart.
const float kOrbitStep = std::nextafter(0.01f, 1.0f);
// Upper ends of rows that only had a lower one; where the row has a drag range its top is used.
constexpr float kCascadeHalfMax[3] = {500.0f, 1500.0f, 5000.0f};
// Per-cascade upper ends for Far, used by both the rows and ClampShadowsAndLights.
constexpr float kCascadeFarMax[3] = {1000.0f, 3000.0f, 10000.0f};
// Upper end of each cascade's Bias Max; the clamp raises it to the renderer's bias minimum when
// that is higher.
constexpr float kCascadeBiasMax[3] = {5.0f, 5.0f, 8.0f};
constexpr float kCascadeNormalOffsetMax[3] = {1.0f, 3.0f, 8.0f};
// Upper end of each body scale axis in ClampFlight; a change of scale rebuilds every drone body.
constexpr float kMaxBodyScale = 10.0f;   // a hundred times the default drone
constexpr float kMaxRotorScale = 10.0f;
// The placement rows have no limits of their own, yet a finite value far off the map still breaks
// the flight: Bullet drops a body whose bounds overflow, and a lever that long overflows the torques.
constexpr float kMaxSpawnDistance = 10000.0f;
// Each rotor offset component is held within plus or minus this many metres.
constexpr float kMaxRotorOffset = 100.0f;
}  // namespace

// [SECTION] Text forms -------------------------------------------------------------------------------

std::string FormatInspectorVec3(const glm::vec3& value) {
    // Even plus or minus FLT_MAX prints 44 characters per axis with "%.3f", about 136 in all, so
    // 160 bytes never truncate.
    char text[160];
    std::snprintf(text, sizeof text, "%.3f, %.3f, %.3f", static_cast<double>(value.x), static_cast<double>(value.y),
                  static_cast<double>(value.z));
    return text;
}

std::string FormatInspectorFixed6(float value) {
    // "%f" of -FLT_MAX is 47 characters, within 64.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// Returns degrees about X, Y and Z. Example: identity gives (0, 0, 0); 90 degrees about X (w = x =
// 0.7071) gives py = 1, px = 0, pitch 90. The clamp keeps asin's argument in range against
// rounding, and the near-zero cases handle a gimbal-locked yaw of plus or minus 90 degrees, where
// pitch takes the whole X rotation and roll is 0.
glm::vec3 QuaternionToEulerDegrees(const glm::quat& q) {
    const float eps = std::numeric_limits<float>::epsilon();
    const auto nearZero = [eps](float a, float b) { return std::fabs(a) <= eps && std::fabs(b) <= eps; };
    const float py = 2.0f * (q.y * q.z + q.w * q.x);
    const float px = q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z;
    const float pitch = nearZero(py, px) ? 2.0f * std::atan2(q.x, q.w) : std::atan2(py, px);
    const float yaw = std::asin(std::clamp(-2.0f * (q.x * q.z - q.w * q.y), -1.0f, 1.0f));
    const float ry = 2.0f * (q.x * q.y + q.w * q.z);
    const float rx = q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z;
    const float roll = nearZero(ry, rx) ? 0.0f : std::atan2(ry, rx);
    return glm::vec3(pitch, yaw, roll) * kDegreesPerRadian;
}

// [SECTION] Page build: rows that exist without a slot ------------------------------------------------

namespace {

// Index rows (combo choices) are clamped into their label list before the row is added.
void ClampIndex(int& index, std::size_t labelCount) { index = TuningPage::ClampedIndex(index, labelCount); }

// Button lambdas hold a reference to the game and run when pressed, so they read the game's state
// at that moment.
void AddSplashRows(FlitterwingGame& g, Inspector& ins) {
    const std::string c = "Splash";
    ins.AddButton(c, "Enter Preview", [&g] {
        g.previewActive = true;
        g.splashPanResetRequested = true;
        g.uiVisible = true;
    });
    ins.AddButton(c, "Exit Preview", [&g] { g.previewActive = false; });
    ins.AddButton(c, "Reset Pan Timer", [&g] { g.splashPanResetRequested = true; });
    ins.AddBool(c, "Preview Active", g.previewActive);
    // Row minimum 0.1 matches ClampCameraAndSplash's lower limit for this value.
    ins.AddFloat(c, "Pan Down Seconds", g.panDownSeconds, 0.05f, 0.1f, 120.0f, true);
    ins.AddFloat(c, "Preview Load Progress", g.previewLoadProgress, 0.005f, 0.0f, 1.0f, true);
    ins.AddSeparator(c);
    ins.AddColor4(c, "Black Color", g.splashBlackColor);
    ins.AddColor4(c, "Red Color", g.splashRedColor);
    ins.AddColor4(c, "White Color", g.splashWhiteColor);
    ins.AddColor4(c, "Progress Text Color", g.splashProgressTextColor);
    ins.AddColor4(c, "Detail Text Color", g.splashDetailTextColor);
    ins.AddVec2(c, "Progress Text Pos", g.splashProgressTextPos);
    ins.AddVec2(c, "Detail Text Pos", g.splashDetailTextPos);
    ins.AddFloat(c, "Progress Text Size", g.splashProgressTextSize, 1.0f, 1.0f, 200.0f, true);
    ins.AddFloat(c, "Detail Text Size", g.splashDetailTextSize, 1.0f, 1.0f, 200.0f, true);
    // Corner points of the splash overlay shapes, held between -1 and 2 per axis by
    // ClampCameraAndSplash.
    for (int i = 0; i < 4; ++i) ins.AddVec2(c, "Black Corner " + std::to_string(i), g.splashBlackCorners[i]);
    for (int i = 0; i < 4; ++i) ins.AddVec2(c, "Red Corner " + std::to_string(i), g.splashRedCorners[i]);
    ins.AddSeparator(c);
    for (int i = 0; i < 4; ++i) ins.AddVec2(c, "White Corner " + std::to_string(i), g.splashWhiteCorners[i]);
}

void AddRenderGeneralRows(FlitterwingGame& g, Inspector& ins) {
    const std::string c = "Render General";
    ins.AddColor4(c, "Background", g.background);
    ins.AddBool(c, "Show Collision Wire", g.showCollisionWireframe);
    ins.AddBool(c, "Frustum Culling", g.frustumCulling);
    // Entry 0 is the lobby view and entry i the i-th slot, so valid indices are 0 to the slot
    // count, the same range ClampFlaresAndMap allows.
    std::vector<std::string> labels{"Lobby / Debug"};
    for (const Slot& slot : g.playerSlots) labels.push_back("Player " + std::to_string(slot.slotIndex + 1));
    // Clamped before the combo takes the value so it never points past its label list.
    ClampIndex(g.debugCullingSource, labels.size());
    ins.AddEnumCombo(c, "Debug Culling Source", g.debugCullingSource, std::move(labels));
}

// The entry is looked up at every call: the list may have been resized since the build.
void AddCullingStatsRows(FlitterwingGame& g, Inspector& ins) {
    // Labels are fixed at build time; a stats entry without a name is labelled "Camera <index>".
    for (std::size_t i = 0; i < g.renderer.frustumCullingStats().size(); ++i) {
        const std::string& name = g.renderer.frustumCullingStats()[i].name;
        const std::string label = name.empty() ? "Camera " + std::to_string(i) : name;
        ins.AddReadonlyText("Frustum Culling Stats", label, [&g, i]() -> std::string {
            // An index past the current list, or an entry not yet filled, shows "not rendered yet"
            // instead of reading out of range.
            if (i >= g.renderer.frustumCullingStats().size() || !g.renderer.frustumCullingStats()[i].valid) {
                return "not rendered yet";
            }
            const FlitterwingGame::FrustumCullingStatsRow& row = g.renderer.frustumCullingStats()[i];
            return "drawn=" + std::to_string(row.drawn) + " culled=" + std::to_string(row.culled);
        });
    }
}

// Read-outs count the dynamic objects and collision bodies at each draw; the per-object rows exist
// only for the objects present at build time.
void AddDynamicMapRows(FlitterwingGame& g, Inspector& ins) {
    const std::string c = "Dynamic Map";
    ins.AddReadonlyText(c, "Dynamic Nodes", [&g] { return std::to_string(g.map.dynamicMapObjects().size()); });
    ins.AddReadonlyText(c, "Collision Bodies", [&g] { return std::to_string(g.dynamicMapCollisionBodies.size()); });
    ins.AddFloat(c, "Speed Scale", g.dynamicSpeedScale, 0.01f, 0.0f, 5.0f, true);
    ins.AddFloat(c, "Default Seconds", g.dynamicDefaultSeconds, 0.05f, 0.05f, 120.0f, true);
    ins.AddFloat(c, "Water Amplitude m", g.waterAmplitude, 0.01f, 0.0f, 5.0f, true);
    ins.AddFloat(c, "Water Frequency", g.waterFrequency, 0.01f, 0.01f, 10.0f, true);
    ins.AddFloat(c, "Water Speed", g.waterSpeed, 0.01f, 0.0f, 10.0f, true);
    for (FlitterwingGame::DynamicMapObject& object : g.map.dynamicMapObjects()) {
        // An unnamed object is labelled "Node <node index>" so each row label stays distinct.
        const std::string n = object.name.empty() ? "Node " + std::to_string(object.nodeIndex) : object.name;
        ins.AddReadonlyText("Dynamic Map Objects", n + " Cmd", object.commandText);
        ins.AddFloat("Dynamic Map Objects", n + " Seconds", object.secondsPerTurn, 0.05f, 0.05f, 120.0f, true);
    }
}

// Row ranges here repeat the limits ClampFlaresAndMap applies each frame.
void AddLensFlareRows(FlitterwingGame& g, Inspector& ins) {
    const std::string c = "Lens Flares";
    ins.AddBool(c, "Enabled", g.flaresEnabled);
    ins.AddBool(c, "Sun", g.flaresSun);
    ins.AddBool(c, "Markers", g.flaresMarkers);
    ins.AddFloat(c, "Global Intensity", g.flareGlobalIntensity, 0.01f, 0.0f, 10.0f, true);
    ins.AddFloat(c, "Source Dot Intensity", g.flareSourceDotIntensity, 0.01f, 0.0f, 20.0f, true);
    ins.AddFloat(c, "Source Dot Radius Scale", g.flareSourceDotRadiusScale, 0.05f, 0.0f, 50.0f, true);
    ins.AddFloat(c, "Artifact Radius Scale", g.flareArtifactRadiusScale, 0.05f, 0.0f, 50.0f, true);
    ins.AddFloat(c, "Edge Fade", g.flareEdgeFade, 0.005f, 0.001f, 1.0f, true);
    ins.AddBool(c, "Ghosts Enabled", g.flareGhostsEnabled);
    ins.AddFloat(c, "Ghosts", g.flareGhosts, 0.01f, 0.0f, 4.0f, true);
    ins.AddBool(c, "Halo Enabled", g.flareHaloEnabled);
    ins.AddFloat(c, "Halo", g.flareHalo, 0.01f, 0.0f, 4.0f, true);
    ins.AddBool(c, "Streaks Enabled", g.flareStreaksEnabled);
    ins.AddFloat(c, "Streaks", g.flareStreaks, 0.01f, 0.0f, 4.0f, true);
    ins.AddFloat(c, "Sun Scale", g.flareSunScale, 0.01f, 0.0f, 10.0f, true);
    ins.AddFloat(c, "Sun Angular Radius Deg", g.flareSunAngularRadiusDeg, 0.001f, 0.001f, 10.0f, true);
    ins.AddFloat(c, "Marker Scale", g.flareMarkerScale, 0.01f, 0.0f, 10.0f, true);
    ins.AddFloat(c, "Marker Emitter Radius m", g.flareMarkerEmitterRadius, 0.001f, 0.001f, 10.0f, true);
    ins.AddFloat(c, "Marker Flare Power", g.flareMarkerPower, 0.01f, 0.0f, 100000.0f, true);
    ins.AddFloat(c, "Marker Min Radius px", g.flareMarkerMinRadiusPx, 0.1f, 0.1f, 500.0f, true);
    ins.AddFloat(c, "Marker Max Radius px", g.flareMarkerMaxRadiusPx, 1.0f, 1.0f, 2000.0f, true);
    ins.AddBool(c, "Occlusion", g.flareOcclusion);
    ins.AddFloat(c, "Occlusion Bias", g.flareOcclusionBias, 0.001f, 0.0f, 2.0f, true);
}

// The LUT rows and the anti-aliasing choice take effect in ApplyEdits, which re-applies
// presentation settings to all windows when either differs from the applied value.
void AddPresentationRows(FlitterwingGame& g, Inspector& ins) {
    ins.AddBool("Post Processing", "LUT", g.lut);
    ins.AddEnumCombo("Post Processing", "Anti Aliasing", g.antiAliasing, {"None", "FXAA", "SSAA 2x"});
    // Files are looked up at press time, so a `.cube` recorded after the page was built is still
    // the one used.
    ins.AddButton("LUT", "Save LUT as png", [&g] {
        const LutFiles files = FindLutFiles(g);
        lut::CubeToPngReport report;
        const bool saved = lut::SaveCubeAsPng(files.cube, files.png, 32, &report);
        g.lutStatusText = CubeToPngStatus(saved, report);
    });
    ins.AddButton("LUT", "Save png as LUT", [&g] {
        const LutFiles files = FindLutFiles(g);
        const bool ok = lut::SavePngAsCube(files.png, files.cube);
        g.lutStatusText = ok ? "Saved " + std::string(kLutCubePath) + "; runtime reloads it automatically"
                             : "Failed to save " + std::string(kLutCubePath);
    });
    ins.AddReadonlyText("LUT", "Status", [&g] { return g.lutStatusText; });
}

// With no slot the rows edit the game's own camera mode and orbit distance; otherwise the
// inspected slot's.
void AddCameraRows(FlitterwingGame& g, Inspector& ins) {
    const std::string c = "Camera";
    const bool noSlot = g.playerSlots.empty();
    int& mode = noSlot ? g.inspectorCameraMode : g.ActivePlayer().inspectorCameraMode;
    ins.AddEnumCombo(c, "Mode", mode, {"Mounted", "Orbit Follow", "Debug Fly"});
    ins.AddVec3(c, "Mounted Offset", g.mountedOffset);
    ins.AddVec3(c, "Orbit Offset", g.orbitOffset);
    float& orbit = noSlot ? g.inspectorOrbitDistance : g.ActivePlayer().orbitDistance;
    // The row's limits are the orbit minimum and maximum as they stood at build time.
    ins.AddFloat(c, "Orbit Distance", orbit, 0.05f, g.orbitMinDistance, g.orbitMaxDistance, true);
    // Near and Far rows exist only while a camera exists at build time.
    if (g.cameras.camera()) {
        ins.AddFloat(c, "Near Z", g.cameras.camera()->camera.nearZ, 0.01f, 0.01f, 10.0f, true);
        ins.AddFloat(c, "Far Z", g.cameras.camera()->camera.farZ, 1.0f, 10.0f, 5000.0f, true);
    }
    ins.AddFloat(c, "Mouse Look Sens", g.mouseLookSens, 0.0001f, 0.0001f, 0.1f, true);
    ins.AddFloat(c, "Zoom Speed", g.zoomSpeed, 0.01f, 0.01f, 10.0f, true);
    ins.AddFloat(c, "Debug Move Speed", g.debugMoveSpeed, 0.05f, 0.1f, 100.0f, true);
    ins.AddFloat(c, "Debug Look Sens", g.debugLookSens, 0.0001f, 0.0001f, 0.02f, true);
}

}  // namespace

// There is always at least one label so the combo is never empty, and the index is clamped before
// the combo holds its address.
void TuningPage::AddPlayerRows(FlitterwingGame& g) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < g.playerSlots.size(); ++i) labels.push_back("Player " + std::to_string(i + 1));
    if (labels.empty()) labels.push_back("Player 1");
    ClampInspectedPlayerIndex(g.playerSlots.size());
    inspector_.AddEnumCombo("Players", "Inspected Player", inspectedPlayerIndex, std::move(labels));
    inspector_.AddReadonlyText("Players", "Player Count", [&g] { return std::to_string(g.playerSlots.size()); });
    // A rebuild is requested so the new slot appears in the Inspected Player list.
    inspector_.AddButton("Players", "Add Debug Player", [this, &g] {
        g.AddDronePlayerForDebug();
        RequestRebuild();
    });
    // Removal is only requested here; ApplyEdits performs it at its start, before it clamps the
    // inspected index to the shorter slot list.
    inspector_.AddButton("Players", "Remove Debug Player", [this] { RequestDebugPlayerRemoval(); });
}

// [SECTION] Page build: rows of the inspected slot and its goals ----------------------------------------

namespace {

// Declared ahead because the placement buttons below call them and they are defined in the Button
// actions section.
void SetSpawnToCurrent(FlitterwingGame& g);
void CreateGoalAtCurrent(FlitterwingGame& g);

// Only built while a slot exists; the read-out looks up the active player at each draw.
void AddPlacementAndPhysicsRows(FlitterwingGame& g, Inspector& ins) {
    std::string c = "Drone Placement";
    ins.AddReadonlyText(c, "Current Position", [&g] { return FormatInspectorVec3(g.ActivePlayer().cachedPosition); });
    ins.AddVec3(c, "Spawn Position", g.spawnPosition);
    ins.AddFloat(c, "Spawn Heading Deg", g.spawnHeadingDeg, 0.1f, -360.0f, 360.0f, true);
    ins.AddButton(c, "Set Spawn To Current", [&g] { SetSpawnToCurrent(g); });
    ins.AddButton(c, "Create Goal At Current", [&g] { CreateGoalAtCurrent(g); });
    ins.AddButton(c, "Reset To Spawn", [&g] { g.ResetDroneToSpawn(); });
    ins.AddButton(c, "Flip Upright Here", [&g] { g.FlipDroneUprightCurrentPosition(); });

    c = "Drone Physics";
    ins.AddVec3(c, "Body Scale", g.bodyScale);
    ins.AddFloat(c, "Mass Kg", g.massKg, 0.01f, 0.1f, 50.0f, true);
    ins.AddFloat(c, "Force / Rotor", g.forcePerRotor, 0.01f, 0.1f, 100.0f, true);
    // The upper end is the same value ClampFlight uses, 1/30 s.
    ins.AddFloat(c, "Fixed Step Seconds", g.fixedStepSeconds, 0.0001f, 0.001f, kOneThirtieth, true);
    ins.AddFloat(c, "Pitch Rotor Mix", g.pitchRotorMix, 0.001f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Roll Rotor Mix", g.rollRotorMix, 0.001f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Yaw Rotor Mix", g.yawRotorMix, 0.001f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Pitch Torque", g.pitchTorque, 0.0001f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Roll Torque", g.rollTorque, 0.0001f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Yaw Torque", g.yawTorque, 0.0001f, 0.0f, 1.0f, true);
}

// The two combos edit the slot's inspector copies; ClampFlight copies them into the live modes and
// reacts to a change.
void AddAssistHoverPanicRows(FlitterwingGame& g, Inspector& ins) {
    std::string c = "Drone Assist";
    ins.AddEnumCombo(c, "Balance Mode", g.ActivePlayer().inspectorBalanceMode,
                     {"None", "Balance", "Alpha Floor", "Balance + Alpha Floor"});
    ins.AddEnumCombo(c, "Hover Mode", g.ActivePlayer().inspectorHoverMode, {"None", "Hover Ground", "Hover World"});
    ins.AddFloat(c, "Auto Level Strength", g.autoLevelStrength, 0.01f, 0.0f, 50.0f, true);
    ins.AddFloat(c, "Auto Level Damping", g.autoLevelDamping, 0.01f, 0.0f, 20.0f, true);
    ins.AddFloat(c, "Assist Max Pitch/Roll", g.assistMaxPitchRoll, 0.01f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Assist Fade Start", g.assistFadeStart, 0.01f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Assist Fade End", g.assistFadeEnd, 0.01f, 0.0f, 1.0f, true);

    c = "Drone Hover";
    // Hover targets belong to the slot, unlike the other hover settings, which are shared by the
    // game.
    ins.AddFloat(c, "Ground Target", g.ActivePlayer().hoverGroundTarget, 0.01f, -500.0f, 500.0f, true);
    ins.AddFloat(c, "Ground Ray", g.groundRay, 0.01f, 0.01f, 500.0f, true);
    ins.AddFloat(c, "World Target", g.ActivePlayer().hoverWorldTarget, 0.01f, -500.0f, 500.0f, true);
    ins.AddFloat(c, "Shift Speed", g.shiftSpeed, 0.01f, 0.0f, 100.0f, true);
    ins.AddFloat(c, "Height Strength", g.heightStrength, 0.01f, 0.0f, 200.0f, true);
    ins.AddFloat(c, "Height Damping", g.heightDamping, 0.01f, 0.0f, 200.0f, true);
    ins.AddFloat(c, "Max Desired Force", g.maxDesiredForce, 0.01f, 0.0f, 500.0f, true);
    ins.AddFloat(c, "Max Sink Force", g.maxSinkForce, 0.01f, 0.0f, 500.0f, true);
    ins.AddFloat(c, "Landing Ground Distance", g.landingGroundDistance, 0.001f, 0.0f, 2.0f, true);
    ins.AddFloat(c, "Landing Target Below Current", g.landingTargetBelowCurrent, 0.001f, 0.0f, 1.0f, true);

    c = "Drone Panic";
    ins.AddFloat(c, "Brake Lean / Speed", g.brakeLeanPerSpeed, 0.01f, 0.0f, 10.0f, true);
    ins.AddFloat(c, "Brake Max Lean", g.brakeMaxLean, 0.01f, 0.0f, 1.3f, true);
    ins.AddFloat(c, "Brake Min Speed", g.brakeMinSpeed, 0.001f, 0.0f, 10.0f, true);
    ins.AddFloat(c, "Panic Brake Lean / Speed", g.panicBrakeLeanPerSpeed, 0.01f, 0.0f, 20.0f, true);
    ins.AddFloat(c, "Panic Brake Max Lean", g.panicBrakeMaxLean, 0.01f, 0.0f, 1.3f, true);
    ins.AddFloat(c, "Panic Brake Settle Speed", g.panicBrakeSettleSpeed, 0.01f, 0.0f, 10.0f, true);
    ins.AddFloat(c, "Panic Brake Prediction", g.panicBrakePrediction, 0.01f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Panic Max Pitch/Roll", g.panicMaxPitchRoll, 0.01f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Panic Hover Ground Height", g.panicHoverGroundHeight, 0.01f, 0.0f, 100.0f, true);
}

void AddRotorAndLightRows(FlitterwingGame& g, Inspector& ins) {
    std::string c = "Rotors";
    ins.AddVec3(c, "Rotor Scale", g.rotorScale);
    ins.AddFloat(c, "Spin Multiplier", g.spinMultiplier, 1.0f, 0.0f, 100000.0f, true);
    const char* offsets[4] = {"LF Offset", "RF Offset", "LB Offset", "RB Offset"};
    // Offsets of the active player's four rotors, LF, RF, LB, RB, matching the marker indices.
    for (int i = 0; i < 4; ++i) ins.AddVec3(c, offsets[i], g.ActivePlayer().rotors[static_cast<std::size_t>(i)].localOffset);

    c = "Sun";
    ins.AddFloat(c, "Yaw", g.sunYaw, 0.005f, -6.3f, 6.3f, true);
    ins.AddFloat(c, "Pitch", g.sunPitch, 0.005f, -1.5f, 1.5f, true);
    ins.AddFloat(c, "Distance", g.sunDistance, 0.05f, 1.0f, 1000.0f, true);
    // Sun colour and intensity rows exist only once the sun component was created.
    if (g.lights.sunLight()) {
        ins.AddColor3(c, "Color", g.lights.sunLight()->color);
        ins.AddFloat(c, "Intensity", g.lights.sunLight()->intensity, 0.01f, 0.0f, 10.0f, true);
    }

    ins.AddColor3("Ambient Light", "Color", g.ambientColor);
    ins.AddFloat("Ambient Light", "Intensity", g.ambientIntensity, 0.005f, 0.0f, 2.0f, true);

    c = "Marker Lights";
    ins.AddBool(c, "Enabled", g.markerLightsEnabled);
    ins.AddBool(c, "Blink", g.markerLightsBlink);
    ins.AddFloat(c, "Blink Hz", g.markerBlinkHz, 0.01f, 0.01f, 20.0f, true);
    ins.AddFloat(c, "Blink Duty", g.markerBlinkDuty, 0.01f, 0.01f, 1.0f, true);
    ins.AddFloat(c, "Intensity", g.markerIntensity, 0.01f, 0.0f, 20.0f, true);
    ins.AddFloat(c, "Range", g.markerRange, 0.05f, 0.1f, 100.0f, true);
    ins.AddVec3(c, "Local Offset", g.markerLocalOffset);
    ins.AddFloat(c, "Top Intensity", g.markerTopIntensity, 0.01f, 0.0f, 20.0f, true);
    ins.AddFloat(c, "Top Range", g.markerTopRange, 0.05f, 0.1f, 100.0f, true);
    ins.AddVec3(c, "Top Offset", g.markerTopOffset);
}

void AddShadowAndTelemetryRows(FlitterwingGame& g, Inspector& ins) {
    std::string c = "Shadows Cascades";
    ins.AddFloat(c, "Near", g.cascadeNear, 0.01f, 0.01f, 100.0f, true);
    // Lower end of the Far rows, taken from Near as it is now; the clamp uses the current Near
    // every frame.
    const float farMin = g.cascadeNear + 0.1f;  // follows Near only at the next build
    const auto row = [](int i, const char* what) { return "Cascade " + std::to_string(i) + " " + what; };
    for (int i = 0; i < 3; ++i) ins.AddFloat(c, row(i, "Half"), g.cascadeHalf[i], 0.01f, 0.1f, kCascadeHalfMax[i], true);
    for (int i = 0; i < 3; ++i) ins.AddFloat(c, row(i, "Far"), g.cascadeFar[i], 0.01f, farMin, kCascadeFarMax[i], true);
    for (int i = 0; i < 3; ++i) ins.AddFloat(c, row(i, "Center"), g.cascadeCenter[i], 0.01f, 0.0f, 1.0f, true);
    for (int i = 0; i < 3; ++i)
        ins.AddFloat(c, row(i, "Bias Max"), g.cascadeBiasMax[i], 0.001f, 0.0f, kCascadeBiasMax[i], true);
    for (int i = 0; i < 3; ++i)
        ins.AddFloat(c, row(i, "Normal Offset"), g.cascadeNormalOffset[i], 0.001f, 0.0f, kCascadeNormalOffsetMax[i], true);
    ins.AddFloat(c, "Slope Offset Factor", g.slopeOffsetFactor, 0.01f, 0.0f, 10.0f, true);
    ins.AddFloat(c, "Slope Offset Units", g.slopeOffsetUnits, 0.01f, 0.0f, 32.0f, true);

    c = "Shadows Point";
    ins.AddBool(c, "Point Shadows", g.pointShadows);
    ins.AddBool(c, "Top Point Shadows", g.topPointShadows);
    ins.AddBool(c, "Point Shadow Cast Drone", g.pointShadowCastDrone);
    ins.AddFloat(c, "Point Shadow Near", g.pointShadowNear, 0.005f, 0.005f, 2.0f, true);
    ins.AddFloat(c, "Point Shadow Bias", g.pointShadowBias, 0.001f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Point Shadow Normal Offset", g.pointShadowNormalOffset, 0.001f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Point Shadow FOV Pad", g.pointShadowFovPad, 0.01f, 0.0f, 5.0f, true);
    ins.AddFloat(c, "Top Shadow Bias", g.topShadowBias, 0.001f, 0.0f, 1.0f, true);
    ins.AddFloat(c, "Top Shadow Normal Offset", g.topShadowNormalOffset, 0.001f, 0.0f, 1.0f, true);

    c = "Telemetry";
    // Telemetry read-outs query the active player each time they are drawn.
    ins.AddReadonlyText(c, "Throttle In", [&g] { return FormatInspectorFixed6(g.ActivePlayer().throttle); });
    ins.AddReadonlyText(c, "Pitch In", [&g] { return FormatInspectorFixed6(g.ActivePlayer().pitch); });
    ins.AddReadonlyText(c, "Roll In", [&g] { return FormatInspectorFixed6(g.ActivePlayer().roll); });
    ins.AddReadonlyText(c, "Yaw In", [&g] { return FormatInspectorFixed6(g.ActivePlayer().yaw); });
    const char* rotors[4] = {"Rotor LF", "Rotor RF", "Rotor LB", "Rotor RB"};
    for (int i = 0; i < 4; ++i)
        ins.AddReadonlyText(c, rotors[i], [&g, i] { return FormatInspectorFixed6(g.ActivePlayer().rotorThrusts[i]); });
}

}  // namespace

// The Euler copies are sized before any row takes an address, so they never move until the
// next build replaces them.
void TuningPage::AddGoalRows(FlitterwingGame& g) {
    // Rows hold pointers into this vector, so adding or removing goals must be followed by a
    // rebuild, as CreateGoalAtCurrent does.
    std::vector<GoalBox>& goals = g.ActivePlayer().goals.boxes;
    goalRotationDegreesCopies.assign(goals.size(), glm::vec3(0.0f));
    for (std::size_t i = 0; i < goals.size(); ++i) {
        GoalBox* goal = &goals[i];
        const std::string c = "Goal " + std::to_string(i + 1);
        goalRotationDegreesCopies[i] = QuaternionToEulerDegrees(goal->rotation);
        inspector_.AddReadonlyText(c, "Id", [goal] { return goal->name; });
        inspector_.AddVec3(c, "Center", goal->center);
        inspector_.AddVec3(c, "Half Extents", goal->halfExtents);
        inspector_.AddVec3(c, "Rotation (deg)", goalRotationDegreesCopies[i]);
        // Speed and upright limits apply only to landing goals, so only those get the rows.
        if (goal->kind != GoalKind::Landing) continue;
        inspector_.AddFloat(c, "Max Linear Speed", goal->maxLinearSpeed, 0.01f, 0.01f, 10.0f, true);
        inspector_.AddFloat(c, "Max Angular Speed", goal->maxAngularSpeed, 0.01f, 0.01f, 10.0f, true);
        inspector_.AddFloat(c, "Min Upright Dot", goal->minUpDot, 0.001f, 0.0f, 1.0f, true);
    }
}

// Rows are cleared and re-added in order; the inspector copies of the modes are first set from the
// live modes so the combos show the current state.
void TuningPage::Build(FlitterwingGame& g) {
    inspector_.Clear();
    g.EnsureFrustumCullingStatsRows();
    if (g.playerSlots.empty()) {
        g.inspectorCameraMode = g.defaultCameraMode;
    } else {
        Slot& slot = g.ActivePlayer();
        slot.inspectorCameraMode = slot.cameraMode;
        slot.inspectorBalanceMode = slot.balanceMode;
        slot.inspectorHoverMode = slot.hoverMode;
    }
    inspector_.AddFloat("UI", "ImGui UI Scale", g.imguiUiScale, 0.01f, 1.0f, 3.0f, true);
    inspector_.AddBool("UI", "Show Goal Boxes", g.showGoalBoxes);
    AddPlayerRows(g);
    mpui::RegisterInspector(inspector_, g.multiplayer, g.multiplayerPage, "Multiplayer");
    AddSplashRows(g, inspector_);
    AddRenderGeneralRows(g, inspector_);
    AddCullingStatsRows(g, inspector_);
    AddDynamicMapRows(g, inspector_);
    AddLensFlareRows(g, inspector_);
    AddPresentationRows(g, inspector_);
    AddCameraRows(g, inspector_);
    // The slot-specific sections below dereference the active player, so they are built only while
    // a slot exists.
    if (g.ActivePlayerSlotCount() <= 0) return;
    AddPlacementAndPhysicsRows(g, inspector_);
    AddAssistHoverPanicRows(g, inspector_);
    AddRotorAndLightRows(g, inspector_);
    AddShadowAndTelemetryRows(g, inspector_);
    AddGoalRows(g);
}

// [SECTION] Button actions ---------------------------------------------------------------------------------

namespace {

// Stores the active player's position and its heading, the angle of its rotated +Z axis about Y in
// 0 to 360 degrees.
void SetSpawnToCurrent(FlitterwingGame& g) {
    const Slot& slot = g.ActivePlayer();
    g.spawnPosition = slot.cachedPosition;
    glm::quat q = slot.cachedRotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero or NaN length cannot be normalised, so the heading falls back to 0.
    if (!(length > 0.0f)) {
        g.spawnHeadingDeg = 0.0f;
        return;
    }
    q = glm::quat(q.w / length, q.x / length, q.y / length, q.z / length);
    const glm::vec3 f = glm::normalize(q * glm::vec3(0.0f, 0.0f, 1.0f));
    float heading = std::atan2(f.x, f.z) * kDegreesPerRadian;
    // Example: facing -X gives f = (-1, 0, 0), atan2 = -90, stored as 270.
    if (heading < 0.0f) heading += 360.0f;
    g.spawnHeadingDeg = heading;
}

// Example: with two goals the new one is "Goal 3", a 4 m fly-through box at the drone, depending
// on goal index 1.
void CreateGoalAtCurrent(FlitterwingGame& g) {
    Slot& slot = g.ActivePlayer();
    const int n = static_cast<int>(slot.goals.boxes.size());
    GoalBox goal;
    goal.name = "Goal " + std::to_string(n + 1);
    goal.kind = GoalKind::FlyThrough;
    goal.center = slot.cachedPosition;
    goal.halfExtents = glm::vec3(2.0f);
    goal.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (n > 0) goal.dependencies = {n - 1};
    goal.maxLinearSpeed = 0.35f;
    goal.maxAngularSpeed = 0.8f;
    goal.minUpDot = 0.92f;
    slot.goals.AddGoal(goal);
    // The goal set is reset after the addition, then rows are rebuilt so the new goal appears.
    slot.goals.Reset();
    g.tuningPage.RequestRebuild();
}

}  // namespace

// [SECTION] Applying edits ----------------------------------------------------------------------------------

namespace {

// The three limit forms of the clamps. Range and AtLeastKeep leave a NaN as it is (it is then
// reported again next frame); AtLeast replaces a NaN by its limit.
void Range(float& v, float lo, float hi) {
    // A NaN fails both comparisons and is left as it is.
    if (v < lo) v = lo;
    else if (v > hi) v = hi;
}
void AtLeast(float& v, float lo) {
    // Written negated so a NaN also fails the test and is replaced by the limit.
    if (!(v >= lo)) v = lo;
}
void AtLeastKeep(float& v, float lo) {
    if (v < lo) v = lo;
}
// A lower limit with the row's own upper end: a huge finite value would still overflow what is
// computed from it.
void Between(float& v, float lo, float hi) {
    // Example: infinity with limits 0 and 10 becomes 10; a NaN becomes 0.
    AtLeast(v, lo);
    if (v > hi) v = hi;
}
void RangeEach(float* values, int count, float lo, float hi) {
    for (int i = 0; i < count; ++i) Range(values[i], lo, hi);
}
void BetweenEach(float* values, int count, float lo, const float* hi) {
    for (int i = 0; i < count; ++i) Between(values[i], lo, hi[i]);
}

// True for NaN (any comparison fails) and for both infinities.
bool NotFinite(float v) { return !(std::fabs(v) <= std::numeric_limits<float>::max()); }

// Refills `v`, whose storage the page keeps from frame to frame.
void CheckedValues(const FlitterwingGame& g, const Slot& slot, std::vector<float>& v) {
    // Cleared rather than rebuilt so the vector's capacity is reused each frame.
    v.clear();
    v.insert(v.end(), {g.imguiUiScale, g.cascadeNear});
    for (const float* group : {g.cascadeHalf, g.cascadeFar, g.cascadeCenter, g.cascadeBiasMax, g.cascadeNormalOffset})
        v.insert(v.end(), group, group + 3);
    v.insert(v.end(), {g.slopeOffsetFactor, g.slopeOffsetUnits, g.pointShadowNear, g.pointShadowBias,
                       g.pointShadowNormalOffset, g.pointShadowFovPad, g.ambientIntensity, g.markerBlinkHz,
                       g.markerBlinkDuty, g.markerIntensity, g.markerRange, g.markerTopIntensity, g.markerTopRange,
                       g.markerLocalOffset.x, g.markerLocalOffset.y, g.markerLocalOffset.z, g.markerTopOffset.x,
                       g.markerTopOffset.y, g.markerTopOffset.z, g.topShadowBias, g.topShadowNormalOffset, g.massKg,
                       g.forcePerRotor, g.fixedStepSeconds, g.pitchRotorMix, g.rollRotorMix, g.yawRotorMix,
                       g.pitchTorque, g.rollTorque, g.yawTorque, g.autoLevelStrength, g.autoLevelDamping,
                       g.assistMaxPitchRoll, g.assistFadeStart, g.assistFadeEnd, slot.hoverGroundTarget, g.groundRay,
                       slot.hoverWorldTarget, g.shiftSpeed, g.heightStrength, g.heightDamping, g.maxDesiredForce,
                       g.maxSinkForce, g.landingGroundDistance, g.brakeLeanPerSpeed, g.brakeMaxLean, g.brakeMinSpeed,
                       g.panicHoverGroundHeight, g.panicBrakeLeanPerSpeed, g.panicBrakeMaxLean,
                       g.panicBrakeSettleSpeed, g.panicBrakePrediction, g.panicMaxPitchRoll, g.spinMultiplier,
                       slot.orbitDistance, g.mouseLookSens, g.zoomSpeed, g.debugMoveSpeed, g.debugLookSens,
                       g.flareGlobalIntensity, g.flareSourceDotIntensity, g.flareSourceDotRadiusScale,
                       g.flareArtifactRadiusScale, g.flareEdgeFade, g.flareGhosts, g.flareHalo, g.flareStreaks,
                       g.flareSunScale, g.flareSunAngularRadiusDeg, g.flareMarkerScale, g.flareMarkerEmitterRadius,
                       g.flareMarkerPower, g.flareMarkerMinRadiusPx, g.flareMarkerMaxRadiusPx, g.flareOcclusionBias});
}

// Lists a subset of the checked values; the warning is printed before any value is restored.
std::string NonFiniteWarning(const FlitterwingGame& g, const Slot& slot) {
    std::ostringstream out;
    const auto d = [](float v) { return static_cast<double>(v); };
    const auto group = [&](const char* name, std::initializer_list<float> values) {
        out << name;
        const char* separator = "";
        for (float v : values) {
            out << separator << d(v);
            separator = ", ";
        }
        out << ")";
    };
    out << "[Inspector][WARN] Non-finite inspector value detected before clamping. ";
    out << " uiScale=" << d(g.imguiUiScale) << " shadowNear=" << d(g.cascadeNear);
    group(" shadowHalf=(", {g.cascadeHalf[0], g.cascadeHalf[1], g.cascadeHalf[2]});
    group(" shadowFar=(", {g.cascadeFar[0], g.cascadeFar[1], g.cascadeFar[2]});
    group(" shadowCenter=(", {g.cascadeCenter[0], g.cascadeCenter[1], g.cascadeCenter[2]});
    group(" shadowBiasMax=(", {g.cascadeBiasMax[0], g.cascadeBiasMax[1], g.cascadeBiasMax[2]});
    group(" shadowNormalOffset=(", {g.cascadeNormalOffset[0], g.cascadeNormalOffset[1], g.cascadeNormalOffset[2]});
    group(" shadowSlopeOffset=(", {g.slopeOffsetFactor, g.slopeOffsetUnits});
    group(" pointShadow=(", {g.pointShadowNear, g.pointShadowBias, g.pointShadowNormalOffset});
    group(" markerLights=(", {g.markerBlinkHz, g.markerBlinkDuty, g.markerIntensity, g.markerRange});
    out << " droneMass=" << d(g.massKg) << " rotorForce=" << d(g.forcePerRotor)
        << " fixedStep=" << d(g.fixedStepSeconds);
    group(" rotorMix=(", {g.pitchRotorMix, g.rollRotorMix, g.yawRotorMix});
    group(" torque=(", {g.pitchTorque, g.rollTorque, g.yawTorque});
    group(" assist=(", {g.autoLevelStrength, g.autoLevelDamping, slot.hoverGroundTarget, slot.hoverWorldTarget});
    out << " rotorSpin=" << d(g.spinMultiplier) << " camMove=" << d(g.debugMoveSpeed)
        << " camLook=" << d(g.debugLookSens);
    return out.str();
}

// Clamps 2 to 21 of the table: camera planes, shadows and lights, then the marker lights take
// the clamped ranges. Upper ends are the rows' own.
void ClampShadowsAndLights(FlitterwingGame& g) {
    if (g.cameras.camera()) {
        // Far is held at least 1 above the clamped Near, e.g. Near 0.5 keeps Far at 1.5 or more.
        Between(g.cameras.camera()->camera.nearZ, 0.01f, 10.0f);
        Between(g.cameras.camera()->camera.farZ, g.cameras.camera()->camera.nearZ + 1.0f, 5000.0f);
    }
    Between(g.cascadeNear, 0.01f, 100.0f);
    BetweenEach(g.cascadeHalf, 3, 0.1f, kCascadeHalfMax);
    // Uses the Near clamped two lines above, so each cascade's far plane stays beyond it.
    BetweenEach(g.cascadeFar, 3, g.cascadeNear + 0.1f, kCascadeFarMax);
    RangeEach(g.cascadeCenter, 3, 0.0f, 1.0f);
    // The renderer's minimum biases are first made non-negative and then used as each Bias Max
    // lower end; the upper end is raised to that minimum when it is higher, so hi is never below
    // lo (minimum 6 with table 5 pins the value to 6).
    for (float& v : g.renderer.cascadeShadowBiasMin) AtLeast(v, 0.0f);
    for (int i = 0; i < 3; ++i) {
        const float lo = g.renderer.cascadeShadowBiasMin[i];
        Between(g.cascadeBiasMax[i], lo, std::max(kCascadeBiasMax[i], lo));
    }
    BetweenEach(g.cascadeNormalOffset, 3, 0.0f, kCascadeNormalOffsetMax);
    Between(g.slopeOffsetFactor, 0.0f, 10.0f);
    Between(g.slopeOffsetUnits, 0.0f, 32.0f);
    Between(g.pointShadowNear, 0.005f, 2.0f);
    Between(g.pointShadowBias, 0.0f, 1.0f);
    Between(g.pointShadowNormalOffset, 0.0f, 1.0f);
    Range(g.pointShadowFovPad, 0.0f, 5.0f);
    RangeEach(&g.ambientColor.x, 3, 0.0f, 10.0f);
    Range(g.ambientIntensity, 0.0f, 2.0f);
    if (g.lights.sunLight()) {
        RangeEach(&g.lights.sunLight()->color.x, 3, 0.0f, 10.0f);
        Range(g.lights.sunLight()->intensity, 0.0f, 10.0f);
    }
    Between(g.markerBlinkHz, 0.01f, 20.0f);
    Range(g.markerBlinkDuty, 0.01f, 1.0f);
    Between(g.markerIntensity, 0.0f, 20.0f);
    Between(g.markerTopIntensity, 0.0f, 20.0f);
    // Marker ranges stay 0.1 beyond the point-shadow near plane, which was clamped just above.
    Between(g.markerRange, g.pointShadowNear + 0.1f, 100.0f);
    Between(g.markerTopRange, g.pointShadowNear + 0.1f, 100.0f);
    Between(g.topShadowBias, 0.0f, 1.0f);
    Between(g.topShadowNormalOffset, 0.0f, 1.0f);
    // The clamped ranges are copied to any created marker components right away.
    for (int i = 0; i < 4; ++i) {
        if (g.lights.markerLight(i)) g.lights.markerLight(i)->range = g.markerRange;
    }
    if (g.lights.markerLight(4)) g.lights.markerLight(4)->range = g.markerTopRange;
    // Cascades are forced to increase after the per-cascade clamps; example halves 10, 5, 300
    // become 10, 10.1, 300. These can exceed a row's own upper end.
    AtLeast(g.cascadeHalf[1], g.cascadeHalf[0] + 0.1f);
    AtLeast(g.cascadeFar[1], g.cascadeFar[0] + 0.1f);
    AtLeast(g.cascadeHalf[2], g.cascadeHalf[1] + 0.1f);
    AtLeast(g.cascadeFar[2], g.cascadeFar[1] + 0.1f);
}

// Clamps 26 to 46: modes (with the follow-up a changed mode needs), flight model and assists.
void ClampFlight(FlitterwingGame& g, Slot& slot) {
    // A change of camera mode resets the view once, compared against the mode before this frame's
    // copy.
    const int previousCamera = slot.cameraMode;
    slot.cameraMode = std::clamp(slot.inspectorCameraMode, 0, 2);
    if (slot.cameraMode != previousCamera) g.ResetActiveCameraView();
    for (float* v : {&g.bodyScale.x, &g.bodyScale.y, &g.bodyScale.z}) Between(*v, 0.01f, kMaxBodyScale);
    for (float* v : {&g.rotorScale.x, &g.rotorScale.y, &g.rotorScale.z}) Between(*v, 0.001f, kMaxRotorScale);
    Between(g.massKg, 0.1f, 50.0f);
    // Spawn position and rotor offsets are held within fixed distances, as the constants above
    // explain.
    RangeEach(&g.spawnPosition.x, 3, -kMaxSpawnDistance, kMaxSpawnDistance);
    for (FlitterwingGame::RotorVisual& rotor : slot.rotors)
        RangeEach(&rotor.localOffset.x, 3, -kMaxRotorOffset, kMaxRotorOffset);
    Range(g.fixedStepSeconds, 0.001f, kOneThirtieth);
    slot.balanceMode = std::clamp(slot.inspectorBalanceMode, 0, 3);
    Between(g.forcePerRotor, 0.1f, 100.0f);
    for (float* v : {&g.pitchRotorMix, &g.rollRotorMix, &g.yawRotorMix, &g.pitchTorque, &g.rollTorque, &g.yawTorque})
        Range(*v, 0.0f, 1.0f);
    const int previousHover = slot.hoverMode;
    slot.hoverMode = std::clamp(slot.inspectorHoverMode, 0, 2);
    // A new hover mode takes its target from the slot's current state through
    // CaptureHoverTargetForMode.
    if (slot.hoverMode != previousHover) g.CaptureHoverTargetForMode(slot);
    Range(g.autoLevelStrength, 0.0f, 50.0f);
    Range(g.autoLevelDamping, 0.0f, 20.0f);
    Range(g.assistMaxPitchRoll, 0.0f, 1.0f);
    Range(g.assistFadeStart, 0.0f, 1.0f);
    // Fade End is held at or above the already clamped Fade Start.
    Range(g.assistFadeEnd, g.assistFadeStart, 1.0f);
    for (float* v : {&slot.hoverGroundTarget, &slot.hoverWorldTarget}) {
        // Any NaN or infinite hover target becomes 0, since these two are left out of the
        // remembered-value restore.
        if (NotFinite(*v)) *v = 0.0f;
    }
    Between(g.groundRay, 0.01f, 500.0f);
    const std::pair<float*, float> upTo[] = {
        {&g.shiftSpeed, 100.0f},           {&g.heightStrength, 200.0f},        {&g.heightDamping, 200.0f},
        {&g.maxDesiredForce, 500.0f},      {&g.maxSinkForce, 500.0f},          {&g.landingGroundDistance, 2.0f},
        {&g.landingTargetBelowCurrent, 1.0f}, {&g.brakeLeanPerSpeed, 10.0f},   {&g.brakeMinSpeed, 10.0f},
        {&g.panicHoverGroundHeight, 100.0f}, {&g.panicBrakeLeanPerSpeed, 20.0f}};
    // Each listed value is held between 0 and its paired upper end; a NaN becomes 0.
    for (const auto& [v, hi] : upTo) Between(*v, 0.0f, hi);
    Range(g.brakeMaxLean, 0.0f, 1.3f);
    Range(g.panicBrakeMaxLean, 0.0f, 1.3f);
    // Settle speed is held at or above the clamped brake minimum speed.
    Between(g.panicBrakeSettleSpeed, g.brakeMinSpeed, 10.0f);
    Range(g.panicBrakePrediction, 0.0f, 1.0f);
    Range(g.panicMaxPitchRoll, 0.0f, 1.0f);
    Between(g.spinMultiplier, 0.0f, 100000.0f);
}

// Clamps 47 to 57: camera and splash.
void ClampCameraAndSplash(FlitterwingGame& g, Slot& slot) {
    // Example: a minimum of 0 becomes 0.0100000007 and the maximum at least twice that, so the
    // orbit range is never empty.
    AtLeast(g.orbitMinDistance, kOrbitStep);
    AtLeast(g.orbitMaxDistance, g.orbitMinDistance + kOrbitStep);
    Range(slot.orbitDistance, g.orbitMinDistance, g.orbitMaxDistance);
    // The orbit offset's Z follows the clamped distance, pointing back from the target.
    g.orbitOffset.z = -slot.orbitDistance;
    Range(g.mouseLookSens, 0.0001f, 0.1f);
    Range(g.zoomSpeed, 0.01f, 10.0f);
    Between(g.debugMoveSpeed, 0.1f, 100.0f);
    Between(g.debugLookSens, 0.0001f, 0.02f);
    Between(g.panDownSeconds, 0.1f, 120.0f);
    Range(g.previewLoadProgress, 0.0f, 1.0f);
    Range(g.splashProgressTextSize, 1.0f, 200.0f);
    Range(g.splashDetailTextSize, 1.0f, 200.0f);
    for (int i = 0; i < 4; ++i) {
        RangeEach(&g.splashBlackCorners[i].x, 2, -1.0f, 2.0f);
        RangeEach(&g.splashRedCorners[i].x, 2, -1.0f, 2.0f);
        RangeEach(&g.splashWhiteCorners[i].x, 2, -1.0f, 2.0f);
    }
    RangeEach(&g.splashProgressTextPos.x, 2, -1.0f, 2.0f);
    RangeEach(&g.splashDetailTextPos.x, 2, -1.0f, 2.0f);
}

// Clamps 58 to 76: lens flares, presentation and culling choices, dynamic map.
void ClampFlaresAndMap(FlitterwingGame& g) {
    Range(g.flareGlobalIntensity, 0.0f, 10.0f);
    Range(g.flareSourceDotIntensity, 0.0f, 20.0f);
    Range(g.flareSourceDotRadiusScale, 0.0f, 50.0f);
    Range(g.flareArtifactRadiusScale, 0.0f, 50.0f);
    Range(g.flareEdgeFade, 0.001f, 1.0f);
    for (float* v : {&g.flareGhosts, &g.flareHalo, &g.flareStreaks}) Range(*v, 0.0f, 4.0f);
    // Matches the three anti-aliasing combo entries.
    g.antiAliasing = std::clamp(g.antiAliasing, 0, 2);
    Range(g.flareSunScale, 0.0f, 10.0f);
    Range(g.flareMarkerScale, 0.0f, 10.0f);
    Range(g.flareSunAngularRadiusDeg, 0.001f, 10.0f);
    Range(g.flareMarkerEmitterRadius, 0.001f, 10.0f);
    // Valid choices are 0 (lobby) to the slot count, matching the Render General labels.
    g.debugCullingSource = std::clamp(g.debugCullingSource, 0, static_cast<int>(g.playerSlots.size()));
    Range(g.flareMarkerPower, 0.0f, 100000.0f);
    Range(g.flareMarkerMinRadiusPx, 0.1f, 500.0f);
    Range(g.flareMarkerMaxRadiusPx, 1.0f, 2000.0f);
    // Max radius is raised to Min when below it; a NaN Max is left for the next frame's restore.
    AtLeastKeep(g.flareMarkerMaxRadiusPx, g.flareMarkerMinRadiusPx);
    Range(g.flareOcclusionBias, 0.0f, 2.0f);
    Range(g.dynamicSpeedScale, 0.0f, 5.0f);
    Range(g.dynamicDefaultSeconds, 0.05f, 120.0f);
    Range(g.waterAmplitude, 0.0f, 5.0f);
    Range(g.waterFrequency, 0.01f, 10.0f);
    Range(g.waterSpeed, 0.0f, 10.0f);
    // Called after the water values are clamped so the component receives the clamped values.
    g.SyncWaterDisplacementComponent();
    for (FlitterwingGame::DynamicMapObject& object : g.map.dynamicMapObjects())
        Range(object.secondsPerTurn, 0.05f, 120.0f);
}

// The floats of a slot among those below.
template <class SlotState, class Visit>
void ForEachSlotTuningFloat(const FlitterwingGame& g, SlotState& slot, Visit&& visit) {
    // Visits each component of a vector with the same fallback.
    const auto vec = [&](auto& v, float fallback = 0.0f) {
        for (int i = 0; i < static_cast<int>(v.length()); ++i) visit(v[i], fallback);
    };
    // A slot's orbit distance falls back to the game's default orbit distance.
    visit(slot.orbitDistance, g.defaultOrbitDistance);
    for (auto& rotor : slot.rotors) vec(rotor.localOffset);
    for (auto& goal : slot.goals.boxes) {
        vec(goal.center);
        // Half extents fall back to 1 so a restored goal box never collapses to zero size.
        vec(goal.halfExtents, 1.0f);
        for (auto* v : {&goal.maxLinearSpeed, &goal.maxAngularSpeed, &goal.minUpDot}) visit(*v, 0.0f);
    }
}

// Every float the tuning page edits, with what stands in for it while no finite value of it was
// ever remembered (game values are remembered at construction, a slot's when it is added). The
// hover targets are left to their own clamp, which makes them finite.
template <class Visit>
void ForEachTuningFloat(FlitterwingGame& g, Slot* slot, Visit&& visit) {
    const auto each = [&](float* values, int count, float fallback) {
        for (int i = 0; i < count; ++i) visit(values[i], fallback);
    };
    const auto vec = [&](auto& v, float fallback = 0.0f) { each(&v.x, static_cast<int>(v.length()), fallback); };
    for (float* v : {&g.imguiUiScale, &g.panDownSeconds, &g.previewLoadProgress, &g.splashProgressTextSize,
                     &g.splashDetailTextSize, &g.dynamicSpeedScale, &g.dynamicDefaultSeconds, &g.waterAmplitude,
                     &g.waterFrequency, &g.waterSpeed})
        visit(*v, 0.0f);
    // Colours fall back to 1 per channel.
    for (glm::vec4* c : {&g.splashBlackColor, &g.splashRedColor, &g.splashWhiteColor, &g.splashProgressTextColor,
                         &g.splashDetailTextColor, &g.background})
        vec(*c, 1.0f);
    for (glm::vec2* p : {&g.splashProgressTextPos, &g.splashDetailTextPos}) vec(*p);
    for (int i = 0; i < 4; ++i) {
        for (glm::vec2* corner : {&g.splashBlackCorners[i], &g.splashRedCorners[i], &g.splashWhiteCorners[i]}) vec(*corner);
    }
    // Seconds per turn falls back to 4.
    for (FlitterwingGame::DynamicMapObject& object : g.map.dynamicMapObjects()) visit(object.secondsPerTurn, 4.0f);
    for (float* v : {&g.flareGlobalIntensity, &g.flareSourceDotIntensity, &g.flareSourceDotRadiusScale,
                     &g.flareArtifactRadiusScale, &g.flareEdgeFade, &g.flareGhosts, &g.flareHalo, &g.flareStreaks,
                     &g.flareSunScale, &g.flareSunAngularRadiusDeg, &g.flareMarkerScale, &g.flareMarkerEmitterRadius,
                     &g.flareMarkerPower, &g.flareMarkerMinRadiusPx, &g.flareMarkerMaxRadiusPx, &g.flareOcclusionBias})
        visit(*v, 0.0f);
    vec(g.mountedOffset);
    vec(g.orbitOffset);
    if (g.cameras.camera()) {
        // Camera planes fall back to 0.03 and 2000.
        visit(g.cameras.camera()->camera.nearZ, 0.03f);
        visit(g.cameras.camera()->camera.farZ, 2000.0f);
    }
    vec(g.spawnPosition);
    // Scales fall back to 0.1 per axis rather than 0.
    vec(g.bodyScale, 0.1f);
    vec(g.rotorScale, 0.1f);
    for (float* v :
         {&g.inspectorOrbitDistance, &g.mouseLookSens, &g.zoomSpeed, &g.debugMoveSpeed, &g.debugLookSens,
          &g.spawnHeadingDeg, &g.massKg, &g.forcePerRotor, &g.fixedStepSeconds, &g.pitchRotorMix, &g.rollRotorMix,
          &g.yawRotorMix, &g.pitchTorque, &g.rollTorque, &g.yawTorque, &g.autoLevelStrength, &g.autoLevelDamping,
          &g.assistMaxPitchRoll, &g.assistFadeStart, &g.assistFadeEnd, &g.groundRay, &g.shiftSpeed, &g.heightStrength,
          &g.heightDamping, &g.maxDesiredForce, &g.maxSinkForce, &g.landingGroundDistance,
          &g.landingTargetBelowCurrent, &g.brakeLeanPerSpeed, &g.brakeMaxLean, &g.brakeMinSpeed,
          &g.panicBrakeLeanPerSpeed, &g.panicBrakeMaxLean, &g.panicBrakeSettleSpeed, &g.panicBrakePrediction,
          &g.panicMaxPitchRoll, &g.panicHoverGroundHeight, &g.spinMultiplier, &g.sunYaw, &g.sunPitch, &g.sunDistance,
          &g.ambientIntensity, &g.markerBlinkHz, &g.markerBlinkDuty, &g.markerIntensity, &g.markerRange,
          &g.markerTopIntensity, &g.markerTopRange, &g.cascadeNear, &g.slopeOffsetFactor, &g.slopeOffsetUnits,
          &g.pointShadowNear, &g.pointShadowBias, &g.pointShadowNormalOffset, &g.pointShadowFovPad,
          &g.topShadowBias, &g.topShadowNormalOffset})
        visit(*v, 0.0f);
    if (g.lights.sunLight()) {
        vec(g.lights.sunLight()->color, 1.0f);
        visit(g.lights.sunLight()->intensity, 1.0f);
    }
    vec(g.ambientColor, 1.0f);
    vec(g.markerLocalOffset);
    vec(g.markerTopOffset);
    for (float* group : {g.cascadeHalf, g.cascadeFar, g.cascadeCenter, g.cascadeBiasMax, g.cascadeNormalOffset})
        each(group, 3, 0.0f);
    // Slot floats are visited only when a slot is given.
    if (slot) ForEachSlotTuningFloat(g, *slot, visit);
}

// Vectors compare exactly; mass allows a 1e-6 difference, so a value that rounds back after
// clamping does not trigger a rebuild.
bool BodyGeometryChanged(const FlitterwingGame& g) {
    const auto differs = [](const glm::vec3& a, const glm::vec3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; };
    return differs(g.bodyScale, g.appliedBodyScale) || differs(g.rotorScale, g.appliedRotorScale) ||
           std::fabs(g.massKg - g.appliedMass) > 1e-6f;
}

}  // namespace

// Order matters: the pending removal, index clamp and rebuild come first so the rows refer to live
// slots; values are then checked, restored, clamped and remembered, and the results are applied to
// the model, windows and bodies.
void TuningPage::ApplyEdits(FlitterwingGame& g, Glimmerstack::Engine& engine) {
    if (debugPlayerRemovalRequested) {
        debugPlayerRemovalRequested = false;
        g.RemoveLastDebugDronePlayer();
    }
    ClampInspectedPlayerIndex(g.playerSlots.size());
    // A change of the Inspected Player combo rebuilds the page so the slot rows point at the newly
    // chosen slot.
    const bool inspectedChanged = inspector_.WasChangedThisFrame("Players", "Inspected Player");
    if (TakeRebuildRequest() || inspectedChanged) Build(g);
    mpui::ApplyInspectorState(engine, g.multiplayer, g.multiplayerPage);
    // Without a slot only the default camera mode and the UI scale are kept in range.
    if (g.ActivePlayerSlotCount() < 1) {
        g.defaultCameraMode = std::clamp(g.inspectorCameraMode, 0, 2);
        Range(g.imguiUiScale, 1.0f, 3.0f);
        return;
    }
    Slot& slot = g.ActivePlayer();
    CheckedValues(g, slot, checkedValues);
    // Any NaN or infinity among the checked values prints one warning line listing the main
    // values.
    if (std::any_of(checkedValues.begin(), checkedValues.end(), NotFinite))
        std::cout << NonFiniteWarning(g, slot) << "\n";
    // A typed 1e39 arrives as infinity, and no limit below turns that (or a NaN) into a number.
    g.RestoreNonFiniteTuningValues(&slot);

    Range(g.imguiUiScale, 1.0f, 3.0f);
    ClampShadowsAndLights(g);
    ClampFlight(g, slot);
    ClampCameraAndSplash(g, slot);
    ClampFlaresAndMap(g);
    // The clamped, now finite values become the restore points for the next frame.
    g.RememberTuningValues(&slot);

    // The body scale is applied to the drone body's scene object every frame, whether or not it
    // changed.
    g.droneModel.droneBodyObject().transform.localScale = g.bodyScale;
    if (g.lut != g.appliedLut || g.antiAliasing != g.appliedAntiAliasing)
        g.ApplyPresentationSettingsToAllWindows(engine);
    // Every slot's flight model reads the new values, so every body is rebuilt with them.
    if (BodyGeometryChanged(g)) {
        // Each slot with a body is made the active player in turn so RebuildDroneRigidBody works
        // on it, then the previous active player is put back.
        bool rebuilt = false;
        for (Slot& each : g.playerSlots) {
            if (!each.drone.body()) continue;
            Slot* previous = g.PushActivePlayer(each);
            g.RebuildDroneRigidBody();
            g.PopActivePlayer(previous);
            rebuilt = true;
        }
        // The applied values are updated only when a body was rebuilt, so with no bodies the
        // change stays pending and is retried next frame.
        if (rebuilt) {
            g.appliedBodyScale = g.bodyScale;
            g.appliedMass = g.massKg;
            g.appliedRotorScale = g.rotorScale;
        }
    }
    // Rotor transforms are refreshed every frame after the scales and offsets are clamped.
    g.UpdateRotorSceneTransforms();
}

// [SECTION] Page state and the game's entry points ---------------------------------------------------------

void TuningPage::Draw() { inspector_.DrawWindow(); }

// Reading the request also clears it, so each request rebuilds once.
bool TuningPage::TakeRebuildRequest() {
    const bool requested = inspectorRebuildRequested;
    inspectorRebuildRequested = false;
    return requested;
}

// Example: index 5 with count 3 gives 2; count 0 gives 0.
int TuningPage::ClampedIndex(int index, std::size_t count) {
    return std::clamp(index, 0, std::max(static_cast<int>(count) - 1, 0));
}

int TuningPage::ClampInspectedPlayerIndex(std::size_t slotCount) {
    inspectedPlayerIndex = ClampedIndex(inspectedPlayerIndex, slotCount);
    return inspectedPlayerIndex;
}

// Values are keyed by address; a non-finite value is never stored, so the last finite value stays.
void TuningPage::Remember(const float& value) {
    if (!NotFinite(value)) soundTuningValues[&value] = value;
}

// Dropped by address so memory later reused at that address does not restore a stale value.
void TuningPage::Forget(const float& value) { soundTuningValues.erase(&value); }

// A finite value is left untouched; a non-finite one takes its remembered value or, if none, the
// fallback.
void TuningPage::Restore(float& value, float fallback) const {
    if (!NotFinite(value)) return;
    const auto remembered = soundTuningValues.find(&value);
    value = remembered != soundTuningValues.end() ? remembered->second : fallback;
}

void FlitterwingGame::BuildInspector() { tuningPage.Build(*this); }

void FlitterwingGame::ApplyInspectorEdits(Glimmerstack::Engine& engine) { tuningPage.ApplyEdits(*this, engine); }

// Every tuning float, and the given slot's when not null, is checked and restored.
void FlitterwingGame::RestoreNonFiniteTuningValues(Slot* slot) {
    ForEachTuningFloat(*this, slot, [this](float& v, float fallback) { tuningPage.Restore(v, fallback); });
}

void FlitterwingGame::RememberTuningValues(Slot* slot) {
    ForEachTuningFloat(*this, slot, [this](float& v, float) { tuningPage.Remember(v); });
}

// Only the slot's own floats are forgotten, leaving the game's shared values remembered.
void FlitterwingGame::ForgetTuningValues(const Slot& slot) {
    ForEachSlotTuningFloat(*this, slot, [this](const float& v, float) { tuningPage.Forget(v); });
}

}  // namespace Flitterwing
