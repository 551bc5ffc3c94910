#include "engine/SceneTraversal.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace Glimmerstack {

namespace {

// One level of the walk: the children still to visit. The mutable walk keeps a copy of the
// list taken right after the parent's visit; the const walk reads the transform's own list.
template <bool Copy>
struct Level {
    std::vector<Transform*> copy;
    const std::vector<Transform*>* live = nullptr;
    std::size_t next = 0;
    const std::vector<Transform*>& List() const { return Copy ? copy : *live; }
};

template <class Object, bool Copy>
void Walk(Object& root, const std::function<void(Object&)>& visit) {
    std::vector<Level<Copy>> stack;
    auto enter = [&](Object& object) {
        visit(object);
        Level<Copy> level;
        if constexpr (Copy) level.copy = object.transform.children;
        else level.live = &object.transform.children;
        stack.push_back(std::move(level));
    };
    enter(root);
    while (!stack.empty()) {
        Level<Copy>& top = stack.back();
        if (top.next >= top.List().size()) {
            stack.pop_back();
            continue;
        }
        const Transform* child = top.List()[top.next++];
        if (child && child->gameObject) enter(*child->gameObject);
    }
}

}  // namespace

void TraverseGameObject(GameObject& object, const std::function<void(GameObject&)>& visit) {
    Walk<GameObject, true>(object, visit);
}

void TraverseGameObject(const GameObject& object, const std::function<void(const GameObject&)>& visit) {
    Walk<const GameObject, false>(object, visit);
}

}  // namespace Glimmerstack
