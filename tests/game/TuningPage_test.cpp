/*
 * Tests the tuning page that the game builds into its inspector: which categories and rows a build
 * makes for zero, one or several player slots, what its buttons and read-outs do, and how the
 * per-frame edit pass, ApplyInspectorEdits, clamps, restores and applies edited values. Most tests
 * use a game with a physics world but no window. They call BuildInspector, find rows by category
 * and label, write the fields those rows target or call a row's onClick, then run the edit pass
 * and check the game state and the captured output. Buttons only record requests (rebuild, removal
 * of a debug player), and the next edit pass consumes them. A few tests drive TuningPage alone:
 * its request flags, the clamp of the inspected index and its remembered finite values.
 */
#include "game/TuningPage.h"

#include "engine/postprocessing/Lut3DPostProcess.h"
#include "engine/postprocessing/LutFileWatch.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>

#include "engine/Engine.h"
#include "game/FlitterwingGame.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "tests/game/MapFixtures.h"

using namespace Flitterwing;
using Slot = FlitterwingGame::DronePlayerState;
using Item = Glimmerstack::packages::inspectorImGui::Inspector::Item;
using Glimmerstack::packages::inspectorImGui::ItemKind;

namespace {

// Quiet NaN that tests write into edited fields to check how the edit pass reports and replaces
// values that are not finite.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A game that never saw OnInit: no window and no GL, a physics world, an engine without windows.
struct TuningPageOnGame : ::testing::Test {
    // gtest makes a new fixture for each TEST_F, so every test starts from a freshly constructed
    // game with default tuning values.
    FlitterwingGame game;
    // Only handed to ApplyInspectorEdits; it opens no windows here.
    Glimmerstack::Engine engine;
    // The physics world exists before any test adds a slot, so slots added by
    // AddDronePlayerForDebug get bodies, which several tests read through slot.drone.body().
    void SetUp() override { game.InitPhysics(); }
    // Pairs with SetUp so each test's physics world is shut down before the next game is made.
    void TearDown() override { game.ShutdownPhysics(); }

    // Linear search by exact label within one category. It returns nullptr when either the
    // category or the row is missing, which lets tests assert that a row is absent.
    Item* Find(const std::string& category, const std::string& label) {
        auto* c = game.tuningPage.inspector().FindCategory(category);
        if (!c) return nullptr;
        for (Item& item : c->items)
            if (item.label == label) return &item;
        return nullptr;
    }
    // Throws rather than returning null, so a missing row ends the test with its category and
    // label named instead of dereferencing a null pointer. gtest reports the uncaught exception as
    // a failure.
    Item& Row(const std::string& category, const std::string& label) {
        Item* item = Find(category, label);
        if (!item) throw std::runtime_error("no row " + category + " / " + label);
        return *item;
    }
    // Calls the row's textSource at the time of the call, so a read-out shows the state at that
    // moment, not the state at build time.
    std::string Text(const std::string& category, const std::string& label) { return Row(category, label).textSource(); }
    // Calls the row's onClick directly, as a click in the drawn page would.
    void Press(const std::string& category, const std::string& label) { Row(category, label).onClick(); }
    // Category names in page order; tests compare the whole ordered list.
    std::vector<std::string> Categories() const {
        std::vector<std::string> names;
        for (const auto& c : game.tuningPage.inspector().categories) names.push_back(c.name);
        return names;
    }
    // Dereferences FindCategory without a check, so it is only used for categories the test
    // expects to exist.
    std::vector<std::string> Labels(const std::string& category) {
        std::vector<std::string> labels;
        for (const Item& item : game.tuningPage.inspector().FindCategory(category)->items) labels.push_back(item.label);
        return labels;
    }
    // Runs one edit pass and returns what it printed to stdout. An empty string means the pass
    // wrote no warning.
    std::string Apply() {
        return testsupport::CaptureStdout([&] { game.ApplyInspectorEdits(engine); });
    }
};

// Page order with no active slot. Tests with a slot append the per-slot categories after these, so
// this order must match the build.
const std::vector<std::string> kNoSlotCategories{"UI",     "Players",         "Multiplayer", "Splash",
                                                  "Render General", "Frustum Culling Stats", "Dynamic Map",
                                                  "Lens Flares",    "Post Processing", "LUT", "Camera"};

}  // namespace

// [SECTION] Page build

TEST_F(TuningPageOnGame, WithoutSlotsThePageEndsAfterTheCameraRows) {
    // An index below zero is stored as given; the build clamps it into the one-entry player list,
    // giving 0.
    game.tuningPage.InspectPlayer(-3);
    // Source 7 has no entry when the list holds only the lobby, so the build brings it down to 0.
    game.debugCullingSource = 7;
    game.defaultCameraMode = 2;
    // The build both makes the rows and clamps the stored choices to the lists it has just built.
    game.BuildInspector();
    EXPECT_EQ(Categories(), kNoSlotCategories);
    // The camera rows come last, ending with the look sensitivity.
    EXPECT_EQ(game.tuningPage.inspector().categories.back().items.back().label, "Debug Look Sens");
    EXPECT_EQ(Row("Players", "Inspected Player").enumLabels, std::vector<std::string>{"Player 1"});
    EXPECT_EQ(game.tuningPage.InspectedPlayerIndex(), 0);
    EXPECT_EQ(Row("Render General", "Debug Culling Source").enumLabels, std::vector<std::string>{"Lobby / Debug"});
    EXPECT_EQ(game.debugCullingSource, 0);
    EXPECT_EQ(Labels("Frustum Culling Stats"), std::vector<std::string>{"Lobby / Debug"});
    // The Near Z and Far Z rows exist only when a scene camera does; the next test creates one
    // with cameras.CreateCamera().
    EXPECT_EQ(Find("Camera", "Near Z"), nullptr);  // no scene camera
    // The camera rows stand for the no-slot values; the mode copy is seeded.
    EXPECT_EQ(Row("Camera", "Mode").target, &game.inspectorCameraMode);
    // The build copies defaultCameraMode (2) into the copy that the Mode row edits.
    EXPECT_EQ(game.inspectorCameraMode, 2);
    EXPECT_EQ(Row("Camera", "Orbit Distance").target, &game.inspectorOrbitDistance);
    EXPECT_EQ(Text("Players", "Player Count"), "0");
    // Only the row count of the Multiplayer category is pinned here.
    EXPECT_EQ(Labels("Multiplayer").size(), 15u);
}

