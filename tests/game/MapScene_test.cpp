// The map scene without GL: node names read into commands, the index of the animated objects
// and of the water node, the turning by absolute time, and loading that replaces everything.

#include "game/MapScene.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "game/FlitterwingGame.h"
#include "support/TestSupport.h"
#include "tests/game/MapFixtures.h"

using Flitterwing::MapScene;
using Flitterwing::MapWaterSettings;

namespace {

// A quarter turn (π/2) about x, used as the base rotation of nodes.
const glm::quat kQuarterAboutX = glm::angleAxis(1.5707964f, glm::vec3(1, 0, 0));

// The same rotation (q and -q), within float error.
void ExpectSameRotation(const glm::quat& a, const glm::quat& b, const char* what) {
    // The absolute dot product of two unit quaternions is 1 exactly when they give the same
    // rotation, so q and -q both pass.
    EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f) << what;
}

const Glimmerstack::GameObject& Node(const MapScene& map, int i) {
    const Glimmerstack::GameObject* object = map.scene().NodeObject(i);
    // Throwing makes a missing node fail the test with a message instead of dereferencing null.
    if (!object) throw std::runtime_error("no scene object for node " + std::to_string(i));
    return *object;
}

// The first water displacement component of node `i`'s object, or null.
const Glimmerstack::WaterDisplacementComponent* Water(const MapScene& map, int i) {
    // Scans the node's components in order and returns the first one that is a water displacement
    // component.
    for (const auto& component : Node(map, i).components) {
        if (auto* water = dynamic_cast<const Glimmerstack::WaterDisplacementComponent*>(component.get())) return water;
    }
    return nullptr;
}

}  // namespace

// Each case gives the parse expected with a 4 s default: the base name is the text before the
// command, "3 5" gives 5 seconds, while "0 -2 abc" and "2s" keep the default; "Gear --dynamic 3"
// and "--dynamicglobal+y" are not dynamic but still keep their base names.
TEST(DynamicMapCommand, NodeNamesParse) {
    struct Case {
        const char* name;
        bool dynamic;
        std::int32_t space;
        glm::vec3 axis;
        float seconds;
        bool collision;
        const char* base;
    } cases[] = {
        {"Fan --dynamic local+y 6 --collision", true, 0, {0, 1, 0}, 6.0f, true, "Fan"},
        {"--dynamic global-x", true, 1, {-1, 0, 0}, 4.0f, false, ""},
        {"Gear --dynamic 3 --collision", false, 0, {0, 1, 0}, 3.0f, true, "Gear"},
        {"Mill --dynamic local+y 0 -2 abc", true, 0, {0, 1, 0}, 4.0f, false, "Mill"},
        {"Mill --dynamic local+y 3 5", true, 0, {0, 1, 0}, 5.0f, false, "Mill"},
        {"Mill --dynamic local+y 2s", true, 0, {0, 1, 0}, 4.0f, false, "Mill"},
        {"Mill --dynamicglobal+y", false, 0, {0, 1, 0}, 4.0f, false, "Mill"},
        {"M --dynamic local-Z localy", true, 0, {0, 1, 0}, 4.0f, false, "M"},
        {"M --dynamic local+ local++y Local+y", false, 0, {0, 1, 0}, 4.0f, false, "M"},
        // A malformed rotation word after a valid one leaves the valid one's space alone.
        {"M --dynamic local+y global+ globalw", true, 0, {0, 1, 0}, 4.0f, false, "M"},
    };
    for (const Case& c : cases) {
        const auto cmd = MapScene::ParseDynamicMapCommand(c.name, 4.0f);
        EXPECT_EQ(cmd.isDynamic, c.dynamic) << c.name;
        EXPECT_EQ(cmd.baseName, c.base) << c.name;
        // Fields other than the base name are checked only for dynamic names.
        if (!c.dynamic) continue;
        EXPECT_EQ(cmd.rotationSpace, c.space) << c.name;
        EXPECT_EQ(cmd.axis, c.axis) << c.name;
        EXPECT_FLOAT_EQ(cmd.secondsPerTurn, c.seconds) << c.name;
        EXPECT_EQ(cmd.hasCollision, c.collision) << c.name;
    }
    // A water node is named Water or carries --water; whitespace around the name is ignored, but
    // its case is not.
    EXPECT_TRUE(MapScene::IsMapWaterNodeName("Water"));
    EXPECT_TRUE(MapScene::IsMapWaterNodeName("Pond --water"));
    EXPECT_TRUE(MapScene::IsMapWaterNodeName("  Water\t"));
    EXPECT_FALSE(MapScene::IsMapWaterNodeName("water"));
    // The game keeps answering under its own name.
    EXPECT_TRUE(Flitterwing::FlitterwingGame::IsMapWaterNodeName("Pond --water"));
    // HasDynamicMapCommand finds the tag even without a space before it.
    EXPECT_TRUE(Flitterwing::FlitterwingGame::HasDynamicMapCommand("Gear--dynamic"));
    EXPECT_EQ(Flitterwing::FlitterwingGame::ParseDynamicMapCommand("Fan --dynamic local+y 6", 4.0f).secondsPerTurn,
              6.0f);
}

