#include "packages/localMultiplayer/LocalMultiplayer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/input/Registry.h"
#include "tests/packages/localMultiplayer/MultiplayerTestFrames.h"

using namespace Glimmerstack::packages::localMultiplayer;
using Glimmerstack::modules::inputCore::Binding;
using Glimmerstack::modules::inputCore::ButtonHandle;
using Glimmerstack::modules::inputCore::ButtonState;
using Glimmerstack::modules::inputCore::KeyboardLayoutMode;
using Glimmerstack::modules::inputCore::RawInputFrame;
using Glimmerstack::modules::inputCore::Registry;
using Glimmerstack::modules::inputCore::System;
using mptest::FrameScript;

namespace {

constexpr int kKeySpace = 32;
constexpr int kKeyA = 65;
constexpr int kKeyEnter = 257;
constexpr int kPadSouth = 0;  // "Fire" on a gamepad
constexpr int kPadStart = 7;  // the join button on a gamepad
constexpr int kPadRightTrigger = 5;

const SourceClaim kKeyboard{SourceKind::KeyboardMouse, 0};
SourceClaim Pad(int id) { return {SourceKind::Gamepad, id}; }
SourceClaim Stick(int id) { return {SourceKind::Joystick, id}; }

// The test's own schema: join is "Sit" in map "Seats"; players read "Fire" and "Boost" of "Play".
System MakeSource(bool fireOnSecondPadButton = false) {
    System source;
    Registry& r = source.registry;
    r.AddMap("Seats");
    Glimmerstack::modules::inputCore::ActionDesc sit = Registry::Button("Sit", "", true);
    sit.bindings = {Registry::KeyButton("Sit", kKeyEnter, KeyboardLayoutMode::ByKeyCode),
                    Registry::GamepadButton("Sit", kPadStart, -1), Registry::JoystickButton("Sit", 0, -1)};
    r.maps[0].actions.push_back(sit);

    r.AddMap("Play");
    Glimmerstack::modules::inputCore::ActionDesc fire = Registry::Button("Fire", "", true);
    fire.bindings = {Registry::KeyButton("Fire", kKeySpace, KeyboardLayoutMode::ByKeyCode),
                     Registry::GamepadButton("Fire", fireOnSecondPadButton ? 1 : kPadSouth, -1)};
    Glimmerstack::modules::inputCore::ActionDesc boost = Registry::Button("Boost", "", true);
    Binding fromAxis = Registry::ButtonFromAxis1D("Boost");
    fromAxis.children[0].gamepadAxis = kPadRightTrigger;
    boost.bindings = {fromAxis};
    r.maps[1].actions = {fire, boost};
    source.RebuildRuntime();
    return source;
}

void Configure(Manager& m, std::vector<std::string> groups = {"default"}) {
    m.Configure(MakeSource(), ActionSchema{"Seats", "Sit"}, std::move(groups));
}

// One frame as the game drives it (no window removal, nobody leaves). Returns the frame's events.
std::vector<Event> RunFrame(Manager& m, const RawInputFrame& frame) {
    m.NewFrame(frame);
    for (const Player& player : m.players) m.EvaluatePlayer(player);
    m.ProcessJoins();
    m.EndFrame();
    return m.events;
}

const ButtonState& PlayerButton(const Manager& m, int id, const char* action) {
    const System* system = m.PlayerRuntimeSystem(id);
    const ButtonHandle handle = system->registry.ResolveButton("Play", action);
    return *system->runtime.GetButton(handle);
}

void ExpectEvent(const Event& e, EventType type, int playerId, SourceClaim claim, std::uint32_t window = 0,
                 const std::string& group = "default") {
    EXPECT_EQ(e.type, type);
    EXPECT_EQ(e.playerId, playerId);
    EXPECT_EQ(e.group, group);
    EXPECT_TRUE(SameClaim(e.claim, claim)) << ClaimLabel(e.claim) << " vs " << ClaimLabel(claim);
    EXPECT_EQ(e.window, window);
}

std::vector<std::string> Labels(const std::vector<SourceClaim>& claims) {
    std::vector<std::string> labels;
    for (const SourceClaim& c : claims) labels.push_back(ClaimLabel(c));
    return labels;
}

}  // namespace

