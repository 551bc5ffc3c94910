#pragma once
// Mesh building in engine space (left-handed, +X right, +Y up, +Z forward).
//
// Every triangle is added so that cross(b - a, c - a) points out of the solid; the GLB writer
// mirrors Z and flips the winding, which gives the counter-clockwise front faces glTF expects.
// All shapes carry their own normals (flat or smooth as each shape chooses), no UVs.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace assetgen {

struct Primitive {
    int material = -1;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<std::uint32_t> indices;

    std::uint32_t AddVertex(const glm::vec3& p, const glm::vec3& n);
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
};

struct Mesh {
    std::string name;
    std::deque<Primitive> primitives;  // a deque keeps references from With valid

    // The primitive drawn with `material`, created on first use (primitives keep first-use order).
    Primitive& With(int material);
    std::size_t TriangleCount() const;
};

// A placement: points go through `m`, normals through its inverse transpose.
struct Placement {
    glm::mat4 m{1.0f};
    glm::vec3 Point(const glm::vec3& p) const;
    glm::vec3 Normal(const glm::vec3& n) const;
};

Placement Translate(const glm::vec3& t);
Placement TranslateRotateY(const glm::vec3& t, float yawRadians);
Placement Compose(const Placement& outer, const Placement& inner);

// Flat-shaded triangle (cross(b - a, c - a) is its outward side).
void AddFlatTriangle(Primitive& prim, const Placement& at, const glm::vec3& a, const glm::vec3& b,
                     const glm::vec3& c);
// Flat-shaded quad a, b, c, d (cross(b - a, c - a) is its outward side).
void AddQuad(Primitive& prim, const Placement& at, const glm::vec3& a, const glm::vec3& b,
             const glm::vec3& c, const glm::vec3& d);
// Flat-shaded box centred on the placement origin.
void AddBox(Primitive& prim, const Placement& at, const glm::vec3& center, const glm::vec3& half);
// Box without its bottom face (things standing on the ground would z-fight with it).
void AddBoxNoBottom(Primitive& prim, const Placement& at, const glm::vec3& center,
                    const glm::vec3& half);
// Frustum around the placement's +Y axis from y0 (radius r0) to y1 (radius r1); smooth sides,
// flat caps where asked. A radius of 0 makes a cone tip.
void AddFrustumY(Primitive& prim, const Placement& at, float y0, float r0, float y1, float r1,
                 int segments, bool bottomCap, bool topCap, float phase = 0.0f);
// Cylinder around the placement's +Z axis from z0 to z1, both ends capped.
void AddCylinderZ(Primitive& prim, const Placement& at, float z0, float z1, float radius,
                  int segments);

}  // namespace assetgen
