/*
 * Runs local multiplayer joining and per-player input evaluation on top of one configured input
 * system. The manager keeps a join system, evaluated once per candidate source with a filter that
 * permits only that source, to read whether the join action was pressed there. A press either
 * makes a new player, whose system is a copy of the join system, or, while a multi-join is
 * pending, confirms the pending player or gives it the pressed source. Each player's system is
 * evaluated on `lastFrame` filtered to its claims. State shared across calls is the frame kept by
 * NewFrame, the event list, the pending player and group, the cached active groups and the axis
 * snapshots taken by EndFrame for the next frame's activity test.
 */
#include "packages/localMultiplayer/LocalMultiplayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/input/Registry.h"

namespace Glimmerstack::packages::localMultiplayer {

using modules::inputCore::ActivateInputGroup;
using modules::inputCore::kGamepadAxisCount;
using modules::inputCore::kGamepadButtonCount;
using modules::inputCore::kKeyCount;
using modules::inputCore::kMouseButtonCount;
using modules::inputCore::KeyboardMouseState;

// [SECTION] Labels and claims

std::string SourceLabel(SourceKind kind, int index) {
    // Any kind other than the two named ones gets the joystick label, so a value outside the enum
    // still yields a string.
    switch (kind) {
        case SourceKind::KeyboardMouse: return "keyboard/mouse";
        case SourceKind::Gamepad: return "gamepad " + std::to_string(index);
        default: return "joystick " + std::to_string(index);
    }
}

std::string ClaimLabel(const SourceClaim& claim) { return SourceLabel(claim.kind, claim.index); }

bool SameClaim(const SourceClaim& a, const SourceClaim& b) { return a.kind == b.kind && a.index == b.index; }

namespace {

// Held state counts as well as new presses, so a key held for many frames keeps the keyboard and
// mouse active every frame; scrolling counts only on the vertical axis.
bool AnyFreshKeyboardMouse(const KeyboardMouseState& s) {
    for (int k = 0; k < kKeyCount; ++k)
        if (s.keysDown[k] || s.keysPressed[k]) return true;
    for (int b = 0; b < kMouseButtonCount; ++b)
        if (s.mouseDown[b] || s.mousePressed[b]) return true;
    return s.mouseDeltaX != 0.0 || s.mouseDeltaY != 0.0 || s.scrollDeltaY != 0.0;
}

// Only a button that is down now and was up in the previous record counts; a held button does not.
bool AnyNewGamepadButton(const modules::inputCore::RawGamepadState& pad) {
    for (int b = 0; b < kGamepadButtonCount; ++b)
        if (pad.gamepadButtons[b] && !pad.prevGamepadButtons[b]) return true;
    return false;
}

// A raw button without a previous value cannot tell a new press from a held one.
bool AnyNewRawButton(const modules::inputCore::RawGamepadState& pad) {
    // The count is clamped to the range from 0 to the vector size: a rawButtonCount of -1 gives 0,
    // and a count of 20 with 16 stored buttons gives 16.
    const std::size_t count = std::min<std::size_t>(std::max(pad.rawButtonCount, 0), pad.rawButtons.size());
    for (std::size_t b = 0; b < count; ++b)
        if (pad.rawButtons[b] != 0 && b < pad.prevRawButtons.size() && pad.prevRawButtons[b] == 0) return true;
    return false;
}

// The threshold is inclusive: with 0.08, an axis going from 0.43 to 0.52 (difference 0.09) counts,
// but one going from 0.43 to 0.50 (difference 0.07) does not.
bool Moved(float now, float before, float threshold) { return std::fabs(now - before) >= threshold; }

}  // namespace

// [SECTION] Configuration and frame cycle

void Manager::Configure(const System& source, ActionSchema actionSchema, std::vector<std::string> groups) {
    // The schema must be stored before the refresh, because the refresh resolves `joinButton` from
    // `schema.map` and `schema.joinAction`.
    schema = std::move(actionSchema);
    joinGroups = std::move(groups);
    RefreshRuntimeSystem(source);
}

void Manager::RefreshRuntimeSystem(const System& source) {
    joinSystem.registry = source.registry;
    joinSystem.RebuildRuntime();
    // Clearing the cached group makes the next EvaluateClaim activate its group again on the new
    // registry.
    joinActiveGroup.reset();
    // Resolved on the join system's new registry; players' systems copied from the join system
    // later take this registry too.
    joinButton = joinSystem.registry.ResolveButton(schema.map, schema.joinAction);
    for (auto& [id, system] : playerSystems) {
        system.registry = source.registry;
        system.RebuildRuntime();
    }
    // The new registries hold the source's active bindings: every group goes in again.
    playerActiveGroups.clear();
}

void Manager::NewFrame(const RawInputFrame& frame) {
    // Every later step of the frame reads this copy: player evaluation, join reading, candidate
    // sources, activity tests and the EndFrame snapshot.
    lastFrame = frame;
    // Events live only until the next NewFrame, so the caller must read them before then.
    events.clear();
    auto start = [](System& system) {
        system.runtime.NewFrame();
        system.ClearSourceCache();
    };
    start(joinSystem);
    for (auto& [id, system] : playerSystems) start(system);
}

void Manager::EndFrame() { CaptureJoystickAxisSnapshots(); }

void Manager::CaptureJoystickAxisSnapshots() {
    // Updated in place, so that the same joysticks frame after frame reuse their nodes and axis
    // storage; `valid` marks what this frame saw, and whatever it did not see goes.
    for (auto& [id, snap] : axisSnapshots) snap.valid = false;
    // Only connected records are snapshotted, so a pad that disconnects loses its snapshot at this
    // frame's end; if one id appears in two records, the later record wins.
    for (const RawGamepadState& pad : lastFrame.gamepads) {
        if (!pad.connected) continue;
        JoystickAxisSnapshot& snap = axisSnapshots[pad.id];
        snap.valid = true;
        snap.rawAxisCount = pad.rawAxisCount;
        // Gamepad axes are copied for raw joysticks too, but ClaimHasFreshActivity compares them
        // only when the pad is a gamepad.
        std::copy(std::begin(pad.gamepadAxes), std::end(pad.gamepadAxes), std::begin(snap.gamepadAxes));
        snap.rawAxes = pad.rawAxes;
    }
    std::erase_if(axisSnapshots, [](const auto& entry) { return !entry.second.valid; });
}

// [SECTION] Players

Manager::System* Manager::EvaluatePlayer(const Player& player) {
    // Null after the player's removal, or for a Player value whose id never joined through
    // AddPlayer.
    System* system = PlayerRuntimeSystem(player.id);
    if (!system) return nullptr;
    // Activation keeps the evaluation state of unchanged bindings, so the group goes in only when
    // the system is new or refreshed or the player's group changed: activating it again on
    // unchanged bindings would copy them for nothing.
    auto active = playerActiveGroups.find(player.id);
    if (active == playerActiveGroups.end() || active->second != player.group) {
        ActivateInputGroup(system->registry, player.group);
        playerActiveGroups.insert_or_assign(player.id, player.group);
    }
    // The member filter is reused so that evaluating every player every frame does not build a new
    // filter each time.
    FillFilterForClaims(player.claims, playerFilter);
    system->Evaluate(lastFrame, playerFilter);
    return system;
}

namespace {

// Enables the claim's device class. A lone claim pins the single joystick id; a player's list of
// claims collects ids, so several pads of one player all pass.
void PermitClaim(modules::inputCore::InputSourceFilter& filter, const SourceClaim& claim, bool alone) {
    // Each call enables one class and never disables one, so a list of claims enables the union of
    // their classes.
    switch (claim.kind) {
        case SourceKind::KeyboardMouse:
            filter.allowKeyboardMouse = true;
            filter.keyboardMouseWindowId = 0;  // every window's keyboard and mouse
            break;
        case SourceKind::Gamepad:
            filter.allowGamepad = true;
            if (alone)
                filter.gamepadJoystickId = claim.index;
            else
                filter.gamepadJoystickIds.push_back(claim.index);
            break;
        case SourceKind::Joystick:
            filter.allowJoystick = true;
            if (alone)
                filter.joystickId = claim.index;
            else
                filter.joystickIds.push_back(claim.index);
            break;
        default: break;  // no class enabled: every device is permitted
    }
}

}  // namespace

Manager::InputSourceFilter Manager::FilterForClaim(const SourceClaim& claim) const {
    InputSourceFilter filter;
    // With one claim the single-id fields are used; EvaluateClaim builds this filter for every
    // join read.
    PermitClaim(filter, claim, true);
    return filter;
}

Manager::InputSourceFilter Manager::FilterForClaims(const std::vector<SourceClaim>& claims) const {
    InputSourceFilter filter;
    FillFilterForClaims(claims, filter);
    return filter;
}

void Manager::FillFilterForClaims(const std::vector<SourceClaim>& claims, InputSourceFilter& filter) {
    // The id lists keep their storage: a filter refilled every frame allocates nothing.
    std::vector<std::int32_t> padIds = std::move(filter.gamepadJoystickIds);
    std::vector<std::int32_t> stickIds = std::move(filter.joystickIds);
    padIds.clear();
    stickIds.clear();
    filter = InputSourceFilter{};
    filter.gamepadJoystickIds = std::move(padIds);
    filter.joystickIds = std::move(stickIds);
    // Passing false makes every joystick claim append to a list, so a player with pads 0 and 2
    // gets both ids in `gamepadJoystickIds`.
    for (const SourceClaim& claim : claims) PermitClaim(filter, claim, false);
}

Manager::System* Manager::PlayerRuntimeSystem(int id) {
    auto it = playerSystems.find(id);
    // The pointer is into a std::map node, so it stays valid until that id is erased, even when
    // other players are added.
    return it == playerSystems.end() ? nullptr : &it->second;
}

const Manager::System* Manager::PlayerRuntimeSystem(int id) const {
    auto it = playerSystems.find(id);
    return it == playerSystems.end() ? nullptr : &it->second;
}

Player* Manager::FindPlayerById(int id) {
    auto it = std::find_if(players.begin(), players.end(), [id](const Player& p) { return p.id == id; });
    // The pointer is into the `players` vector: AddPlayer's push_back and any removal can
    // invalidate it.
    return it == players.end() ? nullptr : &*it;
}

const Player* Manager::FindPlayerById(int id) const {
    auto it = std::find_if(players.begin(), players.end(), [id](const Player& p) { return p.id == id; });
    return it == players.end() ? nullptr : &*it;
}

void Manager::SetPlayerWindow(int id, std::uint32_t window) {
    // An unknown id is ignored without an event.
    if (Player* player = FindPlayerById(id)) player->window = window;
}

void Manager::PushEvent(EventType type, const Player& player, SourceClaim claim) {
    // The event copies id, group and window now, so later changes to the player do not alter it.
    events.push_back(Event{type, player.id, player.group, claim, player.window});
}

void Manager::RemovePlayersWithInvalidWindows(const std::function<bool(std::uint32_t)>& isValid) {
    std::size_t i = 0;
    // `i` advances only when the player stays, because erasing shifts the rest down; `isValid` is
    // never called for window 0.
    while (i < players.size()) {
        if (players[i].window == 0 || isValid(players[i].window))
            ++i;
        else
            RemovePlayerAt(i);  // the next player moves into position i
    }
}

bool Manager::DisconnectPlayer(int id) {
    auto it = std::find_if(players.begin(), players.end(), [id](const Player& p) { return p.id == id; });
    // An unknown id returns false and pushes no event.
    if (it == players.end()) return false;
    RemovePlayerAt(static_cast<std::size_t>(it - players.begin()));
    return true;
}

void Manager::RemovePlayerAt(std::size_t position) {
    // A copy, because the erase destroys the element whose fields the disconnect event needs.
    const Player removed = players[position];
    // Removing the pending player ends the pending join without a confirm event.
    if (removed.id == pendingPlayerId) ClearPendingJoin();
    players.erase(players.begin() + static_cast<std::ptrdiff_t>(position));
    playerSystems.erase(removed.id);
    playerActiveGroups.erase(removed.id);
    PushEvent(EventType::PlayerDisconnected, removed, SourceClaim{});
}

// [SECTION] Joining

void Manager::ProcessJoins() {
    // While pending, no other group is tried: joiners in other groups wait until the multi-join is
    // confirmed or cleared.
    if (MultiJoinPending()) {
        // A copy: handling the press may clear the pending group while it is in use.
        const std::string group = pendingGroup;
        if (!TryJoinGroup(group)) CollectPendingJoinSources();
        return;
    }
    // Groups are tried in configured order; with groups "a" and "b", a press found in "a" means
    // "b" is not evaluated this frame.
    for (const std::string& group : joinGroups)
        if (TryJoinGroup(group)) return;
}

bool Manager::TryJoinGroup(const std::string& group) {
    // Refilled for every group because FillCandidateSources clears the vector first.
    FillCandidateSources(joinCandidates);
    for (const SourceClaim& candidate : joinCandidates) {
        // The first source in candidate order with a press decides, keyboard and mouse before
        // joysticks; a second source pressed in the same frame is not handled this frame.
        if (ReadJoinPressed(group, candidate)) return HandleJoinSource(group, candidate);
    }
    return false;
}

// Every path returns true, so TryJoinGroup returns true exactly when some candidate had a press.
bool Manager::HandleJoinSource(const std::string& group, const SourceClaim& claim) {
    if (MultiJoinPending()) {
        // A press in another group while a join is pending is consumed with no event.
        if (group != pendingGroup) return true;
        if (Player* pending = FindPlayerById(pendingPlayerId)) {
            // Pressing join again on a source the pending player already owns confirms the join.
            if (PlayerHasClaim(*pending, claim)) {
                PushEvent(EventType::MultiJoinConfirmed, *pending, SourceClaim{});
                ClearPendingJoin();
            } else if (IsClaimUsedForGroup(group, claim)) {
                PushEvent(EventType::DuplicateJoinIgnored, Player{0, group, {}, 0}, claim);
            } else {
                AddClaimToPlayer(*pending, claim);
            }
            return true;
        }
        ClearPendingJoin();  // the pending player left: the press starts over as a fresh join
    }
    // Each source can be owned only once per group; the duplicate event carries the group and
    // source but no player.
    if (IsClaimUsedForGroup(group, claim)) {
        PushEvent(EventType::DuplicateJoinIgnored, Player{0, group, {}, 0}, claim);
        return true;
    }
    const int id = AddPlayer(group, claim);
    // In Multi mode the new player becomes the pending one, collecting sources until it is
    // confirmed.
    if (joinMode == JoinMode::Multi) BeginPendingJoin(id, group);
    return true;
}

int Manager::AddPlayer(std::string group, SourceClaim claim) {
    // Ids only grow, so a removed player's id is never handed out again.
    const int id = nextPlayerId++;
    players.push_back(Player{id, std::move(group), {claim}, 0});
    // The join system still has the group active in which the press was read.
    System& system = playerSystems[id];
    // Copy-assigned over the default-constructed map entry; rebuilding then starts its runtime as
    // RefreshRuntimeSystem does.
    system = joinSystem;
    system.RebuildRuntime();
    playerActiveGroups.erase(id);  // a new system: its first evaluation activates the group
    // `players.back()` is the player just pushed.
    PushEvent(EventType::PlayerJoined, players.back(), claim);
    return id;
}

void Manager::AddClaimToPlayer(Player& player, const SourceClaim& claim) {
    // A source the player already owns is skipped without an event.
    if (PlayerHasClaim(player, claim)) return;
    player.claims.push_back(claim);
    PushEvent(EventType::SourceAdded, player, claim);
}

std::vector<SourceClaim> Manager::CandidateSources() const {
    std::vector<SourceClaim> candidates;
    FillCandidateSources(candidates);
    return candidates;
}

void Manager::FillCandidateSources(std::vector<SourceClaim>& candidates) const {
    candidates.clear();
    // All keyboard and mouse sources, however many, become one claim with index 0.
    if (!lastFrame.keyboardMouseSources.empty()) candidates.push_back(SourceClaim{SourceKind::KeyboardMouse, 0});
    // The keyboard and mouse also carry index 0, so only joystick claims take a joystick id.
    auto joystickTaken = [&candidates](int id) {
        return std::any_of(candidates.begin(), candidates.end(), [id](const SourceClaim& c) {
            return c.kind != SourceKind::KeyboardMouse && c.index == id;
        });
    };
    for (const RawGamepadState& pad : lastFrame.gamepads) {
        // A joystick id repeated in the frame is listed once, with the kind of its first connected
        // record.
        if (!pad.connected || joystickTaken(pad.id)) continue;
        candidates.push_back(SourceClaim{pad.isGamepad ? SourceKind::Gamepad : SourceKind::Joystick, pad.id});
    }
}

bool Manager::ClaimHasFreshActivity(const SourceClaim& claim) const {
    if (claim.kind == SourceKind::KeyboardMouse) {
        return std::any_of(lastFrame.keyboardMouseSources.begin(), lastFrame.keyboardMouseSources.end(),
                           [](const auto& source) { return AnyFreshKeyboardMouse(source.state); });
    }
    // A disconnected or absent joystick never has activity.
    const RawGamepadState* pad = FindRawGamepad(claim);
    if (!pad) return false;
    if (AnyNewGamepadButton(*pad) || AnyNewRawButton(*pad)) return true;

    auto found = axisSnapshots.find(claim.index);
    // Without a snapshot, as in the first frame after a pad connects, axes cannot count; only new
    // button presses can.
    if (found == axisSnapshots.end() || !found->second.valid) return false;
    const JoystickAxisSnapshot& snap = found->second;
    if (pad->isGamepad) {
        for (int a = 0; a < kGamepadAxisCount; ++a)
            if (Moved(pad->gamepadAxes[a], snap.gamepadAxes[a], axisActivityThreshold)) return true;
    }
    // Only axes present on both sides are compared: six axes now against a snapshot of four
    // compare the first four.
    const std::size_t n = std::min({pad->rawAxes.size(), static_cast<std::size_t>(std::max(pad->rawAxisCount, 0)),
                                    static_cast<std::size_t>(std::max(snap.rawAxisCount, 0)), snap.rawAxes.size()});
    for (std::size_t a = 0; a < n; ++a)
        if (Moved(pad->rawAxes[a], snap.rawAxes[a], axisActivityThreshold)) return true;
    return false;
}

void Manager::CollectPendingJoinSources() {
    Player* pending = FindPlayerById(pendingPlayerId);
    // The pending player is gone, so the pending state is dropped.
    if (!pending) {
        ClearPendingJoin();
        return;
    }
    const std::string group = pending->group;
    for (const SourceClaim& candidate : CandidateSources()) {
        // The pending player is itself in the group, so sources it already owns are skipped here
        // too.
        if (!ClaimHasFreshActivity(candidate) || IsClaimUsedForGroup(group, candidate)) continue;
        // The veto is consulted only when set and only after the activity and ownership tests
        // pass.
        if (claimFilter && !claimFilter(*this, group, candidate)) continue;
        AddClaimToPlayer(*pending, candidate);
    }
}

void Manager::BeginPendingJoin(int id, const std::string& group) {
    // The mode is not checked here; MultiJoinPending also requires Multi mode, so a pending id set
    // in Solo mode has no effect.
    pendingPlayerId = id;
    pendingGroup = group;
}

bool Manager::PendingJoinForGroup(const std::string& group) const {
    return MultiJoinPending() && pendingGroup == group;
}

void Manager::CompletePendingJoin() {
    // With no pending join, id 0 matches no player, so nothing is pushed; the state is cleared
    // either way.
    if (const Player* pending = FindPlayerById(pendingPlayerId))
        PushEvent(EventType::MultiJoinConfirmed, *pending, SourceClaim{});
    ClearPendingJoin();
}

void Manager::ClearPendingJoin() {
    // Id 0 alone makes MultiJoinPending false.
    pendingPlayerId = 0;
    pendingGroup.clear();
}

void Manager::EvaluateClaim(const std::string& group, const SourceClaim& claim) {
    // As for a player: the group goes in again only when another one was active.
    if (joinActiveGroup != group) {
        ActivateInputGroup(joinSystem.registry, group);
        joinActiveGroup = group;
    }
    // The filter permits only this claim's source, so the button read next reflects only that
    // device.
    joinSystem.Evaluate(lastFrame, FilterForClaim(claim));
}

bool Manager::ReadJoinPressed(const std::string& group, const SourceClaim& claim) {
    EvaluateClaim(group, claim);
    const modules::inputCore::ButtonState* state = joinSystem.runtime.GetButton(joinButton);
    // A missing state, as for an unresolved join button, reads as not pressed.
    return state && state->pressed;
}

bool Manager::PlayerHasClaim(const Player& player, const SourceClaim& claim) const {
    return std::any_of(player.claims.begin(), player.claims.end(),
                       [&claim](const SourceClaim& owned) { return SameClaim(owned, claim); });
}

bool Manager::IsClaimUsedForGroup(const std::string& group, const SourceClaim& claim) const {
    return std::any_of(players.begin(), players.end(),
                       [&](const Player& p) { return p.group == group && PlayerHasClaim(p, claim); });
}

const Manager::RawGamepadState* Manager::FindRawGamepad(const SourceClaim& claim) const {
    if (claim.kind == SourceKind::KeyboardMouse) return nullptr;
    for (const RawGamepadState& pad : lastFrame.gamepads)
        if (pad.connected && pad.id == claim.index) return &pad;
    return nullptr;
}

void Manager::SetJoinMode(JoinMode mode) {
    joinMode = mode;
    // Leaving Multi mode drops a pending join without a confirm event; the player stays.
    if (mode != JoinMode::Multi) ClearPendingJoin();
}

void Manager::SetJoinMultiEnabled(bool enabled) { SetJoinMode(enabled ? JoinMode::Multi : JoinMode::Solo); }

}  // namespace Glimmerstack::packages::localMultiplayer
