#include "engine/SceneTraversal.h"

#include <array>
#include <cstddef>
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

// The levels of the walk, the first kInlineLevels of them on the caller's stack: renderers walk
// their scenes several times a frame, and scene trees are shallow, so a walk allocates nothing.
template <bool Copy>
class LevelStack {
public:
    bool Empty() const { return depth == 0; }
    Level<Copy>& Top() { return depth <= kInlineLevels ? shallow[depth - 1] : deep[depth - 1 - kInlineLevels]; }
    Level<Copy>& Push() {
        ++depth;
        if (depth > kInlineLevels && deep.size() < depth - kInlineLevels) deep.emplace_back();
        Level<Copy>& level = Top();
        level.next = 0;
        return level;
    }
    void Pop() { --depth; }

private:
    static constexpr std::size_t kInlineLevels = 32;
    std::array<Level<Copy>, kInlineLevels> shallow;
    std::vector<Level<Copy>> deep;
    std::size_t depth = 0;
};

template <class Object, bool Copy>
void Walk(Object& root, const std::function<void(Object&)>& visit) {
    LevelStack<Copy> stack;
    auto enter = [&](Object& object) {
        visit(object);
        Level<Copy>& level = stack.Push();
        if constexpr (Copy) level.copy = object.transform.children;
        else level.live = &object.transform.children;
    };
    enter(root);
    while (!stack.Empty()) {
        Level<Copy>& top = stack.Top();
        if (top.next >= top.List().size()) {
            stack.Pop();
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
