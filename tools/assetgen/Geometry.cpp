/*
 * Builds indexed triangle meshes in engine space: each shape helper maps its local points through
 * a Placement, works out normals and appends vertices and triangles to a Primitive, which holds
 * one material's geometry. Flat faces get their own vertices, so a face's normal never blends with
 * its neighbours; frustum sides give matching normals along shared edges, so they shade smoothly.
 * Mesh::With sorts geometry by material, and Compose stacks placements so a shape can be built in
 * a local frame, as AddCylinderZ does.
 */
#include "tools/assetgen/Geometry.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace assetgen {

namespace {
constexpr float kTwoPi = 6.2831853f;
}

// Positions and normals grow together, so the returned index addresses both; the GLB writer
// rejects a primitive whose two lists differ in size.
std::uint32_t Primitive::AddVertex(const glm::vec3& p, const glm::vec3& n) {
    positions.push_back(p);
    normals.push_back(n);
    return static_cast<std::uint32_t>(positions.size() - 1);
}

void Primitive::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    indices.insert(indices.end(), {a, b, c});
}

// Linear search; on a miss an empty primitive for this material is appended, so a second call with
// the same material returns that same primitive.
Primitive& Mesh::With(int material) {
    for (Primitive& p : primitives) {
        if (p.material == material) return p;
    }
    primitives.push_back(Primitive{material, {}, {}, {}});
    return primitives.back();
}

// Each primitive contributes its index count divided by 3, so only whole triangles are counted.
std::size_t Mesh::TriangleCount() const {
    std::size_t n = 0;
    for (const Primitive& p : primitives) n += p.indices.size() / 3;
    return n;
}

