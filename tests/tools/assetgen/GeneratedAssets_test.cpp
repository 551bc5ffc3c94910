// The committed game assets, loaded the way the game loads them, hold what the game relies on:
// valid structure, a drone that fits its rotors, lights and camera, a rotor with a handed twist,
// and a map that leaves the spawn, the goals, the corridors and the landing pad clear.

#include "engine/GltfLoader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using Glimmerstack::GltfAsset;
using Glimmerstack::GltfLoader;

std::string AssetPath(const std::string& name) {
    return std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/models/" + name;
}

// --- [SECTION] File-level structure: what only the JSON chunk shows ---------------------------

nlohmann::json ReadGlbJson(const std::string& path) {
    // Fields are copied out of the file's bytes in host order. The value at offset 4 must be 2,
    // the value at 12 is the JSON chunk's length, and that chunk starts at byte 20. A file that is
    // too short or has mismatched header values yields a null json, which the test rejects through
    // is_object.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    if (bytes.size() < 20 || u32(0) != 0x46546C67 || u32(4) != 2 || u32(16) != 0x4E4F534A) return {};
    return nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + u32(12));
}

class ModelFile : public ::testing::TestWithParam<const char*> {};

// Every node must give its transform as translation, rotation and scale, because a "matrix" key
// fails. A missing scale counts as {1, 1, 1}, and each scale component must be positive.
TEST_P(ModelFile, UsesOnlyWhatTheEngineReads) {
    const nlohmann::json doc = ReadGlbJson(AssetPath(GetParam()));
    ASSERT_TRUE(doc.is_object()) << "not a GLB 2.0 file";
    EXPECT_EQ(doc["asset"]["version"], "2.0");

    const auto& nodes = doc["nodes"];
    std::vector<int> parentCount(nodes.size(), 0);
    for (const auto& node : nodes) {
        EXPECT_FALSE(node.contains("matrix")) << node.value("name", "");
        for (const auto& s : node.value("scale", nlohmann::json::array({1, 1, 1}))) {
            EXPECT_GT(s.get<double>(), 0.0) << node.value("name", "");
        }
        // at() throws on a child index out of range, so a bad index fails the test instead of
        // writing past the vector.
        for (const auto& c : node.value("children", nlohmann::json::array())) ++parentCount.at(c.get<int>());
    }
    std::vector<int> roots;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Each node may have at most one parent. The default scene's root list must equal the
        // parentless nodes in ascending order. Example: with four nodes where node 0 has children
        // 1 and 2, the scene's nodes must be exactly [0, 3].
        EXPECT_LE(parentCount[i], 1) << "node " << i << " has several parents";
        if (parentCount[i] == 0) roots.push_back(static_cast<int>(i));
    }
    ASSERT_TRUE(doc.contains("scene"));
    EXPECT_EQ(doc["scenes"][doc["scene"].get<int>()]["nodes"].get<std::vector<int>>(), roots);

    const std::size_t textures = doc.value("textures", nlohmann::json::array()).size();
    // Zero textures or at least two pass this check. Exactly one fails it.
    EXPECT_NE(textures, 1u) << "one texture would be applied to every untextured material";
    for (const auto& image : doc.value("images", nlohmann::json::array())) {
        EXPECT_TRUE(image.contains("bufferView")) << "images are embedded";
    }
    for (const auto& mesh : doc["meshes"]) {
        for (const auto& prim : mesh["primitives"]) {
            // A missing mode counts as 4, the glTF triangle-list value. Every primitive must also
            // be indexed and carry positions and normals, plus TEXCOORD_0 whenever the file has
            // any texture.
            EXPECT_EQ(prim.value("mode", 4), 4);
            EXPECT_TRUE(prim.contains("indices"));
            EXPECT_TRUE(prim["attributes"].contains("POSITION"));
            EXPECT_TRUE(prim["attributes"].contains("NORMAL"));
            if (textures > 0) {
                EXPECT_TRUE(prim["attributes"].contains("TEXCOORD_0"));
            }
        }
    }
}