TEST(LocalMultiplayerLabels, SourceLabelsNameKindAndJoystickId) {
    EXPECT_EQ(SourceLabel(SourceKind::KeyboardMouse, 7), "keyboard/mouse");
    EXPECT_EQ(SourceLabel(SourceKind::Gamepad, 3), "gamepad 3");
    EXPECT_EQ(SourceLabel(SourceKind::Joystick, 12), "joystick 12");
    EXPECT_EQ(SourceLabel(static_cast<SourceKind>(9), -2), "joystick -2");
    EXPECT_EQ(ClaimLabel(Pad(0)), "gamepad 0");
    EXPECT_TRUE(SameClaim(SourceClaim{}, kKeyboard));
    EXPECT_FALSE(SameClaim(Pad(0), Stick(0)));
}

TEST(LocalMultiplayerJoin, SoloJoinsDuplicatesAndIdsNeverReused) {
    Manager m;
    Configure(m);
    FrameScript s;
    s.windows = {1, 2};

    s.keys[1] = {kKeyEnter};
    std::vector<Event> ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 1, kKeyboard);
    ASSERT_EQ(m.players.size(), 1u);
    EXPECT_EQ(Labels(m.players[0].claims), std::vector<std::string>{"keyboard/mouse"});
    EXPECT_EQ(m.players[0].group, "default");
    EXPECT_NE(m.PlayerRuntimeSystem(1), nullptr);
    EXPECT_EQ(m.pendingPlayerId, 0);  // solo: nobody pending

    EXPECT_TRUE(RunFrame(m, s.Next()).empty());  // held, not pressed again
    s.keys[1].clear();
    RunFrame(m, s.Next());
    s.keys[2] = {kKeyEnter};  // another window is the same keyboard-and-mouse source
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::DuplicateJoinIgnored, 0, kKeyboard);
    EXPECT_EQ(m.players.size(), 1u);

    s.keys[2].clear();
    s.Pad(0).buttons[kPadStart] = true;
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 2, Pad(0));
    EXPECT_EQ(Labels(m.players[1].claims), std::vector<std::string>{"gamepad 0"});

    ASSERT_TRUE(m.DisconnectPlayer(1));
    EXPECT_FALSE(m.DisconnectPlayer(1));
    s.keys[1] = {kKeyEnter};
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 3, kKeyboard);
    EXPECT_EQ(m.nextPlayerId, 4);
    EXPECT_EQ(m.PlayerRuntimeSystem(1), nullptr);
}

TEST(LocalMultiplayerJoin, OnlyTheFirstPressInCandidateOrderIsHandledAndNotRemembered) {
    Manager m;
    Configure(m);
    FrameScript s;
    s.Pad(0).buttons[kPadStart] = true;
    s.Joystick(1, 2, 0).rawButtons[0] = 1;
    s.keys[1] = {kKeyEnter};
    std::vector<Event> ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 1, kKeyboard);

    // Still held: not a press, so the pads that were too late must press again.
    EXPECT_TRUE(RunFrame(m, s.Next()).empty());
    s.Pad(0).buttons[kPadStart] = false;
    s.pads[1].rawButtons[0] = 0;
    RunFrame(m, s.Next());
    s.pads[1].rawButtons[0] = 1;
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 2, Stick(1));
}

TEST(LocalMultiplayerJoin, CandidatesKeyboardFirstThenEachConnectedJoystickIdOnce) {
    Manager m;
    RawInputFrame frame;
    EXPECT_TRUE(m.CandidateSources().empty());  // an empty frame has no candidates

    frame.keyboardMouseSources.resize(2);
    auto add = [&frame](int id, bool isGamepad, bool connected) {
        auto& pad = frame.gamepads.emplace_back();
        pad.id = id;
        pad.isGamepad = isGamepad;
        pad.connected = connected;
    };
    add(0, true, true);   // id 0 is not taken by the keyboard's index 0
    add(0, false, true);  // same id again: the first record's kind stands
    add(2, true, false);  // not connected
    add(5, false, true);
    m.NewFrame(frame);
    EXPECT_EQ(Labels(m.CandidateSources()), (std::vector<std::string>{"keyboard/mouse", "gamepad 0", "joystick 5"}));
    EXPECT_EQ(m.FindRawGamepad(Pad(0)), &m.lastFrame.gamepads[0]);
    EXPECT_EQ(m.FindRawGamepad(Pad(2)), nullptr);
    EXPECT_EQ(m.FindRawGamepad(kKeyboard), nullptr);

    frame.keyboardMouseSources.clear();
    m.NewFrame(frame);
    EXPECT_EQ(Labels(m.CandidateSources()), (std::vector<std::string>{"gamepad 0", "joystick 5"}));
}

