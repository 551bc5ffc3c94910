// The HUD's frame statistics and the loading screen's present pacing, without a GL context.

#include "game/FlightHud.h"
#include "game/SplashScreen.h"

#include <gtest/gtest.h>

#include <limits>

using Flitterwing::HudStatistics;
using Flitterwing::SplashScreen;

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
