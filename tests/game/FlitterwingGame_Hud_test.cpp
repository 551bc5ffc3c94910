// HUD texts without a GL context: number formatting, attitude angles, the frame statistics, the
// panel texts, the controls table's columns, labels and wrapping, and the loading texts.

#include "game/FlitterwingGame.h"
#include "game/FlitterwingGame_Hud.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>

#include "engine/font/FontMetrics.h"
#include "engine/font/GlyphCache.h"
#include "engine/font/MonospaceLayout.h"
#include "support/AllocationCounter.h"
#include "support/FakeGlyphAtlasBackend.h"

using namespace Flitterwing;
namespace ic = Glimmerstack::modules::inputCore;

TEST(HudFormat, NumbersAndCells) {
    EXPECT_EQ(FormatFloat(1.005, 2), "1.00");
    EXPECT_EQ(FormatFloat(-3.14159, 1), "-3.1");
    EXPECT_EQ(FormatFixedWidth(2.5, 8, 2), "    2.50");
    EXPECT_EQ(FormatFixedWidth(123456.0, 3, 1), "123456.0");
    EXPECT_EQ(FormatFixedWidth(359.7, 8, 0), "     360");
    EXPECT_EQ(FitHudValue("Balance + Alpha Floor", 12), "Balance + Al");
    // Whatever rounds to zero prints without a sign; infinities and real negatives keep theirs.
    EXPECT_EQ(FormatFloat(-0.0, 2), "0.00");
    EXPECT_EQ(FormatFloat(-0.004, 2), "0.00");
    EXPECT_EQ(FormatFloat(-0.4, 0), "0");
    EXPECT_EQ(FormatFloat(-0.01, 2), "-0.01");
    EXPECT_EQ(FormatFloat(-std::numeric_limits<double>::infinity(), 2), "-inf");
    EXPECT_EQ(FormatFixedWidth(-0.001, 5, 2), " 0.00");
    EXPECT_EQ(FormatFixedWidth(-0.04, 7, 1), "    0.0");
    EXPECT_EQ(FormatFixedWidth(-1.5, 5, 2), "-1.50");
    EXPECT_EQ(FitHudValue("n/a", 11), "n/a        ");
}

TEST(HudFormat, AttitudeOfAQuarterTurnFacesPlusX) {
    const glm::quat yaw90 = glm::angleAxis(1.5707964f, glm::vec3(0, 1, 0));
    EXPECT_NEAR(ComputeAttitudeDegrees(yaw90).heading, 90.0f, 1e-3f);
    EXPECT_NEAR(ComputeAttitudeDegrees(glm::quat(0, 0, 0, 0)).heading, 0.0f, 1e-6f);
    // +Z is forward: a positive turn about +X lowers the nose.
    const glm::quat pitch = glm::angleAxis(0.5f, glm::vec3(1, 0, 0));
    EXPECT_NEAR(ComputeAttitudeDegrees(pitch).pitch, -0.5f * 57.29578f, 1e-3f);
}

namespace {
// Turned to `heading` about +Y, then pitched about the body's X, then rolled about its nose (Z).
glm::quat Attitude(float heading, float pitch, float roll) {
    return glm::angleAxis(glm::radians(heading), glm::vec3(0, 1, 0)) *
           glm::angleAxis(glm::radians(pitch), glm::vec3(1, 0, 0)) * glm::angleAxis(glm::radians(roll), glm::vec3(0, 0, 1));
}
}  // namespace