TEST_F(TuningPageOnGame, RowsHaveTheirKindsRangesAndTargets) {
    // Creates a scene camera so the Near Z and Far Z rows are built.
    game.cameras.CreateCamera();
    // One slot makes the per-slot categories (physics, hover, assist, rotors and so on) appear.
    game.AddDronePlayerForDebug();
    game.BuildInspector();
    // speed, min and max are checked only for Float rows; the zeros given for other kinds are
    // never compared.
    struct Expect {
        const char* category;
        const char* label;
        ItemKind kind;
        const void* target;
        float speed, min, max;
    };
    // The per-slot rows target fields of the inspected slot, which is this one as it is the only
    // slot.
    const Slot& slot = game.playerSlots.front();
    const Expect table[] = {
        {"UI", "ImGui UI Scale", ItemKind::Float, &game.imguiUiScale, 0.01f, 1, 3},
        {"Drone Physics", "Mass Kg", ItemKind::Float, &game.massKg, 0.01f, 0.1f, 50},
        {"Drone Physics", "Fixed Step Seconds", ItemKind::Float, &game.fixedStepSeconds, 0.0001f, 0.001f, 1.0f / 30.0f},
        {"Drone Physics", "Body Scale", ItemKind::Vec3, &game.bodyScale, 0, 0, 0},
        {"Drone Hover", "Ground Target", ItemKind::Float, &slot.hoverGroundTarget, 0.01f, -500, 500},
        {"Drone Assist", "Hover Mode", ItemKind::EnumCombo, &slot.inspectorHoverMode, 0, 0, 0},
        {"Rotors", "RB Offset", ItemKind::Vec3, &slot.rotors[3].localOffset, 0, 0, 0},
        {"Camera", "Mode", ItemKind::EnumCombo, &slot.inspectorCameraMode, 0, 0, 0},
        {"Camera", "Orbit Distance", ItemKind::Float, &slot.orbitDistance, 0.05f, 0.1f, 3.5f},
        {"Camera", "Near Z", ItemKind::Float, &game.cameras.camera()->camera.nearZ, 0.01f, 0.01f, 10},
        {"Camera", "Far Z", ItemKind::Float, &game.cameras.camera()->camera.farZ, 1, 10, 5000},
        {"Lens Flares", "Marker Flare Power", ItemKind::Float, &game.flareMarkerPower, 0.01f, 0, 100000},
        {"Splash", "Red Corner 2", ItemKind::Vec2, &game.splashRedCorners[2], 0, 0, 0},
        {"Splash", "Detail Text Color", ItemKind::Color4, &game.splashDetailTextColor, 0, 0, 0},
        {"Render General", "Show Collision Wire", ItemKind::Bool, &game.showCollisionWireframe, 0, 0, 0},
        {"Post Processing", "Anti Aliasing", ItemKind::EnumCombo, &game.antiAliasing, 0, 0, 0},
        {"Marker Lights", "Top Range", ItemKind::Float, &game.markerTopRange, 0.05f, 0.1f, 100},
        {"Ambient Light", "Color", ItemKind::Color3, &game.ambientColor, 0, 0, 0},
        {"Shadows Cascades", "Cascade 2 Bias Max", ItemKind::Float, &game.cascadeBiasMax[2], 0.001f, 0, 8},
        {"Shadows Cascades", "Cascade 1 Normal Offset", ItemKind::Float, &game.cascadeNormalOffset[1], 0.001f, 0, 3},
        {"Shadows Point", "Point Shadow FOV Pad", ItemKind::Float, &game.pointShadowFovPad, 0.01f, 0, 5},
    };
    // Targets are compared by address, which proves that a drag on the row writes that exact
    // field, such as rotors[3] for "RB Offset".
    for (const Expect& e : table) {
        SCOPED_TRACE(std::string(e.category) + " / " + e.label);
        const Item& item = Row(e.category, e.label);
        EXPECT_EQ(item.kind, e.kind);
        EXPECT_EQ(item.target, e.target);
        // Non-float kinds carry no drag range, so only kind and target are checked for them.
        if (e.kind != ItemKind::Float) continue;
        EXPECT_FLOAT_EQ(item.speed, e.speed);
        // min and max are stored in another type, so they are cast to float before they are
        // compared with the table.
        EXPECT_FLOAT_EQ(static_cast<float>(item.min), e.min);
        EXPECT_FLOAT_EQ(static_cast<float>(item.max), e.max);
    }
    // Every Float row on the page, in every category, must have useRange set, so no float drag is
    // unbounded.
    for (const auto& category : game.tuningPage.inspector().categories) {
        for (const Item& item : category.items) {
            if (item.kind != ItemKind::Float) continue;
            EXPECT_TRUE(item.useRange) << category.name << " / " << item.label;
        }
    }
    EXPECT_EQ(Row("Drone Assist", "Balance Mode").enumLabels,
              (std::vector<std::string>{"None", "Balance", "Alpha Floor", "Balance + Alpha Floor"}));
    EXPECT_EQ(Labels("Drone Placement"),
              (std::vector<std::string>{"Current Position", "Spawn Position", "Spawn Heading Deg", "Set Spawn To Current",
                                        "Create Goal At Current", "Reset To Spawn", "Flip Upright Here"}));
    EXPECT_EQ(Labels("Telemetry"), (std::vector<std::string>{"Throttle In", "Pitch In", "Roll In", "Yaw In", "Rotor LF",
                                                             "Rotor RF", "Rotor LB", "Rotor RB"}));
    // 29 rows, two of which are separators.
    EXPECT_EQ(Labels("Splash").size(), 29u);  // with its two separators
}

TEST_F(TuningPageOnGame, AnActiveSlotAddsFlightLightAndGoalCategories) {
    game.AddDronePlayerForDebug();
    Slot& slot = game.playerSlots.front();
    // Two goals; the second is a landing goal, which gets three more rows (7 against 4), Min
    // Upright Dot among them.
    slot.goals.boxes.resize(2);
    slot.goals.boxes[1].kind = GoalKind::Landing;
    // Even without a sun component the Sun category is built with its three rows.
    ASSERT_EQ(game.lights.sunLight(), nullptr);  // never initialised: no sun component
    // The Far rows of the cascades take this value plus 0.1 as their minimum, 2.1 here.
    game.cascadeNear = 2.0f;
    game.BuildInspector();
    std::vector<std::string> expected = kNoSlotCategories;
    for (const char* c : {"Drone Placement", "Drone Physics", "Drone Assist", "Drone Hover", "Drone Panic", "Rotors",
                          "Sun", "Ambient Light", "Marker Lights", "Shadows Cascades", "Shadows Point", "Telemetry",
                          "Goal 1", "Goal 2"})
        expected.push_back(c);
    EXPECT_EQ(Categories(), expected);
    EXPECT_EQ(Labels("Sun"), (std::vector<std::string>{"Yaw", "Pitch", "Distance"}));
    EXPECT_EQ(Labels("Goal 1"), (std::vector<std::string>{"Id", "Center", "Half Extents", "Rotation (deg)"}));
    EXPECT_EQ(Labels("Goal 2").size(), 7u);
    EXPECT_EQ(Row("Goal 2", "Min Upright Dot").target, &slot.goals.boxes[1].minUpDot);
    // Far rows take Near + 0.1 as it was at the build.
    game.cascadeNear = 9.0f;
    // Still 2.1 after cascadeNear became 9: the bound was copied when the page was built and is
    // not read again until the next build.
    EXPECT_FLOAT_EQ(static_cast<float>(Row("Shadows Cascades", "Cascade 1 Far").min), 2.1f);
}

TEST_F(TuningPageOnGame, SlotListsNameTheSlotsAndClampTheChoices) {
    game.AddDronePlayerForDebug();
    game.AddDronePlayerForDebug();
    // Index 5 with two slots is clamped by the build to the last slot, index 1.
    game.tuningPage.InspectPlayer(5);
    // The list holds the lobby and two players, so 7 is brought down to 2.
    game.debugCullingSource = 7;
    // Two dynamic objects. A row is labelled by the object's name when it has one (here "Fan"),
    // otherwise as "Node" with its node index (12).
    gametest::BuildDynamicNodesMap(game.map, 12, 2);
    game.map.dynamicMapObjects()[0].nodeIndex = 12;
    game.map.dynamicMapObjects()[0].commandText = "spin y 4";
    game.map.dynamicMapObjects()[1].name = "Fan";
    game.BuildInspector();
    EXPECT_EQ(Row("Players", "Inspected Player").enumLabels, (std::vector<std::string>{"Player 1", "Player 2"}));
    EXPECT_EQ(game.tuningPage.InspectedPlayerIndex(), 1);
    EXPECT_EQ(Row("Render General", "Debug Culling Source").enumLabels,
              (std::vector<std::string>{"Lobby / Debug", "Player 1", "Player 2"}));
    EXPECT_EQ(game.debugCullingSource, 2);
    EXPECT_EQ(Labels("Frustum Culling Stats"), (std::vector<std::string>{"Lobby / Debug", "Player 1", "Player 2"}));
    EXPECT_EQ(Labels("Dynamic Map Objects"),
              (std::vector<std::string>{"Node 12 Cmd", "Node 12 Seconds", "Fan Cmd", "Fan Seconds"}));
    // The command row keeps the text copied at build time, so a later change to the object does
    // not reach the row.
    game.map.dynamicMapObjects()[0].commandText = "changed later";
    EXPECT_EQ(Row("Dynamic Map Objects", "Node 12 Cmd").text, "spin y 4");
    // The read-out counts the map's two dynamic objects.
    EXPECT_EQ(Text("Dynamic Map", "Dynamic Nodes"), "2");
    // The per-slot rows follow the inspected slot, its mode copies seeded from its modes.
    game.playerSlots[1].hoverMode = 2;
    game.BuildInspector();
    EXPECT_EQ(Row("Drone Assist", "Hover Mode").target, &game.playerSlots[1].inspectorHoverMode);
    EXPECT_EQ(game.playerSlots[1].inspectorHoverMode, 2);
}

