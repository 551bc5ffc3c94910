// The map scene: loading the map model into a drawable scene, reading the commands of its node
// names, and turning its animated objects.

#include "game/MapScene.h"

#include "game/RenderAsset.h"

#include <glm/geometric.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <utility>

namespace Flitterwing {

namespace {

// Byte-wise, case-sensitive prefix test; an empty prefix always matches.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Strips whitespace at both ends; the unsigned char cast keeps negative chars valid for isspace.
// Example: "  Water " gives "Water".
std::string TrimCopy(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// "local"/"global" followed by an optional sign and exactly one axis letter. Space and axis are
// written only for a valid word, so a malformed one never changes an earlier rotation word.
bool ParseRotationWord(const std::string& word, std::int32_t& space, glm::vec3& axis) {
    // Example: "global-Z" gives space 1 and axis (0,0,-1). The prefix is case-sensitive but the
    // axis letter is not, so "local", "localxy" and "Localx" all fail.
    std::string_view rest;
    std::int32_t wordSpace = 0;
    if (StartsWith(word, "local")) {
        rest = std::string_view(word).substr(5);
    } else if (StartsWith(word, "global")) {
        wordSpace = 1;
        rest = std::string_view(word).substr(6);
    } else {
        return false;
    }
    float sign = 1.0f;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        sign = rest[0] == '-' ? -1.0f : 1.0f;
        rest.remove_prefix(1);
    }
    if (rest.size() != 1) return false;
    switch (std::tolower(static_cast<unsigned char>(rest[0]))) {
        case 'x': axis = {sign, 0.0f, 0.0f}; break;
        case 'y': axis = {0.0f, sign, 0.0f}; break;
        case 'z': axis = {0.0f, 0.0f, sign}; break;
        default: return false;
    }
    space = wordSpace;
    return true;
}

// Picks the component with the largest magnitude; a tie keeps the earlier axis because the test is
// strict. Example: (0,-1,0) gives 'y' with sign '-', and a zero axis gives '+x'.
char AxisLabelLetter(const glm::vec3& axis, char& sign) {
    const glm::vec3 a = glm::abs(axis);
    int best = 0;
    if (a.y > a[best]) best = 1;
    if (a.z > a[best]) best = 2;
    sign = axis[best] < 0.0f ? '-' : '+';
    return "xyz"[best];
}

}  // namespace

MapScene::MapScene() { scene_.root.name = "SceneRoot"; }

void MapScene::Load(const std::string& path, const glm::vec3& scale, float defaultSeconds,
                    const MapWaterSettings& water) {
    // Releases before reading the model, so the old scene and textures are freed first. When Build
    // releases again, it finds nothing left to free.
    Release();
    Glimmerstack::GltfAsset asset = Glimmerstack::GltfLoader::Load(path);
    std::vector<Glimmerstack::GlTexture> textures = UploadGltfTextures(asset);
    Build(std::move(asset), std::move(textures), scale, defaultSeconds, water);
}

void MapScene::Build(Glimmerstack::GltfAsset asset, std::vector<Glimmerstack::GlTexture> textures,
                     const glm::vec3& scale, float defaultSeconds, const MapWaterSettings& water) {
    Release();
    mapAsset_ = std::move(asset);
    mapTextures_ = std::move(textures);
    // Texture names are taken from the members that now own the asset and textures.
    scene_.BuildFromGltf(mapAsset_, GltfTextureNames(mapAsset_, mapTextures_));
    // Indexing needs the built scene's node objects. Base rotations are read here from each node's
    // own local rotation, which the root scale set afterwards does not affect.
    IndexDynamicMapObjects(defaultSeconds, water);
    // The root gets an identity pose with the map scale, so every node sits under that scale.
    scene_.root.transform.localPosition = glm::vec3(0.0f);
    scene_.root.transform.localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    scene_.root.transform.localScale = scale;
}

// Keeps only the asset: no scene is built, no textures are uploaded and no dynamic objects are
// indexed.
void MapScene::AdoptAsset(Glimmerstack::GltfAsset asset) {
    Release();
    mapAsset_ = std::move(asset);
}

void MapScene::Release() {
    // The index and the water component point into the scene: they go with it.
    dynamicMapObjects_.clear();
    mapWaterNodeIndex_ = -1;
    mapWaterComponent_ = nullptr;
    scene_.Destroy();
    mapTextures_.clear();
    mapAsset_ = Glimmerstack::GltfAsset{};
}

bool MapScene::HasDynamicMapCommand(std::string_view name) { return name.find("--dynamic") != std::string_view::npos; }

bool MapScene::IsMapWaterNodeName(std::string_view name) {
    // Matches "Water" exactly once trimmed, or "--water" anywhere in the name. "water" and "Water
    // Lily" both fail the first test.
    return TrimCopy(name) == "Water" || name.find("--water") != std::string_view::npos;
}

DynamicMapCommand MapScene::ParseDynamicMapCommand(std::string_view name, float defaultSeconds) {
    DynamicMapCommand command;
    // Example: "Fan --dynamic localY 4 --collision" gives baseName "Fan", commandText "--dynamic
    // localY 4 --collision", space 0, axis (0,1,0), secondsPerTurn 4, hasCollision true and
    // isDynamic true. Only the first "--" splits the name.
    const std::size_t dash = name.find("--");
    if (dash != std::string_view::npos) {
        command.baseName = TrimCopy(name.substr(0, dash));
        command.commandText = TrimCopy(name.substr(dash));
    } else {
        command.baseName = TrimCopy(name);
    }
    command.isWater = IsMapWaterNodeName(name);

    const std::size_t dynamic = name.find("--dynamic");
    if (dynamic == std::string_view::npos) return command;
    // The default is raised to at least 0.001 seconds so the turn rate stays finite.
    command.secondsPerTurn = defaultSeconds > 0.001f ? defaultSeconds : 0.001f;
    std::istringstream words{std::string(name.substr(dynamic))};
    std::string word;
    words >> word;  // the "--dynamic..." word itself
    bool sawRotation = false;
    while (words >> word) {
        // Words are split on whitespace; "--collision" counts only when it comes after
        // "--dynamic".
        if (word == "--collision") {
            command.hasCollision = true;
        } else if (ParseRotationWord(word, command.rotationSpace, command.axis)) {
            sawRotation = true;
        } else {
            char* end = nullptr;
            const float value = std::strtof(word.c_str(), &end);
            // Only a whole, finite, positive number replaces the seconds. "4s", "0" and "-2" are
            // ignored, as is any other unknown word.
            const bool whole = end != word.c_str() && *end == '\0' && std::isfinite(value);
            if (whole && value > 0.0f) command.secondsPerTurn = value;
        }
    }
    // A dynamic object needs a rotation word.
    command.isDynamic = sawRotation;
    return command;
}

void MapScene::IndexDynamicMapObjects(float defaultSeconds, const MapWaterSettings& water) {
    dynamicMapObjects_.clear();
    mapWaterNodeIndex_ = -1;
    mapWaterComponent_ = nullptr;
    // Walks the nodes by asset index and skips nodes that have no scene object. With several water
    // nodes, the last one wins.
    for (std::size_t i = 0; i < mapAsset_.nodes.size(); ++i) {
        const int nodeIndex = static_cast<int>(i);
        Glimmerstack::GameObject* object = scene_.NodeObject(nodeIndex);
        if (!object) continue;
        const DynamicMapCommand command = ParseDynamicMapCommand(mapAsset_.nodes[i].name, defaultSeconds);
        if (command.isDynamic) {
            DynamicMapObject record;
            record.nodeIndex = nodeIndex;
            // Example: node 7 with no base name becomes "Node 7".
            record.name = command.baseName.empty() ? "Node " + std::to_string(i) : command.baseName;
            record.commandText = command.commandText;
            record.rotationSpace = command.rotationSpace;
            record.axis = command.axis;
            // The turn is applied on top of this pose from the model, not added to the current
            // pose each frame.
            record.baseRotation = object->transform.localRotation;
            record.secondsPerTurn = command.secondsPerTurn;
            record.hasCollision = command.hasCollision;
            dynamicMapObjects_.push_back(std::move(record));
        }
        if (command.isWater) {
            mapWaterNodeIndex_ = nodeIndex;
            Glimmerstack::WaterDisplacementComponent* displacement = nullptr;
            // An existing displacement component is reused; otherwise one is added.
            for (auto& component : object->components) {
                displacement = dynamic_cast<Glimmerstack::WaterDisplacementComponent*>(component.get());
                if (displacement) break;
            }
            if (!displacement) displacement = object->AddComponent<Glimmerstack::WaterDisplacementComponent>();
            mapWaterComponent_ = displacement;
            SyncWaterDisplacementComponent(water);
        }
    }
    std::cout << "[Map] Dynamic nodes: " << dynamicMapObjects_.size() << ", water node: " << mapWaterNodeIndex_ << "\n";
    for (const DynamicMapObject& record : dynamicMapObjects_) {
        char sign = '+';
        const char letter = AxisLabelLetter(record.axis, sign);
        std::cout << "  [Map] " << record.name << " -- " << (record.rotationSpace == 1 ? "global" : "local") << sign
                  << letter << " seconds=" << static_cast<double>(record.secondsPerTurn)
                  << " collision=" << (record.hasCollision ? "yes" : "no") << "\n";
    }
}

void MapScene::UpdateDynamicMapObjects(double timeSeconds, float speedScale) {
    dynamicMapTime_ = timeSeconds;
    for (const DynamicMapObject& record : dynamicMapObjects_) {
        Glimmerstack::GameObject* object = scene_.NodeObject(record.nodeIndex);
        if (!object) continue;
        const float s = record.secondsPerTurn > 0.001f ? record.secondsPerTurn : 0.001f;
        // The angle comes straight from the time, so no error builds up over frames; h is half the
        // turn angle. Example: secondsPerTurn 4, speedScale 1 and t = 1 give an angle of 2*pi/4 =
        // pi/2 and h = pi/4, a quarter turn.
        const float h = static_cast<float>(timeSeconds) * speedScale * (6.2831855f / s) * 0.5f;
        const glm::vec3 n = record.axis / glm::length(record.axis);
        const glm::quat turn(std::cos(h), n.x * std::sin(h), n.y * std::sin(h), n.z * std::sin(h));
        // Space 0 multiplies on the right and turns about the object's own axis. Space 1
        // multiplies on the left and turns about the parent's axis.
        glm::quat q = record.rotationSpace == 0 ? record.baseRotation * turn : turn * record.baseRotation;
        const float length = glm::length(q);
        // Renormalized against rounding; a zero-length quaternion falls back to identity.
        q = length > 0.0f ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        object->transform.localRotation = q;
    }
}

void MapScene::SyncWaterDisplacementComponent(const MapWaterSettings& water) {
    // With no water node nothing happens; otherwise every sync switches the component on.
    if (!mapWaterComponent_) return;
    mapWaterComponent_->enabled = true;
    mapWaterComponent_->amplitude = water.amplitude;
    mapWaterComponent_->frequency = water.frequency;
    mapWaterComponent_->speed = water.speed;
}

}  // namespace Flitterwing