// PCH is the nose's angle to the horizon and ROL the bank about the nose, at every heading (an
// Euler split of the whole rotation read a level drone facing backwards as PCH 180 / ROL -180).
// Nose up (the nose's elevation) and right side raised read positive. Heading 15 is the case
// where a 30 degree bank read as 7.6 degrees of pitch.
TEST(HudAttitude, PitchAndRollReadTheSameAtEveryHeading) {
    struct Case {
        const char* name;
        float pitch, roll;    // rotations of Attitude()
        const char* pch;      // as the STATUS panel prints them
        const char* rol;
        float headingOffset;  // the heading read, from the one turned to; NaN: none (vertical nose)
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"level", 0, 0, "0.0", "0.0", 0},
        {"nose up 30", -30, 0, "30.0", "0.0", 0},
        {"nose down 30", 30, 0, "-30.0", "0.0", 0},
        {"rolled, right side up 30", 0, 30, "0.0", "30.0", 0},
        {"rolled, right side down 30", 0, -30, "0.0", "-30.0", 0},
        {"nose down 20, rolled 40", 20, 40, "-20.0", "40.0", 0},
        {"nose up 89, rolled 30", -89, 30, "89.0", "30.0", 0},
        {"upside down", 0, 180, "0.0", "180.0", 0},
        {"upside down, turned over the nose", 180, 0, "0.0", "180.0", 180},
        {"nose straight up", -90, 0, "90.0", "0.0", none},
        {"nose straight down", 90, 0, "-90.0", "0.0", none},
        {"nose straight up, rolled 30", -90, 30, "90.0", "0.0", none},
    };
    for (const float heading : {0.0f, 45.0f, 90.0f, 135.0f, 180.0f, 225.0f, 270.0f, 315.0f, 15.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at heading " + std::to_string(heading));
            const AttitudeDegrees a = ComputeAttitudeDegrees(Attitude(heading, c.pitch, c.roll));
            EXPECT_EQ(FormatFloat(a.pitch, 1), c.pch);
            EXPECT_EQ(FormatFloat(a.roll, 1), c.rol);
            if (!std::isnan(c.headingOffset)) {
                EXPECT_NEAR(std::remainder(a.heading - heading - c.headingOffset, 360.0f), 0.0f, 1e-3f);
            }
            EXPECT_TRUE(a.heading >= 0.0f && a.heading <= 360.0f) << a.heading;
        }
    }
}

// Upside down the bank reads +180, also where the drone rocks a little past it; a quaternion
// that is not of unit length is normalised, and one that cannot be reads level.
TEST(HudAttitude, UpsideDownReadsPlus180AndOddQuaternionsReadLevel) {
    struct Case {
        float roll;
        const char* rol;
    };
    const Case cases[] = {{179.99f, "180.0"}, {180.0f, "180.0"}, {180.01f, "180.0"}, {180.04f, "180.0"},
                          {180.06f, "-179.9"}, {179.94f, "179.9"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFloat(ComputeAttitudeDegrees(Attitude(200.0f, 0.0f, c.roll)).roll, 1), c.rol) << c.roll;
    }
    const glm::quat turned = Attitude(135.0f, 20.0f, -40.0f);
    const AttitudeDegrees scaled = ComputeAttitudeDegrees(glm::quat(3.0f * turned.w, 3.0f * turned.x, 3.0f * turned.y, 3.0f * turned.z));
    EXPECT_NEAR(scaled.pitch, -20.0f, 1e-3f);
    EXPECT_NEAR(scaled.roll, -40.0f, 1e-3f);
    EXPECT_NEAR(scaled.heading, 135.0f, 1e-3f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const glm::quat& q : {glm::quat(0, 0, 0, 0), glm::quat(nan, 0, 0, 0), glm::quat(1, inf, 0, 0)}) {
        const AttitudeDegrees a = ComputeAttitudeDegrees(q);
        EXPECT_EQ(a.heading, 0.0f);
        EXPECT_EQ(a.pitch, 0.0f);
        EXPECT_EQ(a.roll, 0.0f);
    }
}

TEST(HudPanels, StatusReadsALevelDroneFacingBackwardsAsLevel) {
    FlitterwingGame game;
    FlitterwingGame::DronePlayerState& slot = game.playerSlots.Append();
    slot.cachedRotation = Attitude(180.0f, 0.0f, 0.0f);
    game.RebuildHudPanelTexts(slot);
    EXPECT_NE(slot.hudTextCache[3].find("\nPCH      0.0 deg\nROL      0.0 deg\n"), std::string::npos)
        << slot.hudTextCache[3];
    slot.cachedRotation = Attitude(180.0f, 0.0f, 180.0f);
    game.RebuildHudPanelTexts(slot);
    EXPECT_NE(slot.hudTextCache[3].find("\nPCH      0.0 deg\nROL    180.0 deg\n"), std::string::npos)
        << slot.hudTextCache[3];
}