TEST(TuningPageText, EulerCopiesAndNumberForms) {
    // Degrees-to-radians factor in float.
    const float deg = 0.017453292f;
    struct Case {
        glm::quat q;
        glm::vec3 expected;
    };
    // Each quaternion turns about one axis. The 90° turn about y comes out near 89.98, inside the
    // 0.02 tolerance of the checks below.
    const Case cases[] = {
        {glm::quat(1, 0, 0, 0), {0, 0, 0}},
        {glm::angleAxis(30 * deg, glm::vec3(0, 1, 0)), {0, 30, 0}},
        {glm::angleAxis(30 * deg, glm::vec3(1, 0, 0)), {30, 0, 0}},
        {glm::angleAxis(90 * deg, glm::vec3(1, 0, 0)), {90, 0, 0}},
        {glm::angleAxis(90 * deg, glm::vec3(0, 1, 0)), {0, 89.98f, 0}},
    };
    for (const Case& c : cases) {
        const glm::vec3 e = QuaternionToEulerDegrees(c.q);
        EXPECT_NEAR(e.x, c.expected.x, 0.02f);
        EXPECT_NEAR(e.y, c.expected.y, 0.02f);
        EXPECT_NEAR(e.z, c.expected.z, 0.02f);
        // Besides the expected angles, the helper must agree with glm::eulerAngles in degrees to
        // within 1e-3.
        const glm::vec3 reference = glm::degrees(glm::eulerAngles(c.q));
        EXPECT_NEAR(glm::length(e - reference), 0.0f, 1e-3f);
    }
    // Vec3 text uses three decimals separated by commas; Fixed6 uses six decimals, with the sign
    // kept.
    EXPECT_EQ(FormatInspectorVec3({-16.0f, 0.1f, -63.0f}), "-16.000, 0.100, -63.000");
    EXPECT_EQ(FormatInspectorFixed6(0.5f), "0.500000");
    EXPECT_EQ(FormatInspectorFixed6(-1.25f), "-1.250000");
}

TEST_F(TuningPageOnGame, GoalRotationCopyIsNeverWrittenBack) {
    game.AddDronePlayerForDebug();
    GoalBox& goal = game.playerSlots.front().goals.boxes.front();
    // 0.5235988 rad is 30° about y, which the row below shows as y = 30.
    goal.rotation = glm::angleAxis(0.5235988f, glm::vec3(0, 1, 0));
    const glm::quat before = goal.rotation;
    game.BuildInspector();
    // The row targets a vec3 of degrees held for the page, not the goal's quaternion.
    auto* copy = static_cast<glm::vec3*>(Row("Goal 1", "Rotation (deg)").target);
    EXPECT_NEAR(copy->y, 30.0f, 1e-3f);
    *copy = {10, 20, 30};
    Apply();
    EXPECT_EQ(goal.rotation, before);
    // A rebuild seeds the copy from the quaternion again, so the 20° written before is gone and y
    // reads 30 once more.
    game.BuildInspector();
    EXPECT_NEAR(static_cast<glm::vec3*>(Row("Goal 1", "Rotation (deg)").target)->y, 30.0f, 1e-3f);
    // The Id row shows the goal's name.
    EXPECT_EQ(Text("Goal 1", "Id"), goal.name);
}

// [SECTION] Actions and read-outs

TEST_F(TuningPageOnGame, PlayerAndSplashButtons) {
    // Built with no slots, so the Players buttons are the only way a slot appears.
    game.BuildInspector();
    // Adding a slot happens at once and also asks for a rebuild, so the per-slot rows appear on
    // the next pass.
    Press("Players", "Add Debug Player");
    EXPECT_EQ(game.playerSlots.size(), 1u);
    EXPECT_TRUE(game.tuningPage.RebuildRequested());
    // Clears that request so the check below shows that the remove press made no request of its
    // own.
    game.tuningPage.TakeRebuildRequest();
    Press("Players", "Remove Debug Player");  // the last slot stays
    EXPECT_EQ(game.playerSlots.size(), 1u);
    // With one slot the remove press asks for no rebuild.
    EXPECT_FALSE(game.tuningPage.RebuildRequested());
    EXPECT_EQ(Text("Players", "Player Count"), "1");

    // Entering the preview sets the preview, asks for a reset of the pan timer and shows the UI,
    // all in one press.
    Press("Splash", "Enter Preview");
    EXPECT_TRUE(game.previewActive && game.splashPanResetRequested && game.uiVisible);
    // Cleared here so that the exit press can be shown not to set it again.
    game.splashPanResetRequested = false;
    Press("Splash", "Exit Preview");
    EXPECT_FALSE(game.previewActive);
    EXPECT_FALSE(game.splashPanResetRequested);
    Press("Splash", "Reset Pan Timer");
    EXPECT_TRUE(game.splashPanResetRequested);
}

// The heading is taken from the slot's cached rotation about y and wrapped into [0, 360).
TEST_F(TuningPageOnGame, SetSpawnToCurrentStoresAHeadingIn0To360) {
    game.AddDronePlayerForDebug();
    game.BuildInspector();
    Slot& slot = game.playerSlots.front();
    const float deg = 0.017453292f;
    struct Case {
        glm::quat rotation;
        float heading;
    };
    // +90° about y gives 90 and -90° wraps to 270. A scaled identity quaternion and the all-zero
    // quaternion both give 0 rather than a value that is not finite.
    const Case cases[] = {{glm::angleAxis(90 * deg, glm::vec3(0, 1, 0)), 90},
                          {glm::angleAxis(-90 * deg, glm::vec3(0, 1, 0)), 270},
                          {glm::quat(2, 0, 0, 0), 0},  // unnormalised identity
                          {glm::quat(0, 0, 0, 0), 0}};
    for (const Case& c : cases) {
        slot.cachedPosition = {1, 2, 3};
        slot.cachedRotation = c.rotation;
        // Preset to 123 so each case proves the press overwrote it.
        game.spawnHeadingDeg = 123.0f;
        Press("Drone Placement", "Set Spawn To Current");
        EXPECT_NEAR(game.spawnHeadingDeg, c.heading, 1e-3f);
        // The press also copies the cached position into the spawn position.
        EXPECT_EQ(game.spawnPosition, glm::vec3(1, 2, 3));
    }
}

