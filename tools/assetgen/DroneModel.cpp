// The drone airframe.
//
// Model units: the game scales the airframe by "Body Scale" (0.1, 0.03, 0.1 by default) and each
// propeller first by "Rotor Scale" (0.1, 0.3, 0.1). The airframe stays below the blade discs
// (radius 1.2 around each mount at y 1.4), leaves the rotor marker lights (1.4 below the mounts)
// outside its hull, keeps its top far under the top light at y 3, and keeps the space in front of
// the mounted camera at (0, 0.33, 1.2) empty. No legs: they would hide the marker lights.

#include "tools/assetgen/Models.h"

#include <glm/trigonometric.hpp>

#include <cmath>

namespace assetgen {

namespace {

constexpr float kMount = 1.75f;
constexpr float kMotorRadius = 0.32f;

void AddArm(Primitive& prim, float sx, float sz) {
    // Local +Z of the placement runs from the centre out to the mount.
    const float yaw = std::atan2(sx, sz);
    const float reach = std::sqrt(2.0f) * kMount;
    const float inner = 0.55f;
    const float outer = reach - 0.2f;
    AddBox(prim, TranslateRotateY(glm::vec3(0.0f), yaw),
           glm::vec3(0.0f, 0.4f, 0.5f * (inner + outer)),
           glm::vec3(0.17f, 0.15f, 0.5f * (outer - inner)));
}

}  // namespace

Document BuildDrone() {
    Document doc;
    const int frame = doc.AddMaterial(Mat("Frame", 0.12, 0.13, 0.15, 0.6, 0.2));
    const int canopy = doc.AddMaterial(Mat("Canopy", 0.1, 0.55, 0.6, 0.35, 0.0));
    const int front = doc.AddMaterial(Mat("Nose", 0.95, 0.42, 0.08, 0.45, 0.0));
    const int lens = doc.AddMaterial(Mat("Lens", 0.02, 0.02, 0.03, 0.1, 0.0));
    const int motor = doc.AddMaterial(Mat("Motor", 0.35, 0.36, 0.38, 0.35, 0.9));
    const int bell = doc.AddMaterial(Mat("Motor Bell", 0.75, 0.76, 0.78, 0.25, 1.0));
    const int battery = doc.AddMaterial(Mat("Battery", 0.85, 0.75, 0.15, 0.7, 0.0));
    const int tail = doc.AddMaterial(Mat("Tail Light", 0.8, 0.05, 0.05, 0.4, 0.0));

    Mesh mesh{"Drone", {}};
    const Placement none;
    // Centre body with a coloured canopy and a GPS puck on top.
    AddBox(mesh.With(frame), none, glm::vec3(0.0f, 0.2f, -0.1f), glm::vec3(0.75f, 0.7f, 1.05f));
    AddBox(mesh.With(canopy), none, glm::vec3(0.0f, 0.95f, -0.2f), glm::vec3(0.55f, 0.05f, 0.75f));
    AddFrustumY(mesh.With(frame), Translate(glm::vec3(0.0f, 0.0f, -0.65f)), 1.0f, 0.3f, 1.1f, 0.26f,
                12, false, true);
    // Battery slung underneath: the lowest part, at y = -1.
    AddBox(mesh.With(battery), none, glm::vec3(0.0f, -0.75f, -0.2f), glm::vec3(0.5f, 0.25f, 0.8f));
    // Camera pod on the nose; the lens ends just behind the camera position.
    AddBox(mesh.With(front), none, glm::vec3(0.0f, 0.3f, 1.03f), glm::vec3(0.42f, 0.36f, 0.1f));
    AddCylinderZ(mesh.With(lens), Translate(glm::vec3(0.0f, 0.33f, 0.0f)), 1.13f, 1.18f, 0.2f, 16);
    // Tail light across the back so front and back read differently at a glance.
    AddBox(mesh.With(tail), none, glm::vec3(0.0f, 0.45f, -1.17f), glm::vec3(0.4f, 0.08f, 0.02f));

    for (float sz : {1.0f, -1.0f}) {
        for (float sx : {-1.0f, 1.0f}) {
            AddArm(mesh.With(sz > 0.0f ? front : frame), sx, sz);
            const Placement at = Translate(glm::vec3(sx * kMount, 0.0f, sz * kMount));
            AddFrustumY(mesh.With(motor), at, 0.3f, kMotorRadius, 1.05f, kMotorRadius, 14, true,
                        false);
            AddFrustumY(mesh.With(bell), at, 1.05f, 0.26f, 1.2f, 0.22f, 14, false, true);
        }
    }
    const int m = doc.AddMesh(std::move(mesh));
    doc.AddRoot(Node{"Drone", {}, {1.0f, 0.0f, 0.0f, 0.0f}, glm::vec3(1.0f), m, {}});
    return doc;
}

}  // namespace assetgen