TEST(HudStats, FiveSecondWindowAndIgnoredFrames) {
    FlitterwingGame game;
    game.fixedStepCounter = 2;
    game.UpdateFpsHud(0.5);
    EXPECT_DOUBLE_EQ(game.hud.Statistics().Fps(), 2.0);
    EXPECT_DOUBLE_EQ(game.hud.Statistics().Ups(), 4.0);
    EXPECT_EQ(game.fixedStepCounter, 0u);
    game.fixedStepCounter = 3;
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        game.UpdateFpsHud(bad);
    }
    EXPECT_EQ(game.fixedStepCounter, 3u);
    EXPECT_DOUBLE_EQ(game.hud.Statistics().Fps(), 2.0);
    game.UpdateFpsHud(6.0);  // one long frame empties the window
    EXPECT_DOUBLE_EQ(game.hud.Statistics().Fps(), 0.0);
    EXPECT_TRUE((game.hud.Statistics().FrameCount() == 0));
    EXPECT_EQ(game.hud.Statistics().StepTotal(), 0);
}

TEST(HudPanels, TextsOfADroneWithoutGroundOrGoals) {
    FlitterwingGame game;
    FlitterwingGame::DronePlayerState& slot = game.playerSlots.Append();
    slot.balanceMode = 3;
    slot.hoverMode = 2;
    slot.hoverWorldTarget = 4.0f;
    game.RebuildHudPanelTexts(slot);
    EXPECT_NE(slot.hudTextCache[0].find("\nAGL n/a        \n"), std::string::npos) << slot.hudTextCache[0];
    // The value column is as wide as the longest mode name, which is shown whole.
    EXPECT_NE(slot.hudTextCache[1].find("BAL Balance + Alpha Floor\nHOV Hover World          \nTGT 4.00 m               \n"),
              std::string::npos)
        << slot.hudTextCache[1];
    slot.balanceMode = 0;
    game.RebuildHudPanelTexts(slot);
    EXPECT_NE(slot.hudTextCache[1].find("BAL None                 \n"), std::string::npos) << slot.hudTextCache[1];
    EXPECT_NE(slot.hudTextCache[2].find(" U 0.00 A"), std::string::npos);
    EXPECT_NE(slot.hudTextCache[2].find("A 0.00\nHSH"), std::string::npos);
    EXPECT_NE(slot.hudTextCache[3].find("GOAL none       \n"), std::string::npos);
    EXPECT_EQ(slot.hudTextCache[3].back(), '0');  // no line feed after the last line

    // A drone at rest with values a hair below zero reads zero, never "-0.00".
    slot.roll = -0.0f;
    slot.flightTelemetry.appliedRoll = -0.001f;
    slot.flightTelemetry.rollAssist = -0.0f;
    slot.cachedPosition.y = -0.002f;
    game.RebuildHudPanelTexts(slot);
    EXPECT_NE(slot.hudTextCache[2].find("ROL  0.00 U 0.00 A 0.00\n"), std::string::npos) << slot.hudTextCache[2];
    EXPECT_EQ(slot.hudTextCache[2].find("-0.0"), std::string::npos) << slot.hudTextCache[2];
    EXPECT_EQ(slot.hudTextCache[0].find("-0.0"), std::string::npos) << slot.hudTextCache[0];

    // A refresh writes over the slot's texts: once they have their length, nothing is allocated.
    const std::string before[4] = {slot.hudTextCache[0], slot.hudTextCache[1], slot.hudTextCache[2],
                                   slot.hudTextCache[3]};
    std::uint64_t allocations = 0;
    {
        const testsupport::AllocationCounter counter;
        game.RebuildHudPanelTexts(slot);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(slot.hudTextCache[i], before[i]);
}

// Numbers are written as a stream writes them with std::fixed and the precision, ties and the
// special values included, and a fitted piece is FitHudValue's text.
TEST(HudFormat, NumbersAsTheStreamWritesThemAndFittedPieces) {
    const double values[] = {0.125, 0.375, 2.5, -2.5, 1e21, -1e300, 123.456789, 0.005, 1.0 / 3.0,
                             std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min()};
    for (double v : values) {
        for (int decimals : {-1, 0, 1, 2, 7}) {
            std::ostringstream stream;
            stream << std::fixed << std::setprecision(std::max(0, decimals)) << v;
            std::string expected = stream.str();
            if (expected.size() > 1 && expected[0] == '-' && expected.find_first_not_of("0.", 1) == std::string::npos)
                expected.erase(0, 1);
            EXPECT_EQ(FormatFloat(v, decimals), expected) << v << " with " << decimals;
        }
    }
    std::string text = "stale contents that are longer than the new text";
    AssignConcat(text, "BAL ", Fitted("Balance + Alpha Floor", 12), "|", Fitted("n/a", 5), "|", std::string("end"));
    EXPECT_EQ(text, "BAL " + FitHudValue("Balance + Alpha Floor", 12) + "|" + FitHudValue("n/a", 5) + "|end");
}

// Every label of every panel is followed by a space, whatever the number after it: negative,
// wider than its field, or not finite. The INPUT panel's U and A used to run into a sign.
TEST(HudPanels, EveryLabelKeepsASpaceBeforeItsValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        const char* pitRow;
    };
    const Case cases[] = {
        {-0.09, "PIT -0.09 U -0.09 A -0.09"},
        {0.5, "PIT  0.50 U 0.50 A 0.50"},
        {-1.5, "PIT -1.50 U -1.50 A -1.50"},
        {12.0, "PIT 12.00 U 12.00 A 12.00"},
        {-123.45, "PIT -123.45 U -123.45 A -123.45"},
        {nan, "PIT   nan U nan A nan"},
        {inf, "PIT   inf U inf A inf"},
        {-inf, "PIT  -inf U -inf A -inf"},
    };
    FlitterwingGame game;
    FlitterwingGame::DronePlayerState& slot = game.playerSlots.Append();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitRow);
        const float v = static_cast<float>(c.v);
        FlightTelemetry& t = slot.flightTelemetry;
        for (float* field : {&t.appliedThrottle, &t.appliedPitch, &t.appliedRoll, &t.appliedYaw, &t.hoverThrottle,
                             &t.pitchAssist, &t.rollAssist, &slot.throttle, &slot.pitch, &slot.roll, &slot.yaw,
                             &slot.hoverHeightShift, &slot.cachedPosition.y}) {
            *field = v;
        }
        for (const int hoverMode : {0, 1}) {
            slot.hoverMode = hoverMode;
            game.RebuildHudPanelTexts(slot);
            EXPECT_NE(slot.hudTextCache[2].find(std::string("\n") + c.pitRow + "\n"), std::string::npos)
                << slot.hudTextCache[2];
            for (const std::string& panel : slot.hudTextCache) {
                for (std::size_t i = 0; i + 1 < panel.size(); ++i) {
                    const bool label = std::isupper(static_cast<unsigned char>(panel[i]));
                    EXPECT_FALSE(label && std::string_view("-+.0123456789").find(panel[i + 1]) != std::string_view::npos)
                        << "no space after the label at " << i << " in:\n" << panel;
                }
            }
        }
    }
}