TEST_F(TuningPageOnGame, CreateGoalAtCurrentChainsTheNewGoalAndResetsTheCourse) {
    game.AddDronePlayerForDebug();
    Slot& slot = game.playerSlots.front();
    // Three goals: the first completed, the third depending on index 1. Both states are undone by
    // the course reset.
    slot.goals.boxes.resize(3);
    slot.goals.boxes[0].state = GoalState::Completed;
    slot.goals.boxes[2].dependencies = {1};
    slot.cachedPosition = {4, 5, 6};
    game.BuildInspector();
    // The new goal is named by its count ("Goal 4"), depends on the former last goal (index 2), is
    // centred at the cached position with half extents 2, and starts Locked; the course reset
    // makes goal 1 Active again and locks goal 3.
    Press("Drone Placement", "Create Goal At Current");
    ASSERT_EQ(slot.goals.boxes.size(), 4u);
    const GoalBox& goal = slot.goals.boxes[3];
    EXPECT_EQ(goal.name, "Goal 4");
    EXPECT_EQ(goal.dependencies, std::vector<int>{2});
    EXPECT_EQ(goal.center, glm::vec3(4, 5, 6));
    EXPECT_EQ(goal.halfExtents, glm::vec3(2));
    EXPECT_EQ(goal.state, GoalState::Locked);
    EXPECT_EQ(slot.goals.boxes[0].state, GoalState::Active);
    EXPECT_EQ(slot.goals.boxes[2].state, GoalState::Locked);
    EXPECT_TRUE(game.tuningPage.RebuildRequested());
    // The press asked for a rebuild; this pass consumes it, and the Goal 4 category appears.
    Apply();  // the rebuild shows the new goal
    EXPECT_NE(game.tuningPage.inspector().FindCategory("Goal 4"), nullptr);

    // With no goals the first one created is "Goal 1", depends on nothing and starts Active.
    slot.goals.boxes.clear();
    game.BuildInspector();
    Press("Drone Placement", "Create Goal At Current");
    EXPECT_EQ(slot.goals.boxes[0].name, "Goal 1");
    EXPECT_TRUE(slot.goals.boxes[0].dependencies.empty());
    EXPECT_EQ(slot.goals.boxes[0].state, GoalState::Active);
}

TEST_F(TuningPageOnGame, ReadOutsReadTheStateWhenTheyRun) {
    game.AddDronePlayerForDebug();
    game.BuildInspector();
    Slot& slot = game.playerSlots.front();
    slot.throttle = 1.0f;
    slot.yaw = -1.25f;
    slot.rotorThrusts[3] = 0.5f;
    slot.cachedPosition = {1.5f, 0.0f, -2.0f};
    // Read-outs use the Fixed6 form for scalars and the three-decimal Vec3 form for the position.
    EXPECT_EQ(Text("Telemetry", "Throttle In"), "1.000000");
    EXPECT_EQ(Text("Telemetry", "Yaw In"), "-1.250000");
    EXPECT_EQ(Text("Telemetry", "Rotor RB"), "0.500000");
    EXPECT_EQ(Text("Drone Placement", "Current Position"), "1.500, 0.000, -2.000");

    // Stats entry 0 belongs to the lobby, so entry 1 belongs to Player 1. Before the renderer
    // fills it, the row reads "not rendered yet".
    EXPECT_EQ(Text("Frustum Culling Stats", "Player 1"), "not rendered yet");
    // An entry with drawn 120, culled 37 and its flag true reads as the two counts.
    game.renderer.frustumCullingStats()[1] = {"Player 1", 120, 37, true};
    EXPECT_EQ(Text("Frustum Culling Stats", "Player 1"), "drawn=120 culled=37");
    // The row looks its entry up by index on every read, so an index past the end falls back to
    // "not rendered yet".
    game.renderer.frustumCullingStats().resize(1);  // the entry went away after the build
    EXPECT_EQ(Text("Frustum Culling Stats", "Player 1"), "not rendered yet");

    // Entries without a name (slot indices with a gap) are labelled by their position.
    game.renderer.frustumCullingStats().clear();
    // With slot index 2, the stats rows run up to index 3: entries 1 and 2 have no slot and are
    // labelled "Camera 1" and "Camera 2", and the slot's own entry is labelled "Player 3".
    slot.slotIndex = 2;
    game.BuildInspector();
    EXPECT_EQ(Labels("Frustum Culling Stats"),
              (std::vector<std::string>{"Lobby / Debug", "Camera 1", "Camera 2", "Player 3"}));
}

// The LUT buttons use paths relative to the working directory; a `.cube` in the temporary
// directory makes both conversions land there and never in the repository's assets.
TEST_F(TuningPageOnGame, LutButtonsWriteBothFilesAndReportTheOutcome) {
    // The repository's LUT is read before and after, to show that no button wrote it.
    const std::string repoCube = std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/luts/postprocess.cube";
    const auto readAll = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string repoBefore = readAll(repoCube);
    testsupport::TempDir dir;
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    // A size-2 cube listing the eight corners of the unit cube, red varying fastest.
    std::string cube = "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) cube += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
    // Written under the temporary working directory, where the relative path of the buttons finds
    // it.
    dir.Write("assets/luts/postprocess.cube", cube);
    game.BuildInspector();
    // The status row names the runtime LUT the page found at build time.
    EXPECT_EQ(Text("LUT", "Status"), "Runtime LUT: assets/luts/postprocess.cube");

    // The conversion prints to stdout; capturing it keeps the test output quiet.
    testsupport::CaptureStdout([&] { Press("LUT", "Save LUT as png"); });
    EXPECT_EQ(Text("LUT", "Status"), "Saved assets/luts/postprocess.png");
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/assets/luts/postprocess.png"));

    testsupport::CaptureStdout([&] { Press("LUT", "Save png as LUT"); });
    EXPECT_EQ(Text("LUT", "Status"), "Saved assets/luts/postprocess.cube; runtime reloads it automatically");

    // A directory where the PNG must go makes both conversions fail.
    std::filesystem::remove(dir.path() + "/assets/luts/postprocess.png");
    // With a directory in the PNG's place, the export cannot write the PNG and the import has no
    // PNG to read, so both report failure.
    std::filesystem::create_directories(dir.path() + "/assets/luts/postprocess.png");
    // Failures print to stderr, which is captured here.
    testsupport::CaptureStderr([&] { Press("LUT", "Save LUT as png"); });
    EXPECT_EQ(Text("LUT", "Status"), "Failed to save assets/luts/postprocess.png");
    testsupport::CaptureStderr([&] { Press("LUT", "Save png as LUT"); });
    EXPECT_EQ(Text("LUT", "Status"), "Failed to save assets/luts/postprocess.cube");
    // Even the failing presses left the repository's LUT byte for byte as it was.
    EXPECT_EQ(readAll(repoCube), repoBefore);
}

// Laid out as the game runs from its source tree (the LUT below "game/", no "assets" in the
// working directory), the buttons convert the `.cube` the windows grade with, beside it, and
// create nothing under the working directory that a later start would find first.
TEST_F(TuningPageOnGame, LutButtonsUseTheCubeTheWindowsGradeWith) {
    testsupport::TempDir dir;
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    std::string cube = "LUT_3D_SIZE 2\n";
    // Every entry is 0.5, so the round trip through an 8-bit strip can be checked below.
    for (int i = 0; i < 8; ++i) cube += "0.5 0.5 0.5\n";
    // Only under game/assets/luts, as when the game runs from its source tree.
    const std::string graded = dir.Write("game/assets/luts/postprocess.cube", cube);
    game.BuildInspector();

    testsupport::CaptureStdout([&] { Press("LUT", "Save LUT as png"); });
    // The status text keeps the short relative form even though the file sits under game/.
    EXPECT_EQ(Text("LUT", "Status"), "Saved assets/luts/postprocess.png");
    // The PNG lands beside the graded cube.
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/game/assets/luts/postprocess.png"));

    // The strip holds 0.5 as the byte 128, which comes back as 128/255.
    testsupport::CaptureStdout([&] { Press("LUT", "Save png as LUT"); });
    EXPECT_EQ(Text("LUT", "Status"), "Saved assets/luts/postprocess.cube; runtime reloads it automatically");
    Glimmerstack::postprocessing::Lut3DPostProcess::LutData lut;
    std::string error;
    // Reading the written cube back with the same loader checks what the round trip stored.
    ASSERT_TRUE(Glimmerstack::postprocessing::Lut3DPostProcess::LoadCube(graded, lut, error)) << error;
    ASSERT_EQ(lut.size, 2);
    EXPECT_FLOAT_EQ(lut.rgba[0], 128.0f / 255.0f);
    // No "assets" directory was created in the working directory, where a later start would look
    // first.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/assets"));
}

