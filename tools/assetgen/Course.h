#pragma once
// Where the map must leave room: the drones' spawn slots and the default goal course.
// The map generator keeps geometry out of these places; the asset tests check the result.

#include <glm/vec3.hpp>

#include <array>

namespace assetgen {

struct CourseGoal {
    const char* name;
    glm::vec3 center;
    glm::vec3 halfExtents;
    bool landing;
};

inline constexpr std::array<CourseGoal, 7> kCourse{{
    {"Goal 0", {21.0f, 1.1f, -44.0f}, {2.0f, 1.0f, 2.0f}, false},
    {"Goal 1", {39.0f, 3.0f, -7.0f}, {2.0f, 2.0f, 2.0f}, false},
    {"Goal 2", {5.5f, 2.1f, 0.4f}, {2.0f, 2.0f, 2.0f}, false},
    {"Goal 3", {-44.0f, 2.1f, 1.0f}, {2.0f, 2.0f, 2.0f}, false},
    {"Goal 4", {2.0f, 2.1f, 26.5f}, {2.0f, 2.0f, 2.0f}, false},
    {"Goal 5", {11.0f, 2.1f, 66.5f}, {2.0f, 2.0f, 4.0f}, false},
    {"Finish", {-45.0f, 0.35f, 84.0f}, {2.0f, 0.4f, 2.0f}, true},
}};

// Slot n of up to kSpawnSlots spawns at kFirstSpawn + n * kSpawnStep.
inline constexpr int kSpawnSlots = 8;
inline constexpr glm::vec3 kFirstSpawn{-16.0f, 0.1f, -63.0f};
inline constexpr glm::vec3 kSpawnStep{3.0f, 0.0f, 0.0f};

// The flat, clear strip the slots stand on (x and z ranges).
inline constexpr float kSpawnStripMinX = -18.0f, kSpawnStripMaxX = 7.0f;
inline constexpr float kSpawnStripMinZ = -65.0f, kSpawnStripMaxZ = -61.0f;

// Corridors between consecutive course points stay clear for this distance from their line.
inline constexpr float kCorridorHalfWidth = 1.5f;

// The landing pad under the finish goal.
inline constexpr float kPadMinX = -47.0f, kPadMaxX = -43.0f;
inline constexpr float kPadMinZ = 82.0f, kPadMaxZ = 86.0f;
inline constexpr float kPadTop = 0.1f;

}  // namespace assetgen