TEST(ControlsTable, WrapCellText) {
    struct Case {
        std::string text;
        std::size_t width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 22, {""}},
        {"anything", 0, {""}},
        {"Toggle Collision Wireframe", 22, {"Toggle Collision", "Wireframe"}},
        {std::string(30, 'x'), 22, {std::string(22, 'x'), std::string(8, 'x')}},
        {std::string(22, 'y'), 22, {std::string(22, 'y')}},
        {"abcdef," + std::string(22, 'z'), 22, {"abcdef," + std::string(15, 'z'), std::string(7, 'z')}},
        {"abcdefghij;klmnopqrstuvwxyz", 22, {"abcdefghij", ";klmnopqrstuvwxyz"}},
        {"abcdefghij, klmnopqrstuvwxyz", 22, {"abcdefghij,", "klmnopqrstuvwxyz"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapCellText(c.text, c.width), c.lines) << c.text;
    EXPECT_EQ(WrapBindings({}, 22), std::vector<std::string>{""});
    EXPECT_EQ(WrapBindings({"W", "S"}, 22), (std::vector<std::string>{"W", "S"}));
}

TEST(ControlsTable, ColumnsAndLabelsOfBindingTrees) {
    ic::Binding composite = ic::Registry::CompositeKeyAxis1D("Throttle");
    composite.children = {ic::Registry::KeyButton("", GLFW_KEY_W, ic::KeyboardLayoutMode(1)),
                          ic::Registry::KeyButton("", GLFW_KEY_S, ic::KeyboardLayoutMode(1))};
    ic::Binding disabled = ic::Registry::KeyButton("Throttle", GLFW_KEY_X, ic::KeyboardLayoutMode(1));
    disabled.enabled = false;
    MappingTableEntry entry;
    AddBindingToTableEntry(composite, entry, false);
    AddBindingToTableEntry(disabled, entry, false);
    AddBindingToTableEntry(ic::Registry::GamepadButton("Throttle", 0, -1), entry, false);
    AddBindingToTableEntry(ic::Registry::GamepadButton("Throttle", 0, 2), entry, false);
    AddBindingToTableEntry(ic::Registry::MouseButton("Throttle", 0), entry, false);
    ASSERT_EQ(entry.columns[0].size(), 3u);
    EXPECT_EQ(entry.columns[0][0], "W");
    EXPECT_EQ(entry.columns[0][1], "S");
    EXPECT_EQ(entry.columns[0][2], "MouseLeft");
    ASSERT_EQ(entry.columns[2].size(), 2u);
    EXPECT_EQ(entry.columns[2][0], "A");
    EXPECT_EQ(entry.columns[2][1].rfind("Gamepad", 0), 0u) << entry.columns[2][1];

    ic::Binding fromAxis;
    fromAxis.type = ic::BindingType::ButtonFromAxis1D;
    fromAxis.children = {ic::Registry::JoystickAxis1D("", 1, 1.0f, -1)};
    EXPECT_EQ(BindingColumn(fromAxis), 1);
    ic::Binding mixed;
    mixed.type = ic::BindingType::CompositeAxis2D;
    mixed.children = {ic::Registry::JoystickAxis1D("", 1, 1.0f, -1), ic::Registry::GamepadAxis1D("", 1, 1.0f, -1)};
    EXPECT_EQ(BindingColumn(mixed), 3);
    ic::Binding composite3;
    composite3.type = ic::BindingType::CompositeAxis3D;
    EXPECT_EQ(BindingColumn(composite3), 3);
    EXPECT_EQ(BindingLabel(disabled), "Unbound");
    EXPECT_EQ(StripKnownPrefix("Mouse", "Mouse "), "Mouse");
    EXPECT_EQ(StripKnownPrefix("Joystick Axes (0, 1)", "Joystick "), "Axes (0, 1)");
}

TEST(ControlsTable, RowsLinesAndScroll) {
    ic::Registry registry;
    registry.maps.emplace_back().name = "Empty";
    ic::MapDesc& map = registry.maps.emplace_back();
    map.name = "Drone";
    ic::ActionDesc& action = map.actions.emplace_back();
    action.name = "ToggleCollisionWireframe";
    action.display = "Toggle Collision Wireframe";
    action.bindings.push_back(ic::Registry::KeyButton(action.name, GLFW_KEY_C, ic::KeyboardLayoutMode(1)));
    map.actions.emplace_back().name = "Unbound Action";
    const auto entries = BuildMappingTableEntries(registry);
    ASSERT_EQ(entries.size(), 4u);  // header, [Drone], two actions; the empty map adds nothing
    EXPECT_EQ(entries[1].label, "[Drone]");
    EXPECT_EQ(entries[3].label, "Unbound Action");
    const auto lines = BuildMappingVisualLines(entries);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].cells[1], FitHudValue("keyboard", 22));
    EXPECT_EQ(lines[0].cells[2].size(), 27u);
    EXPECT_EQ(lines[1].cells[1], "");
    EXPECT_EQ(lines[2].cells[0], FitHudValue("Toggle Collision", 22));
    EXPECT_EQ(lines[3].cells[0], FitHudValue("Wireframe", 22));
    EXPECT_EQ(lines[3].cells[1], std::string(22, ' '));

    EXPECT_EQ(ScrollControlsTable(5, 10, 10, -1.0), 0);  // everything fits
    EXPECT_EQ(ScrollControlsTable(5, 40, 10, 1.0), 2);   // +1 wheel: 3 lines toward the top
    EXPECT_EQ(ScrollControlsTable(1, 40, 10, 1.0), 0);
    EXPECT_EQ(ScrollControlsTable(28, 40, 10, -1.0), 30);
    // Wheel values whose step is no int: clamped first, never converted out of range.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ScrollControlsTable(5, 40, 10, 1e12), 0);
    EXPECT_EQ(ScrollControlsTable(5, 40, 10, -1e12), 30);
    EXPECT_EQ(ScrollControlsTable(5, 40, 10, inf), 0);
    EXPECT_EQ(ScrollControlsTable(5, 40, 10, -inf), 30);
    EXPECT_EQ(ScrollControlsTable(5, 40, 10, std::numeric_limits<double>::quiet_NaN()), 5);
}

