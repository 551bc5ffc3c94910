#pragma once
// The game's generated assets. Each builder is deterministic: same code, same bytes.

#include "tools/assetgen/GlbWriter.h"

#include <cstdint>
#include <vector>

namespace assetgen {

// Quadcopter airframe in model units (the game scales it by "Body Scale"): rotor mounts at
// (+-1.75, 1.4, +-1.75), everything in mesh 0, nose toward +Z.
Document BuildDrone();
// Three-bladed propeller: hub at the origin, spin axis +Y, radius about 12 units.
Document BuildRotor();
// The flying field: ground, lake with water, gates around the goal course, landing pad,
// trees, buildings and the turning windmill blades and beacon.
Document BuildMap();
// The loading-screen poster, portrait, as PNG bytes.
std::vector<std::uint8_t> BuildPosterPng();

inline constexpr int kPosterWidth = 1080;
inline constexpr int kPosterHeight = 1920;

}  // namespace assetgen
