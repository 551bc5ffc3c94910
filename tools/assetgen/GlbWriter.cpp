/*
 * Serialises a Document into one binary glTF (GLB) byte array. Document's Add methods append
 * materials, meshes and nodes and return their index, which nodes and primitives then refer to.
 * WriteGlb checks the node tree, writes nodes and materials as JSON, then lets a BinaryBuilder
 * pack each primitive's positions, normals and indices into one shared buffer with a buffer view
 * and accessor apiece. Engine-space data is mirrored on Z and triangle winding swapped on the way
 * out. Bad indices, malformed primitives, meshes without triangles and non-positive scales throw
 * std::runtime_error.
 */
#include "tools/assetgen/GlbWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace assetgen {

// Returns the new material's position, the value a Primitive stores as its material.
int Document::AddMaterial(const Material& m) {
    materials.push_back(m);
    return static_cast<int>(materials.size() - 1);
}

int Document::AddMesh(Mesh mesh) {
    meshes.push_back(std::move(mesh));
    return static_cast<int>(meshes.size() - 1);
}

int Document::AddNode(const Node& node) {
    nodes.push_back(node);
    return static_cast<int>(nodes.size() - 1);
}

// A root is an ordinary node whose index is also listed in the scene; CheckTree rejects a root
// that another node also lists as a child.
int Document::AddRoot(const Node& node) {
    const int index = AddNode(node);
    sceneRoots.push_back(index);
    return index;
}

namespace {

using Json = nlohmann::ordered_json;

// PutU32 writes these little-endian, so the bytes spell each tag in file order.
constexpr std::uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A;     // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;      // "BIN\0"
// glTF uses the OpenGL values for FLOAT, UNSIGNED_INT, ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER and
// TRIANGLES.
constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kTriangles = 4;

// Adding 0 turns a mirrored -0 into +0, which keeps the JSON free of "-0.0".
glm::vec3 Mirror(const glm::vec3& v) { return {v.x, v.y, -v.z + 0.0f}; }

Json Vec(const glm::vec3& v) {
    return Json::array({static_cast<double>(v.x), static_cast<double>(v.y),
                        static_cast<double>(v.z)});
}

// Appends raw arrays to one byte buffer and records a bufferView and accessor for each in the JSON
// root, which must already hold those two arrays; the returned indices point into them.
class BinaryBuilder {
public:
    explicit BinaryBuilder(Json& root) : root_(root) {}

    int AddFloat3(const std::vector<glm::vec3>& values, bool withBounds) {
        const std::size_t offset = Append(values.data(), values.size() * sizeof(glm::vec3));
        Json accessor = {{"bufferView", AddView(offset, values.size() * sizeof(glm::vec3),
                                                kArrayBuffer)},
                         {"componentType", kFloat},
                         {"count", values.size()},
                         {"type", "VEC3"}};
        // glTF requires min and max on POSITION accessors; starting from the largest and smallest
        // float lets the first value set both.
        if (withBounds) {
            glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
            for (const glm::vec3& v : values) {
                lo = glm::min(lo, v);
                hi = glm::max(hi, v);
            }
            accessor["min"] = Vec(lo);
            accessor["max"] = Vec(hi);
        }
        return AddAccessor(std::move(accessor));
    }