TEST(MapScene, IndexFindsTheTurningNodesWithTheirCommandsAndTheLastWaterNode) {
    MapScene map;
    const MapWaterSettings waves{1.5f, 2.5f, 3.5f};
    // The checks below read the waves as amplitude 1.5, frequency 2.5 and speed 3.5, and the
    // default turn is 2 s. Nodes 1, 2 and 6 are dynamic, node 3 is not, and nodes 4, 5 and 6 are
    // water.
    const std::string out =
        gametest::BuildNamedNodesMap(map,
                                     {"Ground", "Fan --dynamic local+y 6 --collision", "--dynamic global-x",
                                      "Gear --dynamic 3", "Water", "Pond --water", "Mill --dynamic local-z --water"},
                                     2.0f, waves);

    const auto objects = map.dynamicMapObjects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].nodeIndex, 1);
    EXPECT_EQ(objects[0].name, "Fan");
    EXPECT_EQ(objects[0].commandText, "--dynamic local+y 6 --collision");
    EXPECT_EQ(objects[0].secondsPerTurn, 6.0f);
    EXPECT_TRUE(objects[0].hasCollision);
    EXPECT_EQ(objects[1].nodeIndex, 2);
    // A command with an empty base name gets "Node " plus its node index.
    EXPECT_EQ(objects[1].name, "Node 2");
    EXPECT_EQ(objects[1].rotationSpace, 1);
    EXPECT_EQ(objects[1].axis, glm::vec3(-1, 0, 0));
    EXPECT_EQ(objects[1].secondsPerTurn, 2.0f);  // the default seconds given
    EXPECT_EQ(objects[2].nodeIndex, 6);          // dynamic and water at once
    // The index leaves each collision body unassigned, at -1.
    for (const auto& object : objects) EXPECT_EQ(object.collisionBodyIndex, -1);

    // Every water node gets a component with the waves; the last one is the map's water node.
    EXPECT_EQ(map.mapWaterNodeIndex(), 6);
    for (int node : {4, 5, 6}) {
        const auto* water = Water(map, node);
        ASSERT_NE(water, nullptr) << node;
        EXPECT_EQ(water->amplitude, 1.5f) << node;
        EXPECT_EQ(water->speed, 3.5f) << node;
        if (node == 6) {
            EXPECT_EQ(water, map.mapWaterComponent());
        }
    }
    EXPECT_EQ(Water(map, 0), nullptr);

    // Only the map's water node follows later changes.
    map.SyncWaterDisplacementComponent({0.25f, 0.5f, 0.75f});
    EXPECT_EQ(map.mapWaterComponent()->frequency, 0.5f);
    EXPECT_EQ(Water(map, 5)->frequency, 2.5f);

    // The summary line counts three dynamic nodes and names node 6, and each dynamic object gets
    // an indented line with its axis word, seconds and collision.
    EXPECT_NE(out.find("[Map] Dynamic nodes: 3, water node: 6\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  [Map] Fan -- local+y seconds=6 collision=yes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  [Map] Node 2 -- global-x seconds=2 collision=no\n"), std::string::npos) << out;
}

