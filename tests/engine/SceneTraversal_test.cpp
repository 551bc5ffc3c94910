#include "engine/SceneTraversal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"

using namespace Glimmerstack;

namespace {

struct Tree {
    GameObject root, a, a1, a2, b;
    Tree() {
        root.name = "root"; a.name = "A"; a1.name = "A1"; a2.name = "A2"; b.name = "B";
        a.transform.SetParent(&root.transform, false);
        a1.transform.SetParent(&a.transform, false);
        a2.transform.SetParent(&a.transform, false);
        b.transform.SetParent(&root.transform, false);
    }
};

}  // namespace

TEST(SceneTraversal, PreOrderDepthFirstSkippingEmptyEntries) {
    Tree t;
    Transform orphan;  // no game object
    t.root.transform.children.push_back(nullptr);
    t.root.transform.children.push_back(&orphan);
    std::string order;
    TraverseGameObject(t.root, [&](GameObject& o) { order += o.name + " "; });
    EXPECT_EQ(order, "root A A1 A2 B ");
    order.clear();
    const GameObject& constRoot = t.root;
    TraverseGameObject(constRoot, [&](const GameObject& o) { order += o.name + " "; });
    EXPECT_EQ(order, "root A A1 A2 B ");
}

TEST(SceneTraversal, MutableWalkSeesChildrenAddedDuringTheirParentsVisit) {
    Tree t;
    GameObject added;
    added.name = "added";
    std::string order;
    TraverseGameObject(t.root, [&](GameObject& o) {
        order += o.name + " ";
        if (&o == &t.a) {
            added.transform.SetParent(&t.a.transform, false);   // added to the visited object: walked
            t.a2.transform.SetParent(&t.b.transform, false);     // moved away: walked under B instead
        }
        if (&o == &t.a1) t.a1.transform.SetParent(&t.b.transform, false);  // A's list already copied
    });
    EXPECT_EQ(order, "root A A1 added B A2 A1 ");
}

TEST(SceneTraversal, EmptyVisitorThrows) {
    GameObject o;
    EXPECT_THROW(TraverseGameObject(o, std::function<void(GameObject&)>{}), std::bad_function_call);
}

// A chain of `depth` objects, each with a leaf after its chain child, so a walk goes all the way
// down and then climbs back visiting one leaf per level: n0 n1 ... n(depth-1) L(depth-1) ... L0.
struct Chain {
    std::deque<GameObject> links, leaves;
    explicit Chain(int depth) : links(static_cast<std::size_t>(depth)), leaves(static_cast<std::size_t>(depth)) {
        for (std::size_t i = 0; i < links.size(); ++i) {
            links[i].name = "n" + std::to_string(i);
            leaves[i].name = "L" + std::to_string(i);
            if (i > 0) links[i].transform.SetParent(&links[i - 1].transform, false);
        }
        for (std::size_t i = 0; i < links.size(); ++i) leaves[i].transform.SetParent(&links[i].transform, false);
    }
    std::vector<const GameObject*> Expected() const {
        std::vector<const GameObject*> order;
        for (const GameObject& link : links) order.push_back(&link);
        for (auto leaf = leaves.rbegin(); leaf != leaves.rend(); ++leaf) order.push_back(&*leaf);
        return order;
    }
};

// Both walks keep their place in trees deeper than the levels they hold on the stack, and a
// const walk of a tree within those levels allocates nothing when its visitor is handed over by
// reference (renderers walk their scenes several times a frame).
TEST(SceneTraversal, DeepTreesAreWalkedInOrderAndShallowOnesWithoutAllocating) {
    for (int depth : {1, 31, 32, 33, 80}) {
        Chain chain(depth);
        std::vector<const GameObject*> order;
        TraverseGameObject(chain.links.front(), [&](GameObject& o) { order.push_back(&o); });
        EXPECT_EQ(order, chain.Expected()) << "mutable walk, depth " << depth;
        order.clear();
        const GameObject& root = chain.links.front();
        TraverseGameObject(root, [&](const GameObject& o) { order.push_back(&o); });
        EXPECT_EQ(order, chain.Expected()) << "const walk, depth " << depth;
    }

    Chain shallow(31);
    std::vector<const GameObject*> order;
    order.reserve(64);
    const auto visit = [&](const GameObject& o) { order.push_back(&o); };
    std::uint64_t allocations = 0;
    {
        const testsupport::AllocationCounter counter;
        TraverseGameObject(static_cast<const GameObject&>(shallow.links.front()), std::cref(visit));
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(order, shallow.Expected());
}