// The table files the keys that act from every window, a player's included, under a section that
// says so; the lobby's own keys keep the lobby's title.
TEST(ControlsTable, KeysThatActFromEveryWindowHaveASectionOfTheirOwn) {
    ic::System system;
    DroneInput::BuildSchema(system);
    const std::vector<MappingTableEntry> entries = BuildMappingTableEntries(system.registry);
    std::vector<std::string> sections;  // "title: row, row, ..."
    for (const MappingTableEntry& entry : entries) {
        if (entry.kind == 1) sections.push_back(entry.label + ":");
        if (entry.kind == 2 && !sections.empty()) sections.back() += " " + entry.label + ",";
    }
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(sections[0], "[Any window]: Quit Game, Pause / Resume, Lobby Window Toggle, Toggle UI,");
    EXPECT_EQ(sections[1], "[Lobby]: Cycle Lobby Camera, Binding HUD Toggle,");
    EXPECT_EQ(sections[2].rfind("[Game]: Join, Pause / Resume,", 0), 0u) << sections[2];
    EXPECT_EQ(sections[3].rfind("[Drone]:", 0), 0u) << sections[3];
    EXPECT_EQ(sections[4].rfind("[Camera]:", 0), 0u) << sections[4];
    for (const MappingTableEntry& entry : entries) {
        if (entry.label == "Quit Game") {
            EXPECT_EQ(entry.columns[0], std::vector<std::string>{"T"});
        }
    }

    // A lobby map with only its every-window actions, or only its own, shows one title.
    ic::Registry onlyQuit;
    ic::MapDesc& lobby = onlyQuit.maps.emplace_back();
    lobby.name = "Lobby";
    lobby.actions.emplace_back().name = "QuitGame";
    const auto quitEntries = BuildMappingTableEntries(onlyQuit);
    ASSERT_EQ(quitEntries.size(), 3u);
    EXPECT_EQ(quitEntries[1].label, "[Any window]");
    lobby.actions.front().name = "CycleLobbyCamera";
    const auto cameraEntries = BuildMappingTableEntries(onlyQuit);
    ASSERT_EQ(cameraEntries.size(), 3u);
    EXPECT_EQ(cameraEntries[1].label, "[Lobby]");
}