// Once the windows found the `.cube`, the buttons convert that file and the PNG beside it, also
// while the user has it away: nothing is written under the working directory or where the asset
// search would find it first, and a missing `.cube` still gives the identity strip as a start.
TEST_F(TuningPageOnGame, LutButtonsConvertTheFileTheWindowsFoundAfterItWentAway) {
    namespace fs = std::filesystem;
    // Where the asset search finds a file once the graded one is away: this source tree. Should a
    // button write there, the test fails and the tree gets its own file back.
    const std::string repoLuts = std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/luts";
    const std::string repoCube = repoLuts + "/postprocess.cube";
    // Its destructor runs even when an ASSERT ends the test early: it writes the saved bytes back
    // if the repository cube changed and removes any PNG beside it. The error_code overload of
    // remove keeps it from throwing.
    struct RepoRestore {
        std::string cube, bytes;
        ~RepoRestore() {
            std::ifstream in(cube, std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) != bytes)
                std::ofstream(cube, std::ios::binary | std::ios::trunc) << bytes;
            std::error_code ec;
            fs::remove(fs::path(cube).replace_filename("postprocess.png"), ec);
        }
    } restore{repoCube, [&] {
                  std::ifstream in(repoCube, std::ios::binary);
                  return std::string(std::istreambuf_iterator<char>(in), {});
              }()};
    // The restore needs the repository cube to exist and hold bytes.
    ASSERT_FALSE(restore.bytes.empty());
    // No PNG there beforehand, so one found at the end was written by this test.
    ASSERT_FALSE(fs::exists(repoLuts + "/postprocess.png"));
    testsupport::TempDir dir;
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    // A header-only cube is enough for the watch to find it.
    const std::string graded = dir.Write("game/assets/luts/postprocess.cube", "LUT_3D_SIZE 2\n");
    // The watch records the files it found in this shared object; giving the same object to the
    // game makes the page convert that file.
    const auto found = std::make_shared<Glimmerstack::postprocessing::FoundLutFiles>();
    Glimmerstack::postprocessing::LutFileWatch window(found);
    // Check is run with the game's own cube path, so the recorded file is the one the page will
    // use.
    ASSERT_TRUE(window.Check(FlitterwingGame::kLutCubePath).exists);
    game.lutFilesFound = found;
    // Removed after it was found, so the buttons must work from the recorded location and not from
    // a fresh search, which would reach the repository.
    fs::remove(graded);
    game.BuildInspector();

    // Both streams are captured, since reading a cube that is gone reports to stderr while the
    // save reports to stdout.
    testsupport::CaptureStderr([&] { testsupport::CaptureStdout([&] { Press("LUT", "Save LUT as png"); }); });
    EXPECT_EQ(Text("LUT", "Status"), "Saved assets/luts/postprocess.png");
    EXPECT_TRUE(fs::exists(dir.path() + "/game/assets/luts/postprocess.png"));
    testsupport::CaptureStdout([&] { Press("LUT", "Save png as LUT"); });
    EXPECT_EQ(Text("LUT", "Status"), "Saved assets/luts/postprocess.cube; runtime reloads it automatically");
    Glimmerstack::postprocessing::Lut3DPostProcess::LutData lut;
    std::string error;
    // The import wrote the cube back at the recorded location, where it loads again.
    EXPECT_TRUE(Glimmerstack::postprocessing::Lut3DPostProcess::LoadCube(graded, lut, error)) << error;
    EXPECT_FALSE(fs::exists(dir.path() + "/assets"));
    EXPECT_FALSE(fs::exists(repoLuts + "/postprocess.png")) << "written where the search finds a file first";
    std::ifstream in(repoCube, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), restore.bytes);
}

// A `.cube` that is there but cannot be read is exported as the identity strip, and the status
// says so and why, before a second click would convert that strip back over the user's file.
TEST_F(TuningPageOnGame, SavingACubeThatCannotBeReadAsPngSaysWhyAndThatTheStripIsTheIdentity) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string cube = dir.path() + "/assets/luts/postprocess.cube";
    // Cases run in order on one directory: the second removes the file the first wrote and puts a
    // directory in its place.
    const struct {
        const char* name;
        std::function<void()> make;
        std::string why;
    } cases[] = {
        {"a bad line", [&] { dir.Write("assets/luts/postprocess.cube", "LUT_3D_SIZE 2\nnot a row\n"); },
         "Invalid LUT red value at " + cube + ":2"},
        {"a folder",
         [&] {
             fs::remove(cube);
             fs::create_directory(cube);
         },
         "Could not open LUT file " + cube + " (" + cube + " is a directory, not a file)"},
    };
    // Built once; both presses use the same page.
    game.BuildInspector();
    for (const auto& c : cases) {
        c.make();
        testsupport::CaptureStderr([&] { testsupport::CaptureStdout([&] { Press("LUT", "Save LUT as png"); }); });
        // The status names the cube, gives the loader's reason in parentheses and says that an
        // identity strip was saved in its place.
        EXPECT_EQ(Text("LUT", "Status"), "Could not read assets/luts/postprocess.cube (" + c.why +
                                             "); saved an identity strip as assets/luts/postprocess.png instead")
            << c.name;
        // The PNG is written in both cases.
        EXPECT_TRUE(fs::exists(dir.path() + "/assets/luts/postprocess.png")) << c.name;
    }
}

// [SECTION] Applying edits

TEST_F(TuningPageOnGame, WithoutAnActiveSlotOnlyTheUiScaleAndNoSlotModeAreClamped) {
    game.BuildInspector();
    // With no slots the pass clamps this index to 0.
    game.tuningPage.InspectPlayer(7);
    game.imguiUiScale = 5.0f;
    // The no-slot mode copy is clamped; it reaches defaultCameraMode as 2.
    game.inspectorCameraMode = 9;
    // Without an active slot neither value is checked nor clamped, and nothing is printed.
    game.massKg = kNaN;
    game.cascadeNear = -1.0f;
    EXPECT_EQ(Apply(), "");
    EXPECT_EQ(game.tuningPage.InspectedPlayerIndex(), 0);
    EXPECT_EQ(game.imguiUiScale, 3.0f);
    EXPECT_EQ(game.defaultCameraMode, 2);
    EXPECT_TRUE(std::isnan(game.massKg));
    EXPECT_EQ(game.cascadeNear, -1.0f);

    // A slot that is not active (no player, no body) changes nothing; the first active frame does.
    Slot& slot = game.AddDronePlayerForDebug();
    // After this call the slot counts as inactive, which the assert confirms.
    game.DestroyDronePlayerPhysics(slot);
    ASSERT_EQ(game.ActivePlayerSlotCount(), 0);
    EXPECT_EQ(Apply(), "");
    EXPECT_EQ(game.cascadeNear, -1.0f);
    game.massKg = kNaN;  // the slot's body was built with a finite mass; this one waits again
    EXPECT_EQ(Apply(), "");
    EXPECT_TRUE(std::isnan(game.massKg));
    // A multiplayer id makes the slot active, so this pass warns, restores the mass to 0.7 and
    // raises cascadeNear to 0.01.
    slot.multiplayerId = 1;
    EXPECT_NE(Apply(), "");
    EXPECT_EQ(game.massKg, 0.7f);  // its last finite value
    EXPECT_FLOAT_EQ(game.cascadeNear, 0.01f);
}

