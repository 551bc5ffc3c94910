#pragma once
// A small glTF 2.0 document written as one binary GLB file.
//
// Input is in engine space; the writer mirrors Z on the way out (positions, normals, node
// translations, rotations as (-x, -y, z, w)) and flips the winding, so the engine's loader,
// which mirrors Z on the way in, gets back exactly what was built here. Only what the game's
// assets need: TRS nodes, indexed triangle primitives with POSITION and NORMAL, plain
// metallic-roughness materials without textures. The output depends on nothing but the input,
// so regenerating gives the same bytes.

#include "tools/assetgen/Geometry.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Material {
    std::string name;
    std::array<double, 4> baseColor{1.0, 1.0, 1.0, 1.0};
    double metallic = 0.0;
    double roughness = 0.8;
};

// A plain material: colour, then roughness and metallic as surfaces need them.
inline Material Mat(const char* name, double r, double g, double b, double roughness = 0.85,
                    double metallic = 0.0, double alpha = 1.0) {
    return Material{name, {r, g, b, alpha}, metallic, roughness};
}

struct Node {
    std::string name;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // w first, as glm constructs it
    glm::vec3 scale{1.0f};
    int mesh = -1;
    std::vector<int> children;
};

struct Document {
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Node> nodes;
    std::vector<int> sceneRoots;

    int AddMaterial(const Material& m);
    int AddMesh(Mesh mesh);
    int AddNode(const Node& node);
    // Appends a node and lists it as a root of the default scene.
    int AddRoot(const Node& node);
};

// Throws std::runtime_error for a document that would make an invalid file (bad indices,
// non-positive scales, a node with two parents).
std::vector<std::uint8_t> WriteGlb(const Document& doc);

}  // namespace assetgen
