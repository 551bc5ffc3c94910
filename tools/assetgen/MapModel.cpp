// The flying field, in metres (the game shows it at "map scale" 1).
//
// What the game relies on, and how this file keeps it:
// - Ground at y = 0 well past x -100..100, z -90..130; flat except the lake's basin.
// - The spawn strip and every straight corridor between consecutive course points stay empty:
//   gates stand to the side of their goal at a span chosen from the in and out directions, and
//   scattered props are rejected near any corridor, goal, the pad, the lake and the buildings.
// - The landing pad under "Finish" is a static top-level node, flat at y = 0.1.
// - Water is its own top-level node named "Water" with a 1 m grid, above a basin with sloped
//   banks; turning nodes carry their mesh themselves with the origin at the pivot, and nothing
//   hangs below a turning or water node (their static collision would stay at the rest pose).

#include "tools/assetgen/Course.h"
#include "tools/assetgen/Models.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

namespace assetgen {

namespace {

// --- [SECTION] Layout constants ----------------------------------------------------------

const glm::vec2 kLakeCenter(52.0f, 38.0f);
constexpr float kLakeBedRadius = 12.0f;
constexpr float kLakeBankRadius = 22.0f;
constexpr float kLakeDepth = 2.5f;
constexpr float kWaterLevel = -0.8f;
constexpr float kWaterRadius = 20.0f;

const glm::vec3 kWindmillBase(-64.0f, 0.0f, 44.0f);
const glm::vec3 kWindmillHub(-64.0f, 15.8f, 40.0f);
constexpr float kWindmillBladeLength = 8.0f;
const glm::vec3 kBeaconBase(-57.0f, 0.0f, 96.0f);
constexpr float kBeaconHeight = 8.9f;
const glm::vec3 kHangarCenter(-4.0f, 0.0f, -76.0f);
const glm::vec3 kHouses[] = {{62.0f, 0.0f, -58.0f}, {-78.0f, 0.0f, -22.0f}, {72.0f, 0.0f, 104.0f}};
const float kHouseYawDeg[] = {20.0f, -35.0f, 110.0f};

// --- [SECTION] Small helpers --------------------------------------------------------------

float SmoothStep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float GroundHeight(float x, float z) {
    const float r = glm::length(glm::vec2(x, z) - kLakeCenter);
    return -kLakeDepth * SmoothStep(kLakeBankRadius, kLakeBedRadius, r);
}

glm::vec3 GroundNormal(float x, float z) {
    const float e = 0.05f;
    const float dx = (GroundHeight(x + e, z) - GroundHeight(x - e, z)) / (2.0f * e);
    const float dz = (GroundHeight(x, z + e) - GroundHeight(x, z - e)) / (2.0f * e);
    return glm::normalize(glm::vec3(-dx, 1.0f, -dz));
}

float DistanceToSegment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

glm::vec2 Xz(const glm::vec3& v) { return {v.x, v.z}; }

Node MakeNode(const std::string& name, const glm::vec3& t, float yawDeg = 0.0f, float scale = 1.0f,
              int mesh = -1) {
    Node n;
    n.name = name;
    n.translation = t;
    n.rotation = glm::angleAxis(glm::radians(yawDeg), glm::vec3(0.0f, 1.0f, 0.0f));
    n.scale = glm::vec3(scale);
    n.mesh = mesh;
    return n;
}

// Every straight leg a drone flies: each spawn slot to the first goal, then goal to goal.
std::vector<std::pair<glm::vec3, glm::vec3>> CourseLegs() {
    std::vector<std::pair<glm::vec3, glm::vec3>> legs;
    for (int n = 0; n < kSpawnSlots; ++n) {
        legs.push_back({kFirstSpawn + kSpawnStep * static_cast<float>(n), kCourse[0].center});
    }
    for (std::size_t k = 0; k + 1 < kCourse.size(); ++k) {
        legs.push_back({kCourse[k].center, kCourse[k + 1].center});
    }
    return legs;
}

// --- [SECTION] Gates ------------------------------------------------------------------------

struct GateLayout {
    bool alongZ = false;  // posts stand on the goal's z axis instead of its x axis
    float span = 0.0f;    // distance from the goal centre to each post
    float barBottom = 0.0f;
};

// The posts go on the horizontal axis that every leg through the goal (each spawn slot's leg
// for the first goal) crosses most steeply, far enough out that a corridor leaving at that angle
// passes between them.
GateLayout LayoutGate(std::size_t k) {
    const CourseGoal& g = kCourse[k];
    std::vector<glm::vec2> legs = {glm::normalize(Xz(kCourse[k + 1].center) - Xz(g.center))};
    for (const auto& [from, to] : CourseLegs()) {
        if (to == g.center) legs.push_back(glm::normalize(Xz(to) - Xz(from)));
    }
    // |sin| of the angle between a leg and the x axis is |y| of the unit leg, and vice versa.
    float steepX = 1.0f, steepZ = 1.0f;
    for (const glm::vec2& leg : legs) {
        steepX = std::min(steepX, std::abs(leg.y));
        steepZ = std::min(steepZ, std::abs(leg.x));
    }
    GateLayout layout;
    layout.alongZ = steepZ > steepX;
    const float steep = std::max(std::max(steepX, steepZ), 0.2f);
    const float halfAlong = layout.alongZ ? g.halfExtents.z : g.halfExtents.x;
    const float postHalf = 0.3f;
    layout.span = std::max(halfAlong + 1.2f, (kCorridorHalfWidth + postHalf + 0.7f) / steep);
    layout.barBottom = g.center.y + std::max(g.halfExtents.y, 1.9f) + 0.3f;
    return layout;
}

Mesh BuildGateMesh(const GateLayout& layout, int post, int stripe, int base) {
    // Built along local X; the node turns it when the posts belong on the z axis.
    Mesh mesh{"Gate", {}};
    const float barHalf = 0.25f;
    const float top = layout.barBottom + 2.0f * barHalf;
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * layout.span;
        AddBoxNoBottom(mesh.With(post), Placement{}, glm::vec3(x, 0.5f * top, 0.0f),
                       glm::vec3(0.3f, 0.5f * top, 0.3f));
        AddBoxNoBottom(mesh.With(base), Placement{}, glm::vec3(x, 0.1f, 0.0f),
                       glm::vec3(0.7f, 0.1f, 0.7f));
    }
    // Striped top bar between the posts, in whole-metre-ish segments.
    const float inner = layout.span - 0.3f;
    const int segments = std::max(2, static_cast<int>(std::round(2.0f * inner)));
    const float step = 2.0f * inner / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i) {
        const float x0 = -inner + step * static_cast<float>(i);
        AddBox(mesh.With(i % 2 == 0 ? stripe : post), Placement{},
               glm::vec3(x0 + 0.5f * step, layout.barBottom + barHalf, 0.0f),
               glm::vec3(0.5f * step, barHalf, 0.2f));
    }
    return mesh;
}

