/*
 * Tracks one player's goal progress against one rigid body. Reset sets each goal's state from
 * whether it has dependencies. Update works out Locked or Active again for every goal not yet
 * completed, then marks Completed each active goal whose test the body passes. Fly-through goals
 * test only the body's world origin against the oriented box, while landing goals add speed limits
 * and an upright check. RemoveGoal keeps every dependency position pointing at the same goal as
 * before.
 */
#include "game/GoalSystem.h"

#include "game/BodyPose.h"

#include <btBulletDynamicsCommon.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>

namespace Flitterwing {
namespace {

// A null body reads as the world origin, and Update still tests fly-through goals against that
// point.
glm::vec3 BodyPosition(const btRigidBody* body) {
    if (!body) return glm::vec3(0.0f);
    const btVector3 origin = BodyWorldTransform(*body).getOrigin();
    return {origin.x(), origin.y(), origin.z()};
}

}  // namespace

void GoalSystem::Reset() {
    for (GoalBox& goal : boxes) goal.state = goal.dependencies.empty() ? GoalState::Active : GoalState::Locked;
}

void GoalSystem::AddGoal(const GoalBox& goal) { boxes.push_back(goal); }

// Example: removing index 1 turns dependencies {0, 1, 3} into {0, 2}. The reference to the removed
// goal is dropped and higher positions shift down by one.
void GoalSystem::RemoveGoal(std::size_t index) {
    if (index >= boxes.size()) return;
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(index));
    const int removed = static_cast<int>(index);
    for (GoalBox& goal : boxes) {
        auto& deps = goal.dependencies;
        deps.erase(std::remove(deps.begin(), deps.end(), removed), deps.end());
        for (int& dep : deps) {
            if (dep > removed) --dep;
        }
    }
}

bool GoalSystem::AreDependenciesSatisfied(const GoalBox& goal, const std::vector<GoalBox>& goals) {
    for (int dep : goal.dependencies) {
        // A negative or out-of-range position counts as unsatisfied, so that goal stays Locked.
        if (dep < 0 || static_cast<std::size_t>(dep) >= goals.size()) return false;
        if (goals[static_cast<std::size_t>(dep)].state != GoalState::Completed) return false;
    }
    return true;
}

bool GoalSystem::IsPointInsideGoal(const GoalBox& goal, const glm::vec3& point) {
    // The model matrix maps the unit cube (corners +-0.5) onto the box, as the renderers draw it.
    glm::mat4 model = glm::translate(glm::mat4(1.0f), goal.center) * glm::mat4_cast(goal.rotation) *
                      glm::scale(glm::mat4(1.0f), 2.0f * goal.halfExtents);
    const glm::vec4 q = glm::inverse(model) * glm::vec4(point, 1.0f);
    // Written so that NaN (a singular box) fails every comparison.
    return std::fabs(q.x) <= 0.5f && std::fabs(q.y) <= 0.5f && std::fabs(q.z) <= 0.5f;
}

bool GoalSystem::IsLandingSatisfied(const GoalBox& goal, const btRigidBody* body) {
    if (!body) return false;
    const btTransform transform = BodyWorldTransform(*body);
    const btVector3 origin = transform.getOrigin();
    if (!IsPointInsideGoal(goal, {origin.x(), origin.y(), origin.z()})) return false;
    // A speed equal to the limit passes; only a strictly greater one fails.
    if (body->getLinearVelocity().length() > goal.maxLinearSpeed) return false;
    if (body->getAngularVelocity().length() > goal.maxAngularSpeed) return false;

    const btQuaternion rotation = transform.getRotation();
    // Bullet's rotation is normalized before use, and a zero-length one leaves up at 1, which
    // counts as upright. up is the cosine of the tilt from world up, so the default minUpDot of
    // 0.92 allows about 23 degrees.
    float up = 1.0f;
    const float length = rotation.length();
    if (length > 0.0f) {
        const glm::quat q(rotation.w() / length, rotation.x() / length, rotation.y() / length, rotation.z() / length);
        up = glm::normalize(q * glm::vec3(0.0f, 1.0f, 0.0f)).y;
    }
    return up >= goal.minUpDot;
}

void GoalSystem::Update(const btRigidBody* body) {
    const glm::vec3 position = BodyPosition(body);
    if (boxes.empty()) return;
    // Unlocking first: a goal completed in this call unlocks its dependants only in the next.
    for (GoalBox& goal : boxes) {
        // Completed is final: Update never demotes it, even if a dependency changes later.
        if (goal.state == GoalState::Completed) continue;
        goal.state = AreDependenciesSatisfied(goal, boxes) ? GoalState::Active : GoalState::Locked;
    }
    for (GoalBox& goal : boxes) {
        if (goal.state != GoalState::Active) continue;
        bool reached = false;
        // A goal of any other kind never completes.
        if (goal.kind == GoalKind::FlyThrough) {
            reached = IsPointInsideGoal(goal, position);
        } else if (goal.kind == GoalKind::Landing) {
            reached = IsLandingSatisfied(goal, body);
        }
        if (reached) goal.state = GoalState::Completed;
    }
}

}  // namespace Flitterwing
