#pragma once
// The per-step values of the flight model and the assists that shape its pitch and roll
// commands (levelling, panic brake, alpha floor) and its height controller. All work in torque
// space through SolvePitchRollForTorque, with the rotor geometry, mixes and torques the flight
// model itself applies. Pure maths: no world, no GL, so it is tested on its own.

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "game/FlitterwingGame.h"

class btStridingMeshInterface;

namespace Flitterwing {

struct FlightStep {
    const FlitterwingGame& game;
    const FlitterwingGame::DronePlayerState& slot;

    glm::mat3 B{1.0f};           // body rotation; transpose is world to body
    glm::vec3 u{0.0f, 1.0f, 0.0f};  // body up in world space
    glm::vec3 omega{0.0f};
    glm::vec3 omegaLocal{0.0f};
    glm::vec3 v{0.0f};
    glm::mat3 inverseInertia{1.0f};  // world space

    float pitch = 0.0f;
    float roll = 0.0f;
    float pitchAssist = 0.0f;
    float rollAssist = 0.0f;

    FlightStep(const FlitterwingGame& g, const FlitterwingGame::DronePlayerState& s);

    // Pitch and roll commands that produce the body-space torque t (x and z used).
    glm::vec2 SolvePitchRollForTorque(const glm::vec3& t) const;
    // Commands turning world axis a toward world axis b, damped by the body's spin.
    glm::vec2 LevelingCorrection(const glm::vec3& a, const glm::vec3& b) const;
    // limit < 0 (or NaN) selects "Assist Max Pitch/Roll".
    void ApplyAssistCorrection(float pc, float rc, bool fade, float limit);
    glm::vec3 RotorLeverTorque(int rotor, float delta) const;
    void PanicBrakeTarget();
    void AlphaFloorLimiter(float maxTilt);
    // Height spring with damping, as a throttle 0..1.
    float HoverThrottle(float current, float target) const;
};

// What the map collision build takes from the asset's node hierarchy: each node's own mesh
// (water and animated nodes left out) counted once for every path the walk reaches the node by,
// so a mesh used by three nodes counts three times. Triangles are whole index triples.
struct MapCollisionSize {
    std::size_t triangles = 0;
    std::size_t vertices = 0;
};
MapCollisionSize CountMapCollisionSize(const Glimmerstack::GltfAsset& asset);

// The collision wireframe's lines: three vertices per triangle, in the order the triangles were
// added, and the segments (b, b+1), (b+1, b+2), (b+2, b) of each.
void MapColliderWireLines(const btStridingMeshInterface& mesh, std::vector<float>& positions,
                          std::vector<std::uint32_t>& indices);

// The console line that shows the map build's progress: every update rewrites it after a
// carriage return; Finish ends it with a line break where the stream is no terminal, since a log
// file would otherwise run it into the next line.
class MapBuildProgressLine {
public:
    MapBuildProgressLine(std::ostream& stream, bool terminal);
    void Show(const std::string& text);
    void Finish();

private:
    std::ostream& out;
    bool toTerminal;
    bool shown = false;
};

}  // namespace Flitterwing