// --- [SECTION] Ground, lake and water -----------------------------------------------------

std::vector<float> GridCoordinates(float from, float to, float coarse, float fineFrom, float fineTo,
                                   float fine) {
    std::set<float> values;
    for (float v = from; v <= to + 0.001f; v += coarse) values.insert(v);
    for (float v = fineFrom; v <= fineTo + 0.001f; v += fine) values.insert(v);
    return {values.begin(), values.end()};
}

Mesh BuildGround(int grass, int bed) {
    Mesh mesh{"Ground", {}};
    const std::vector<float> xs = GridCoordinates(-108.0f, 108.0f, 4.0f, kLakeCenter.x - 24.0f,
                                                  kLakeCenter.x + 24.0f, 2.0f);
    const std::vector<float> zs = GridCoordinates(-100.0f, 140.0f, 4.0f, kLakeCenter.y - 24.0f,
                                                  kLakeCenter.y + 24.0f, 2.0f);
    // Vertices are shared within each primitive so the basin shades smoothly.
    std::vector<std::vector<std::uint32_t>> ids[2];
    for (auto& grid : ids) grid.assign(xs.size(), std::vector<std::uint32_t>(zs.size(), UINT32_MAX));
    const auto vertex = [&](int which, Primitive& prim, std::size_t i, std::size_t j) {
        std::uint32_t& id = ids[which][i][j];
        if (id == UINT32_MAX) {
            id = prim.AddVertex(glm::vec3(xs[i], GroundHeight(xs[i], zs[j]), zs[j]),
                                GroundNormal(xs[i], zs[j]));
        }
        return id;
    };
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
            bool low = false;
            for (std::size_t a : {i, i + 1}) {
                for (std::size_t b : {j, j + 1}) low = low || GroundHeight(xs[a], zs[b]) < -0.01f;
            }
            const int which = low ? 1 : 0;
            Primitive& prim = mesh.With(low ? bed : grass);
            const std::uint32_t p00 = vertex(which, prim, i, j), p10 = vertex(which, prim, i + 1, j);
            const std::uint32_t p01 = vertex(which, prim, i, j + 1);
            const std::uint32_t p11 = vertex(which, prim, i + 1, j + 1);
            prim.AddTriangle(p00, p01, p11);
            prim.AddTriangle(p00, p11, p10);
        }
    }
    return mesh;
}

