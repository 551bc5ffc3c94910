// The host's own processors, descriptions and map switches across Loads, on registries of any
// size and with names that repeat.

#include "packages/inputEditorImGui/InputEditorGameState.h"

#include "engine/input/Clamp.h"
#include "engine/input/Registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Glimmerstack::modules::inputCore;
using Glimmerstack::packages::inputEditorImGui::GameOwnedState;

// `maps` maps of `perMap` axis actions, each with a description and a game processor.
Registry Host(int maps, int perMap, const std::shared_ptr<Processor>& processor) {
    Registry r;
    for (int m = 0; m < maps; ++m) {
        r.AddMap("Map" + std::to_string(m));
        for (int a = 0; a < perMap; ++a) {
            ActionDesc action = Registry::Axis1D("Action" + std::to_string(a), "", true);
            action.description = "What action " + std::to_string(a) + " does";
            action.gameProcessors = {processor};
            r.maps.back().actions.push_back(std::move(action));
        }
    }
    return r;
}

// The registry as a file gives it back: no game processors, no descriptions.
Registry AsRead(Registry r) {
    for (MapDesc& map : r.maps)
        for (ActionDesc& action : map.actions) {
            action.gameProcessors.clear();
            action.description.clear();
        }
    return r;
}

// Every map and every action twice, in the order they came.
void RepeatEveryName(Registry& r) {
    for (MapDesc& map : r.maps) {
        const std::vector<ActionDesc> once = map.actions;
        map.actions.insert(map.actions.end(), once.begin(), once.end());
    }
    const std::vector<MapDesc> once = r.maps;
    r.maps.insert(r.maps.end(), once.begin(), once.end());
}

// A Load of a registry over itself, at any size, looks each map and action name up a bounded
// number of times (one hash lookup each), never once per pair of names. So does a Load of a file
// that repeats every map and action, and as the host reads the last of each, the check names
// each of the host's maps and actions as shadowed.
TEST(GameOwnedState, ALoadOverItselfLooksEachNameUpOnce) {
    const auto clamp = std::make_shared<ClampProcessor>();
    for (const bool repeated : {false, true})
        for (const int perMap : {500, 2000}) {
            SCOPED_TRACE(std::string(repeated ? "every name twice, " : "") + std::to_string(perMap));
            const Registry host = Host(3, perMap, clamp);
            GameOwnedState state;
            state.TakeOnce(host);
            Registry loaded = AsRead(host);
            if (repeated) RepeatEveryName(loaded);
            state.Restore(host, loaded);
            loaded.RebuildLookupTables();
            const GameOwnedState::Shortfall shortfall = state.Check(loaded);
            EXPECT_TRUE(shortfall.missing.empty());
            EXPECT_TRUE(shortfall.otherType.empty());
            const std::vector<std::string> everyMap = {"Map0", "Map1", "Map2"};
            EXPECT_EQ(shortfall.shadowedMaps, repeated ? everyMap : std::vector<std::string>());
            ASSERT_EQ(shortfall.shadowedActions.size(), repeated ? 3u * static_cast<std::size_t>(perMap) : 0u);
            if (repeated) {
                EXPECT_EQ(shortfall.shadowedActions.back(), "Map2/Action" + std::to_string(perMap - 1));
            }
            std::size_t names = loaded.maps.size();
            for (const MapDesc& map : loaded.maps) names += map.actions.size();
            EXPECT_LE(state.NameLookups(), 3 * names);
            for (const MapDesc& map : loaded.maps)
                for (const ActionDesc& action : map.actions) {
                    ASSERT_EQ(action.gameProcessors.size(), 1u);
                    ASSERT_EQ(action.description.rfind("What action ", 0), 0u);
                }
        }
}

// Repeated names: the host's state is that of the first action of a map and name; every loaded
// action of that map and name receives it; the check answers as the host's handles resolve
// (the last map and action of a name), and a second TakeOnce changes nothing.
TEST(GameOwnedState, RepeatedNamesFollowTheHostsLookups) {
    const auto first = std::make_shared<ClampProcessor>();
    const auto second = std::make_shared<ClampProcessor>();
    Registry host = Host(1, 1, first);
    ActionDesc again = Registry::Axis1D("Action0", "", true);
    again.gameProcessors = {second};
    host.maps[0].actions.push_back(again);
    GameOwnedState state;
    state.TakeOnce(host);
    state.TakeOnce(Registry{});

    Registry loaded = AsRead(host);
    loaded.maps.push_back(loaded.maps[0]);                // the same map twice
    loaded.maps[1].actions[0].type = ActionType::Button;  // the copy the host resolves differs
    loaded.maps[1].actions[1].type = ActionType::Button;
    state.Restore(host, loaded);
    for (const ActionDesc& action : loaded.maps[0].actions) ASSERT_EQ(action.gameProcessors.front(), first);
    EXPECT_TRUE(loaded.maps[1].actions[0].gameProcessors.empty());
    loaded.RebuildLookupTables();
    const GameOwnedState::Shortfall shortfall = state.Check(loaded);
    EXPECT_TRUE(shortfall.missing.empty());
    EXPECT_EQ(shortfall.otherType, std::vector<std::string>{"Map0/Action0"});
}

}  // namespace