// Every triangle faces the way its normals say (front faces counter-clockwise in the file, so
// after the loader's mirror the geometric normal points against the stored one).
TEST_P(ModelFile, LoadsWithConsistentWindingAndNormals) {
    const GltfAsset asset = GltfLoader::Load(AssetPath(GetParam()));
    ASSERT_FALSE(asset.meshes.empty());
    EXPECT_GE(asset.rootNode, 0);
    for (const auto& mesh : asset.meshes) {
        ASSERT_FALSE(mesh.parts.empty()) << mesh.name;
        int wrong = 0;
        // Indices are read three at a time as triangles. Near-zero-area triangles are skipped. A
        // face counts as wrong when its cross product points with the sum of its stored normals.
        // Example: normals all along +y should give a face vector along -y, and a dot product of 0
        // or more is a failure.
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const auto& a = mesh.vertices[mesh.indices[i]];
            const auto& b = mesh.vertices[mesh.indices[i + 1]];
            const auto& c = mesh.vertices[mesh.indices[i + 2]];
            const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
            if (glm::length(face) < 1e-6f) continue;
            if (glm::dot(face, a.normal + b.normal + c.normal) >= 0.0f) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << mesh.name;
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedAssets, ModelFile,
                         ::testing::Values("MapDynamic.glb", "Drone.glb", "Rotor.glb"));

// --- [SECTION] Geometry helpers ------------------------------------------------------------------

struct Bounds {
    // The bounds start inverted, so the first point sets both corners. An empty mesh leaves min
    // above max.
    glm::vec3 min{std::numeric_limits<float>::max()};
    glm::vec3 max{-std::numeric_limits<float>::max()};
};

Bounds MeshBounds(const Glimmerstack::MeshData& mesh) {
    Bounds b;
    for (const auto& v : mesh.vertices) {
        b.min = glm::min(b.min, v.position);
        b.max = glm::max(b.max, v.position);
    }
    return b;
}

// True when some direction separates `point` from every one of `points`: the point lies outside
// their convex hull. Directions are sampled, so a miss only means "not shown outside".
bool OutsideConvexHull(const glm::vec3& point, const std::vector<glm::vec3>& points) {
    // Tries 64 yaw values times 32 pitch values, 2048 directions in all. The half-step pitch
    // offset keeps every sample off the poles, between about -87.2 and +87.2 degrees. The point
    // counts as outside if every hull point projects at least 1e-3 below it along some direction.
    // An empty points list returns true on the first direction.
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 32; ++j) {
            const float yaw = 6.2831853f * i / 64.0f, pitch = 3.1415927f * (j + 0.5f) / 32.0f - 1.5707964f;
            const glm::vec3 d(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
            const float p = glm::dot(point, d);
            bool separated = true;
            for (const glm::vec3& q : points) separated = separated && glm::dot(q, d) < p - 1e-3f;
            if (separated) return true;
        }
    }
    return false;
}

std::vector<glm::vec3> Positions(const Glimmerstack::MeshData& mesh) {
    std::vector<glm::vec3> out;
    for (const auto& v : mesh.vertices) out.push_back(v.position);
    return out;
}

// --- [SECTION] Drone -------------------------------------------------------------------------------

// Model units; the game's default "Body Scale" and "Rotor Scale" turn them into metres.
const glm::vec3 kBodyScale(0.1f, 0.03f, 0.1f);
const glm::vec3 kRotorScale(0.1f, 0.3f, 0.1f);
// The same mounts, in body model units, that the GL test uses to place the rotors.
const std::array<glm::vec3, 4> kMounts{{{-1.75f, 1.4f, 1.75f}, {1.75f, 1.4f, 1.75f},
                                        {-1.75f, 1.4f, -1.75f}, {1.75f, 1.4f, -1.75f}}};