TEST(LocalMultiplayerJoin, MultiJoinCollectsActiveSourcesAndConfirmsOnOwnSource) {
    Manager m;
    Configure(m);
    m.SetJoinMultiEnabled(true);
    FrameScript s;
    s.Pad(0);
    s.Pad(1);
    s.Joystick(3, 2, 2);
    RunFrame(m, s.Next());  // snapshots of every pad at rest

    // The join frame: pad 0 and the joystick are active, but nothing is collected yet.
    s.keys[1] = {kKeyEnter};
    s.pads[0].buttons[kPadSouth] = true;
    s.pads[3].rawButtons[1] = 1;
    std::vector<Event> ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 1, kKeyboard);
    EXPECT_EQ(m.pendingPlayerId, 1);
    EXPECT_EQ(m.pendingGroup, "default");
    EXPECT_TRUE(m.PendingJoinForGroup("default"));

    // Axis changes against the previous frame's end: exactly 0.08 counts, 0.079 does not; the
    // buttons held since the join frame are no fresh activity.
    s.pads[0].axes[0] = 0.08f;
    s.pads[1].axes[0] = 0.079f;
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::SourceAdded, 1, Pad(0));
    EXPECT_EQ(Labels(m.players[0].claims), (std::vector<std::string>{"keyboard/mouse", "gamepad 0"}));

    // Join on an owned source confirms; pad 1 pressing in the same frame comes later in order.
    s.pads[0].buttons[kPadStart] = true;
    s.pads[1].buttons[kPadStart] = true;
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::MultiJoinConfirmed, 1, SourceClaim{});
    EXPECT_EQ(m.pendingPlayerId, 0);
    EXPECT_EQ(m.pendingGroup, "");

    s.pads[1].buttons[kPadStart] = false;
    RunFrame(m, s.Next());
    s.pads[1].buttons[kPadStart] = true;
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 2, Pad(1));
    EXPECT_EQ(m.pendingPlayerId, 2);

    // Pending player 2: a new press on the joystick is collected; the keyboard (held key) and
    // pad 0 (new press) are active but belong to player 1.
    s.pads[0].buttons[kPadSouth] = false;
    RunFrame(m, s.Next());
    s.pads[0].buttons[kPadSouth] = true;
    s.pads[3].rawButtons[0] = 1;
    s.keys[1] = {kKeyA};
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::SourceAdded, 2, Stick(3));

    // A join press on another player's source is refused and the join stays pending.
    s.pads[0].buttons[kPadStart] = false;
    RunFrame(m, s.Next());
    s.pads[0].buttons[kPadStart] = true;
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::DuplicateJoinIgnored, 0, Pad(0));
    EXPECT_EQ(m.pendingPlayerId, 2);

    // The pending player leaving ends the pending join before its event is pushed.
    m.SetPlayerWindow(2, 42);
    ASSERT_TRUE(m.DisconnectPlayer(2));
    EXPECT_EQ(m.pendingPlayerId, 0);
    ExpectEvent(m.events.back(), EventType::PlayerDisconnected, 2, SourceClaim{}, 42);
}