TEST_F(TuningPageOnGame, ClampsFollowTheirOrderAndLimits) {
    game.AddDronePlayerForDebug();
    Slot& slot = game.playerSlots.front();
    game.cameras.CreateCamera();
    game.BuildInspector();
    // Every value below breaks an order or a limit; each is checked after one pass.
    game.cameras.camera()->camera.nearZ = 0.0f;
    game.cameras.camera()->camera.farZ = 0.5f;
    game.cascadeNear = 5.0f;
    for (float& f : game.cascadeFar) f = 1.0f;
    game.cascadeHalf[0] = 50.0f;
    game.cascadeHalf[1] = 1.0f;
    game.cascadeHalf[2] = 1.0f;
    game.pointShadowNear = 2.0f;
    game.markerRange = 1.0f;
    game.markerTopRange = 0.5f;
    game.brakeMinSpeed = 3.0f;
    game.panicBrakeSettleSpeed = 1.0f;
    game.flareMarkerMinRadiusPx = 300.0f;
    game.flareMarkerMaxRadiusPx = 100.0f;
    game.assistFadeStart = 0.8f;
    game.assistFadeEnd = 0.2f;
    game.orbitMinDistance = 0.0f;
    game.orbitMaxDistance = 0.0f;
    slot.orbitDistance = 3.0f;
    game.orbitOffset.z = 7.0f;
    slot.hoverWorldTarget = std::numeric_limits<float>::infinity();
    game.antiAliasing = 9;
    game.debugCullingSource = 5;
    game.cascadeBiasMax[1] = -1.0f;
    game.renderer.cascadeShadowBiasMin[1] = 0.25f;
    game.splashRedCorners[1] = {-3.0f, 4.0f};
    gametest::BuildDynamicNodesMap(game.map, 0, 1);
    game.map.dynamicMapObjects()[0].secondsPerTurn = 500.0f;
    Apply();

    // nearZ 0 rises to 0.01, and farZ 0.5 is pushed to near + 1 = 1.01.
    EXPECT_FLOAT_EQ(game.cameras.camera()->camera.nearZ, 0.01f);
    EXPECT_FLOAT_EQ(game.cameras.camera()->camera.farZ, 1.01f);
    // Each cascade's far is kept at least 0.1 past the one before: near 5 gives 5.1, then 5.2 and
    // 5.3.
    EXPECT_FLOAT_EQ(game.cascadeFar[0], 5.1f);
    EXPECT_FLOAT_EQ(game.cascadeFar[1], 5.2f);
    EXPECT_FLOAT_EQ(game.cascadeFar[2], 5.3f);
    // Half sizes climb in the same way from cascade 0's 50: 50.1, then 50.2.
    EXPECT_FLOAT_EQ(game.cascadeHalf[1], 50.1f);
    EXPECT_FLOAT_EQ(game.cascadeHalf[2], 50.2f);
    // Both marker ranges are raised to the point shadow near plus 0.1, 2 + 0.1 = 2.1.
    EXPECT_FLOAT_EQ(game.markerRange, 2.1f);
    EXPECT_FLOAT_EQ(game.markerTopRange, 2.1f);
    // A bias max below the renderer's bias min for that cascade is raised to it (0.25).
    EXPECT_FLOAT_EQ(game.cascadeBiasMax[1], 0.25f);
    // The settle speed is raised to the brake minimum (3), the maximum flare radius to the minimum
    // (300), and the fade end to the fade start (0.8).
    EXPECT_EQ(game.panicBrakeSettleSpeed, 3.0f);
    EXPECT_EQ(game.flareMarkerMaxRadiusPx, 300.0f);
    EXPECT_FLOAT_EQ(game.assistFadeEnd, 0.8f);
    // The orbit minimum 0 becomes the next float above 0.01; the maximum becomes twice that, the
    // slot's distance 3 is brought down to that maximum, and the offset's z is set to minus the
    // distance.
    const float step = std::nextafter(0.01f, 1.0f);
    EXPECT_EQ(game.orbitMinDistance, step);
    EXPECT_EQ(game.orbitMaxDistance, step + step);
    EXPECT_EQ(slot.orbitDistance, step + step);
    EXPECT_EQ(game.orbitOffset.z, -slot.orbitDistance);
    // An infinite hover target becomes 0.
    EXPECT_EQ(slot.hoverWorldTarget, 0.0f);
    // Anti-aliasing 9 is clamped to 2; culling source 5 to 1, as there is one slot.
    EXPECT_EQ(game.antiAliasing, 2);
    EXPECT_EQ(game.debugCullingSource, 1);
    // The corner (-3, 4) is clamped to (-1, 2), and 500 seconds per turn to 120.
    EXPECT_EQ(game.splashRedCorners[1], glm::vec2(-1.0f, 2.0f));
    EXPECT_EQ(game.map.dynamicMapObjects()[0].secondsPerTurn, 120.0f);

    game.flareMarkerMaxRadiusPx = 5000.0f;
    Apply();
    // The maximum flare radius is also capped above, at 2000.
    EXPECT_EQ(game.flareMarkerMaxRadiusPx, 2000.0f);
}

TEST_F(TuningPageOnGame, MarkerLightsTakeTheClampedRangesInTheSameFrame) {
    game.AddDronePlayerForDebug();
    // Markers 0, 3 and 4 are checked below; 1 is created but not checked.
    for (int i : {0, 1, 3, 4}) game.lights.CreateMarkerLight(game, i);  // marker 2 has no component
    game.pointShadowNear = 2.0f;
    game.markerRange = 0.4f;
    game.markerTopRange = 3.0f;
    // markerRange 0.4 is raised to 2 + 0.1 = 2.1, and the lights get the clamped range in this
    // same pass.
    Apply();
    EXPECT_FLOAT_EQ(game.lights.markerLight(0)->range, 2.1f);
    EXPECT_FLOAT_EQ(game.lights.markerLight(3)->range, 2.1f);
    // Marker 4 takes the top range, 3.0, which is already above 2.1 and stays.
    EXPECT_EQ(game.lights.markerLight(4)->range, 3.0f);
}

TEST_F(TuningPageOnGame, NonFiniteValuesAreReportedOnceAFrameBeforeClamping) {
    game.AddDronePlayerForDebug();
    game.massKg = kNaN;
    game.landingTargetBelowCurrent = kNaN;  // not on the check list: clamped silently
    std::string out = Apply();
    // One line lists the checked values as they are before the clamp, so droneMass still reads
    // nan.
    EXPECT_EQ(out,
              "[Inspector][WARN] Non-finite inspector value detected before clamping.  uiScale=1.2 shadowNear=0.1 "
              "shadowHalf=(0.63, 25, 130) shadowFar=(60, 110, 260) shadowCenter=(0, 0.25, 0.45) "
              "shadowBiasMax=(0.012, 0.05, 0.03) shadowNormalOffset=(0, 0.05, 0.23) shadowSlopeOffset=(1.3, 2) "
              "pointShadow=(0.005, 0.0015, 0.0015) markerLights=(1, 0.5, 1, 0.4) droneMass=nan rotorForce=4.5 "
              "fixedStep=0.00416667 rotorMix=(0.1, 0.1, 0.2) torque=(0.002, 0.002, 0.1) "
              "assist=(0.45, 0.18, 0.18, 0) rotorSpin=8200 camMove=0.8 camLook=0.0025\n");
    EXPECT_EQ(game.massKg, 0.7f);  // its last finite value
    EXPECT_EQ(Apply(), "");  // the mass is finite again
    // Clamped without a warning to 0.03.
    EXPECT_EQ(game.landingTargetBelowCurrent, 0.03f);

    // Several at once: still one line, and none of them is left non-finite to repeat it.
    game.fixedStepSeconds = kNaN;
    game.flareHalo = -std::numeric_limits<float>::infinity();
    game.playerSlots.front().hoverGroundTarget = kNaN;
    out = Apply();
    EXPECT_EQ(testsupport::SplitLines(out).size(), 1u);
    EXPECT_NE(out.find("fixedStep=nan"), std::string::npos);
    // The slot's NaN shows in the third place of the assist group.
    EXPECT_NE(out.find("assist=(0.45, 0.18, nan, 0)"), std::string::npos);
    // After one pass none of them is left non-finite, so the next pass prints nothing.
    EXPECT_EQ(Apply(), "");
    // fixedStep returns to 0.004166667, the value the first line printed; flareHalo returns to
    // 0.54 and the hover ground target to 0.
    EXPECT_EQ(game.fixedStepSeconds, 0.004166667f);
    EXPECT_EQ(game.flareHalo, 0.54f);
    EXPECT_EQ(game.playerSlots.front().hoverGroundTarget, 0.0f);
}

