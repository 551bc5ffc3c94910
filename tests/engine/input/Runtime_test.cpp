/*
 * Tests Runtime, which holds one state slot per action, laid out from a Registry by
 * RebuildFromRegistry. Lookups take a typed handle or raw map and action indices, and the typed
 * getters refuse slots of another action type. Pointers from the getters stay usable across
 * NewFrame, which clears only per-frame edges and axis values.
 */
#include "engine/input/Runtime.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Glimmerstack::modules::inputCore;

namespace {

// Game holds Button at 0, Toggle at 1 and Axis1D at 2; Empty holds no actions, so its index has no
// slots.
Registry TwoMaps() {
    Registry r;
    r.AddMap("Game");
    r.maps[0].actions.push_back(Registry::Button("Fire", "", true));
    r.maps[0].actions.push_back(Registry::Toggle("Lights", "", true));
    r.maps[0].actions.push_back(Registry::Axis1D("Throttle", "", true));
    r.AddMap("Empty");
    return r;
}

}  // namespace

TEST(Runtime, LookupsRefuseHalfInvalidHandlesAndOtherTypes) {
    Runtime runtime;
    EXPECT_EQ(runtime.Get(0, 0), nullptr) << "empty before a rebuild";
    runtime.RebuildFromRegistry(TwoMaps());

    // A handle is refused when either part is 0xFFFFFFFF, even if the other part is valid.
    EXPECT_EQ(runtime.GetButton(ButtonHandle{0, 0xFFFFFFFFu}), nullptr);
    EXPECT_EQ(runtime.GetButton(ButtonHandle{0xFFFFFFFFu, 0}), nullptr);
    EXPECT_FALSE(runtime.SetToggleState(ToggleHandle{0xFFFFFFFFu, 1}, true, true));
    EXPECT_FALSE(runtime.FlipToggleState(ToggleHandle{0, 0xFFFFFFFFu}, true));
    EXPECT_EQ(runtime.GetButton(ButtonHandle{0, 2}), nullptr) << "slot of an Axis1D action";
    // The untyped Get returns the Axis1D slot that the button getter refused.
    EXPECT_NE(runtime.Get(0, 2), nullptr);
    EXPECT_EQ(runtime.Get(1, 0), nullptr) << "map without actions";
    EXPECT_EQ(runtime.Get(2, 0), nullptr);

    const ButtonState* fire = runtime.GetButton(ButtonHandle{0, 0});
    ASSERT_NE(fire, nullptr);
    EXPECT_FALSE(fire->down);
    EXPECT_EQ(fire->pressCount, 0u);
    EXPECT_EQ(fire->heldTime, 0.0);
    // A fresh button reports infinite time since press, release and change, so no edge counts as
    // recent.
    EXPECT_TRUE(std::isinf(fire->timeSincePress) && std::isinf(fire->timeSinceRelease) &&
                std::isinf(fire->timeSinceChange));
    EXPECT_FALSE(runtime.GetToggle(ToggleHandle{0, 1})->on);
}

TEST(Runtime, NewFrameClearsOnlyThePerPassParts) {
    Runtime runtime;
    runtime.RebuildFromRegistry(TwoMaps());
    ButtonState* fire = runtime.GetButton(ButtonHandle{0, 0});
    fire->down = fire->pressed = true;
    fire->pressCount = 3;
    fire->heldTime = 1.5;
    *runtime.GetToggle(ToggleHandle{0, 1}) = ToggleState{true, true, false};
    *runtime.GetAxis1D(Axis1DHandle{0, 2}) = 0.7f;

    // NewFrame clears the pressed and turnedOn edges and the Axis1D value, but keeps down, the
    // press count, the held time and on.
    runtime.NewFrame();
    EXPECT_TRUE(fire->down);
    EXPECT_FALSE(fire->pressed);
    EXPECT_EQ(fire->pressCount, 3u);
    EXPECT_EQ(fire->heldTime, 1.5);
    const ToggleState* lights = runtime.GetToggle(ToggleHandle{0, 1});
    EXPECT_TRUE(lights->on);
    EXPECT_FALSE(lights->turnedOn);
    EXPECT_EQ(*runtime.GetAxis1D(Axis1DHandle{0, 2}), 0.0f);
}

TEST(Runtime, ToggleSettersRecordOrSuppressEdges) {
    Runtime runtime;
    runtime.RebuildFromRegistry(TwoMaps());
    const ToggleHandle h{0, 1};
    const ToggleState* t = runtime.GetToggle(h);

    EXPECT_TRUE(runtime.SetToggleState(h, true, true));
    EXPECT_TRUE(t->on && t->turnedOn && !t->turnedOff);
    EXPECT_TRUE(runtime.SetToggleState(h, true, true));
    EXPECT_TRUE(t->on && !t->turnedOn && !t->turnedOff) << "same value clears both edges";

    // FlipToggleState inverts on; with true it records the matching edge, with false it flips
    // without edges.
    EXPECT_TRUE(runtime.FlipToggleState(h, true));
    EXPECT_TRUE(!t->on && !t->turnedOn && t->turnedOff);
    EXPECT_TRUE(runtime.FlipToggleState(h, false));
    EXPECT_TRUE(t->on && !t->turnedOn && !t->turnedOff);
    EXPECT_FALSE(runtime.SetToggleState(ToggleHandle{0, 0}, true, true)) << "a Button slot";
}
