#pragma once
// Small maps for map-scene tests: nodes without meshes, so that building their scene needs no GL.

#include <glm/vec3.hpp>

#include <string>
#include <utility>
#include <vector>

#include "engine/GltfLoader.h"
#include "game/MapScene.h"
#include "support/TestSupport.h"

namespace gametest {

// One node per name, in order, without mesh or children.
inline Glimmerstack::GltfAsset NamedNodesMap(const std::vector<std::string>& names) {
    Glimmerstack::GltfAsset asset;
    for (const std::string& name : names) {
        Glimmerstack::NodeData node;
        node.name = name;
        asset.nodes.push_back(node);
    }
    return asset;
}

// Builds `map` from NamedNodesMap(names) at scale 1, 4 default seconds and the default waves;
// returns what the indexing wrote.
inline std::string BuildNamedNodesMap(Flitterwing::MapScene& map, const std::vector<std::string>& names,
                                      float defaultSeconds = 4.0f, const Flitterwing::MapWaterSettings& water = {}) {
    return testsupport::CaptureStdout(
        [&] { map.Build(NamedNodesMap(names), {}, glm::vec3(1.0f), defaultSeconds, water); });
}

// `still` plain nodes, then `turning` animated ones with empty base names ("Node " + index).
inline void BuildDynamicNodesMap(Flitterwing::MapScene& map, int still, int turning) {
    std::vector<std::string> names(static_cast<std::size_t>(still), "Ground");
    names.insert(names.end(), static_cast<std::size_t>(turning), "--dynamic local+y");
    BuildNamedNodesMap(map, names);
}

}  // namespace gametest
