// The HUD's frame statistics, the controls table's kept lines and the loading screen's present
// pacing, without a GL context.

#include "game/FlightHud.h"
#include "game/SplashScreen.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/input/System.h"
#include "game/DroneInput.h"
#include "support/AllocationCounter.h"

using Flitterwing::ControlsTableLines;
using Flitterwing::HudStatistics;
using Flitterwing::MappingVisualLine;
using Flitterwing::SplashScreen;
namespace ic = Glimmerstack::modules::inputCore;

namespace {

// A keyboard layout that gives every key the one name the test sets.
class OneNameLayout final : public ic::KeyboardLayout {
public:
    int Scancode(int) const override { return -1; }
    const char* KeyName(int, int) const override { return name.c_str(); }
    std::string name = "q";
};

std::vector<MappingVisualLine> LinesOf(const ic::Registry& registry) {
    return Flitterwing::BuildMappingVisualLines(Flitterwing::BuildMappingTableEntries(registry));
}

// The first binding of the registry that `match` accepts, searched through the binding trees.
ic::Binding* FindBinding(std::vector<ic::Binding>& bindings, const std::function<bool(const ic::Binding&)>& match) {
    for (ic::Binding& b : bindings) {
        if (match(b)) return &b;
        if (ic::Binding* found = FindBinding(b.children, match)) return found;
    }
    return nullptr;
}
ic::Binding& FindBinding(ic::Registry& registry, const std::function<bool(const ic::Binding&)>& match) {
    for (ic::MapDesc& map : registry.maps)
        for (ic::ActionDesc& action : map.actions)
            if (ic::Binding* found = FindBinding(action.bindings, match)) return *found;
    throw std::runtime_error("no such binding in the game's registry");
}
bool IsKey(const ic::Binding& b) { return b.type == ic::BindingType::KeyButton && b.glfwKey >= 0; }
bool IsComposite(const ic::Binding& b) { return !b.children.empty(); }

}  // namespace