TEST(GeneratedDrone, FitsMountsLightsAndCamera) {
    const GltfAsset drone = GltfLoader::Load(AssetPath("Drone.glb"));
    const GltfAsset rotor = GltfLoader::Load(AssetPath("Rotor.glb"));
    ASSERT_FALSE(drone.meshes.empty());
    ASSERT_FALSE(rotor.meshes.empty());
    const auto& body = drone.meshes[0];
    const Bounds b = MeshBounds(body);
    // The body's bottom must sit at y = -1, and its reach in x and z must stay within 2.1 of the
    // centre.
    EXPECT_NEAR(b.min.y, -1.0f, 1e-4f);
    EXPECT_LE(std::max(-b.min.x, b.max.x), 2.1f);
    EXPECT_LE(std::max(-b.min.z, b.max.z), 2.1f);
    EXPECT_LT(b.max.y, 1.6f) << "the top light sits at y = 3";

    // Nothing of the airframe reaches into a blade disc.
    const float bladeBottom = 1.4f + MeshBounds(rotor.meshes[0]).min.y * kRotorScale.y;
    for (const auto& v : body.vertices) {
        for (const glm::vec3& m : kMounts) {
            if (glm::length(glm::vec2(v.position.x - m.x, v.position.z - m.z)) <= 1.2f) {
                ASSERT_LT(v.position.y, bladeBottom) << "vertex under a blade disc at " << v.position.x
                                                      << ", " << v.position.y << ", " << v.position.z;
            }
        }
    }

    // Rotor marker lights, 2.3 below each mount, lie outside the hull (no legs under motors).
    const std::vector<glm::vec3> points = Positions(body);
    for (const glm::vec3& m : kMounts) {
        // The light lies at 1.4 - 2.3 = -0.9 in body units, just above the body's bottom at -1.
        EXPECT_TRUE(OutsideConvexHull(m + glm::vec3(0.0f, -2.3f, 0.0f), points)) << m.x << ", " << m.z;
    }

    // The mounted camera looks forward over open space: no surface point inside a 40 degree cone
    // (measured in metres, after body scaling).
    const glm::vec3 camera = glm::vec3(0.0f, 0.33f, 1.2f) * kBodyScale;
    int blocked = 0;
    for (std::size_t i = 0; i + 2 < body.indices.size(); i += 3) {
        const glm::vec3 p[3] = {body.vertices[body.indices[i]].position,
                                body.vertices[body.indices[i + 1]].position,
                                body.vertices[body.indices[i + 2]].position};
        // Samples each triangle at 28 barycentric points (7 + 6 + ... + 1), corners and edges
        // included.
        for (int s = 0; s <= 6; ++s) {
            for (int t = 0; s + t <= 6; ++t) {
                const glm::vec3 q = (p[0] + (p[1] - p[0]) * (s / 6.0f) + (p[2] - p[0]) * (t / 6.0f)) * kBodyScale;
                const glm::vec3 d = q - camera;
                // cos(0.698 rad) is about 0.766, the cosine of 40 degrees. Any sample ahead of the
                // camera and within that angle of +z counts as a blocked point.
                if (d.z > 0.0f && glm::length(d) > 0.0f && d.z / glm::length(d) > std::cos(0.698f)) ++blocked;
            }
        }
    }
    EXPECT_EQ(blocked, 0);

    // The nose wears colours that the tail does not.
    std::set<int> front, back;
    for (const auto& part : body.parts) {
        // Every vertex of a part adds the part's material to the front set when z > 0.9 and to the
        // back set when z < -0.9. A part that reaches both ends goes into both sets.
        for (std::uint32_t i = part.firstIndex; i < part.firstIndex + part.indexCount; ++i) {
            const float z = body.vertices[body.indices[i]].position.z;
            if (z > 0.9f) front.insert(part.material);
            if (z < -0.9f) back.insert(part.material);
        }
    }
    bool distinct = false;
    // Passes when at least one front material never appears at the back.
    for (int m : front) distinct = distinct || !back.count(m);
    EXPECT_TRUE(distinct);
}

// --- [SECTION] Rotor -------------------------------------------------------------------------------

TEST(GeneratedRotor, IsAFlatHandedPropellerWithoutSpikes) {
    const GltfAsset rotor = GltfLoader::Load(AssetPath("Rotor.glb"));
    ASSERT_FALSE(rotor.meshes.empty());
    const auto& mesh = rotor.meshes[0];
    float radius = 0.0f;
    // The largest horizontal distance from the spin axis must be 12 ± 0.5 model units.
    for (const auto& v : mesh.vertices) radius = std::max(radius, glm::length(glm::vec2(v.position.x, v.position.z)));
    EXPECT_NEAR(radius, 12.0f, 0.5f);
    const Bounds b = MeshBounds(mesh);
    EXPECT_LT(b.max.y - b.min.y, 2.0f) << "blades lie in the XZ plane";
    EXPECT_LE(b.min.y, 0.0f);
    EXPECT_GE(b.max.y, 0.0f);

    // The hull reaches far in every horizontal direction: no long thin spikes.
    for (int i = 0; i < 72; ++i) {
        const float a = 6.2831853f * i / 72.0f;
        const glm::vec2 d(std::sin(a), std::cos(a));
        float support = -1e9f;
        for (const auto& v : mesh.vertices) support = std::max(support, glm::dot(glm::vec2(v.position.x, v.position.z), d));
        EXPECT_GT(support, 0.4f * radius) << "direction " << i * 5 << " degrees";
    }

    // Twist: the blade faces lean sideways, all the same way round the spin axis. Mirroring X
    // reverses that lean, so a mirrored copy is the opposite-handed propeller.
    double lean = 0.0;
    int faces = 0;
    for (const auto& v : mesh.vertices) {
        const glm::vec2 p(v.position.x, v.position.z);
        const float r = glm::length(p);
        // Only vertices beyond r = 5 with mostly vertical normals count, so the hub and the blade
        // edges are left out.
        if (r < 5.0f || std::abs(v.normal.y) < 0.5f) continue;
        const glm::vec2 around(-p.y / r, p.x / r);
        // around is the unit tangent of the circle through the vertex. Top and bottom faces have
        // opposite normals, so the sign of normal.y turns both faces' sideways lean the same way
        // before the mean is taken.
        lean += (v.normal.y > 0.0f ? 1.0 : -1.0) * glm::dot(glm::vec2(v.normal.x, v.normal.z), around);
        ++faces;
    }
    ASSERT_GT(faces, 0);
    EXPECT_GT(std::abs(lean / faces), 0.15) << "blades without pitch have no handedness";
}