// The edit pass runs every frame: once the page is built and nothing was edited, it allocates
// nothing (its list of values checked for finiteness keeps its storage).
TEST_F(TuningPageOnGame, ASteadyEditPassAllocatesNothing) {
    game.AddDronePlayerForDebug();
    // Two warm-up passes let the pass reach the storage it keeps, so the measured pass can reuse
    // it.
    for (int warm = 0; warm < 2; ++warm) game.ApplyInspectorEdits(engine);
    std::uint64_t allocations = 0;
    {
        const testsupport::AllocationCounter counter;
        game.ApplyInspectorEdits(engine);
        // Read while the counter is still alive, covering exactly the one measured pass.
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST_F(TuningPageOnGame, TheRigidBodyIsRebuiltOnlyWhenItsGeometryOrMassChanged) {
    game.AddDronePlayerForDebug();
    Slot& slot = game.playerSlots.front();
    // The applied copies are set to the current values before the first pass.
    game.appliedBodyScale = game.bodyScale;
    game.appliedMass = game.massKg;
    Apply();
    const btRigidBody* body = slot.drone.body();
    // Inverse mass 1/0.7 shows the body was built with mass 0.7.
    EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f / 0.7f);

    // A change this small is not taken as a change: the applied mass stays 0.7 and the body keeps
    // 1/0.7.
    game.massKg = 0.7000005f;
    Apply();
    EXPECT_EQ(game.appliedMass, 0.7f);
    EXPECT_FLOAT_EQ(slot.drone.body()->getInvMass(), 1.0f / 0.7f);

    // 0.71 counts as a change, and the body is rebuilt with inverse mass 1/0.71.
    game.massKg = 0.71f;
    Apply();
    EXPECT_EQ(game.appliedMass, 0.71f);
    EXPECT_FLOAT_EQ(slot.drone.body()->getInvMass(), 1.0f / 0.71f);

    game.rotorScale.y = 0.5f;
    game.bodyScale = {0.2f, 0.001f, 0.2f};  // y raised to 0.01 before the compare
    Apply();
    EXPECT_EQ(game.appliedRotorScale.y, 0.5f);
    EXPECT_EQ(game.appliedBodyScale, glm::vec3(0.2f, 0.01f, 0.2f));
    // The drone body's local scale follows bodyScale after the pass.
    EXPECT_EQ(game.droneModel.droneBodyObject().transform.localScale, game.bodyScale);

    // Without a body the rebuild waits; the copies keep the last built values.
    game.DestroyDronePlayerPhysics(slot);
    // The slot is active but has no body, so the mass change of 2 is not applied and the copy
    // keeps 0.71.
    slot.multiplayerId = 1;
    game.massKg = 2.0f;
    Apply();
    EXPECT_EQ(slot.drone.body(), nullptr);
    EXPECT_EQ(game.appliedMass, 0.71f);
}

TEST_F(TuningPageOnGame, PresentationIsReappliedWhenTheLutOrAntiAliasingChanged) {
    game.AddDronePlayerForDebug();
    game.lut = false;
    // 7 is out of range; the pass clamps it to 2 before applying it.
    game.antiAliasing = 7;
    Apply();
    EXPECT_FALSE(game.appliedLut);
    EXPECT_EQ(game.appliedAntiAliasing, 2);  // clamped before it was applied
    // A change to 1 is applied on the next pass.
    game.antiAliasing = 1;
    Apply();
    EXPECT_EQ(game.appliedAntiAliasing, 1);
}

TEST_F(TuningPageOnGame, ModeEditsReachTheSlotWithTheirFollowUp) {
    game.AddDronePlayerForDebug();
    Slot& slot = game.playerSlots.front();
    game.BuildInspector();
    slot.mountedLook = {1.0f, 1.0f};
    // Mounted is set on the copy; the pass carries it to cameraMode and zeroes the mounted look.
    slot.inspectorCameraMode = FlitterwingGame::Mounted;
    Apply();
    EXPECT_EQ(slot.cameraMode, FlitterwingGame::Mounted);
    EXPECT_EQ(slot.mountedLook, glm::vec2(0.0f));
    slot.mountedLook = {1.0f, 1.0f};
    // The mode did not change, so the look the test set survives.
    Apply();  // the same mode again: no reset
    EXPECT_EQ(slot.mountedLook, glm::vec2(1.0f));

    // Out-of-range choices: hover mode 7 ends as HoverWorld and balance mode -2 as 0.
    slot.hoverWorldTarget = -9.0f;
    slot.inspectorHoverMode = 7;
    slot.inspectorBalanceMode = -2;
    Apply();
    EXPECT_EQ(slot.hoverMode, FlitterwingGame::HoverWorld);
    EXPECT_EQ(slot.balanceMode, 0);
    // Entering world hover replaced the target of -9 with the body's current height.
    EXPECT_NEAR(slot.hoverWorldTarget, slot.drone.body()->getWorldTransform().getOrigin().y(), 1e-5f);
}

TEST_F(TuningPageOnGame, ChoosingAnotherInspectedPlayerRebuildsThePageInTheNextUpdate) {
    game.AddDronePlayerForDebug();
    game.AddDronePlayerForDebug();
    game.tuningPage.InspectPlayer(0);
    game.BuildInspector();
    EXPECT_EQ(Row("Camera", "Orbit Distance").target, &game.playerSlots[0].orbitDistance);
    // Changing the index alone does not rebuild; the row's changed flag below does.
    game.tuningPage.InspectPlayer(1);
    Row("Players", "Inspected Player").changed = true;
    Apply();
    EXPECT_EQ(Row("Camera", "Orbit Distance").target, &game.playerSlots[1].orbitDistance);
    // The pass rebuilt the page and cleared the flag.
    EXPECT_FALSE(Row("Players", "Inspected Player").changed);

    game.tuningPage.InspectPlayer(0);  // without the changed flag or a request nothing is rebuilt
    Apply();
    EXPECT_EQ(Row("Camera", "Orbit Distance").target, &game.playerSlots[1].orbitDistance);
    // An explicit request also rebuilds, and the pass consumes it.
    game.tuningPage.RequestRebuild();
    Apply();
    EXPECT_FALSE(game.tuningPage.RebuildRequested());
    EXPECT_EQ(Row("Camera", "Orbit Distance").target, &game.playerSlots[0].orbitDistance);
}

// Every slot's flight model reads the body values, so every slot with a body is rebuilt with
// them. A rebuild leaves its slot without a body for a moment; the other slots' shapes must
// survive it (they are still in use by their bodies).
TEST_F(TuningPageOnGame, BodyChangesRebuildEverySlotThatHasABody) {
    game.AddDronePlayerForDebug();
    game.AddDronePlayerForDebug();
    game.AddDronePlayerForDebug();
    Slot& left = game.playerSlots[2];
    // With no body and no player, this slot is inactive.
    game.DestroyDronePlayerPhysics(left);
    left.multiplayerId = 0;
    // The inspected slot is 1, yet both slots that have a body follow the edits.
    game.tuningPage.InspectPlayer(1);
    // Mass 1.5 and a new body scale both take effect on the rebuild.
    game.massKg = 1.5f;
    game.bodyScale.x = 0.2f;
    Apply();
    for (int i = 0; i < 2; ++i) {
        const Slot& slot = game.playerSlots[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        ASSERT_NE(slot.drone.body(), nullptr);
        // Each rebuilt body uses its own slot's shape, not a shape freed by another slot's
        // rebuild.
        EXPECT_EQ(slot.drone.body()->getCollisionShape(), slot.drone.collisionShape());
        EXPECT_FLOAT_EQ(slot.drone.body()->getInvMass(), 1.0f / 1.5f);
        btVector3 lo, hi;
        slot.drone.collisionShape()->getChildShape(0)->getAabb(btTransform::getIdentity(), lo, hi);
        EXPECT_GT(hi.x() - lo.x(), 0.15f);  // the fallback box of a 1 m model at 0.2
    }
    EXPECT_EQ(left.drone.body(), nullptr);  // a slot left without a body gets none
    // The applied copy takes the new mass.
    EXPECT_EQ(game.appliedMass, 1.5f);

    // With the inspected slot's player gone the others still follow.
    game.DestroyDronePlayerPhysics(game.playerSlots[1]);
    game.massKg = 3.0f;
    Apply();
    EXPECT_FLOAT_EQ(game.playerSlots[0].drone.body()->getInvMass(), 1.0f / 3.0f);
}

// [SECTION] Removing debug players

TEST_F(TuningPageOnGame, RemoveDebugPlayerWaitsForTheEditPassAndSparesJoinedPlayers) {
    game.AddDronePlayerForDebug();
    game.AddDronePlayerForDebug();
    game.BuildInspector();
    // Clears the requests left by the adds, so the check below shows the pass left none.
    game.tuningPage.TakeRebuildRequest();
    // The button runs while the page draws in the lobby window: it only asks.
    Press("Players", "Remove Debug Player");
    EXPECT_EQ(game.playerSlots.size(), 2u);
    EXPECT_TRUE(game.tuningPage.DebugPlayerRemovalRequested());
    Apply();  // the edit pass removes it and rebuilds the page at once
    EXPECT_FALSE(game.tuningPage.DebugPlayerRemovalRequested());
    EXPECT_EQ(game.playerSlots.size(), 1u);
    // The removal rebuilt the page in the same pass, so no request is left over.
    EXPECT_FALSE(game.tuningPage.RebuildRequested());
    EXPECT_EQ(Text("Players", "Player Count"), "1");
    // After the rebuild, the per-slot rows target the remaining slot.
    EXPECT_EQ(Row("Camera", "Orbit Distance").target, &game.playerSlots[0].orbitDistance);

    // A joined player's slot is never removed by the button, whether last or not.
    Slot& joined = game.AddDronePlayerForDebug();
    // A nonzero multiplayer id marks the slot as a joined player's.
    joined.multiplayerId = 4;
    // The direct call spares the joined slot too.
    game.RemoveLastDebugDronePlayer();
    EXPECT_EQ(game.playerSlots.size(), 2u);
    Press("Players", "Remove Debug Player");
    Apply();
    EXPECT_EQ(game.playerSlots.size(), 2u);
    // The joined slot keeps its body.
    EXPECT_NE(game.playerSlots.back().drone.body(), nullptr);
    // Once the player has left, its slot is an ordinary inactive slot and may go.
    game.DestroyDronePlayerPhysics(game.playerSlots.back());
    // With its body gone and its id cleared, the slot is an ordinary inactive slot.
    game.playerSlots.back().multiplayerId = 0;
    game.RemoveLastDebugDronePlayer();
    EXPECT_EQ(game.playerSlots.size(), 1u);
}

// [SECTION] Page state: requests, the inspected index, remembered values

TEST(TuningPage, RequestsAreTakenOnce) {
    TuningPage page;
    // A new page holds no request.
    EXPECT_FALSE(page.TakeRebuildRequest());
    page.RequestRebuild();
    page.RequestRebuild();  // two buttons in one frame still ask for one rebuild
    EXPECT_TRUE(page.RebuildRequested());
    // Take returns true once and clears the flag.
    EXPECT_TRUE(page.TakeRebuildRequest());
    EXPECT_FALSE(page.RebuildRequested());
    EXPECT_FALSE(page.TakeRebuildRequest());
}

TEST_F(TuningPageOnGame, TheEditPassConsumesEachRequestOnce) {
    for (int i = 0; i < 3; ++i) game.AddDronePlayerForDebug();
    game.BuildInspector();
    // A build clears the inspector, which selects its first category again: a marker of rebuilds.
    auto& inspector = game.tuningPage.inspector();
    // 4 marks a category other than the first; a rebuild sets it back to 0.
    inspector.selectedCategory = 4;
    game.tuningPage.RequestRebuild();
    Apply();
    EXPECT_EQ(inspector.selectedCategory, 0);
    inspector.selectedCategory = 4;
    // Without a request the pass does not rebuild, so the marker stays at 4.
    Apply();
    EXPECT_EQ(inspector.selectedCategory, 4);

    // One request removes one of the three slots; the second pass finds no request and removes
    // nothing.
    game.tuningPage.RequestDebugPlayerRemoval();
    Apply();
    EXPECT_EQ(game.playerSlots.size(), 2u);
    EXPECT_FALSE(game.tuningPage.DebugPlayerRemovalRequested());
    Apply();
    EXPECT_EQ(game.playerSlots.size(), 2u);
}

TEST(TuningPage, TheInspectedIndexIsClampedIntoTheSlotList) {
    struct Case {
        int index;
        std::size_t slots;
        int expected;
    };
    // Clamped into [0, slots - 1], and 0 when there are no slots: 7 of 3 gives 2, -3 of 2 gives 0,
    // and 5 of 0 gives 0.
    const Case cases[] = {{7, 3, 2}, {2, 3, 2}, {-3, 2, 0}, {5, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.slots));
        TuningPage page;
        // InspectPlayer stores the raw index; only ClampInspectedPlayerIndex stores the clamped
        // one and returns it.
        page.InspectPlayer(c.index);
        EXPECT_EQ(TuningPage::ClampedIndex(c.index, c.slots), c.expected);
        EXPECT_EQ(page.InspectedPlayerIndex(), c.index);  // only the clamp stores
        EXPECT_EQ(page.ClampInspectedPlayerIndex(c.slots), c.expected);
        EXPECT_EQ(page.InspectedPlayerIndex(), c.expected);
    }
}

TEST_F(TuningPageOnGame, TheInspectedIndexStaysInRangeWhenSlotsGoAway) {
    for (int i = 0; i < 3; ++i) game.AddDronePlayerForDebug();
    // Each added slot becomes the inspected one, so after three adds the index is 2.
    EXPECT_EQ(game.tuningPage.InspectedPlayerIndex(), 2);  // a new slot is inspected
    game.BuildInspector();
    // Removing the last slot moves the index down to 1 and asks for a rebuild.
    game.RemoveLastDebugDronePlayer();
    EXPECT_EQ(game.tuningPage.InspectedPlayerIndex(), 1);
    EXPECT_TRUE(game.tuningPage.RebuildRequested());
    Apply();  // the page now edits the slot that is inspected, never the removed one
    EXPECT_EQ(Row("Players", "Inspected Player").enumLabels.size(), 2u);
    EXPECT_EQ(Row("Camera", "Orbit Distance").target, &game.playerSlots[1].orbitDistance);
}

TEST(TuningPage, RememberedValuesStandInForNonFiniteOnes) {
    const float kInfinity = std::numeric_limits<float>::infinity();
    TuningPage page;
    float edited = 2.0f;
    // Values are remembered per address; the later 3 replaces the 2.
    page.Remember(edited);
    edited = 3.0f;
    page.Remember(edited);
    for (float typed : {kNaN, kInfinity, -kInfinity}) {
        SCOPED_TRACE(typed);
        edited = typed;
        page.Remember(edited);  // a non-finite value is never remembered
        // Restore puts the last finite value remembered for this address, 3, in place of the
        // non-finite one.
        page.Restore(edited, 5.0f);
        EXPECT_EQ(edited, 3.0f);
    }
    float unknown = kNaN;  // nothing remembered at this address: the fallback
    page.Restore(unknown, 5.0f);
    EXPECT_EQ(unknown, 5.0f);
    float finite = 7.0f;  // finite values are left as they are, remembered or not
    page.Restore(finite, 5.0f);
    // A finite value is left alone even at an address that has something remembered.
    edited = -1.0f;
    page.Restore(edited, 5.0f);
    EXPECT_EQ(finite, 7.0f);
    EXPECT_EQ(edited, -1.0f);
}