Mesh BuildWater(int water) {
    // Local to the node, whose origin sits at the lake centre on the water level.
    Mesh mesh{"Water", {}};
    Primitive& prim = mesh.With(water);
    const int n = static_cast<int>(kWaterRadius) + 1;
    std::vector<std::vector<std::uint32_t>> ids(2 * n + 1, std::vector<std::uint32_t>(2 * n + 1, UINT32_MAX));
    const auto vertex = [&](int i, int j) {
        std::uint32_t& id = ids[i + n][j + n];
        if (id == UINT32_MAX) {
            id = prim.AddVertex(glm::vec3(static_cast<float>(i), 0.0f, static_cast<float>(j)),
                                glm::vec3(0.0f, 1.0f, 0.0f));
        }
        return id;
    };
    for (int i = -n; i < n; ++i) {
        for (int j = -n; j < n; ++j) {
            if (glm::length(glm::vec2(i + 0.5f, j + 0.5f)) > kWaterRadius + 0.5f) continue;
            prim.AddTriangle(vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1));
            prim.AddTriangle(vertex(i, j), vertex(i + 1, j + 1), vertex(i + 1, j));
        }
    }
    return mesh;
}

// --- [SECTION] Landing pad ----------------------------------------------------------------

Mesh BuildLandingPad(int pad, int border, int marking, int side) {
    // An 8 x 8 tiling of the top face: a yellow border ring and a white H on dark blue. All tiles
    // lie in one plane, so the pad stays perfectly flat for landing.
    Mesh mesh{"Landing Pad", {}};
    const int tiles = 8;
    const float size = (kPadMaxX - kPadMinX) / tiles;
    for (int i = 0; i < tiles; ++i) {
        for (int j = 0; j < tiles; ++j) {
            const bool ring = i == 0 || j == 0 || i == tiles - 1 || j == tiles - 1;
            const bool legs = (i == 2 || i == 5) && j >= 2 && j <= 5;
            const bool bar = (i == 3 || i == 4) && (j == 3 || j == 4);
            const int material = ring ? border : (legs || bar) ? marking : pad;
            const float x0 = kPadMinX + size * i, z0 = kPadMinZ + size * j;
            AddQuad(mesh.With(material), Placement{}, glm::vec3(x0, kPadTop, z0),
                    glm::vec3(x0, kPadTop, z0 + size), glm::vec3(x0 + size, kPadTop, z0 + size),
                    glm::vec3(x0 + size, kPadTop, z0));
        }
    }
    const glm::vec3 a(kPadMinX, 0.0f, kPadMinZ), b(kPadMaxX, 0.0f, kPadMinZ);
    const glm::vec3 c(kPadMaxX, 0.0f, kPadMaxZ), d(kPadMinX, 0.0f, kPadMaxZ);
    const glm::vec3 up(0.0f, kPadTop, 0.0f);
    Primitive& s = mesh.With(side);
    AddQuad(s, Placement{}, a, a + up, b + up, b);
    AddQuad(s, Placement{}, b, b + up, c + up, c);
    AddQuad(s, Placement{}, c, c + up, d + up, d);
    AddQuad(s, Placement{}, d, d + up, a + up, a);
    return mesh;
}

// --- [SECTION] Buildings and turning machinery ----------------------------------------------

