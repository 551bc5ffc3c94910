#pragma once
// Local multiplayer: players joining on an input source that nobody in their input group owns
// (the keyboard and mouse of all windows as one source, a gamepad, a raw joystick), owning the
// sources they claimed, each with a copy of the input system evaluated only on those sources.
//
// The manager reports nothing in text: every outcome is a result or an Event in `events`,
// which the caller reads and clears. It never creates or closes windows either: the caller
// creates a player's output window on PlayerJoined, hands its id over with SetPlayerWindow, and
// tells RemovePlayersWithInvalidWindows which ids still name a window.
//
// One frame, in this order:
//   NewFrame(frame); RemovePlayersWithInvalidWindows(isValid) and handle events;
//   EvaluatePlayer(p) for each player; DisconnectPlayer(id) for leavers and handle events;
//   ProcessJoins() and handle events; EndFrame().
// After any change of the configured system's bindings: RefreshRuntimeSystem(source).
//
// Player ids start at 1 and are never reused; 0 means no player, window 0 no window.
// Main thread only; nothing is locked.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/InputCore.h"
#include "engine/input/RawInputFrame.h"
#include "engine/input/SourceAvailability.h"
#include "engine/input/System.h"

namespace Glimmerstack::packages::localMultiplayer {

enum class SourceKind : std::int32_t {
    KeyboardMouse = 0,  // the keyboard and mouse of every output window, as one source
    Gamepad = 1,        // a joystick with a gamepad mapping, read as a gamepad only
    Joystick = 2,       // a joystick without one, read through its raw buttons and axes
};

// A source a player owns. `index` is the GLFW joystick id; 0 for the keyboard and mouse.
struct SourceClaim {
    SourceKind kind = SourceKind::KeyboardMouse;
    std::int32_t index = 0;
};

struct Player {
    std::int32_t id = 0;
    std::string group;                // the input group its system evaluates with
    std::vector<SourceClaim> claims;  // in order of claiming; the first is the joining source
    std::uint32_t window = 0;         // output window id, 0 for none
};

enum class EventType : std::int32_t {
    PlayerJoined = 0,
    MultiJoinConfirmed = 1,
    PlayerDisconnected = 2,
    SourceAdded = 3,
    DuplicateJoinIgnored = 4,
};

// `playerId`, `group` and `window` are those of the player at the moment of the push.
// MultiJoinConfirmed and PlayerDisconnected carry a value-initialised claim that means nothing;
// DuplicateJoinIgnored has no player (id 0, window 0) and carries the pressed source.
struct Event {
    EventType type = EventType::PlayerJoined;
    std::int32_t playerId = 0;
    std::string group;
    SourceClaim claim;
    std::uint32_t window = 0;
};

enum class JoinMode : std::int32_t {
    Solo = 0,   // every join press on a free source makes a new one-source player
    Multi = 1,  // a new player stays pending and collects further sources until confirmed
};

struct ActionSchema {
    std::string map;
    std::string joinAction;
};

// One joystick's axes at the end of a frame, the reference for the next frame's activity test.
struct JoystickAxisSnapshot {
    bool valid = false;
    std::int32_t rawAxisCount = 0;
    float gamepadAxes[modules::inputCore::kGamepadAxisCount] = {};
    std::vector<float> rawAxes;
};

// "keyboard/mouse", "gamepad N" or "joystick N".
std::string SourceLabel(SourceKind kind, int index);
std::string ClaimLabel(const SourceClaim& claim);
bool SameClaim(const SourceClaim& a, const SourceClaim& b);

class Manager {
public:
    using System = modules::inputCore::System;
    using RawInputFrame = modules::inputCore::RawInputFrame;
    using RawGamepadState = modules::inputCore::RawGamepadState;
    using InputSourceFilter = modules::inputCore::InputSourceFilter;
    using ClaimFilter = std::function<bool(const Manager&, const std::string& group, const SourceClaim&)>;