// --- [SECTION] Map ---------------------------------------------------------------------------------

// The game's default course (fly-through goals, then the landing goal) and its spawn slots.
struct Goal {
    glm::vec3 center;
    glm::vec3 half;
};
// Six fly-through goals, then the landing goal. That last goal spans y -0.05 to 0.75 over the pad
// checked at x -47..-43 and z 82..86.
const std::array<Goal, 7> kCourse{{{{21.0f, 1.1f, -44.0f}, {2.0f, 1.0f, 2.0f}},
                                   {{39.0f, 3.0f, -7.0f}, {2.0f, 2.0f, 2.0f}},
                                   {{5.5f, 2.1f, 0.4f}, {2.0f, 2.0f, 2.0f}},
                                   {{-44.0f, 2.1f, 1.0f}, {2.0f, 2.0f, 2.0f}},
                                   {{2.0f, 2.1f, 26.5f}, {2.0f, 2.0f, 2.0f}},
                                   {{11.0f, 2.1f, 66.5f}, {2.0f, 2.0f, 4.0f}},
                                   {{-45.0f, 0.35f, 84.0f}, {2.0f, 0.4f, 2.0f}}}};
constexpr int kSpawnSlots = 8;
// Slot n lies at x = -16 + 3n, so slots 0 to 7 run from x -16 to 5, all at z -63 inside the spawn
// strip tested below.
glm::vec3 SpawnSlot(int n) { return {-16.0f + 3.0f * static_cast<float>(n), 0.1f, -63.0f}; }
constexpr float kPadTop = 0.1f;

// Corners are in world space. node and material let a failure name its source.
struct Triangle {
    glm::vec3 p[3];
    int node;
    int material;
};

// An oriented box: centre, three unit axes, half extents along them.
struct Box {
    glm::vec3 center;
    std::array<glm::vec3, 3> axis;
    glm::vec3 half;
};

Box AxisBox(const glm::vec3& lo, const glm::vec3& hi) {
    return {(lo + hi) * 0.5f, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, (hi - lo) * 0.5f};
}

// The space a drone flies through from a to b: 3 m wide and 3 m tall around the straight line.
Box Corridor(const glm::vec3& a, const glm::vec3& b) {
    // side is horizontal and the third axis is cross(along, side). The half extents are half the
    // length, 1.5 and 1.5. a and b must differ and must not lie straight above each other, or
    // normalize gets a zero vector.
    const glm::vec3 along = glm::normalize(b - a);
    const glm::vec3 side = glm::normalize(glm::cross(glm::vec3(0, 1, 0), along));
    return {(a + b) * 0.5f, {along, side, glm::cross(along, side)}, {glm::length(b - a) * 0.5f, 1.5f, 1.5f}};
}

// Separating-axis test of a triangle against an oriented box.
bool Overlaps(const Triangle& t, const Box& box) {
    glm::vec3 v[3];
    for (int i = 0; i < 3; ++i) {
        // Moves the triangle into the box's frame, where the box is axis-aligned and centred on
        // the origin.
        const glm::vec3 d = t.p[i] - box.center;
        v[i] = {glm::dot(d, box.axis[0]), glm::dot(d, box.axis[1]), glm::dot(d, box.axis[2])};
    }
    const auto separates = [&](const glm::vec3& a) {
        // A near-zero axis, which comes from parallel edges, cannot separate anything. Otherwise
        // the triangle's interval is compared with the box's projected half-width r.
        if (glm::dot(a, a) < 1e-12f) return false;
        const float p0 = glm::dot(v[0], a), p1 = glm::dot(v[1], a), p2 = glm::dot(v[2], a);
        const float r = box.half.x * std::abs(a.x) + box.half.y * std::abs(a.y) + box.half.z * std::abs(a.z);
        return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
    };
    const glm::vec3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    const glm::vec3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Tries 13 axes: the triangle normal, the 3 box axes and the 9 edge-axis cross products. The
    // shapes overlap only if none of them separates.
    if (separates(glm::cross(edges[0], edges[1]))) return false;
    for (const glm::vec3& u : units) {
        if (separates(u)) return false;
        for (const glm::vec3& e : edges) {
            if (separates(glm::cross(e, u))) return false;
        }
    }
    return true;
}