TEST(LocalMultiplayerJoin, FreshActivityDependsOnTheSource) {
    Manager m;
    Configure(m);
    m.SetJoinMultiEnabled(true);
    std::vector<SourceClaim> offered;
    m.claimFilter = [&offered](const Manager&, const std::string& group, const SourceClaim& c) {
        EXPECT_EQ(group, "default");
        offered.push_back(c);
        return c.kind != SourceKind::Joystick || c.index != 6;
    };
    FrameScript s;
    s.Pad(2).buttons[kPadSouth] = true;  // held since before the join
    s.Pad(0).buttons[kPadStart] = true;
    s.keys[1] = {kKeyA};
    std::vector<Event> ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 1, Pad(0));
    EXPECT_TRUE(offered.empty());  // the filter is never asked for a join press

    // The key still held counts for the keyboard; pad 2's old button does not. A joystick that
    // appears with its sticks deflected has no snapshot: no axis activity in its first frame.
    s.Joystick(5, 1, 2).rawAxes = {0.9f, 0.0f};
    s.Joystick(6, 2, 1).rawButtons[1] = 1;  // button 0 would be a join press
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::SourceAdded, 1, kKeyboard);
    EXPECT_EQ(Labels(offered), (std::vector<std::string>{"keyboard/mouse", "joystick 6"}));

    // Unmoved since the last frame's end: still nothing; then a raw axis moves and counts.
    EXPECT_TRUE(RunFrame(m, s.Next()).empty());
    s.pads[5].rawAxes[1] = -0.2f;
    ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::SourceAdded, 1, Stick(5));

    // A mouse movement alone is keyboard-and-mouse activity.
    ASSERT_TRUE(m.DisconnectPlayer(1));
    s.keys[1].clear();
    s.mouseDeltaX = 3.0;
    m.NewFrame(s.Next());
    EXPECT_TRUE(m.ClaimHasFreshActivity(kKeyboard));
    EXPECT_FALSE(m.ClaimHasFreshActivity(Pad(9)));  // no such joystick
    m.NewFrame(s.Next());
    EXPECT_FALSE(m.ClaimHasFreshActivity(kKeyboard));
}

TEST(LocalMultiplayerJoin, GroupsAreTriedInOrderAndAPendingJoinKeepsToItsGroup) {
    // Group "second" joins on Enter or A; "default" on Enter only.
    System source = MakeSource();
    Glimmerstack::modules::inputCore::SyncInputGroupFromActiveBindings(source.registry, "second");
    auto* secondSit = Glimmerstack::modules::inputCore::FindInputGroup(*source.registry.FindAction("Seats", "Sit"), "second");
    secondSit->bindings.push_back(Registry::KeyButton("Sit", kKeyA, KeyboardLayoutMode::ByKeyCode));
    Manager m;
    m.Configure(source, ActionSchema{"Seats", "Sit"}, {"default", "second"});
    FrameScript s;
    auto press = [&](int key) {
        s.keys[1].clear();
        RunFrame(m, s.Next());
        s.keys[1] = {key};
        return RunFrame(m, s.Next());
    };
    ASSERT_EQ(press(kKeyEnter).size(), 1u);

    // A duplicate in the first group ends the frame's joining: "second" is not tried.
    std::vector<Event> ev = press(kKeyEnter);
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::DuplicateJoinIgnored, 0, kKeyboard);

    // While player 1 is pending in "default", a press that only "second" knows is not seen.
    m.SetJoinMode(JoinMode::Multi);
    m.BeginPendingJoin(1, "default");
    EXPECT_TRUE(m.PendingJoinForGroup("default"));
    EXPECT_FALSE(m.PendingJoinForGroup("second"));
    EXPECT_TRUE(press(kKeyA).empty());
    EXPECT_EQ(m.players.size(), 1u);

    // Without a pending join it is, and the keyboard is free in "second".
    m.SetJoinMultiEnabled(false);
    EXPECT_EQ(m.pendingPlayerId, 0);
    EXPECT_EQ(m.joinMode, JoinMode::Solo);
    ev = press(kKeyA);
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 2, kKeyboard, 0, "second");

    // Solo ignores a pending join set from outside.
    m.BeginPendingJoin(1, "default");
    EXPECT_FALSE(m.PendingJoinForGroup("default"));
    ev = press(kKeyEnter);
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::DuplicateJoinIgnored, 0, kKeyboard);
}