glm::vec3 Placement::Point(const glm::vec3& p) const { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// The inverse transpose of the upper 3x3 keeps normals perpendicular to surfaces under non-uniform
// scale; for pure rotation it equals the rotation itself, and renormalising removes any length
// change from scale.
glm::vec3 Placement::Normal(const glm::vec3& n) const {
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    return glm::normalize(nm * n);
}

Placement Translate(const glm::vec3& t) { return {glm::translate(glm::mat4(1.0f), t)}; }

Placement TranslateRotateY(const glm::vec3& t, float yawRadians) {
    // Positive yaw turns +Z toward +X, the engine's heading convention.
    return {glm::rotate(glm::translate(glm::mat4(1.0f), t), yawRadians, glm::vec3(0, 1, 0))};
}

// Inner acts first: a point goes through inner.m, then outer.m.
Placement Compose(const Placement& outer, const Placement& inner) { return {outer.m * inner.m}; }

void AddFlatTriangle(Primitive& prim, const Placement& at, const glm::vec3& a, const glm::vec3& b,
                     const glm::vec3& c) {
    const glm::vec3 pa = at.Point(a), pb = at.Point(b), pc = at.Point(c);
    // The cross of the placed edges picks the outward side from the winding a, b, c; each corner
    // gets its own vertex so the face shades flat.
    const glm::vec3 n = glm::normalize(glm::cross(pb - pa, pc - pa));
    prim.AddTriangle(prim.AddVertex(pa, n), prim.AddVertex(pb, n), prim.AddVertex(pc, n));
}

void AddQuad(Primitive& prim, const Placement& at, const glm::vec3& a, const glm::vec3& b,
             const glm::vec3& c, const glm::vec3& d) {
    const glm::vec3 pa = at.Point(a), pb = at.Point(b), pc = at.Point(c), pd = at.Point(d);
    // One normal from the first three corners serves all four, so the corners are taken as
    // coplanar; the quad splits along the a-c diagonal.
    const glm::vec3 n = glm::normalize(glm::cross(pb - pa, pc - pa));
    const std::uint32_t i0 = prim.AddVertex(pa, n), i1 = prim.AddVertex(pb, n);
    const std::uint32_t i2 = prim.AddVertex(pc, n), i3 = prim.AddVertex(pd, n);
    prim.AddTriangle(i0, i1, i2);
    prim.AddTriangle(i0, i2, i3);
}

namespace {

void AddBoxFaces(Primitive& prim, const Placement& at, const glm::vec3& c, const glm::vec3& h,
                 bool bottom) {
    // Corner digits give the sign of x, y and z in order: p101 is +x, -y, +z.
    const glm::vec3 p000 = c + glm::vec3(-h.x, -h.y, -h.z), p100 = c + glm::vec3(h.x, -h.y, -h.z);
    const glm::vec3 p010 = c + glm::vec3(-h.x, h.y, -h.z), p110 = c + glm::vec3(h.x, h.y, -h.z);
    const glm::vec3 p001 = c + glm::vec3(-h.x, -h.y, h.z), p101 = c + glm::vec3(h.x, -h.y, h.z);
    const glm::vec3 p011 = c + glm::vec3(-h.x, h.y, h.z), p111 = c + glm::vec3(h.x, h.y, h.z);
    // Each face lists corners so the cross of its first edges points out; for +Y, p011 - p010 is
    // along +z and p111 - p010 adds +x, and cross(+z, +x) is +y.
    AddQuad(prim, at, p010, p011, p111, p110);                // +Y
    if (bottom) AddQuad(prim, at, p000, p100, p101, p001);    // -Y
    AddQuad(prim, at, p100, p110, p111, p101);                // +X
    AddQuad(prim, at, p000, p001, p011, p010);                // -X
    AddQuad(prim, at, p001, p101, p111, p011);                // +Z
    AddQuad(prim, at, p000, p010, p110, p100);                // -Z
}

}  // namespace

void AddBox(Primitive& prim, const Placement& at, const glm::vec3& center, const glm::vec3& half) {
    AddBoxFaces(prim, at, center, half, true);
}

void AddBoxNoBottom(Primitive& prim, const Placement& at, const glm::vec3& center,
                    const glm::vec3& half) {
    AddBoxFaces(prim, at, center, half, false);
}

void AddFrustumY(Primitive& prim, const Placement& at, float y0, float r0, float y1, float r1,
                 int segments, bool bottomCap, bool topCap, float phase) {
    // Side normals lean by the slope so cones shade smoothly.
    const float slope = (r0 - r1) / (y1 - y0);
    std::vector<glm::vec3> ring0, ring1, dirs;
    for (int i = 0; i <= segments; ++i) {
        // The modulo gives entry segments exactly the angle of entry 0, so the ring closes without
        // a gap, and the extra entry lets the side loop read i + 1 without wrapping.
        const float a = phase + kTwoPi * static_cast<float>(i % segments) / segments;
        const glm::vec3 d(std::sin(a), 0.0f, std::cos(a));
        dirs.push_back(d);
        ring0.push_back(glm::vec3(0, y0, 0) + d * r0);
        ring1.push_back(glm::vec3(0, y1, 0) + d * r1);
    }
    for (int i = 0; i < segments; ++i) {
        // Going from dirs[i] to dirs[i + 1] turns from +Z toward +X: clockwise seen from above.
        const glm::vec3 n0 = at.Normal(glm::normalize(dirs[i] + glm::vec3(0, slope, 0)));
        const glm::vec3 n1 = at.Normal(glm::normalize(dirs[i + 1] + glm::vec3(0, slope, 0)));
        const std::uint32_t a = prim.AddVertex(at.Point(ring0[i]), n0);
        const std::uint32_t b = prim.AddVertex(at.Point(ring0[i + 1]), n1);
        const std::uint32_t c = prim.AddVertex(at.Point(ring1[i + 1]), n1);
        const std::uint32_t d = prim.AddVertex(at.Point(ring1[i]), n0);
        // A ring of zero radius is a single point, so the triangle with two corners on it would
        // have no area and is skipped; r0 of 0 leaves only b, c, d, a cone tip at y0.
        if (r0 > 0.0f) prim.AddTriangle(a, b, d);
        if (r1 > 0.0f) prim.AddTriangle(b, c, d);
    }
    // Caps use one flat normal and their own rim vertices so the edge stays sharp against the
    // smooth sides; the top winds centre, p, q (facing +Y) and the bottom reverses to face -Y.
    const auto cap = [&](float y, float r, bool up) {
        if (r <= 0.0f) return;
        const glm::vec3 n = at.Normal(glm::vec3(0, up ? 1.0f : -1.0f, 0));
        const std::uint32_t centre = prim.AddVertex(at.Point(glm::vec3(0, y, 0)), n);
        std::vector<std::uint32_t> rim;
        for (int i = 0; i < segments; ++i) {
            rim.push_back(prim.AddVertex(at.Point(glm::vec3(0, y, 0) + dirs[i] * r), n));
        }
        for (int i = 0; i < segments; ++i) {
            const std::uint32_t p = rim[i], q = rim[(i + 1) % segments];
            if (up) prim.AddTriangle(centre, p, q);
            else prim.AddTriangle(centre, q, p);
        }
    };
    if (bottomCap) cap(y0, r0, false);
    if (topCap) cap(y1, r1, true);
}

void AddCylinderZ(Primitive& prim, const Placement& at, float z0, float z1, float radius,
                  int segments) {
    // A Y frustum turned so that its +Y axis becomes +Z.
    const glm::mat4 toZ = glm::rotate(glm::mat4(1.0f), kTwoPi / 4.0f, glm::vec3(1, 0, 0));
    // Compose applies toZ first and the caller's placement after it.
    AddFrustumY(prim, Compose(at, Placement{toZ}), z0, radius, z1, radius, segments, true, true);
}

}  // namespace assetgen
