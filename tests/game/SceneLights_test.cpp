// The scene lights through their own interface: the marker blink, where the markers sit on a
// slot, what their components are set to, and where the sun stands around a focus.

#include "game/SceneLights.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>

#include "game/FlitterwingGame.h"
#include "tests/game/SlotFixtures.h"

namespace {

using Flitterwing::FlitterwingGame;
using Flitterwing::SceneLights;
using Slot = FlitterwingGame::DronePlayerState;

// Non-finite values fed to the blink rate and duty, to check what the blink factor does with them.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A default game and a reference to its lights, so each test drives SceneLights with the game's
// own tuning fields and game time.
struct Lights : ::testing::Test {
    FlitterwingGame game;
    // Bound to the game's own member, so the lights under test are the ones the game owns.
    SceneLights& lights = game.lights;

    // A slot turned a quarter about the vertical, its rotors at the four corners.
    Slot& PosedSlot() {
        Slot& slot = gametest::AddSlotAt(game, {3.0f, 2.0f, -1.0f});
        // 1.5707964 is a quarter turn about +y, so each rotor offset's x and z trade places when
        // posed, and a missing or wrong rotation shows in the positions.
        slot.cachedRotation = glm::angleAxis(1.5707964f, glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::vec3 corners[4] = {{-1, 0, 1}, {1, 0, 1}, {-1, 0, -1}, {1, 0, -1}};
        for (int k = 0; k < 4; ++k) slot.rotors[static_cast<std::size_t>(k)].localOffset = corners[k];
        return slot;
    }
    // The expected world place of a body-local point: scaled by bodyScale, rotated by the cached
    // rotation, then moved to the cached position. Scaling after rotating would give other numbers
    // whenever bodyScale is uneven.
    glm::vec3 Expected(const Slot& slot, const glm::vec3& local) const {
        return slot.cachedPosition + slot.cachedRotation * (local * game.bodyScale);
    }
};

// Componentwise tolerance of 1e-5, because the positions pass through quaternion rotation and are
// not exact.
void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(Lights, BlinkFactorOverAPeriod) {
    struct Case {
        float hz;
        float duty;
        double time;
        float factor;
    };
    // At 1 Hz and duty 0.5 each one-second period is lit for its first half: 0.49 lit, 0.5 dark,
    // 1.2 lit again at phase 0.2. At 2 Hz the period is 0.5 s, lit for 0.125 s at duty 0.25: 0.2
    // is dark, 0.55 is phase 0.05 and lit. A rate of 0 becomes 0.01 Hz, a 100 s period, so 10 s is
    // lit and 60 s is dark.
    const Case cases[] = {
        {1.0f, 0.5f, 0.0, 1.0f},
        {1.0f, 0.5f, 0.2, 1.0f},
        {1.0f, 0.5f, 0.49, 1.0f},
        {1.0f, 0.5f, 0.5, 0.0f},
        {1.0f, 0.5f, 0.7, 0.0f},
        {1.0f, 0.5f, 1.2, 1.0f},
        {2.0f, 0.25f, 0.1, 1.0f},
        {2.0f, 0.25f, 0.2, 0.0f},
        {2.0f, 0.25f, 0.55, 1.0f},
        // A duty of 0 still lights the first hundredth of the period; a duty of 1 never goes dark.
        {1.0f, 0.0f, 0.0, 1.0f},
        {1.0f, 0.0f, 0.005, 1.0f},
        {1.0f, 0.0f, 0.02, 0.0f},
        {1.0f, 1.0f, 0.999, 1.0f},
        {1.0f, 1.0f, 7.5, 1.0f},
        {1.0f, 5.0f, 0.9, 1.0f},
        {1.0f, kNaN, 0.005, 1.0f},
        {1.0f, kNaN, 0.5, 0.0f},
        // A rate of at most 0 (or not a number) blinks at a hundredth of a hertz.
        {0.0f, 0.5f, 10.0, 1.0f},
        {0.0f, 0.5f, 60.0, 0.0f},
        {-3.0f, 0.5f, 60.0, 0.0f},
        {kNaN, 0.5f, 10.0, 1.0f},
        {kNaN, 0.5f, 60.0, 0.0f},
        // An infinite rate has no phase: dark.
        {kInf, 0.5f, 0.0, 0.0f},
        {kInf, 0.5f, 0.3, 0.0f},
        {kInf, 1.0f, 2.0, 0.0f},
    };
    for (const Case& c : cases) {
        game.markerBlinkHz = c.hz;
        game.markerBlinkDuty = c.duty;
        game.gameTime = c.time;
        // The game's own MarkerBlinkFactor must give the same factor as the lights' one for every
        // case.
        EXPECT_EQ(lights.MarkerBlinkFactor(game), c.factor) << c.hz << " Hz, duty " << c.duty << ", t " << c.time;
        EXPECT_EQ(game.MarkerBlinkFactor(), c.factor);
    }
    game.markerLightsBlink = false;  // steady: always lit, whatever the rate
    EXPECT_EQ(lights.MarkerBlinkFactor(game), 1.0f);
}

TEST_F(Lights, MarkersFollowTheSlotsPose) {
    Slot& slot = PosedSlot();
    game.bodyScale = {0.2f, 0.05f, 0.3f};
    lights.CreateLights(game);
    // The second pass runs after the slot has moved and turned, so the marker places have to be
    // worked out again at each update, not kept from the first one.
    for (int pass = 0; pass < 2; ++pass) {
        lights.UpdatePointLightsForPlayer(game, slot);
        for (int k = 0; k < 4; ++k) {
            const glm::vec3 expected =
                Expected(slot, slot.rotors[static_cast<std::size_t>(k)].localOffset + game.markerLocalOffset);
            ExpectNear(lights.MarkerWorldPosition(game, slot, k), expected);
            // The marker object's transform is moved too, not only the position that
            // MarkerWorldPosition reports.
            ExpectNear(lights.markerLightObject(k).transform.localPosition, expected);
        }
        // Index 4 is the top marker. It is placed from markerTopOffset alone, without a rotor
        // offset or markerLocalOffset.
        ExpectNear(lights.markerLightObject(4).transform.localPosition, Expected(slot, game.markerTopOffset));
        // The slot moves and turns: the markers go with it at the next update.
        slot.cachedPosition += glm::vec3(-5.0f, 1.0f, 4.0f);
        slot.cachedRotation = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)));
    }
}