// A gabled roof over x -hx..hx, z -hz..hz from the eaves at y0 to the ridge at y1 (along x).
void AddGableRoof(Primitive& roof, Primitive& wall, const Placement& at, float hx, float hz, float y0,
                  float y1) {
    const glm::vec3 e0(-hx, y0, -hz), e1(hx, y0, -hz), e2(hx, y0, hz), e3(-hx, y0, hz);
    const glm::vec3 r0(-hx, y1, 0.0f), r1(hx, y1, 0.0f);
    AddQuad(roof, at, e3, e2, r1, r0);
    AddQuad(roof, at, e1, e0, r0, r1);
    AddFlatTriangle(wall, at, e0, e3, r0);
    AddFlatTriangle(wall, at, e2, e1, r1);
    // Undersides, so the roof overhang is closed when seen from below.
    AddQuad(roof, at, e0, e1, e2, e3);
}

Mesh BuildHangar(int wall, int roof, int door) {
    Mesh mesh{"Hangar", {}};
    const Placement at = Translate(kHangarCenter);
    AddBoxNoBottom(mesh.With(wall), at, glm::vec3(0.0f, 3.5f, 0.0f), glm::vec3(9.0f, 3.5f, 6.0f));
    AddGableRoof(mesh.With(roof), mesh.With(wall), at, 9.4f, 6.6f, 7.0f, 9.5f);
    AddBox(mesh.With(door), at, glm::vec3(0.0f, 2.6f, 6.05f), glm::vec3(5.0f, 2.6f, 0.08f));
    return mesh;
}

Mesh BuildHouse(int wall, int roof, int door) {
    Mesh mesh{"House", {}};
    AddBoxNoBottom(mesh.With(wall), Placement{}, glm::vec3(0.0f, 1.6f, 0.0f),
                   glm::vec3(4.0f, 1.6f, 3.0f));
    AddGableRoof(mesh.With(roof), mesh.With(wall), Placement{}, 4.4f, 3.5f, 3.2f, 5.2f);
    AddBox(mesh.With(door), Placement{}, glm::vec3(1.5f, 1.0f, 3.02f), glm::vec3(0.5f, 1.0f, 0.05f));
    return mesh;
}

Mesh BuildWindmillTower(int white, int roof) {
    Mesh mesh{"Windmill Tower", {}};
    const Placement at = Translate(kWindmillBase);
    AddFrustumY(mesh.With(white), at, 0.0f, 3.0f, 15.0f, 1.7f, 8, false, false, glm::radians(22.5f));
    AddFrustumY(mesh.With(roof), at, 15.0f, 2.2f, 17.5f, 0.0f, 8, true, false, glm::radians(22.5f));
    const float back = kWindmillBase.z - 1.2f, front = kWindmillHub.z + 0.3f;
    AddBox(mesh.With(white), Placement{},
           glm::vec3(kWindmillHub.x, kWindmillHub.y, 0.5f * (front + back)),
           glm::vec3(0.7f, 0.7f, 0.5f * (back - front)));
    return mesh;
}

Mesh BuildWindmillBlades(int blade, int hub) {
    // The node's origin is the hub; the blades turn about local +Z in the node's XY plane.
    Mesh mesh{"Windmill Blades", {}};
    AddCylinderZ(mesh.With(hub), Placement{}, -0.4f, 0.4f, 0.7f, 12);
    for (int i = 0; i < 4; ++i) {
        glm::mat4 m = glm::rotate(glm::mat4(1.0f), glm::radians(45.0f + 90.0f * i), glm::vec3(0, 0, 1));
        m = glm::rotate(m, glm::radians(12.0f), glm::vec3(0, 1, 0));  // pitch about the blade axis
        const float inner = 0.6f, outer = kWindmillBladeLength;
        AddBox(mesh.With(blade), Placement{m}, glm::vec3(0.0f, 0.5f * (inner + outer), 0.0f),
               glm::vec3(0.55f, 0.5f * (outer - inner), 0.08f));
    }
    return mesh;
}

Mesh BuildBeaconTower(int frame, int deck) {
    Mesh mesh{"Beacon Tower", {}};
    const Placement at = Translate(kBeaconBase);
    AddFrustumY(mesh.With(frame), at, 0.0f, 1.6f, 8.0f, 0.8f, 4, false, false, glm::radians(45.0f));
    AddBox(mesh.With(deck), at, glm::vec3(0.0f, 8.1f, 0.0f), glm::vec3(1.2f, 0.1f, 1.2f));
    return mesh;
}