bool SphereTouches(const glm::vec3& center, float radius, const Box& box) {
    const glm::vec3 d = center - box.center;
    glm::vec3 outside(0.0f);
    for (int i = 0; i < 3; ++i) {
        // The per-axis distance from the centre to the box, clamped at zero inside it. The sphere
        // touches when that distance is strictly less than the radius.
        const float c = glm::dot(d, box.axis[i]);
        outside[i] = std::max(std::abs(c) - box.half[i], 0.0f);
    }
    return glm::length(outside) < radius;
}

bool IsTurningName(const std::string& name) { return name.find("--dynamic") != std::string::npos; }

// " Water\n" matches after trimming, and so does any name containing "--water". "Waterfall" does
// not match.
bool IsWaterName(const std::string& name) {
    const auto first = name.find_first_not_of(" \t\n\v\f\r");
    const auto last = name.find_last_not_of(" \t\n\v\f\r");
    const std::string trimmed = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    return trimmed == "Water" || name.find("--water") != std::string::npos;
}

// A rotation word after "--dynamic": local or global, an optional sign, one axis letter.
bool HasRotationWord(const std::string& name) {
    // Words are taken from "--dynamic" onward, and the first of them is skipped. Example: "Mill
    // --dynamic local-y" gives "local-y" → "-y" → "y", so the result is true. "globalxy" fails
    // because two letters remain.
    std::size_t at = name.find("--dynamic");
    if (at == std::string::npos) return false;
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word so it is kept.
    for (char c : name.substr(at) + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        for (const std::string prefix : {"local", "global"}) {
            if (words[i].rfind(prefix, 0) != 0) continue;
            std::string rest = words[i].substr(prefix.size());
            if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.erase(0, 1);
            if (rest.size() == 1 && std::string("xyzXYZ").find(rest[0]) != std::string::npos) return true;
        }
    }
    return false;
}

struct MapScene {
    GltfAsset asset;
    std::vector<glm::mat4> world;      // per node
    std::vector<Triangle> solid;       // what the static collision is built from
    std::vector<int> turning, water;   // node indices

    // A node sits under (or is) a turning or water node.
    bool UnderMovingNode(int node) const {
        // Walks the parent chain to the root, where parent is negative.
        for (int n = node; n >= 0; n = asset.nodes[n].parent) {
            if (IsTurningName(asset.nodes[n].name) || IsWaterName(asset.nodes[n].name)) return true;
        }
        return false;
    }
    // Sphere around a turning node's pivot that holds its mesh at any angle.
    float SweptRadius(int node) const {
        // The farthest vertex from the node origin, times the longest column of its world 3×3,
        // bounds the mesh at any rotation. Example: r = 3 with scales (2, 1, 1) gives 6. The node
        // must have a mesh.
        const auto& mesh = asset.meshes[asset.nodes[node].mesh];
        float r = 0.0f;
        for (const auto& v : mesh.vertices) r = std::max(r, glm::length(v.position));
        const glm::mat3 m(world[node]);
        return r * std::max({glm::length(m[0]), glm::length(m[1]), glm::length(m[2])});
    }
    glm::vec3 Origin(int node) const { return glm::vec3(world[node][3]); }
};

glm::mat4 LocalMatrix(const Glimmerstack::NodeData& n) {
    const float len = glm::length(n.rotation);
    // The rotation is normalised first. A zero quaternion becomes the identity.
    const glm::quat q = len > 0.0f ? n.rotation / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::translate(glm::mat4(1.0f), n.translation) * glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), n.scale);
}

