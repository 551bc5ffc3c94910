#include "engine/SceneTraversal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