TEST_F(Lights, TheTopMarkerHasItsOwnOffsetRangeAndIntensity) {
    Slot& slot = PosedSlot();
    game.markerTopOffset = {0.5f, 4.0f, -1.0f};
    game.markerLocalOffset = {0.0f, -7.0f, 0.0f};  // moves only the rotor markers
    game.markerRange = 0.4f;
    game.markerTopRange = 2.5f;
    game.markerIntensity = 1.5f;
    game.markerTopIntensity = 0.75f;
    game.markerLightsBlink = false;
    lights.CreateLights(game);
    lights.UpdatePointLightsForPlayer(game, slot);
    ExpectNear(lights.MarkerWorldPosition(game, slot, 4), Expected(slot, game.markerTopOffset));
    EXPECT_EQ(lights.markerLight(4)->range, 2.5f);
    EXPECT_EQ(lights.markerLight(4)->intensity, 0.75f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lights.markerLight(k)->range, 0.4f);
        EXPECT_EQ(lights.markerLight(k)->intensity, 1.5f);
    }
    // In the dark half of the blink the rotor markers go out and the top one stays lit.
    game.markerLightsBlink = true;
    game.gameTime = 0.7;
    lights.UpdatePointLightsForPlayer(game, slot);
    // Only the rotor markers take the blink factor; the top marker keeps markerTopIntensity
    // through the dark part.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lights.markerLight(k)->intensity, 0.0f) << k;
    EXPECT_EQ(lights.markerLight(4)->intensity, 0.75f);
}

TEST_F(Lights, DisabledMarkersGiveZeroIntensityAndKeepTheirRanges) {
    Slot& slot = PosedSlot();
    game.markerLightsBlink = false;
    // Disabling sets every intensity to 0 but still sets each range: markerRange for the four
    // rotor markers and markerTopRange for the top one.
    game.markerLightsEnabled = false;
    lights.CreateLights(game);
    lights.UpdatePointLightsForPlayer(game, slot);
    for (int k = 0; k < SceneLights::kMarkerCount; ++k) {
        EXPECT_EQ(lights.markerLight(k)->intensity, 0.0f) << k;
        EXPECT_EQ(lights.markerLight(k)->range, k < 4 ? game.markerRange : game.markerTopRange) << k;
    }
    game.markerLightsEnabled = true;
    // With blinking still off, enabling again lights every marker at the next update.
    lights.UpdatePointLightsForPlayer(game, slot);
    for (int k = 0; k < SceneLights::kMarkerCount; ++k) EXPECT_GT(lights.markerLight(k)->intensity, 0.0f) << k;
}

