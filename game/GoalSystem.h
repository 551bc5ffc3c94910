#pragma once
// A player's course of goal boxes. A goal is an oriented box in the world; a fly-through goal is
// reached when the drone's position lies inside it, a landing goal when the drone rests inside it
// slowly and upright. A goal is active only once every goal it depends on is completed.
//
// One Update is one unlock pass followed by one completion pass, so a chain advances at most
// one goal per call. Nothing here prints or fails. Main thread only.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <string>
#include <vector>

class btRigidBody;

namespace Flitterwing {

enum class GoalKind : int {
    FlyThrough = 0,
    Landing = 1,
};

enum class GoalState : int {
    Locked = 0,
    Active = 1,
    Completed = 2,
};

struct GoalBox {
    std::string name;
    GoalKind kind = GoalKind::FlyThrough;
    GoalState state = GoalState::Locked;
    glm::vec3 center{0.0f};
    glm::vec3 halfExtents{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::vector<int> dependencies;  // positions in the goal list
    float maxLinearSpeed = 0.35f;
    float maxAngularSpeed = 0.8f;
    float minUpDot = 0.92f;
};

class GoalSystem {
public:
    std::vector<GoalBox> boxes;

    // Active when a goal has no dependency, else Locked; completed goals included.
    void Reset();
    void AddGoal(const GoalBox& goal);
    // Re-indexes the dependencies of the others; states are left for the next Update or Reset.
    void RemoveGoal(std::size_t index);
    void Update(const btRigidBody* body);

    static bool AreDependenciesSatisfied(const GoalBox& goal, const std::vector<GoalBox>& goals);
    // Borders included; a box with a zero half extent contains nothing.
    static bool IsPointInsideGoal(const GoalBox& goal, const glm::vec3& point);
    static bool IsLandingSatisfied(const GoalBox& goal, const btRigidBody* body);
};

}  // namespace Flitterwing
