/*
 * Checks helpers that work on Binding trees built through Registry factories. BindingsEqual
 * compares only the fields a binding's kind uses, plus the children of composite kinds.
 * GetBindingByPath follows a list of child positions from a root. IsBindingEmpty decides whether
 * anything is assigned, and ResetEvaluationState clears runtime evaluation data through a whole
 * subtree while device fields stay as they were.
 */
#include "engine/input/BindingUtils.h"

#include "engine/input/Registry.h"
#include "engine/input/Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace Glimmerstack::modules::inputCore;

// Casts any int to a BindingType so that out-of-range kinds can be compared and tested for
// emptiness.
Binding OfType(int type) {
    Binding b;
    b.type = BindingType(type);
    return b;
}

TEST(BindingsEqual, ComparesOnlyTheFieldsTheKindUses) {
    Binding a = Registry::KeyButton("x", 65, KeyboardLayoutMode::ByKeyCode);
    Binding b = a;
    // The scan code, action, enabled flag, processors, evalTag and an unrelated mouse field all
    // differ, yet the bindings stay equal. For a ByKeyCode key button, only glfwKey decides among
    // these fields.
    b.glfwScanCode = 99;
    b.action = "other";
    b.enabled = false;
    b.processors.push_back(std::make_shared<ScaleProcessor>());
    b.evalTag = 4;
    b.glfwMouseButton = 3;  // a field KeyButton does not use
    EXPECT_TRUE(BindingsEqual(a, b));
    b.glfwKey = 66;
    EXPECT_FALSE(BindingsEqual(a, b));

    Binding pa = Registry::GamepadButton("x", 1, -1);
    Binding pb = pa;
    // The gamepad name is ignored, but a different GUID breaks equality.
    pb.gamepadName = "Pad";
    EXPECT_TRUE(BindingsEqual(pa, pb));
    pb.gamepadGuid = "0300";
    EXPECT_FALSE(BindingsEqual(pa, pb));

    Binding ja = Registry::JoystickAxis3D("x", 0, 1, 2, 1, 1, 1, -1);
    Binding jb = ja;
    // The Z scale takes part in the comparison just as X and Y do.
    jb.joystickScaleZ = 2;
    EXPECT_FALSE(BindingsEqual(ja, jb));
}

TEST(BindingsEqual, FloatsCompareAsFloats) {
    // Scales are compared with float equality, so a NaN scale makes a binding unequal to itself
    // while 0.0 and -0.0 compare equal.
    Binding a = Registry::GamepadAxis1D("x", 2, NAN, -1);
    EXPECT_FALSE(BindingsEqual(a, a));  // NaN equals nothing, not even itself
    Binding z = Registry::GamepadAxis1D("x", 2, 0.0f, -1);
    Binding nz = Registry::GamepadAxis1D("x", 2, -0.0f, -1);
    EXPECT_TRUE(BindingsEqual(z, nz));
}

TEST(BindingsEqual, KindsAndChildren) {
    EXPECT_FALSE(BindingsEqual(Registry::MouseDeltaX("a"), Registry::MouseDeltaY("a")));
    // Action names differ here, yet two bindings of a kind with no device fields are equal;
    // bindings of different kinds never are.
    EXPECT_TRUE(BindingsEqual(Registry::MouseDelta2D("a"), Registry::MouseDelta2D("b")));
    // A kind outside the known set is never equal, not even to an identical copy.
    EXPECT_FALSE(BindingsEqual(OfType(17), OfType(17)));
    EXPECT_FALSE(BindingsEqual(OfType(-1), OfType(-1)));

    Binding one = Registry::ButtonFromAxis1D("a");
    Binding two = one;
    // A different number of children makes composites unequal, and so does a changed limit.
    two.children.push_back(Registry::EmptyAxis1D("a"));
    EXPECT_FALSE(BindingsEqual(one, two));
    Binding limit = one;
    limit.axisToButtonMin = 0.25f;
    EXPECT_FALSE(BindingsEqual(one, limit));

    const auto byCode = KeyboardLayoutMode::ByKeyCode;
    // Key composites compare the keys held in their children, so changing the fourth key from 4 to
    // 5 breaks equality while the action name does not matter.
    EXPECT_TRUE(BindingsEqual(Registry::KeyCompositeAxis2D("a", 1, 2, 3, 4, byCode),
                              Registry::KeyCompositeAxis2D("b", 1, 2, 3, 4, byCode)));
    EXPECT_FALSE(BindingsEqual(Registry::KeyCompositeAxis2D("a", 1, 2, 3, 4, byCode),
                               Registry::KeyCompositeAxis2D("a", 1, 2, 3, 5, byCode)));
    // A leaf's children play no part.
    Binding leaf = Registry::MouseButton("a", 0);
    // A leaf with an extra child still equals the bare leaf, because only composite kinds look at
    // children.
    Binding leafWithChild = leaf;
    leafWithChild.children.push_back(leaf);
    EXPECT_TRUE(BindingsEqual(leaf, leafWithChild));
}

