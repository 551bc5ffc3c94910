// The drone's propeller, in model units (the game scales it by "Rotor Scale", 0.1, 0.3, 0.1 by
// default, inside the airframe's "Body Scale"): three broad twisted blades of radius about 12
// around a hub at the origin, spinning about +Y. Broad blades keep the convex collision hull a
// rounded triangle instead of a long thin spike.

#include "tools/assetgen/Models.h"

#include <glm/trigonometric.hpp>

#include <cmath>

namespace assetgen {

namespace {

struct BladeStation {
    float radius;
    float chord;
};

// One blade along +X; the chord is pitched by an angle that falls from root to tip, which gives
// the blade its handedness: a copy mirrored in X reads as the opposite-handed propeller.
void AddBlade(Primitive& prim, const Placement& at) {
    std::vector<BladeStation> stations = {{1.1f, 1.6f}, {2.5f, 2.7f}, {4.0f, 3.2f},
                                          {6.0f, 3.0f}, {8.0f, 2.7f}, {10.0f, 2.4f},
                                          {11.2f, 2.2f}};
    for (float deg : {30.0f, 55.0f, 75.0f}) {
        const float t = glm::radians(deg);
        stations.push_back({11.2f + 0.8f * std::sin(t), 2.2f * std::cos(t)});
    }
    const float rootR = stations.front().radius, tipR = stations.back().radius;
    std::vector<glm::vec3> topLead, topTrail, botLead, botTrail;
    for (const BladeStation& s : stations) {
        const float u = (s.radius - rootR) / (tipR - rootR);
        const float pitch = glm::radians(26.0f - 15.0f * u);
        const float half = 0.16f - 0.08f * u;
        const glm::vec3 chordDir(0.0f, -std::sin(pitch), std::cos(pitch));
        const glm::vec3 up(0.0f, std::cos(pitch), std::sin(pitch));
        const glm::vec3 lead = glm::vec3(s.radius, 0.0f, 0.0f) - chordDir * (0.5f * s.chord);
        const glm::vec3 trail = glm::vec3(s.radius, 0.0f, 0.0f) + chordDir * (0.5f * s.chord);
        topLead.push_back(lead + up * half);
        botLead.push_back(lead - up * half);
        topTrail.push_back(trail + up * half);
        botTrail.push_back(trail - up * half);
    }
    for (std::size_t k = 0; k + 1 < stations.size(); ++k) {
        const std::size_t n = k + 1;
        AddQuad(prim, at, topLead[k], topTrail[k], topTrail[n], topLead[n]);
        AddQuad(prim, at, botLead[k], botLead[n], botTrail[n], botTrail[k]);
        AddQuad(prim, at, botLead[k], topLead[k], topLead[n], botLead[n]);
        AddQuad(prim, at, botTrail[k], botTrail[n], topTrail[n], topTrail[k]);
    }
    AddQuad(prim, at, botLead.front(), botTrail.front(), topTrail.front(), topLead.front());
    AddQuad(prim, at, botLead.back(), topLead.back(), topTrail.back(), botTrail.back());
}

}  // namespace

Document BuildRotor() {
    Document doc;
    const int hubMat = doc.AddMaterial(Mat("Rotor Hub", 0.2, 0.2, 0.22, 0.3, 0.8));
    const int bladeMat = doc.AddMaterial(Mat("Rotor Blade", 0.08, 0.09, 0.1, 0.45, 0.0));
    const int tipMat = doc.AddMaterial(Mat("Rotor Spinner", 0.95, 0.42, 0.08, 0.4, 0.0));

    Mesh mesh{"Rotor", {}};
    AddFrustumY(mesh.With(hubMat), Placement{}, -0.3f, 1.4f, 0.8f, 1.4f, 18, true, false);
    AddFrustumY(mesh.With(tipMat), Placement{}, 0.8f, 1.4f, 1.15f, 0.6f, 18, false, true);
    for (int i = 0; i < 3; ++i) {
        const float yaw = glm::radians(120.0f * static_cast<float>(i));
        AddBlade(mesh.With(bladeMat), TranslateRotateY(glm::vec3(0.0f, 0.35f, 0.0f), yaw));
    }
    const int m = doc.AddMesh(std::move(mesh));
    doc.AddRoot(Node{"Rotor", {}, {1.0f, 0.0f, 0.0f, 0.0f}, glm::vec3(1.0f), m, {}});
    return doc;
}

}  // namespace assetgen
