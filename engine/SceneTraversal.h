#pragma once
// Pre-order, depth-first walks over a game object and the objects of its child transforms.
//
// The mutable walk copies an object's child list right after visiting it, so the visitor may
// re-parent or add children of the object it visits; the const walk reads the live lists.
// Children that are null or have no game object are skipped. An empty visitor throws
// std::bad_function_call at the first visit. Iterative, so deep trees cannot exhaust the stack.

#include "engine/Component.h"

#include <functional>

namespace Glimmerstack {

void TraverseGameObject(GameObject& object, const std::function<void(GameObject&)>& visit);
void TraverseGameObject(const GameObject& object, const std::function<void(const GameObject&)>& visit);

}  // namespace Glimmerstack