TEST(MapScene, ObjectsTurnByTheAbsoluteTimeInTheirSpace) {
    MapScene map;
    Glimmerstack::GltfAsset asset = gametest::NamedNodesMap(
        {"Local --dynamic local+y 4", "Global --dynamic global+y 4", "Still", "Fast --dynamic local+y 1"});
    for (auto& node : asset.nodes) node.rotation = kQuarterAboutX;  // the base rotation
    testsupport::CaptureStdout([&] { map.Build(std::move(asset), {}, glm::vec3(1.0f), 4.0f, {}); });
    const glm::quat quarterAboutY = glm::angleAxis(1.5707964f, glm::vec3(0, 1, 0));

    // With a 4 s turn, t = 1 at speed 1 is a quarter of 2π, which is π/2. A local turn is applied
    // after the base (base·spin) and a global turn before it (spin·base); the 1 s node has made
    // one whole turn and is back at its base.
    map.UpdateDynamicMapObjects(1.0, 1.0f);  // a quarter of a 4 s turn
    EXPECT_EQ(map.dynamicMapTime(), 1.0);
    ExpectSameRotation(Node(map, 0).transform.localRotation, kQuarterAboutX * quarterAboutY, "local: after the base");
    ExpectSameRotation(Node(map, 1).transform.localRotation, quarterAboutY * kQuarterAboutX, "global: before it");
    ExpectSameRotation(Node(map, 2).transform.localRotation, kQuarterAboutX, "a plain node stays");
    ExpectSameRotation(Node(map, 3).transform.localRotation, kQuarterAboutX, "one whole turn");

    struct Case {
        double t;
        float speed;
        const char* what;
    } backAtBase[] = {{0.0, 1.0f, "time 0"}, {2.5, 0.0f, "speed scale 0"}, {4.0, 1.0f, "a whole turn"}};
    for (const Case& c : backAtBase) {
        map.UpdateDynamicMapObjects(c.t, c.speed);
        ExpectSameRotation(Node(map, 0).transform.localRotation, kQuarterAboutX, c.what);
        ExpectSameRotation(Node(map, 1).transform.localRotation, kQuarterAboutX, c.what);
    }
    // A changed rate jumps to its angle for the same time: no state is carried between updates.
    map.dynamicMapObjects()[0].secondsPerTurn = 2.0f;
    map.UpdateDynamicMapObjects(0.5, 1.0f);
    ExpectSameRotation(Node(map, 0).transform.localRotation, kQuarterAboutX * quarterAboutY, "new rate");
}