    ActionSchema schema;
    std::vector<std::string> joinGroups;
    JoinMode joinMode = JoinMode::Solo;
    RawInputFrame lastFrame;
    System joinSystem;
    std::map<int, System> playerSystems;
    modules::inputCore::ButtonHandle joinButton;
    std::vector<Player> players;
    std::vector<Event> events;
    std::int32_t nextPlayerId = 1;
    std::int32_t pendingPlayerId = 0;
    std::string pendingGroup;
    std::map<int, JoystickAxisSnapshot> axisSnapshots;
    float axisActivityThreshold = 0.08f;
    // Optional veto on the sources a pending multi-join collects by activity; never asked for a
    // join press.
    ClaimFilter claimFilter;

    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // --- Configuration and frame cycle -------------------------------------------------------
    // Players, mode and pending join stay as they are.
    void Configure(const System& source, ActionSchema actionSchema, std::vector<std::string> groups);
    // The join system and every player's system take a copy of `source`'s registry and start
    // from rest; players keep their ids, groups and claims.
    void RefreshRuntimeSystem(const System& source);
    // Keeps a copy of the frame, empties `events` and starts a pass in every system. Evaluates
    // nothing.
    void NewFrame(const RawInputFrame& frame);
    void EndFrame();
    void CaptureJoystickAxisSnapshots();

    // --- Players -------------------------------------------------------------------------------
    // Evaluates the player's system on the last frame restricted to its claims, after activating
    // the player's group when the system is new or refreshed or the group is not the one it
    // activated last. Only id, group and claims are read. Null when no system is held for that id.
    System* EvaluatePlayer(const Player& player);
    InputSourceFilter FilterForClaim(const SourceClaim& claim) const;
    // An empty list gives the filter that permits every device.
    InputSourceFilter FilterForClaims(const std::vector<SourceClaim>& claims) const;
    System* PlayerRuntimeSystem(int id);
    const System* PlayerRuntimeSystem(int id) const;
    Player* FindPlayerById(int id);
    const Player* FindPlayerById(int id) const;
    void SetPlayerWindow(int id, std::uint32_t window);
    void PushEvent(EventType type, const Player& player, SourceClaim claim);
    // Removes, in order, every player whose non-zero window `isValid` rejects. A player without
    // a window is never removed here. `isValid` must be callable once a windowed player exists.
    void RemovePlayersWithInvalidWindows(const std::function<bool(std::uint32_t)>& isValid);
    bool DisconnectPlayer(int id);

    // --- Joining ---------------------------------------------------------------------------------
    // At most one join press per frame is handled; while a multi-join is pending only its group
    // is tried, and a frame without a press there lets the pending player collect active sources.
    void ProcessJoins();
    bool TryJoinGroup(const std::string& group);
    bool HandleJoinSource(const std::string& group, const SourceClaim& claim);
    int AddPlayer(std::string group, SourceClaim claim);
    void AddClaimToPlayer(Player& player, const SourceClaim& claim);
    // The keyboard and mouse first (when any window exists), then each connected joystick id
    // once, in frame order, with the kind of its first record.
    std::vector<SourceClaim> CandidateSources() const;
    // Held keys, held mouse buttons and mouse movement count; joystick buttons only when newly
    // pressed; axes when they moved by the threshold since the last EndFrame.
    bool ClaimHasFreshActivity(const SourceClaim& claim) const;
    void CollectPendingJoinSources();
    void BeginPendingJoin(int id, const std::string& group);
    bool PendingJoinForGroup(const std::string& group) const;
    void CompletePendingJoin();
    void ClearPendingJoin();
    void EvaluateClaim(const std::string& group, const SourceClaim& claim);
    bool ReadJoinPressed(const std::string& group, const SourceClaim& claim);
    bool PlayerHasClaim(const Player& player, const SourceClaim& claim) const;
    bool IsClaimUsedForGroup(const std::string& group, const SourceClaim& claim) const;
    // Null for the keyboard and mouse, or when no connected record has that joystick id.
    const RawGamepadState* FindRawGamepad(const SourceClaim& claim) const;
    void SetJoinMode(JoinMode mode);
    void SetJoinMultiEnabled(bool enabled);

private:
    bool MultiJoinPending() const { return joinMode == JoinMode::Multi && pendingPlayerId != 0; }
    void RemovePlayerAt(std::size_t position);
    static void FillFilterForClaims(const std::vector<SourceClaim>& claims, InputSourceFilter& filter);
    void FillCandidateSources(std::vector<SourceClaim>& candidates) const;

    // The group last activated in each player's system and in the join system; a system that is
    // new or refreshed has none.
    std::map<int, std::string> playerActiveGroups;
    std::optional<std::string> joinActiveGroup;
    InputSourceFilter playerFilter;         // refilled for every player evaluation
    std::vector<SourceClaim> joinCandidates;  // refilled for every group a join is tried in
};

}  // namespace Glimmerstack::packages::localMultiplayer