// Every window draws the table every frame: its lines are made once and made again only when
// something they show changes (a map, an action's name, a binding tree, a key's name on the
// keyboard layout), never for what evaluation writes into the bindings.
TEST(ControlsTableLines, AreBuiltAgainOnlyWhenWhatTheyShowChanges) {
    ic::System system;
    Flitterwing::DroneInput::BuildSchema(system);
    const ic::Registry& game = system.registry;
    OneNameLayout layout;
    ControlsTableLines table;
    EXPECT_EQ(table.Get(game, layout), LinesOf(game));
    std::uint64_t allocations = 0;
    {
        const testsupport::AllocationCounter counter;
        table.Get(game, layout);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(table.BuildCount(), 1);

    ic::Registry evaluated = game;
    ic::Binding& pressed = FindBinding(evaluated, IsKey);
    pressed.rawState.down = pressed.processedState.pressed = true;
    pressed.evalTag += 7;
    pressed.axisToButtonWasActive = true;
    table.Get(evaluated, layout);
    EXPECT_EQ(table.BuildCount(), 1);

    struct Edit {
        const char* what;
        std::function<void(ic::Registry&)> apply;
    };
    const Edit edits[] = {
        {"map renamed", [](ic::Registry& r) { r.maps.back().name += "s"; }},
        {"display name", [](ic::Registry& r) { r.maps.back().actions.front().display = "Look Around"; }},
        {"action added", [](ic::Registry& r) { r.maps.back().actions.emplace_back().name = "Wave"; }},
        {"key rebound", [](ic::Registry& r) { FindBinding(r, IsKey).glfwKey = GLFW_KEY_K; }},
        {"binding disabled", [](ic::Registry& r) { FindBinding(r, IsKey).enabled = false; }},
        {"composite part added",
         [](ic::Registry& r) {
             FindBinding(r, IsComposite).children.push_back(ic::Registry::GamepadButton("", 3, -1));
         }},
        {"gamepad named",
         [](ic::Registry& r) {
             ic::ActionDesc& action = r.maps.back().actions.front();
             action.bindings.push_back(ic::Registry::GamepadButton(action.name, 0, -1));
             action.bindings.back().gamepadName = "Pad With A Name";
         }},
    };
    for (const Edit& edit : edits) {
        ic::Registry edited = game;
        edit.apply(edited);
        const int builds = table.BuildCount();
        EXPECT_EQ(table.Get(edited, layout), LinesOf(edited)) << edit.what;
        EXPECT_EQ(table.BuildCount(), builds + 1) << edit.what;
        table.Get(game, layout);
    }

    const int builds = table.BuildCount();
    layout.name = "a";
    table.Get(game, layout);
    EXPECT_EQ(table.BuildCount(), builds + 1) << "another keyboard layout";
}

TEST(HudStatistics, StartEmptyAndIgnoreFramesWithoutTime) {
    HudStatistics stats;
    EXPECT_EQ(stats.Fps(), 0.0);
    EXPECT_EQ(stats.Ups(), 0.0);
    ASSERT_TRUE(stats.AddFrame(0.25, 3));
    for (double bad : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(stats.AddFrame(bad, 7)) << bad;
    }
    EXPECT_EQ(stats.FrameCount(), 1u);
    EXPECT_EQ(stats.StepTotal(), 3);
    EXPECT_DOUBLE_EQ(stats.Fps(), 4.0);
    EXPECT_DOUBLE_EQ(stats.Ups(), 12.0);
}

// Frames of one second with 1, 2, ... 10 steps: the window keeps the last five seconds, and the
// step total and rates are those of the frames kept, not of all frames seen.
TEST(HudStatistics, WindowDropsTheOldestFramesWithTheirSteps) {
    HudStatistics stats;
    for (int steps = 1; steps <= 10; ++steps) ASSERT_TRUE(stats.AddFrame(1.0, steps));
    EXPECT_EQ(stats.FrameCount(), 5u);
    EXPECT_EQ(stats.StepTotal(), 6 + 7 + 8 + 9 + 10);
    EXPECT_DOUBLE_EQ(stats.Fps(), 1.0);
    EXPECT_DOUBLE_EQ(stats.Ups(), 40.0 / 5.0);

    // A frame longer than the window leaves nothing in it.
    ASSERT_TRUE(stats.AddFrame(5.5, 4));
    EXPECT_EQ(stats.FrameCount(), 0u);
    EXPECT_EQ(stats.StepTotal(), 0);
    EXPECT_EQ(stats.Fps(), 0.0);
    EXPECT_EQ(stats.Ups(), 0.0);

    // And the window fills again from there.
    ASSERT_TRUE(stats.AddFrame(0.5, 2));
    EXPECT_DOUBLE_EQ(stats.Fps(), 2.0);
    EXPECT_DOUBLE_EQ(stats.Ups(), 4.0);
}

TEST(SplashScreen, PresentsAreAtLeastAFiftiethOfASecondApartUnlessForced) {
    SplashScreen splash;
    EXPECT_FALSE(splash.HasPoster());
    EXPECT_EQ(splash.LastPresentTime(), -1.0);
    EXPECT_TRUE(splash.PresentDue(0.0, false));  // never presented
    splash.MarkPresented(10.0);
    struct Case {
        double t;
        bool force;
        bool due;
    };
    for (const Case& c : {Case{10.03, false, false}, Case{10.03, true, true}, Case{10.0, false, false},
                          Case{10.06, false, true}, Case{11.0, false, true},
                          Case{std::numeric_limits<double>::quiet_NaN(), false, true}}) {
        EXPECT_EQ(splash.PresentDue(c.t, c.force), c.due) << c.t << " force " << c.force;
    }
    // Dropping the poster forgets the last present: the next one draws at once.
    splash.DestroyPoster();
    EXPECT_TRUE(splash.PresentDue(10.01, false));
}
