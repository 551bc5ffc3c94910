#include "packages/inputEditorImGui/InputEditorGameState.h"

#include <string_view>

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

GameOwnedState::Shortfall GameOwnedState::Check(const ic::Registry& registry) const {
    Shortfall shortfall;
    for (const Map& map : maps_) {
        ++lookups_;
        const auto mapIndex = registry.mapIndexByName.find(map.name);
        const bool mapFound = mapIndex != registry.mapIndexByName.end() && mapIndex->second < registry.maps.size() &&
                              mapIndex->second < registry.actionIndexByName.size();
        for (const Action& action : map.actions) {
            std::vector<std::string>* list = &shortfall.missing;
            if (mapFound) {
                ++lookups_;
                const auto& actions = registry.actionIndexByName[mapIndex->second];
                const auto actionIndex = actions.find(action.name);
                const std::vector<ic::ActionDesc>& held = registry.maps[mapIndex->second].actions;
                if (actionIndex != actions.end() && actionIndex->second < held.size())
                    list = held[actionIndex->second].type == action.type ? nullptr : &shortfall.otherType;
            }
            if (list != nullptr) list->push_back(map.name + "/" + action.name);
        }
    }
    return shortfall;
}

}  // namespace Glimmerstack::packages::inputEditorImGui
