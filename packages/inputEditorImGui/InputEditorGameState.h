#pragma once
// What a host's registry holds that no bindings file does: each action's game processors and
// description, and each map's run-time switch. The editor takes it once, from the registry as the
// host built it, and gives it back after every Load, so that no sequence of Loads can lose it:
// a file that lacks the host's actions takes nothing away from the next file that has them.
//
// Names are matched through hash tables, so a Load costs time linear in the maps and actions of
// the registries involved, whatever their size. Main thread only.

#include "engine/input/InputCore.h"
#include "engine/input/Registry.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Glimmerstack::packages::inputEditorImGui {

namespace ic = ::Glimmerstack::modules::inputCore;

class GameOwnedState {
public:
    // The host's actions that a loaded registry does not give the host, each as "Map/Action",
    // and the host's maps and actions whose name the registry holds more than once, so that the
    // host reads the last of them while the editor shows the first; all in the order the host
    // declared them.
    struct Shortfall {
        std::vector<std::string> missing;          // no action of that map and name
        std::vector<std::string> otherType;        // there, but of another type than the host's
        std::vector<std::string> shadowedMaps;     // "Map": a later map of that name is the one read
        std::vector<std::string> shadowedActions;  // a later action of that name, of the host's type, is read
        bool Empty() const {
            return missing.empty() && otherType.empty() && shadowedMaps.empty() && shadowedActions.empty();
        }
    };

    // Takes the state of every action and map; with duplicate names the first one counts. Later
    // calls change nothing: the first registry is the host's own.
    void TakeOnce(const ic::Registry& hostRegistry);

    // Gives every action of `loaded` that has a host action's map, name and type that action's
    // processors and description (an action of another type gets neither: the host does not read
    // it). Each loaded map keeps the run-time switch of the map of that name in `replaced`, the
    // registry the Load replaces, and otherwise takes the host's value at start.
    void Restore(const ic::Registry& replaced, ic::Registry& loaded) const;

    // What the host will not find in `registry` when it resolves its actions by map and action
    // name. The registry's lookup tables must be current (System::RebuildRuntime).
    Shortfall Check(const ic::Registry& registry) const;

    // Name lookups made by Restore and Check since the state was taken; a seam for tests that
    // check a Load looks each name up a bounded number of times. Nothing else reads it.
    std::size_t NameLookups() const { return lookups_; }

private:
    struct Action {
        std::string name;
        ic::ActionType type = ic::ActionType::Button;
        std::string description;
        std::vector<std::shared_ptr<ic::Processor>> gameProcessors;
    };
    struct Map {
        std::string name;
        bool enabled = true;
        std::vector<Action> actions;
        std::unordered_map<std::string, std::size_t> actionByName;
    };

    const Map* FindMap(const std::string& name) const;
    const Action* FindAction(const Map& map, const std::string& name) const;

    std::vector<Map> maps_;
    std::unordered_map<std::string, std::size_t> mapByName_;
    bool taken_ = false;
    mutable std::size_t lookups_ = 0;
};

}  // namespace Glimmerstack::packages::inputEditorImGui