TEST(MapScene, BuildingAnotherMapReplacesEverythingAndKeepsTheRootName) {
    MapScene map;
    // The root keeps this name through each Build, AdoptAsset and Release below.
    EXPECT_EQ(map.scene().root.name, "SceneRoot");
    gametest::BuildNamedNodesMap(map, {"Fan --dynamic local+y", "Water", "Ground"});
    ASSERT_EQ(map.dynamicMapObjects().size(), 1u);

    testsupport::CaptureStdout([&] {
        // The new map has one dynamic node and no water node, so both water fields return to their
        // empty values, and the root scale becomes 2.
        map.Build(gametest::NamedNodesMap({"Hill", "Mill --dynamic global+z"}), {}, glm::vec3(2.0f), 4.0f, {});
    });
    EXPECT_EQ(map.mapAsset().nodes.size(), 2u);
    EXPECT_EQ(map.scene().nodeObjects.size(), 2u);
    ASSERT_EQ(map.dynamicMapObjects().size(), 1u);
    EXPECT_EQ(map.dynamicMapObjects()[0].name, "Mill");
    EXPECT_EQ(map.mapWaterNodeIndex(), -1);
    EXPECT_EQ(map.mapWaterComponent(), nullptr);
    EXPECT_EQ(map.scene().root.name, "SceneRoot");
    EXPECT_EQ(map.scene().root.transform.localScale, glm::vec3(2.0f));

    // An adopted asset comes alone: no scene, no index, nothing left of the map before.
    gametest::BuildNamedNodesMap(map, {"Water"});
    map.AdoptAsset(gametest::NamedNodesMap({"A", "B", "C"}));
    EXPECT_EQ(map.mapAsset().nodes.size(), 3u);
    EXPECT_TRUE(map.scene().nodeObjects.empty());
    EXPECT_TRUE(map.dynamicMapObjects().empty());
    EXPECT_EQ(map.mapWaterComponent(), nullptr);

    gametest::BuildNamedNodesMap(map, {"Water", "Fan --dynamic local+y"});
    // Release empties the asset, the scene objects, the index and both water fields, but keeps the
    // root's name.
    map.Release();
    EXPECT_TRUE(map.mapAsset().nodes.empty());
    EXPECT_TRUE(map.scene().nodeObjects.empty());
    EXPECT_TRUE(map.dynamicMapObjects().empty());
    EXPECT_EQ(map.mapWaterNodeIndex(), -1);
    EXPECT_EQ(map.mapWaterComponent(), nullptr);
    EXPECT_EQ(map.scene().root.name, "SceneRoot");
    map.Release();  // repeatable
}

// The game's entry points hand its tuning values to the map.
TEST(MapScene, TheGameTurnsAndWavesTheMapWithItsTuningValues) {
    Flitterwing::FlitterwingGame game;
    gametest::BuildNamedNodesMap(game.map, {"Fan --dynamic local+y 4", "Water"});
    game.dynamicSpeedScale = 0.0f;
    game.UpdateDynamicMapObjects(1.0);
    // At speed scale 0 the fan stays at identity, which is its base rotation here.
    ExpectSameRotation(Node(game.map, 0).transform.localRotation, glm::quat(1, 0, 0, 0), "speed scale 0");
    game.dynamicSpeedScale = 2.0f;
    game.UpdateDynamicMapObjects(1.0);  // half a turn
    // Speed scale 2 turns 1 s into 2 s of a 4 s turn, half a turn about y, which is glm's (w, x,
    // y, z) = (0, 0, 1, 0); the map's time stays at the unscaled 1.0.
    ExpectSameRotation(Node(game.map, 0).transform.localRotation, glm::quat(0, 0, 1, 0), "speed scale 2");
    EXPECT_EQ(game.map.dynamicMapTime(), 1.0);

    game.waterAmplitude = 1.25f;
    game.waterFrequency = 0.125f;
    game.waterSpeed = 2.25f;
    // This call carries the game's three water values to the map's water component.
    game.SyncWaterDisplacementComponent();
    const auto* water = game.map.mapWaterComponent();
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->amplitude, 1.25f);
    EXPECT_EQ(water->frequency, 0.125f);
    EXPECT_EQ(water->speed, 2.25f);

    // The game's default of 8 s reaches only nodes without their own count: the Fan's explicit 4
    // stays, and after a rebuild without a count the re-index gives 8.
    game.dynamicDefaultSeconds = 8.0f;
    testsupport::CaptureStdout([&] { game.IndexDynamicMapObjects(); });
    EXPECT_EQ(game.map.dynamicMapObjects()[0].secondsPerTurn, 4.0f);
    gametest::BuildNamedNodesMap(game.map, {"Fan --dynamic local+y"});
    testsupport::CaptureStdout([&] { game.IndexDynamicMapObjects(); });
    EXPECT_EQ(game.map.dynamicMapObjects()[0].secondsPerTurn, 8.0f);
}