const MapScene& Map() {
    // Built once, on the first call, and shared by every map test.
    static const MapScene scene = [] {
        MapScene s;
        s.asset = GltfLoader::Load(AssetPath("MapDynamic.glb"));
        const auto& nodes = s.asset.nodes;
        s.world.assign(nodes.size(), glm::mat4(1.0f));
        // Parents first: walk from every root down.
        std::vector<std::pair<int, glm::mat4>> stack;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].parent < 0) stack.push_back({static_cast<int>(i), glm::mat4(1.0f)});
        }
        while (!stack.empty()) {
            const auto [i, parent] = stack.back();
            stack.pop_back();
            s.world[i] = parent * LocalMatrix(nodes[i]);
            for (int c : nodes[i].children) stack.push_back({c, s.world[i]});
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const int node = static_cast<int>(i);
            if (IsTurningName(nodes[i].name)) s.turning.push_back(node);
            if (IsWaterName(nodes[i].name)) s.water.push_back(node);
            // Meshless nodes are skipped. Turning and water nodes are also left out of the static
            // collision. Their children are not, which the TurningNodes test guards by requiring
            // that those nodes have none.
            if (nodes[i].mesh < 0 || IsTurningName(nodes[i].name) || IsWaterName(nodes[i].name)) continue;
            const auto& mesh = s.asset.meshes[nodes[i].mesh];
            for (const auto& part : mesh.parts) {
                // k + 2 < end skips a leftover partial triangle.
                for (std::uint32_t k = part.firstIndex; k + 2 < part.firstIndex + part.indexCount; k += 3) {
                    Triangle t{{}, node, part.material};
                    for (int c = 0; c < 3; ++c) {
                        t.p[c] = glm::vec3(s.world[i] * glm::vec4(mesh.vertices[mesh.indices[k + c]].position, 1.0f));
                    }
                    s.solid.push_back(t);
                }
            }
        }
        return s;
    }();
    return scene;
}

// Heights of every solid surface straight above or below (x, z).
std::vector<float> HeightsAt(float x, float z) {
    std::vector<float> out;
    for (const Triangle& t : Map().solid) {
        const glm::vec2 a(t.p[0].x, t.p[0].z), b(t.p[1].x, t.p[1].z), c(t.p[2].x, t.p[2].z);
        // Solves for barycentric u and v in the XZ plane. Vertical triangles (det ≈ 0) are
        // skipped. Example: a(0,0), b(1,0), c(0,1) and query (0.25, 0.5) give det = 1, u = 0.25
        // and v = 0.5, and the height is interpolated from those.
        const float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (std::abs(det) < 1e-9f) continue;
        const float u = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (z - a.y)) / det;
        const float v = ((b.x - a.x) * (z - a.y) - (x - a.x) * (b.y - a.y)) / det;
        if (u < 0.0f || v < 0.0f || u + v > 1.0f) continue;
        out.push_back(t.p[0].y + u * (t.p[1].y - t.p[0].y) + v * (t.p[2].y - t.p[0].y));
    }
    return out;
}

float TopAt(float x, float z) {
    const std::vector<float> h = HeightsAt(x, z);
    // -1e9 stands for no surface at all above or below the point.
    return h.empty() ? -1e9f : *std::max_element(h.begin(), h.end());
}

// Solid triangles inside a box, leaving out the ground, the lake bed and the pad (everything
// at or below the pad's top), which goals and corridors may dip into near the ground.
std::vector<const Triangle*> RaisedSolidsIn(const Box& box) {
    std::vector<const Triangle*> out;
    for (const Triangle& t : Map().solid) {
        // Skips any triangle whose highest corner is at or below the pad top. Spawn corridors
        // start at y 0.1 with a half-height of 1.5, so they reach below the ground.
        if (std::max({t.p[0].y, t.p[1].y, t.p[2].y}) <= kPadTop + 1e-4f) continue;
        if (Overlaps(t, box)) out.push_back(&t);
    }
    return out;
}

std::string Describe(const std::vector<const Triangle*>& hits) {
    std::set<std::string> names;
    // The set drops duplicate names and sorts them.
    for (const Triangle* t : hits) names.insert(Map().asset.nodes[t->node].name);
    std::string out;
    for (const std::string& n : names) out += "\"" + n + "\" ";
    return out;
}

TEST(GeneratedMap, GroundCoversTheFieldAtZero) {
    for (float x = -100.0f; x <= 100.0f; x += 10.0f) {
        for (float z = -90.0f; z <= 130.0f; z += 10.0f) {
            // The sample grid is every 10 m over x -100..100 and z -90..130. The small offsets
            // keep samples off whole-metre coordinates.
            const std::vector<float> h = HeightsAt(x + 0.37f, z + 0.23f);
            ASSERT_FALSE(h.empty()) << "no ground at " << x << ", " << z;
            // The lowest surface must be at or below 0: ground at zero, or the lake bed below it.
            EXPECT_LE(*std::min_element(h.begin(), h.end()), 1e-4f) << x << ", " << z;
        }
    }
}