// C's help text names the camera modes that C alternates between, and no other.
TEST(PlayerTexts, CameraModeHelpNamesTheModesCAlternates) {
    Glimmerstack::Engine engine;  // never run
    FlitterwingGame game;
    FlitterwingGame::DronePlayerState& slot = game.playerSlots.Append();
    FlitterwingGame::DronePlayerState* previous = game.PushActivePlayer(slot);
    DroneControlState pressC;
    pressC.toggleCameraModePressed = true;
    std::set<int> reached;
    for (const int start : {Mounted, OrbitFollow, DebugFly}) {
        slot.cameraMode = start;
        for (int press = 0; press < 4; ++press) {
            game.HandleGlobalActions(engine, pressC);
            reached.insert(slot.cameraMode);
        }
    }
    game.PopActivePlayer(previous);
    EXPECT_EQ(reached, (std::set<int>{Mounted, OrbitFollow}));

    ic::System system;
    DroneInput::BuildSchema(system);
    const ic::ActionDesc* action = system.registry.FindAction("Game", "ToggleCameraMode");
    ASSERT_NE(action, nullptr);
    const struct {
        const char* mode;
        bool reachedByC;
    } names[] = {{"mounted", reached.count(Mounted) > 0}, {"orbit", reached.count(OrbitFollow) > 0},
                 {"debug", reached.count(DebugFly) > 0}};
    for (const auto& name : names) {
        EXPECT_EQ(action->description.find(name.mode) != std::string::npos, name.reachedByC) << name.mode;
    }
}