TEST(LocalMultiplayerJoin, APendingPlayerThatIsGoneEndsThePendingJoin) {
    Manager m;
    Configure(m);
    m.SetJoinMultiEnabled(true);
    FrameScript s;
    s.Pad(0);
    m.BeginPendingJoin(99, "default");
    EXPECT_TRUE(RunFrame(m, s.Next()).empty());  // collecting finds no player: cleared silently
    EXPECT_EQ(m.pendingPlayerId, 0);
    EXPECT_EQ(m.pendingGroup, "");

    // A press while the pending player is gone is handled as a fresh join.
    m.BeginPendingJoin(99, "default");
    s.pads[0].buttons[kPadStart] = true;
    std::vector<Event> ev = RunFrame(m, s.Next());
    ASSERT_EQ(ev.size(), 1u);
    ExpectEvent(ev[0], EventType::PlayerJoined, 1, Pad(0));
    EXPECT_EQ(m.pendingPlayerId, 1);

    m.SetJoinMultiEnabled(true);  // keeps the pending join
    EXPECT_EQ(m.pendingPlayerId, 1);
    m.CompletePendingJoin();
    ExpectEvent(m.events.back(), EventType::MultiJoinConfirmed, 1, SourceClaim{});
    EXPECT_EQ(m.pendingPlayerId, 0);
}

TEST(LocalMultiplayerJoin, MissingJoinActionNeverJoins) {
    Manager m;
    m.Configure(MakeSource(), ActionSchema{"Seats", "Stand"}, {"default"});
    EXPECT_FALSE(m.joinButton.IsValid());
    FrameScript s;
    s.keys[1] = {kKeyEnter};
    EXPECT_TRUE(RunFrame(m, s.Next()).empty());
    EXPECT_TRUE(m.players.empty());
}

TEST(LocalMultiplayerPlayers, PlayerReadsOnlyItsClaimedSources) {
    Manager m;
    Configure(m);
    FrameScript s;
    s.Pad(0).buttons[kPadStart] = true;
    s.Pad(1);
    RunFrame(m, s.Next());
    ASSERT_EQ(m.players.size(), 1u);
    s.pads[0].buttons[kPadStart] = false;

    // The keyboard's fire key and another pad's fire button mean nothing to a gamepad-0 player.
    s.keys[1] = {kKeySpace};
    s.pads[1].buttons[kPadSouth] = true;
    RunFrame(m, s.Next());
    EXPECT_FALSE(PlayerButton(m, 1, "Fire").down);

    s.pads[0].buttons[kPadSouth] = true;
    RunFrame(m, s.Next());
    EXPECT_TRUE(PlayerButton(m, 1, "Fire").down);
    EXPECT_TRUE(PlayerButton(m, 1, "Fire").pressed);

    // Pass after pass with the group in force, a held button keeps its history: held time grows
    // by dt each frame and the press is counted once.
    for (int frame = 1; frame <= 3; ++frame) {
        RunFrame(m, s.Next());
        const ButtonState& fire = PlayerButton(m, 1, "Fire");
        EXPECT_TRUE(fire.down);
        EXPECT_FALSE(fire.pressed);
        EXPECT_EQ(fire.pressCount, 1u);
        EXPECT_NEAR(fire.heldTime, frame * mptest::kDt, 1e-9);
    }

    // An axis held past its threshold is one press, not one per frame.
    s.pads[0].axes[kPadRightTrigger] = 0.9f;
    for (int frame = 0; frame < 4; ++frame) {
        RunFrame(m, s.Next());
        const ButtonState& boost = PlayerButton(m, 1, "Boost");
        EXPECT_TRUE(boost.down);
        EXPECT_EQ(boost.pressed, frame == 0);
        EXPECT_EQ(boost.pressCount, 1u);
    }
}