TEST(GeneratedMap, SpawnStripIsFlatAndClear) {
    for (float x = -18.0f; x <= 7.0f; x += 0.5f) {
        for (float z = -65.0f; z <= -61.0f; z += 0.5f) {
            // The highest surface across the spawn area must be exactly at 0. The box from 0.01 to
            // 3 m above it must hold no raised solid and no turning node's sweep.
            ASSERT_NEAR(TopAt(x + 0.013f, z + 0.017f), 0.0f, 1e-5f) << x << ", " << z;
        }
    }
    const Box strip = AxisBox({-18.0f, 0.01f, -65.0f}, {7.0f, 3.0f, -61.0f});
    EXPECT_TRUE(RaisedSolidsIn(strip).empty()) << Describe(RaisedSolidsIn(strip));
    for (int n : Map().turning) EXPECT_FALSE(SphereTouches(Map().Origin(n), Map().SweptRadius(n), strip));
}

TEST(GeneratedMap, GoalBoxesAndCorridorsAreClear) {
    std::vector<std::pair<std::string, Box>> spaces;
    // Boxes the first six goals and the six corridors between goals, plus eight spawn corridors to
    // goal 0, for 20 spaces in all. The landing goal is checked in the pad test.
    for (std::size_t k = 0; k + 1 < kCourse.size(); ++k) {
        const Goal& g = kCourse[k];
        spaces.push_back({"goal " + std::to_string(k), AxisBox(g.center - g.half, g.center + g.half)});
        spaces.push_back({"corridor " + std::to_string(k) + "-" + std::to_string(k + 1),
                          Corridor(g.center, kCourse[k + 1].center)});
    }
    for (int n = 0; n < kSpawnSlots; ++n) {
        spaces.push_back({"spawn corridor " + std::to_string(n), Corridor(SpawnSlot(n), kCourse[0].center)});
    }
    for (const auto& [what, box] : spaces) {
        const auto hits = RaisedSolidsIn(box);
        EXPECT_TRUE(hits.empty()) << what << " blocked by " << Describe(hits);
        for (int n : Map().turning) {
            EXPECT_FALSE(SphereTouches(Map().Origin(n), Map().SweptRadius(n), box))
                << what << " swept by " << Map().asset.nodes[n].name;
        }
    }
}

TEST(GeneratedMap, LandingPadIsFlatStaticAndMarked) {
    std::set<int> materials;
    // Samples the pad every 0.25 m, where the top must equal kPadTop.
    for (float x = -46.95f; x <= -43.0f; x += 0.25f) {
        for (float z = 82.05f; z <= 86.0f; z += 0.25f) {
            ASSERT_NEAR(TopAt(x, z), kPadTop, 1e-4f) << x << ", " << z;
        }
    }
    for (const Triangle& t : Map().solid) {
        // Picks flat triangles at pad height whose centroid lies on the pad. Two or more materials
        // among them count as marked. UnderMovingNode also checks ancestors, since solid excludes
        // only the moving nodes themselves.
        const bool onTop = std::abs(t.p[0].y - kPadTop) < 1e-4f && std::abs(t.p[1].y - kPadTop) < 1e-4f &&
                           std::abs(t.p[2].y - kPadTop) < 1e-4f;
        const glm::vec3 c = (t.p[0] + t.p[1] + t.p[2]) / 3.0f;
        if (!onTop || c.x < -47.0f || c.x > -43.0f || c.z < 82.0f || c.z > 86.0f) continue;
        materials.insert(t.material);
        EXPECT_FALSE(Map().UnderMovingNode(t.node)) << Map().asset.nodes[t.node].name;
    }
    EXPECT_GE(materials.size(), 2u) << "the pad is marked";
    const Box above = AxisBox({-47.0f, kPadTop + 1e-3f, 82.0f}, {-43.0f, 0.75f, 86.0f});
    EXPECT_TRUE(RaisedSolidsIn(above).empty()) << Describe(RaisedSolidsIn(above));
}