TEST(LoadingOverlay, TextsAndFontScaling) {
    FlitterwingGame game;
    EXPECT_EQ(game.BuildLoadingProgressText(), "Loading 0%");
    EXPECT_EQ(game.BuildLoadingDetailText(), "Preparing");
    game.loadingDetailText = "";
    EXPECT_EQ(game.BuildLoadingDetailText(), "Preparing");
    game.mapBuildProgress = 1.5f;
    EXPECT_EQ(game.BuildLoadingProgressText(), "Loading 100%");
    game.mapBuildProgress = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(game.BuildLoadingProgressText(), "Loading 0%");
    game.previewActive = true;
    EXPECT_EQ(game.BuildLoadingProgressText(), "Loading 55%");
    EXPECT_EQ(game.BuildLoadingDetailText(), "Preview mode");
    EXPECT_FLOAT_EQ(game.ScaleSplashFontPx(50.0f, 2880, 1800), 50.0f);
    EXPECT_FLOAT_EQ(game.ScaleSplashFontPx(50.0f, 1280, 720), 20.0f);
    EXPECT_FLOAT_EQ(game.ScaleSplashFontPx(50.0f, 320, 200), 12.0f);
    EXPECT_FLOAT_EQ(game.ScaleSplashFontPx(50.0f, 0, 200), 50.0f);
}

TEST(EndMessage, SizesStepDownAFixedLadderWithinOneStepOfTheFit) {
    EXPECT_EQ(EndMessagePixelSize(500.0f, 400.0f, 1000.0f), 500.0f);  // fits: the base size
    EXPECT_EQ(EndMessagePixelSize(500.0f, 1.0f, 0.5f), 500.0f);       // too small to scale by
    EXPECT_EQ(EndMessagePixelSize(500.0f, std::numeric_limits<float>::quiet_NaN(), 100.0f), 500.0f);
    EXPECT_EQ(EndMessagePixelSize(500.0f, 1000.0f, 800.0f), 400.0f);
    EXPECT_EQ(EndMessagePixelSize(500.0f, 1000.0f, 799.0f), 320.0f);
    EXPECT_EQ(EndMessagePixelSize(500.0f, 1e9f, 10.0f), 40.0f);  // never below 40 px

    // "You Crashed!" is 12 cells of about 0.6 em: over a width sweep the size follows the fit
    // from below, within one step of 1.25, and takes at most 13 values.
    const float measured = 12.0f * 0.6f * 500.0f;
    std::set<float> sizes;
    for (int w = 200; w <= 3840; ++w) {
        const float maxW = 0.92f * static_cast<float>(w);
        const float fitted = measured > maxW ? std::max(40.0f, 500.0f * maxW / measured) : 500.0f;
        const float size = EndMessagePixelSize(500.0f, measured, maxW);
        EXPECT_LE(size, fitted) << w;
        EXPECT_GE(size * 1.25f, fitted) << w;
        EXPECT_EQ(size, std::round(size)) << w;
        sizes.insert(size);
    }
    EXPECT_LE(sizes.size(), 13u);
}