TEST(LocalMultiplayerPlayers, APlayerWithSeveralSourcesReadsEachOfThem) {
    Manager m;
    Configure(m);
    const int id = m.AddPlayer("default", Pad(0));
    m.AddClaimToPlayer(*m.FindPlayerById(id), Stick(4));
    m.AddClaimToPlayer(*m.FindPlayerById(id), Pad(2));
    m.AddClaimToPlayer(*m.FindPlayerById(id), Pad(2));  // owned already: no second claim or event
    EXPECT_EQ(Labels(m.players[0].claims), (std::vector<std::string>{"gamepad 0", "joystick 4", "gamepad 2"}));
    ASSERT_EQ(m.events.size(), 3u);
    ExpectEvent(m.events[0], EventType::PlayerJoined, 1, Pad(0));
    ExpectEvent(m.events[2], EventType::SourceAdded, 1, Pad(2));

    FrameScript s;
    s.Pad(0);
    s.Pad(1).buttons[kPadSouth] = true;
    s.Pad(2);
    s.keys[1] = {kKeySpace};
    RunFrame(m, s.Next());
    EXPECT_FALSE(PlayerButton(m, id, "Fire").down);
    for (int pad : {0, 2}) {
        s.pads[0].buttons[kPadSouth] = pad == 0;
        s.pads[2].buttons[kPadSouth] = pad == 2;
        RunFrame(m, s.Next());
        EXPECT_TRUE(PlayerButton(m, id, "Fire").down) << "gamepad " << pad;
    }
}

TEST(LocalMultiplayerPlayers, EvaluatePlayerNeedsASystemForTheId) {
    Manager m;
    Configure(m);
    m.NewFrame(FrameScript().Next());
    const Player stranger{7, "default", {kKeyboard}, 0};
    EXPECT_EQ(m.EvaluatePlayer(stranger), nullptr);
    EXPECT_EQ(m.FindPlayerById(7), nullptr);
    m.SetPlayerWindow(7, 3);  // no such player: nothing
    EXPECT_TRUE(m.players.empty());
}

TEST(LocalMultiplayerPlayers, RefreshKeepsPlayersAndAppliesNewBindings) {
    Manager m;
    Configure(m);
    FrameScript s;
    s.Pad(0).buttons[kPadStart] = true;
    RunFrame(m, s.Next());
    s.pads[0].buttons[kPadStart] = false;
    s.pads[0].buttons[1] = true;
    RunFrame(m, s.Next());
    EXPECT_FALSE(PlayerButton(m, 1, "Fire").down);

    m.RefreshRuntimeSystem(MakeSource(/*fireOnSecondPadButton=*/true));
    ASSERT_EQ(m.players.size(), 1u);
    EXPECT_EQ(Labels(m.players[0].claims), std::vector<std::string>{"gamepad 0"});
    RunFrame(m, s.Next());
    EXPECT_TRUE(PlayerButton(m, 1, "Fire").down);
}

// A source with a second input group "p2" in which Fire is on the pad's second button; the
// source shows `shown` as its active group, as the bindings editor leaves it.
System MakeSourceWithGroupP2(const std::string& shown) {
    System source = MakeSource();
    Glimmerstack::modules::inputCore::ActionDesc* fire = source.registry.FindAction("Play", "Fire");
    Glimmerstack::modules::inputCore::GetOrCreateInputGroup(*fire, "p2").bindings = {
        Registry::GamepadButton("Fire", 1, -1)};
    Glimmerstack::modules::inputCore::ActivateInputGroup(source.registry, shown);
    source.RebuildRuntime();
    return source;
}