TEST(GeneratedMap, WaterLiesInASlopedBasinAwayFromTheCourse) {
    const MapScene& map = Map();
    int water = -1;
    // If several nodes are named exactly "Water", the last one is used.
    for (std::size_t i = 0; i < map.asset.nodes.size(); ++i) {
        if (map.asset.nodes[i].name == "Water") water = static_cast<int>(i);
    }
    ASSERT_GE(water, 0) << "a node named exactly Water";
    const auto& node = map.asset.nodes[water];
    ASSERT_GE(node.mesh, 0);
    EXPECT_TRUE(node.children.empty());
    const auto& mesh = map.asset.meshes[node.mesh];
    Bounds b;
    for (const auto& v : mesh.vertices) {
        const glm::vec3 p(map.world[water] * glm::vec4(v.position, 1.0f));
        EXPECT_NEAR(p.y, -0.8f, 0.01f);
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        for (int e = 0; e < 3; ++e) {
            // Edges are measured in the mesh's local units, and no edge may exceed 1 in x or in z.
            const glm::vec3 d = mesh.vertices[mesh.indices[i + e]].position -
                                mesh.vertices[mesh.indices[i + (e + 1) % 3]].position;
            ASSERT_LE(std::max(std::abs(d.x), std::abs(d.z)), 1.0f + 1e-4f) << "grid spacing";
        }
    }
    // The bed lies well below the surface in the middle and climbs gently to the grass.
    const glm::vec3 mid = (b.min + b.max) * 0.5f;
    // The bed at the water's middle must lie more than 0.7 below the surface at -0.8.
    EXPECT_LT(TopAt(mid.x + 0.1f, mid.z + 0.1f), -1.5f);
    float last = TopAt(mid.x + 0.1f, mid.z + 0.1f);
    // Steps 1 m in +x until 6 m past the water's edge. The height may never drop, may rise at most
    // 0.75 per step, and must end at ground level 0.
    for (float dx = 1.0f; mid.x + dx <= b.max.x + 6.0f; dx += 1.0f) {
        const float h = TopAt(mid.x + dx + 0.1f, mid.z + 0.1f);
        EXPECT_GE(h, last - 1e-4f);
        EXPECT_LE(h - last, 0.75f) << "bank too steep at " << dx << " m";
        last = h;
    }
    EXPECT_NEAR(last, 0.0f, 1e-4f);
    // Away from the course: no goal or corridor comes within 5 m of the water's extent.
    const Box near = AxisBox(b.min - glm::vec3(5.0f, 10.0f, 5.0f), b.max + glm::vec3(5.0f, 10.0f, 5.0f));
    for (std::size_t k = 0; k + 1 < kCourse.size(); ++k) {
        for (float t = 0.0f; t <= 1.0f; t += 0.01f) {
            const glm::vec3 p = kCourse[k].center + (kCourse[k + 1].center - kCourse[k].center) * t;
            EXPECT_FALSE(SphereTouches(p, 2.0f, near)) << "leg " << k;
        }
    }
}

TEST(GeneratedMap, TurningNodesAreCommandsWithoutChildren) {
    const MapScene& map = Map();
    ASSERT_FALSE(map.turning.empty());
    bool collision = false;
    for (int n : map.turning) {
        const auto& node = map.asset.nodes[n];
        EXPECT_TRUE(HasRotationWord(node.name)) << node.name;
        EXPECT_GE(node.mesh, 0) << node.name;
        EXPECT_TRUE(node.children.empty()) << node.name;
        // Only the " --collision" form with a leading space counts.
        collision = collision || node.name.find(" --collision") != std::string::npos;
    }
    EXPECT_TRUE(collision) << "at least one turning node collides";
    for (int n : map.water) EXPECT_TRUE(map.asset.nodes[n].children.empty());
}

TEST(GeneratedMap, StaticCollisionStaysSmall) {
    // The static collision must hold more than 1000 and fewer than 20000 triangles.
    EXPECT_LT(Map().solid.size(), 20000u);
    EXPECT_GT(Map().solid.size(), 1000u);
}

// --- [SECTION] Splash poster ---------------------------------------------------------------------

// Portrait, so the lobby's cover fit leaves room for its vertical pan.
TEST(GeneratedPoster, IsAPortraitPng) {
    std::ifstream in(std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/images/PosterSplash.png", std::ios::binary);
    std::array<unsigned char, 24> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    ASSERT_TRUE(in);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_EQ(std::memcmp(head.data(), signature, 8), 0);
    // IHDR follows the 8-byte signature and a 4-byte length. Its width sits at byte 16 and its
    // height at byte 20, both big-endian.
    ASSERT_EQ(std::memcmp(head.data() + 12, "IHDR", 4), 0);
    const auto be32 = [&](int at) {
        // The first byte is widened to 32 bits before the 24-bit shift, so a high byte does not
        // overflow int.
        return (std::uint32_t(head[at]) << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    EXPECT_EQ(be32(16), 1080u);
    // 1080 wide by 1920 tall, so the poster is portrait.
    EXPECT_EQ(be32(20), 1920u);
}

}  // namespace