// The memory an end message costs: every size laid out adds a font face, 112 measured sample
// glyphs and their atlas pages that stay for the run. A window-width sweep from 200 to 3840 px
// with the game's font stays within a fixed number of sizes and pages.
TEST(EndMessage, AWindowWidthSweepAddsABoundedNumberOfAtlasPages) {
    testsupport::FakeGlyphAtlasBackend backend;
    Glimmerstack::font::GlyphCache cache(&backend);
    Glimmerstack::font::FontMetricsProvider metrics(cache);
    Glimmerstack::font::MonospaceLayout layout(cache, metrics);
    Glimmerstack::font::TextStyle style;
    style.font.path = std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/fonts/FiraMono-Regular.otf";
    style.pixelSize = 500.0f;
    style.alignH = 1;
    style.alignV = 1;
    const std::string text = "You Crashed!";
    const float base = layout.Measure(text, style).x;
    std::vector<Glimmerstack::font::MonospaceLayout::GlyphInstance> glyphs;
    std::vector<Glimmerstack::font::MonospaceLayout::DebugRect> rects;
    std::set<int> sizes;
    for (int w = 200; w <= 3840; w += 2) {
        Glimmerstack::font::TextStyle sized = style;
        sized.pixelSize = EndMessagePixelSize(500.0f, base, 0.92f * static_cast<float>(w));
        layout.Layout(text, 0.5f * static_cast<float>(w), 100.0f, sized, glyphs, rects);
        sizes.insert(static_cast<int>(std::lround(sized.pixelSize)));
    }
    // Sizes that follow the width continuously gave 461 sizes and 1144 pages here.
    EXPECT_LE(sizes.size(), 13u);
    EXPECT_LE(backend.pages.size(), 24u);
}

// The table fits its box at every window width: the text shrinks to 11 px, then device columns
// give way, joystick first. Cell widths as the game's font gives them: half a pixel per pixel of
// size, rounded up.
TEST(ControlsTable, FitsItsBoxByShrinkingThenDroppingDeviceColumns) {
    const auto cellWidthAt = [](float px) { return std::ceil(0.5f * std::round(px)); };
    struct Case {
        int w, h;
        float pixelSize;
        std::array<bool, 4> shown;
    };
    const Case cases[] = {
        {1280, 720, 13.68f, {true, true, true, true}},  // fits as it is
        {800, 450, 12.0f, {true, true, true, true}},    // shrinks
        {640, 360, 13.0f, {true, true, false, true}},   // the grid's cells: the joystick column goes
        {480, 270, 11.0f, {true, true, false, true}},
        {400, 225, 13.0f, {true, true, false, false}},
        {200, 200, 13.0f, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const float W = static_cast<float>(c.w);
        const float base = std::clamp(0.019f * static_cast<float>(std::min(c.w, c.h)), 13.0f, 25.0f);
        const ControlsTableFit fit = FitControlsTable(base, 0.84f * W, 0.9f * W, cellWidthAt);
        EXPECT_NEAR(fit.pixelSize, c.pixelSize, 1e-4f);
        EXPECT_EQ(fit.shown, c.shown);
        const float width = ControlsTableWidth(fit.shown, cellWidthAt(fit.pixelSize), ControlsTableGap(fit.pixelSize));
        if (c.w >= 400) {
            EXPECT_LE(width, 0.9f * W);
        }
        EXPECT_GE(fit.pixelSize, 11.0f);
    }
    EXPECT_EQ(ControlsTableWidth({true, true, true, true}, 10.0f, 14.0f), 930.0f + 42.0f);
    EXPECT_EQ(ControlsTableWidth({true, false, false, false}, 10.0f, 14.0f), 220.0f);
}
