/*
 * Turns held state set by a test into RawInputFrame values, finding pressed and released edges by
 * comparing with what the previous Next() saw. A test edits the public fields, then calls Next()
 * once per simulated frame. Each call saves the current keys and pads as the new previous state,
 * so calls must follow frame order.
 */
#pragma once
// Scripted raw frames for the multiplayer tests: the test sets what is held now and each Next()
// builds a frame whose edges compare against the previous call. No joystick exists on the build
// machines, so every pad is a synthetic record.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/input/RawInputFrame.h"

namespace mptest {

using namespace Glimmerstack::modules::inputCore;

inline constexpr double kDt = 0.016;

struct PadInput {
    bool isGamepad = true;
    bool buttons[kGamepadButtonCount] = {};
    float axes[kGamepadAxisCount] = {};
    std::vector<std::uint8_t> rawButtons;
    std::vector<float> rawAxes;
};

class FrameScript {
public:
    std::vector<std::uint32_t> windows{1};
    std::map<std::uint32_t, std::set<int>> keys;  // held keys by window id
    double mouseDeltaX = 0.0;                     // first window; cleared by Next()
    std::map<int, PadInput> pads;                 // by joystick id; frame order is ascending id

    // operator[] creates a default pad on first use. Later calls keep its held buttons and only
    // overwrite isGamepad, so raw vectors sized by Joystick() survive.
    PadInput& Pad(int id, bool isGamepad = true) {
        PadInput& pad = pads[id];
        pad.isGamepad = isGamepad;
        return pad;
    }
    // Growing keeps existing raw values, and new slots start at zero.
    PadInput& Joystick(int id, int buttons, int axes) {
        PadInput& pad = Pad(id, false);
        pad.rawButtons.resize(static_cast<std::size_t>(buttons), 0);
        pad.rawAxes.resize(static_cast<std::size_t>(axes), 0.0f);
        return pad;
    }

    RawInputFrame Next(double dt = kDt) {
        RawInputFrame frame;
        frame.dt = dt;
        for (std::uint32_t id : windows) {
            KeyboardMouseSource& w = frame.keyboardMouseSources.emplace_back();
            w.windowId = id;
            // Example: a key kept in keys for two calls and then removed is pressed in frame one,
            // down in frames one and two, and released in frame three.
            for (int k = 0; k < kKeyCount; ++k) {
                const bool now = keys[id].count(k) != 0;
                const bool before = previousKeys_[id].count(k) != 0;
                w.state.keysDown[k] = now;
                w.state.keysPressed[k] = now && !before;
                w.state.keysReleased[k] = !now && before;
            }
        }
        // Only the first window gets the mouse delta. keyboardMouse is copied after the delta is
        // set, so it carries it too.
        if (!frame.keyboardMouseSources.empty()) {
            frame.keyboardMouseSources[0].state.mouseDeltaX = mouseDeltaX;
            frame.keyboardMouse = frame.keyboardMouseSources[0].state;
        }
        for (const auto& [id, pad] : pads) frame.gamepads.push_back(Record(id, pad));
        previousKeys_ = keys;
        previousPads_ = pads;
        // Keys and pads persist across calls, but a mouse delta lasts one frame.
        mouseDeltaX = 0.0;
        return frame;
    }

private:
    std::map<std::uint32_t, std::set<int>> previousKeys_;
    std::map<int, PadInput> previousPads_;

    // A pad missing from the previous frame reads all previous buttons as released, so anything
    // held counts as newly pressed. A pad erased from pads just vanishes from later frames.
    RawGamepadState Record(int id, const PadInput& pad) {
        const auto before = previousPads_.find(id);
        const PadInput* prev = before == previousPads_.end() ? nullptr : &before->second;
        RawGamepadState r;
        r.connected = true;
        r.isGamepad = pad.isGamepad;
        r.id = id;
        r.name = pad.isGamepad ? "Pad" : "Stick";
        for (int b = 0; b < kGamepadButtonCount; ++b) {
            r.gamepadButtons[b] = pad.buttons[b];
            r.prevGamepadButtons[b] = prev && prev->buttons[b];
        }
        for (int a = 0; a < kGamepadAxisCount; ++a) r.gamepadAxes[a] = pad.axes[a];
        r.rawButtonCount = static_cast<std::int32_t>(pad.rawButtons.size());
        r.rawAxisCount = static_cast<std::int32_t>(pad.rawAxes.size());
        r.rawButtons = pad.rawButtons;
        r.prevRawButtons = prev ? prev->rawButtons : std::vector<std::uint8_t>(pad.rawButtons.size(), 0);
        r.rawAxes = pad.rawAxes;
        return r;
    }
};

}  // namespace mptest