Mesh BuildBeaconHead(int housing, int lamp) {
    // Origin at the pivot: the head turns about the world's up axis.
    Mesh mesh{"Beacon", {}};
    AddFrustumY(mesh.With(housing), Placement{}, -0.7f, 0.55f, 0.5f, 0.55f, 12, true, false);
    AddFrustumY(mesh.With(housing), Placement{}, 0.5f, 0.65f, 0.9f, 0.0f, 12, true, false);
    for (float side : {-1.0f, 1.0f}) {
        AddBox(mesh.With(lamp), Placement{}, glm::vec3(0.72f * side, 0.0f, 0.0f),
               glm::vec3(0.2f, 0.25f, 0.3f));
    }
    return mesh;
}

// --- [SECTION] Vegetation and props ----------------------------------------------------------

Mesh BuildPine(int trunk, int leaves) {
    Mesh mesh{"Pine", {}};
    AddFrustumY(mesh.With(trunk), Placement{}, 0.0f, 0.3f, 2.0f, 0.22f, 6, false, false);
    AddFrustumY(mesh.With(leaves), Placement{}, 1.5f, 2.2f, 5.0f, 0.0f, 8, true, false);
    AddFrustumY(mesh.With(leaves), Placement{}, 3.8f, 1.6f, 7.5f, 0.0f, 8, true, false);
    return mesh;
}

Mesh BuildOak(int trunk, int leaves) {
    Mesh mesh{"Oak", {}};
    AddFrustumY(mesh.With(trunk), Placement{}, 0.0f, 0.35f, 2.6f, 0.28f, 6, false, false);
    AddFrustumY(mesh.With(leaves), Placement{}, 2.0f, 0.8f, 3.4f, 2.3f, 9, true, false);
    AddFrustumY(mesh.With(leaves), Placement{}, 3.4f, 2.3f, 5.0f, 2.0f, 9, false, false);
    AddFrustumY(mesh.With(leaves), Placement{}, 5.0f, 2.0f, 6.2f, 0.0f, 9, false, false);
    return mesh;
}

Mesh BuildRock(int rock) {
    Mesh mesh{"Rock", {}};
    AddFrustumY(mesh.With(rock), Placement{}, -0.3f, 1.2f, 0.5f, 1.0f, 5, false, false);
    AddFrustumY(mesh.With(rock), Placement{}, 0.5f, 1.0f, 1.0f, 0.4f, 5, false, true);
    return mesh;
}

Mesh BuildStartMarker(int orange, int white) {
    Mesh mesh{"Start Marker", {}};
    AddFrustumY(mesh.With(orange), Placement{}, 0.0f, 0.35f, 0.5f, 0.25f, 10, false, false);
    AddFrustumY(mesh.With(white), Placement{}, 0.5f, 0.25f, 0.8f, 0.2f, 10, false, false);
    AddFrustumY(mesh.With(orange), Placement{}, 0.8f, 0.2f, 1.2f, 0.12f, 10, false, true);
    return mesh;
}

// Deterministic pseudo-random numbers (a 32-bit LCG), so the scatter never changes.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    float Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }

private:
    std::uint32_t state_;
};

struct Keepout {
    glm::vec2 center;
    float radius;
};

std::vector<Keepout> StructureKeepouts() {
    std::vector<Keepout> out = {
        {kLakeCenter, kLakeBankRadius + 1.0f},
        {{0.5f * (kPadMinX + kPadMaxX), 0.5f * (kPadMinZ + kPadMaxZ)}, 7.0f},
        {{kWindmillBase.x, kWindmillBase.z - 2.0f}, kWindmillBladeLength + 2.0f},
        {Xz(kBeaconBase), 3.0f},
        {Xz(kHangarCenter), 12.5f},
    };
    for (const glm::vec3& h : kHouses) out.push_back({Xz(h), 6.5f});
    for (std::size_t k = 0; k + 1 < kCourse.size(); ++k) {
        out.push_back({Xz(kCourse[k].center), LayoutGate(k).span + 2.5f});
    }
    return out;
}

