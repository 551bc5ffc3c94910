#include "packages/inputEditorImGui/InputEditorGameState.h"

#include <string_view>
#include <unordered_set>

namespace Glimmerstack::packages::inputEditorImGui {

void GameOwnedState::TakeOnce(const ic::Registry& hostRegistry) {
    if (taken_) return;
    taken_ = true;
    for (const ic::MapDesc& map : hostRegistry.maps) {
        const auto [entry, isNew] = mapByName_.emplace(map.name, maps_.size());
        if (isNew) maps_.push_back(Map{map.name, map.enabled, {}, {}});
        Map& kept = maps_[entry->second];
        for (const ic::ActionDesc& action : map.actions) {
            if (!kept.actionByName.emplace(action.name, kept.actions.size()).second) continue;
            kept.actions.push_back(Action{action.name, action.type, action.description, action.gameProcessors});
        }
    }
}

const GameOwnedState::Map* GameOwnedState::FindMap(const std::string& name) const {
    ++lookups_;
    const auto found = mapByName_.find(name);
    return found == mapByName_.end() ? nullptr : &maps_[found->second];
}

const GameOwnedState::Action* GameOwnedState::FindAction(const Map& map, const std::string& name) const {
    ++lookups_;
    const auto found = map.actionByName.find(name);
    return found == map.actionByName.end() ? nullptr : &map.actions[found->second];
}

void GameOwnedState::Restore(const ic::Registry& replaced, ic::Registry& loaded) const {
    // The switches as they are now, first map of a name first (as Registry::FindMap finds it).
    std::unordered_map<std::string_view, bool> switches;
    switches.reserve(replaced.maps.size());
    for (const ic::MapDesc& map : replaced.maps) switches.emplace(map.name, map.enabled);

    for (ic::MapDesc& map : loaded.maps) {
        ++lookups_;
        const auto now = switches.find(map.name);
        const Map* host = FindMap(map.name);
        if (now != switches.end())
            map.enabled = now->second;
        else if (host != nullptr)
            map.enabled = host->enabled;
        if (host == nullptr) continue;
        for (ic::ActionDesc& action : map.actions) {
            const Action* own = FindAction(*host, action.name);
            if (own == nullptr || own->type != action.type) continue;
            action.gameProcessors = own->gameProcessors;
            action.description = own->description;
        }
    }
}

namespace {

// The names that stand more than once among `items` (maps, or the actions of one map): each one
// whose entry in `table`, the registry's lookup table of them, leads to another position. Empty,
// without a lookup, when the table holds as many names as there are items.
template <typename Items, typename Table>
std::unordered_set<std::string_view> RepeatedNames(const Items& items, const Table& table, std::size_t& lookups) {
    std::unordered_set<std::string_view> repeated;
    if (table.size() == items.size()) return repeated;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ++lookups;
        const auto last = table.find(items[i].name);
        if (last != table.end() && last->second != i) repeated.insert(items[i].name);
    }
    return repeated;
}

}  // namespace

GameOwnedState::Shortfall GameOwnedState::Check(const ic::Registry& registry) const {
    Shortfall shortfall;
    using NameSet = std::unordered_set<std::string_view>;
    const auto named = [this](const NameSet& names, const std::string& name) {
        if (names.empty()) return false;
        ++lookups_;
        return names.count(name) != 0;
    };
    const NameSet repeatedMaps = RepeatedNames(registry.maps, registry.mapIndexByName, lookups_);
    for (const Map& map : maps_) {
        ++lookups_;
        const auto mapIndex = registry.mapIndexByName.find(map.name);
        const bool mapFound = mapIndex != registry.mapIndexByName.end() && mapIndex->second < registry.maps.size() &&
                              mapIndex->second < registry.actionIndexByName.size();
        if (mapFound && named(repeatedMaps, map.name)) shortfall.shadowedMaps.push_back(map.name);
        // Only the map the host resolves matters: a repeat in a map it never reads shadows nothing.
        const NameSet repeatedActions =
            mapFound ? RepeatedNames(registry.maps[mapIndex->second].actions,
                                     registry.actionIndexByName[mapIndex->second], lookups_)
                     : NameSet{};
        for (const Action& action : map.actions) {
            std::vector<std::string>* list = &shortfall.missing;
            if (mapFound) {
                ++lookups_;
                const auto& actions = registry.actionIndexByName[mapIndex->second];
                const auto actionIndex = actions.find(action.name);
                const std::vector<ic::ActionDesc>& held = registry.maps[mapIndex->second].actions;
                // The host reads the last action of the name. When that one has another type the
                // fix is to that action, whatever stands before it; when it has the host's type,
                // any earlier one (of whatever type) is what the editor shows and the host ignores.
                if (actionIndex != actions.end() && actionIndex->second < held.size()) {
                    if (held[actionIndex->second].type != action.type)
                        list = &shortfall.otherType;
                    else
                        list = named(repeatedActions, action.name) ? &shortfall.shadowedActions : nullptr;
                }
            }
            if (list != nullptr) list->push_back(map.name + "/" + action.name);
        }
    }
    return shortfall;
}

}  // namespace Glimmerstack::packages::inputEditorImGui