    // Index data gets its own bufferView with the element-array target and no bounds.
    int AddIndices(const std::vector<std::uint32_t>& values) {
        const std::size_t offset = Append(values.data(), values.size() * sizeof(std::uint32_t));
        return AddAccessor({{"bufferView", AddView(offset, values.size() * sizeof(std::uint32_t),
                                                   kElementArrayBuffer)},
                            {"componentType", kUnsignedInt},
                            {"count", values.size()},
                            {"type", "SCALAR"}});
    }

    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    // A zero size skips memcpy, since an empty vector's data pointer may be null.
    std::size_t Append(const void* data, std::size_t size) {
        const std::size_t offset = bytes_.size();
        bytes_.resize(offset + size);
        if (size > 0) std::memcpy(bytes_.data() + offset, data, size);
        return offset;  // every element is 4 bytes wide, so views stay 4-byte aligned
    }
    int AddView(std::size_t offset, std::size_t size, int target) {
        root_["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}, {"target", target}});
        return static_cast<int>(root_["bufferViews"].size() - 1);
    }
    int AddAccessor(Json accessor) {
        root_["accessors"].push_back(std::move(accessor));
        return static_cast<int>(root_["accessors"].size() - 1);
    }

    Json& root_;
    std::vector<std::uint8_t> bytes_;
};

// Converts one primitive from the engine's left-handed space to glTF's right-handed one by
// negating z in positions and normals. It throws if the two lists differ in length, if indices are
// not whole triangles or run past the vertices, or if the material exceeds the document's list; a
// negative material writes none.
Json PrimitiveJson(const Primitive& prim, int materialCount, BinaryBuilder& bin) {
    if (prim.positions.size() != prim.normals.size() || prim.indices.size() % 3 != 0) {
        throw std::runtime_error("assetgen: malformed primitive");
    }
    std::vector<glm::vec3> positions, normals;
    positions.reserve(prim.positions.size());
    normals.reserve(prim.normals.size());
    for (const glm::vec3& p : prim.positions) positions.push_back(Mirror(p));
    for (const glm::vec3& n : prim.normals) normals.push_back(Mirror(n));
    std::vector<std::uint32_t> indices;
    indices.reserve(prim.indices.size());
    // For example triangle 0, 1, 2 is written as 0, 2, 1.
    for (std::size_t i = 0; i < prim.indices.size(); i += 3) {
        // The mirror turns every triangle inside out; swapping two corners turns it back.
        indices.insert(indices.end(), {prim.indices[i], prim.indices[i + 2], prim.indices[i + 1]});
    }
    // Checked before anything is appended, so a bad primitive throws before touching the buffer or
    // accessors.
    for (std::uint32_t i : indices) {
        if (i >= positions.size()) throw std::runtime_error("assetgen: index out of range");
    }
    // Braced list elements are evaluated in order, so the POSITION, NORMAL and index accessors get
    // consecutive indices.
    Json out = {{"attributes",
                 {{"POSITION", bin.AddFloat3(positions, true)},
                  {"NORMAL", bin.AddFloat3(normals, false)}}},
                {"indices", bin.AddIndices(indices)},
                {"mode", kTriangles}};
    if (prim.material >= 0) {
        if (prim.material >= materialCount) throw std::runtime_error("assetgen: bad material");
        out["material"] = prim.material;
    }
    return out;
}

// A negative mesh index means no mesh; a default translation, rotation or scale is left out of the
// JSON.
Json NodeJson(const Node& node, int meshCount) {
    Json out = Json::object();
    if (!node.name.empty()) out["name"] = node.name;
    if (node.mesh >= 0) {
        if (node.mesh >= meshCount) throw std::runtime_error("assetgen: bad mesh index");
        out["mesh"] = node.mesh;
    }
    if (!node.children.empty()) out["children"] = node.children;
    if (node.translation != glm::vec3(0.0f)) out["translation"] = Vec(Mirror(node.translation));
    // Under the Z mirror a rotation's axis keeps z and negates x and y, so a +90 degree yaw about
    // Y is written as -90 degrees; the + 0.0 turns -0 into +0 as Mirror does. Normalising first
    // lets a non-unit identity still match.
    const glm::quat q = glm::normalize(node.rotation);
    if (q != glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        out["rotation"] = Json::array({-static_cast<double>(q.x) + 0.0, -static_cast<double>(q.y) + 0.0,
                                       static_cast<double>(q.z), static_cast<double>(q.w)});
    }
    // A negated all-positive test also throws for a NaN component.
    if (!(node.scale.x > 0.0f && node.scale.y > 0.0f && node.scale.z > 0.0f)) {
        throw std::runtime_error("assetgen: node scales must be positive: " + node.name);
    }
    if (node.scale != glm::vec3(1.0f)) out["scale"] = Vec(node.scale);
    return out;
}

// Each child must be in range, not its own child and listed under only one parent; each scene root
// must be in range and have no parent.
void CheckTree(const Document& doc) {
    std::vector<int> parents(doc.nodes.size(), -1);
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        for (int c : doc.nodes[i].children) {
            if (c < 0 || c >= static_cast<int>(doc.nodes.size()) || parents[c] != -1 ||
                c == static_cast<int>(i)) {
                throw std::runtime_error("assetgen: node tree is not a forest");
            }
            parents[c] = static_cast<int>(i);
        }
    }
    for (int r : doc.sceneRoots) {
        if (r < 0 || r >= static_cast<int>(doc.nodes.size()) || parents[r] != -1) {
            throw std::runtime_error("assetgen: scene root is not a top-level node");
        }
    }
}

// Lowest byte first, the little-endian order GLB requires.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> WriteGlb(const Document& doc) {
    CheckTree(doc);
    Json root;
    root["asset"] = {{"version", "2.0"}, {"generator", "Flitterwing assetgen"}};
    root["scene"] = 0;
    // A single scene listing the roots, made the default by scene 0.
    root["scenes"] = Json::array({{{"nodes", doc.sceneRoots}}});
    root["nodes"] = Json::array();
    for (const Node& n : doc.nodes) {
        root["nodes"].push_back(NodeJson(n, static_cast<int>(doc.meshes.size())));
    }
    root["materials"] = Json::array();
    for (const Material& m : doc.materials) {
        root["materials"].push_back(
            {{"name", m.name},
             {"pbrMetallicRoughness",
              {{"baseColorFactor", m.baseColor},
               {"metallicFactor", m.metallic},
               {"roughnessFactor", m.roughness}}}});
    }
    root["meshes"] = Json::array();
    // Created empty before BinaryBuilder appends to them, so view and accessor indices start at 0.
    root["accessors"] = Json::array();
    root["bufferViews"] = Json::array();
    BinaryBuilder bin(root);
    for (const Mesh& mesh : doc.meshes) {
        Json prims = Json::array();
        for (const Primitive& p : mesh.primitives) {
            // Primitives with no indices, such as one made by With but never filled, are skipped;
            // a mesh left with none throws.
            if (p.indices.empty()) continue;
            prims.push_back(PrimitiveJson(p, static_cast<int>(doc.materials.size()), bin));
        }
        if (prims.empty()) throw std::runtime_error("assetgen: mesh without triangles");
        root["meshes"].push_back({{"name", mesh.name}, {"primitives", std::move(prims)}});
    }
    // The binary chunk is padded with zeros to a multiple of 4 bytes.
    std::vector<std::uint8_t>& binary = bin.Bytes();
    while (binary.size() % 4 != 0) binary.push_back(0);
    root["buffers"] = Json::array({{{"byteLength", binary.size()}}});

    // The JSON chunk is padded with spaces, trailing whitespace a JSON parser ignores.
    std::string json = root.dump();
    while (json.size() % 4 != 0) json.push_back(' ');

    std::vector<std::uint8_t> out;
    // 12-byte file header (magic, version, length) plus an 8-byte header per chunk; 1000 bytes of
    // JSON and 2400 of binary give 12 + 8 + 1000 + 8 + 2400 = 3428.
    const std::size_t total = 12 + 8 + json.size() + 8 + binary.size();
    out.reserve(total);
    PutU32(out, kGlbMagic);
    PutU32(out, 2);
    PutU32(out, static_cast<std::uint32_t>(total));
    PutU32(out, static_cast<std::uint32_t>(json.size()));
    PutU32(out, kChunkJson);
    out.insert(out.end(), json.begin(), json.end());
    PutU32(out, static_cast<std::uint32_t>(binary.size()));
    PutU32(out, kChunkBin);
    out.insert(out.end(), binary.begin(), binary.end());
    return out;
}

}  // namespace assetgen