bool IsClearForProp(glm::vec2 p, float radius) {
    for (const auto& [a, b] : CourseLegs()) {
        if (DistanceToSegment(p, Xz(a), Xz(b)) < kCorridorHalfWidth + radius + 1.5f) return false;
    }
    for (const Keepout& k : StructureKeepouts()) {
        if (glm::length(p - k.center) < k.radius + radius) return false;
    }
    const float m = radius + 2.0f;
    const bool inStrip = p.x > kSpawnStripMinX - m && p.x < kSpawnStripMaxX + m &&
                         p.y > kSpawnStripMinZ - m && p.y < kSpawnStripMaxZ + m;
    return !inStrip;
}

void ScatterTrees(Document& doc, int pine, int oak) {
    Node group = MakeNode("Trees", glm::vec3(0.0f));
    Lcg rng(20240611u);
    std::vector<glm::vec2> placed;
    int attempts = 0;
    while (placed.size() < 72 && attempts < 4000) {
        ++attempts;
        const glm::vec2 p(rng.Range(-96.0f, 96.0f), rng.Range(-86.0f, 126.0f));
        const float scale = rng.Range(0.8f, 1.35f);
        const float yaw = rng.Range(0.0f, 360.0f);
        const bool isPine = rng.Next() < 0.55f;
        const float radius = (isPine ? 2.2f : 2.3f) * scale;
        if (!IsClearForProp(p, radius)) continue;
        bool crowded = false;
        for (const glm::vec2& q : placed) crowded = crowded || glm::length(p - q) < 5.0f;
        if (crowded) continue;
        placed.push_back(p);
        const std::string name = std::string(isPine ? "Pine " : "Oak ") + std::to_string(placed.size());
        group.children.push_back(
            doc.AddNode(MakeNode(name, glm::vec3(p.x, 0.0f, p.y), yaw, scale, isPine ? pine : oak)));
    }
    doc.AddRoot(group);
}

void PlaceRocks(Document& doc, int rock) {
    // Boulders on the lake's bank top, half sunk into the grass.
    Node group = MakeNode("Rocks", glm::vec3(0.0f));
    const float angles[] = {15.0f, 70.0f, 140.0f, 200.0f, 260.0f, 320.0f};
    for (int i = 0; i < 6; ++i) {
        const float a = glm::radians(angles[i]);
        const glm::vec2 p = kLakeCenter + glm::vec2(std::sin(a), std::cos(a)) * (kLakeBankRadius + 2.5f);
        if (!IsClearForProp(p, 1.3f)) continue;
        group.children.push_back(doc.AddNode(MakeNode("Rock " + std::to_string(i + 1),
                                                      glm::vec3(p.x, 0.0f, p.y), angles[i] * 1.7f,
                                                      0.8f + 0.1f * static_cast<float>(i % 4), rock)));
    }
    doc.AddRoot(group);
}

}  // namespace

// --- [SECTION] The map -------------------------------------------------------------------------