TEST(GetBindingByPath, WalksChildPositions) {
    Binding root = Registry::KeyCompositeAxis2D("a", 1, 2, 3, 4, KeyboardLayoutMode::ByKeyCode);
    // An empty path returns the root itself. From the const lookup below, the keys sit at {0,0}=1,
    // {0,1}=2, {1,0}=3 and {1,1}=4. A negative or too-large position, a step past a leaf, or a
    // null root gives nullptr.
    EXPECT_EQ(GetBindingByPath(&root, {}), &root);
    EXPECT_EQ(GetBindingByPath(&root, {0, 1}), &root.children[0].children[1]);
    EXPECT_EQ(GetBindingByPath(&root, {0, 1})->glfwKey, 2);
    EXPECT_EQ(GetBindingByPath(&root, {-1}), nullptr);
    EXPECT_EQ(GetBindingByPath(&root, {2}), nullptr);
    EXPECT_EQ(GetBindingByPath(&root, {0, 1, 0}), nullptr);
    EXPECT_EQ(GetBindingByPath(static_cast<Binding*>(nullptr), {}), nullptr);
    const Binding& croot = root;
    // The const overload points at the same node as the mutable one.
    EXPECT_EQ(GetBindingByPath(&croot, {1, 0}), &root.children[1].children[0]);
}

TEST(IsBindingEmpty, OnlyButtonAndAxisIndicesDecide) {
    struct Case {
        const char* label;
        Binding binding;
        bool empty;
    };
    // One of the two key children set is enough to make the pair non-empty.
    Binding keyHalf = Registry::CompositeKeyAxis1D("a");
    keyHalf.children[1].glfwKey = 87;
    // Reduced to a single child, the pair counts as empty even though that child holds a key.
    Binding single = Registry::CompositeKeyAxis1D("a");
    single.children.pop_back();
    single.children[0].glfwKey = 87;
    // Turning on the threshold does not fill the empty child slot.
    Binding conditionOn = Registry::ButtonFromAxis1D("a");
    conditionOn.axisToButtonEnabled = true;
    Binding noChild = Registry::ButtonFromAxis1D("a");
    noChild.children.clear();
    // For axis kinds one assigned axis is enough, while a pad index alone (2 with both axes at -1)
    // is not.
    Binding xOnly = Registry::JoystickAxis2D("a", 3, -1, 1, 1, -1);
    Binding axesUnset = Registry::GamepadAxis2D("a", -1, -1, 1, 1, 2);
    // Scroll has no index to leave unset, so it is never empty, while kind 17 reads as not empty.
    const Case cases[] = {
        {"default", Binding{}, true},
        {"scroll", Registry::MouseScrollY("a"), false},
        {"mouse -1", Registry::MouseButton("a", -1), true},
        {"pad button", Registry::GamepadButton("a", 0, -1), false},
        {"pad 2D unset", axesUnset, true},
        {"joystick 2D X only", xOnly, false},
        {"joystick 3D unset", Registry::JoystickAxis3D("a", -1, -1, -1, 1, 1, 1, 0), true},
        {"axis-to-button with empty slot", conditionOn, true},
        {"axis-to-button without child", noChild, true},
        {"pair with one key", keyHalf, false},
        {"pair with a single child", single, true},
        {"2D of empty slots", Registry::CompositeAxis2D("a", Binding{}, Binding{}), true},
        {"type 17", OfType(17), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(IsBindingEmpty(c.binding), c.empty);
    }
    // A default binding of kind 15 has all of its fields unset and counts as empty.
    Binding bare = OfType(15);
    EXPECT_TRUE(IsBindingEmpty(bare));
}

TEST(ResetEvaluationState, RestsTheWholeSubtree) {
    Binding root = Registry::KeyCompositeAxis1D("a", 1, 2, KeyboardLayoutMode::ByKeyCode);
    // Runtime state is planted both deep in a child and on the root, so the reset must reach both
    // levels.
    root.children[1].rawState.pressCount = 4;
    root.children[1].evalSourceValid = true;
    root.evalTag = 9;
    ResetEvaluationState(root);
    EXPECT_EQ(root.evalTag, 0u);
    EXPECT_EQ(root.children[1].rawState.pressCount, 0u);
    // The time since the last press resets to infinity, not to zero.
    EXPECT_TRUE(std::isinf(root.children[1].rawState.timeSincePress));
    EXPECT_FALSE(root.children[1].evalSourceValid);
    EXPECT_EQ(root.children[1].glfwKey, 2);  // device fields untouched
}

}  // namespace
