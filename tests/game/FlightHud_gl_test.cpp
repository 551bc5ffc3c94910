// The controls table's scroll position: one position that every draw moves by the wheel and
// clamps to the table as drawn at that size.

#include "game/FlightHud.h"

#include <gtest/gtest.h>

#include "engine/input/System.h"
#include "game/DroneInput.h"
#include "support/GlTestContext.h"

using Flitterwing::FlightHud;
using testsupport::GlTestContext;

TEST(FlightHudGl, ControlsTableScrollMovesByTheWheelAndStaysInTheTable) {
    GlTestContext ctx(640, 360);
    Glimmerstack::modules::inputCore::System system;
    Flitterwing::DroneInput::BuildSchema(system);
    FlightHud hud;
    hud.Init();
    EXPECT_EQ(hud.ControlsTableScroll(), 0);

    // A short window shows a part of the table: far down the wheel stops at the last line.
    hud.DrawControlsTable(640, 360, system.registry, -1000.0);
    const int end = hud.ControlsTableScroll();
    ASSERT_GT(end, 6);
    hud.DrawControlsTable(640, 360, system.registry, 0.0);
    EXPECT_EQ(hud.ControlsTableScroll(), end);  // kept between draws
    hud.DrawControlsTable(640, 360, system.registry, 1.0);
    EXPECT_EQ(hud.ControlsTableScroll(), end - 3);  // one step up is three lines
    hud.DrawControlsTable(640, 360, system.registry, 1000.0);
    EXPECT_EQ(hud.ControlsTableScroll(), 0);

    // A window tall enough for the whole table takes the position back to the top.
    hud.DrawControlsTable(640, 360, system.registry, -2.0);
    EXPECT_EQ(hud.ControlsTableScroll(), 6);
    hud.DrawControlsTable(1920, 4000, system.registry, 0.0);
    EXPECT_EQ(hud.ControlsTableScroll(), 0);
    hud.Destroy();
}