Document BuildMap() {
    Document doc;
    const int grass = doc.AddMaterial(Mat("Grass", 0.32, 0.52, 0.2));
    const int bed = doc.AddMaterial(Mat("Lake Bed", 0.42, 0.37, 0.27));
    const int water = doc.AddMaterial(Mat("Water", 0.12, 0.33, 0.48, 0.1, 0.0, 0.85));
    const int gate = doc.AddMaterial(Mat("Gate", 0.96, 0.45, 0.08, 0.5));
    const int stripe = doc.AddMaterial(Mat("Gate Stripe", 0.95, 0.95, 0.93, 0.5));
    const int concrete = doc.AddMaterial(Mat("Concrete", 0.6, 0.6, 0.58, 0.9));
    const int pad = doc.AddMaterial(Mat("Pad", 0.1, 0.16, 0.32, 0.7));
    const int padBorder = doc.AddMaterial(Mat("Pad Border", 0.95, 0.78, 0.1, 0.6));
    const int padMarking = doc.AddMaterial(Mat("Pad Marking", 0.95, 0.95, 0.95, 0.6));
    const int whitewash = doc.AddMaterial(Mat("Whitewash", 0.9, 0.88, 0.82));
    const int roof = doc.AddMaterial(Mat("Roof", 0.62, 0.2, 0.14, 0.7));
    const int timber = doc.AddMaterial(Mat("Timber", 0.45, 0.3, 0.18));
    const int bark = doc.AddMaterial(Mat("Bark", 0.33, 0.22, 0.13));
    const int pineLeaves = doc.AddMaterial(Mat("Pine Needles", 0.12, 0.33, 0.17));
    const int oakLeaves = doc.AddMaterial(Mat("Oak Leaves", 0.25, 0.45, 0.14));
    const int rock = doc.AddMaterial(Mat("Rock", 0.46, 0.45, 0.43, 0.95));
    const int metal = doc.AddMaterial(Mat("Steel", 0.55, 0.57, 0.6, 0.4, 0.8));
    const int beaconRed = doc.AddMaterial(Mat("Beacon Housing", 0.8, 0.1, 0.08, 0.5));
    const int lamp = doc.AddMaterial(Mat("Beacon Lamp", 1.0, 0.9, 0.45, 0.2));
    const int door = doc.AddMaterial(Mat("Door", 0.22, 0.24, 0.28, 0.6));

    doc.AddRoot(MakeNode("Ground", glm::vec3(0.0f), 0.0f, 1.0f, doc.AddMesh(BuildGround(grass, bed))));
    doc.AddRoot(MakeNode("Water", glm::vec3(kLakeCenter.x, kWaterLevel, kLakeCenter.y), 0.0f, 1.0f,
                         doc.AddMesh(BuildWater(water))));
    doc.AddRoot(MakeNode("Landing Pad", glm::vec3(0.0f), 0.0f, 1.0f,
                         doc.AddMesh(BuildLandingPad(pad, padBorder, padMarking, concrete))));

    for (std::size_t k = 0; k + 1 < kCourse.size(); ++k) {
        const GateLayout layout = LayoutGate(k);
        const CourseGoal& g = kCourse[k];
        doc.AddRoot(MakeNode("Gate " + std::to_string(k), glm::vec3(g.center.x, 0.0f, g.center.z),
                             layout.alongZ ? 90.0f : 0.0f, 1.0f,
                             doc.AddMesh(BuildGateMesh(layout, gate, stripe, concrete))));
    }

    doc.AddRoot(MakeNode("Windmill Tower", glm::vec3(0.0f), 0.0f, 1.0f,
                         doc.AddMesh(BuildWindmillTower(whitewash, roof))));
    doc.AddRoot(MakeNode("Windmill Blades --dynamic local+z 8 --collision", kWindmillHub, 0.0f, 1.0f,
                         doc.AddMesh(BuildWindmillBlades(timber, metal))));
    doc.AddRoot(MakeNode("Beacon Tower", glm::vec3(0.0f), 0.0f, 1.0f,
                         doc.AddMesh(BuildBeaconTower(metal, concrete))));
    doc.AddRoot(MakeNode("Beacon --dynamic global+y 3", kBeaconBase + glm::vec3(0.0f, kBeaconHeight, 0.0f),
                         0.0f, 1.0f, doc.AddMesh(BuildBeaconHead(beaconRed, lamp))));
    doc.AddRoot(MakeNode("Hangar", glm::vec3(0.0f), 0.0f, 1.0f,
                         doc.AddMesh(BuildHangar(concrete, metal, door))));

    const int house = doc.AddMesh(BuildHouse(whitewash, roof, door));
    Node houses = MakeNode("Houses", glm::vec3(0.0f));
    for (std::size_t i = 0; i < std::size(kHouses); ++i) {
        houses.children.push_back(doc.AddNode(
            MakeNode("House " + std::to_string(i + 1), kHouses[i], kHouseYawDeg[i], 1.0f, house)));
    }
    doc.AddRoot(houses);

    const int marker = doc.AddMesh(BuildStartMarker(gate, stripe));
    doc.AddRoot(MakeNode("Start Marker Left", glm::vec3(kSpawnStripMinX - 2.0f, 0.0f, kFirstSpawn.z),
                         0.0f, 1.0f, marker));
    doc.AddRoot(MakeNode("Start Marker Right", glm::vec3(kSpawnStripMaxX + 2.0f, 0.0f, kFirstSpawn.z),
                         0.0f, 1.0f, marker));

    ScatterTrees(doc, doc.AddMesh(BuildPine(bark, pineLeaves)), doc.AddMesh(BuildOak(bark, oakLeaves)));
    PlaceRocks(doc, doc.AddMesh(BuildRock(rock)));
    return doc;
}

}  // namespace assetgen