TEST_F(Lights, ComponentsExistOnlyOnceCreated) {
    // The sun and marker objects exist and have their names from construction, while the light
    // components are added only by CreateLights.
    EXPECT_EQ(lights.sunObject().name, "Sun");
    const char* names[5] = {"MarkerLightLF", "MarkerLightRF", "MarkerLightLB", "MarkerLightRB", "MarkerLightTop"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(lights.markerLightObject(k).name, names[k]);
    EXPECT_EQ(lights.sunLight(), nullptr);
    Slot& slot = PosedSlot();
    lights.UpdatePointLightsForPlayer(game, slot);  // places the objects, touches no component
    for (int k = 0; k < 5; ++k) EXPECT_EQ(lights.markerLight(k), nullptr);
    ExpectNear(lights.markerLightObject(4).transform.localPosition, Expected(slot, game.markerTopOffset));

    game.markerRange = 0.9f;
    game.markerTopIntensity = 3.0f;
    lights.CreateLights(game);
    ASSERT_NE(lights.sunLight(), nullptr);
    // These sun values are fixed at creation here and do not come from the marker fields changed
    // just above.
    EXPECT_EQ(lights.sunLight()->intensity, 1.2f);
    EXPECT_EQ(lights.sunLight()->color, glm::vec3(0.978903f, 0.972315f, 0.904556f));
    const glm::vec3 red{1.0f, 0.08f, 0.03f}, green{0.05f, 1.0f, 0.12f}, top{1.0f, 0.86f, 0.55f};
    // The rotor markers alternate red and green by index, and the top marker has its own warm
    // color.
    const glm::vec3 colors[5] = {red, green, red, green, top};
    for (int k = 0; k < 5; ++k) {
        ASSERT_NE(lights.markerLight(k), nullptr);
        EXPECT_EQ(lights.markerLight(k)->color, colors[k]) << k;
        // Tuning set before CreateLights takes effect at creation: the new markerRange for the
        // rotor markers and markerTopIntensity for the top one.
        EXPECT_EQ(lights.markerLight(k)->range, k < 4 ? 0.9f : game.markerTopRange) << k;
        EXPECT_EQ(lights.markerLight(k)->intensity, k < 4 ? game.markerIntensity : 3.0f) << k;
    }
    // Creating again keeps the same components: the tuning page holds their addresses.
    const auto* sun = lights.sunLight();
    const auto* marker = lights.markerLight(2);
    lights.CreateLights(game);
    EXPECT_EQ(lights.sunLight(), sun);
    EXPECT_EQ(lights.markerLight(2), marker);
}

TEST_F(Lights, TheSunStandsBackFromTheFocusAndLooksAtIt) {
    const glm::vec3 focus{4.0f, 1.0f, -2.0f};
    for (float yaw : {0.0f, 0.825f, 2.5f}) {
        for (float pitch : {-0.94f, -0.3f, 0.6f}) {
            game.sunYaw = yaw;
            game.sunPitch = pitch;
            game.sunDistance = 120.0f;
            lights.UpdateSunTransformForFocus(game, focus);
            // d is the unit direction from yaw about +y and pitch above the horizontal. For yaw 0
            // and pitch 0 it is (0, 0, 1), so the sun should stand at focus - (0, 0, 120).
            const glm::vec3 d(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
            const glm::vec3 position = lights.sunObject().transform.localPosition;
            // The position must be sunDistance back from the focus along -d, and the sun's local
            // +z must turn onto d so that it faces the focus. 1e-3 is the tolerance at a distance
            // of 120.
            EXPECT_NEAR(glm::distance(position, focus - d * 120.0f), 0.0f, 1e-3f) << yaw << " " << pitch;
            ExpectNear(lights.sunObject().transform.WorldRotation() * glm::vec3(0.0f, 0.0f, 1.0f), d);
        }
    }
}

}  // namespace
