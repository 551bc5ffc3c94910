/*
 * Checks the core input types directly: the defaults of bindings, maps, groups, actions, pads and
 * frames; the validity and packing rules of the typed handles; and how Binding copies and moves
 * treat children, shared processors and evaluation state.
 */
#include "engine/input/InputCore.h"

#include "engine/input/RawInputFrame.h"
#include "engine/input/Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace Glimmerstack::modules::inputCore;

TEST(InputCoreTypes, Defaults) {
    const Binding b;
    EXPECT_EQ(b.type, BindingType::KeyButton);
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(b.glfwKey, -1);
    EXPECT_EQ(b.glfwScanCode, -1);
    EXPECT_EQ(b.gamepadIndex, -1);
    EXPECT_EQ(b.joystickId, -1);
    EXPECT_EQ(b.joystickScaleZ, 1.0f);
    EXPECT_EQ(b.axisToButtonMin, 0.5f);
    EXPECT_EQ(b.axisToButtonMax, 1.0f);
    // A binding starts with an infinite time since its last change.
    EXPECT_TRUE(std::isinf(b.rawState.timeSinceChange));
    EXPECT_EQ(b.evalTag, 0u);
    EXPECT_EQ(b.evalSource.gamepadIndex, -1);
    EXPECT_EQ(b.evalSource.gamepadJoystickId, -1);
    EXPECT_FALSE(b.evalSourceValid);

    EXPECT_TRUE(MapDesc{}.enabled);
    EXPECT_TRUE(MapDesc{}.deviceGroupScoped);
    EXPECT_EQ(InputGroupDesc{}.name, "default");
    const ActionDesc a;
    EXPECT_EQ(a.type, ActionType::Button);
    EXPECT_FALSE(a.rebindable);
    EXPECT_EQ(a.toggleSetOn, 0);
    EXPECT_EQ(RawGamepadState{}.id, -1);
    EXPECT_EQ(RawInputFrame{}.keyboardMouse.scancodes[5], 0);
}

TEST(InputCoreTypes, HandlesAreInvalidWhenEitherIndexIsAllOnes) {
    EXPECT_FALSE(ButtonHandle{}.IsValid());
    // A handle is invalid when either its map index or its action index equals
    // kInvalidHandleIndex. A default handle is invalid.
    EXPECT_FALSE((ButtonHandle{0, kInvalidHandleIndex}).IsValid());
    EXPECT_FALSE((Axis2DHandle{kInvalidHandleIndex, 0}).IsValid());
    EXPECT_TRUE((ToggleHandle{0, 0}).IsValid());
    const Axis1DHandle h{3, 7};
    // Packing puts the map index in the low 32 bits and the action index in the high 32. For {3,
    // 7} that is 3 + 7·2³², and unpacking gives back an equal handle.
    EXPECT_EQ(h.Packed(), 3u | (std::uint64_t(7) << 32));  // map index in the low half
    EXPECT_EQ(Axis1DHandle::FromPacked(h.Packed()), h);
    // Each action kind has its own handle type, so a button handle cannot be passed where a toggle
    // handle is expected.
    static_assert(!std::is_same_v<ButtonHandle, ToggleHandle>);
}

TEST(InputCoreTypes, CopiesAreDeepButShareProcessorsAndKeepEvaluationState) {
    Binding root;
    root.type = BindingType::CompositeKeyAxis1D;
    root.children.resize(2);
    root.children[0].glfwKey = 65;
    auto scale = std::make_shared<ScaleProcessor>();
    root.children[0].processors.push_back(scale);
    root.evalTag = 12;
    root.rawState.pressCount = 2;
    root.evalSource.windowId = 3;

    Binding copy = root;
    copy.children[0].glfwKey = 66;
    // Changing the copy's child leaves the root's child at 65, so children are copied deeply.
    EXPECT_EQ(root.children[0].glfwKey, 65);
    EXPECT_EQ(copy.children[0].processors[0], scale);
    // Three owners: the local pointer, the root's child and the copy's child. The processor is
    // shared, not cloned.
    EXPECT_EQ(scale.use_count(), 3);
    // Evaluation state (tag, press count, source) is copied along with the settings.
    EXPECT_EQ(copy.evalTag, 12u);
    EXPECT_EQ(copy.rawState.pressCount, 2u);
    EXPECT_EQ(copy.evalSource.windowId, 3u);

    root.action = "Throttle";
    Binding moved = std::move(root);
    // The move empties the string and the children vector, while the plain integer tag keeps its
    // value in the moved-from binding.
    EXPECT_TRUE(root.action.empty());          // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(root.children.empty());        // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(root.evalTag, 12u);              // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.action, "Throttle");
}

}  // namespace