TEST(LocalMultiplayerPlayers, TheGroupGoesInOnRefreshAndOnAChangeOfGroup) {
    struct Case {
        const char* shownBySource;  // the source's active group at the refresh
        const char* playerGroup;    // the player's group from the frame after the refresh
        bool firesOnSouth;          // Fire on button 0 ("default") or on button 1 ("p2")
    } cases[] = {
        {"p2", "default", true},   // a refresh brings the source's other group: the player's own goes back
        {"default", "p2", false},  // a change of group takes effect at the next evaluation
        {"p2", "p2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shownBySource) + " / " + c.playerGroup);
        Manager m;
        m.Configure(MakeSourceWithGroupP2("default"), ActionSchema{"Seats", "Sit"}, {"default"});
        FrameScript s;
        s.Pad(0).buttons[kPadStart] = true;
        RunFrame(m, s.Next());
        ASSERT_EQ(m.players.size(), 1u);
        s.pads[0].buttons[kPadStart] = false;
        RunFrame(m, s.Next());

        m.RefreshRuntimeSystem(MakeSourceWithGroupP2(c.shownBySource));
        m.players[0].group = c.playerGroup;
        for (int button : {kPadSouth, 1}) {
            s.pads[0].buttons[kPadSouth] = button == kPadSouth;
            s.pads[0].buttons[1] = button == 1;
            RunFrame(m, s.Next());
            EXPECT_EQ(PlayerButton(m, 1, "Fire").down, (button == kPadSouth) == c.firesOnSouth) << button;
        }
        // Back to "default" without a refresh: button 0 fires again.
        m.players[0].group = "default";
        s.pads[0].buttons[kPadSouth] = true;
        s.pads[0].buttons[1] = false;
        RunFrame(m, s.Next());
        EXPECT_TRUE(PlayerButton(m, 1, "Fire").down);
    }
}

TEST(LocalMultiplayerJoin, TheJoinSystemTakesTheTriedGroupAfterARefresh) {
    // The source shows "p2", where nobody bound the join action: joining is tried in "default"
    // and must read that group's bindings, not the ones the source showed.
    Manager m;
    Configure(m);
    FrameScript s;
    s.Pad(0);
    RunFrame(m, s.Next());
    System source = MakeSource();
    Glimmerstack::modules::inputCore::ActivateInputGroup(source.registry, "p2");
    source.RebuildRuntime();
    m.RefreshRuntimeSystem(source);
    s.pads[0].buttons[kPadStart] = true;
    RunFrame(m, s.Next());
    ASSERT_EQ(m.players.size(), 1u);
    EXPECT_EQ(Labels(m.players[0].claims), std::vector<std::string>{"gamepad 0"});
}

TEST(LocalMultiplayerPlayers, InvalidWindowsRemovePlayersInOrderWithEvents) {
    Manager m;
    Configure(m);
    const std::uint32_t windows[] = {10, 11, 0, 12};
    for (std::uint32_t window : windows) {
        const int id = m.AddPlayer("default", Pad(static_cast<int>(window)));
        m.SetPlayerWindow(id, window);
    }
    m.BeginPendingJoin(2, "default");
    m.events.clear();

    const std::set<std::uint32_t> alive{12};
    m.RemovePlayersWithInvalidWindows([&alive](std::uint32_t w) { return alive.count(w) != 0; });
    ASSERT_EQ(m.events.size(), 2u);
    ExpectEvent(m.events[0], EventType::PlayerDisconnected, 1, SourceClaim{}, 10);
    ExpectEvent(m.events[1], EventType::PlayerDisconnected, 2, SourceClaim{}, 11);
    ASSERT_EQ(m.players.size(), 2u);
    EXPECT_EQ(m.players[0].id, 3);  // window 0 is never asked about nor removed
    EXPECT_EQ(m.players[1].id, 4);
    EXPECT_EQ(m.playerSystems.size(), 2u);
    EXPECT_EQ(m.PlayerRuntimeSystem(2), nullptr);
    EXPECT_EQ(m.pendingPlayerId, 0);

    // Events live for one frame even when the caller never clears them.
    m.NewFrame(FrameScript().Next());
    EXPECT_TRUE(m.events.empty());
}

TEST(LocalMultiplayerPlayers, SnapshotsFollowTheConnectedJoysticks) {
    Manager m;
    FrameScript s;
    m.NewFrame(s.Next());
    m.EndFrame();
    EXPECT_TRUE(m.axisSnapshots.empty());

    s.Joystick(4, 0, 3).rawAxes = {0.1f, 0.2f, 0.3f};
    s.Pad(1).axes[2] = -0.5f;
    RawInputFrame frame = s.Next();
    frame.gamepads.push_back(frame.gamepads[0]);  // a later record of the same id replaces it
    frame.gamepads.back().gamepadAxes[2] = 0.25f;
    m.NewFrame(frame);
    m.EndFrame();
    ASSERT_EQ(m.axisSnapshots.size(), 2u);
    EXPECT_EQ(m.axisSnapshots[1].gamepadAxes[2], 0.25f);
    EXPECT_EQ(m.axisSnapshots[4].rawAxisCount, 3);
    EXPECT_EQ(m.axisSnapshots[4].rawAxes, (std::vector<float>{0.1f, 0.2f, 0.3f}));

    s.pads.erase(4);
    m.NewFrame(s.Next());
    m.EndFrame();
    EXPECT_EQ(m.axisSnapshots.count(4), 0u);
}
