#pragma once
// The flight HUD's own state: the text renderer every HUD and loading-screen text goes through,
// the HUD text styles, the frame-rate statistics and the controls table's scroll position. The
// game decides what the HUD says (panel texts, end message, loading texts) and when; this part
// draws it.
//
// Drawing needs the GL context that the window renderer made current and a renderer frame
// (Begin .. End, or one the call opens itself where said). Init and Destroy run once, from the
// game's initialisation and shutdown; Destroy releases the renderer's GL objects while the hidden
// context is current. Main thread only.

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "engine/font/FontTypes.h"
#include "engine/input/Registry.h"
#include "game/FlitterwingGame_Hud.h"
#include "packages/hudText/HudTextRenderer.h"

namespace Flitterwing {

// Frames and fixed steps per second over the last five seconds of frame time. The running sums
// change by adding on append and subtracting on removal; the two windows drop their oldest
// frames while they hold more than five seconds.
class HudStatistics {
public:
    // Adds a frame of `dt` seconds in which `fixedSteps` fixed steps ran. A frame time that is
    // not finite or not above 0 changes nothing and returns false: its steps belong to the next
    // valid frame.
    bool AddFrame(double dt, int fixedSteps);

    double Fps() const { return hudFps; }
    double Ups() const { return hudUps; }
    std::size_t FrameCount() const { return hudFrameTimes.size(); }
    int StepTotal() const { return hudStepTotal; }

private:
    double hudFps = 0.0;
    double hudUps = 0.0;
    std::deque<double> hudFrameTimes;
    double hudFrameSeconds = 0.0;
    std::deque<double> hudStepFrameTimes;
    std::deque<int> hudStepCounts;  // parallel to hudStepFrameTimes
    double hudStepSeconds = 0.0;
    int hudStepTotal = 0;
};

// A fingerprint of everything the controls table's lines are made of: each map's name, its
// actions' names and display names and their binding trees (every field a label or a column is
// read from) and the keyboard layout's names of the keys bound, which change with the layout.
// Walks the registry without allocating.
std::uint64_t ControlsTableFingerprint(const Glimmerstack::modules::inputCore::Registry& registry,
                                       const Glimmerstack::modules::inputCore::KeyboardLayout& layout);

// The controls table's visual lines (BuildMappingVisualLines of BuildMappingTableEntries) of the
// registry last asked for, built again only when its fingerprint changes: an edit in the bindings
// editor, a loaded bindings file or another keyboard layout shows at the next call, while the
// frames between reuse the lines.
class ControlsTableLines {
public:
    const std::vector<MappingVisualLine>& Get(const Glimmerstack::modules::inputCore::Registry& registry,
                                              const Glimmerstack::modules::inputCore::KeyboardLayout& layout);
    // How many times the lines were built.
    int BuildCount() const { return builds; }

private:
    std::vector<MappingVisualLine> lines;
    std::uint64_t fingerprint = 0;
    int builds = 0;
};

class FlightHud {
public:
    // The HUD font on every style, the end message's size and centring, and the renderer.
    void Init();
    void Destroy();

    // Feeds the statistics; see HudStatistics::AddFrame.
    bool AddFrame(double dt, int fixedSteps) { return statistics.AddFrame(dt, fixedSteps); }
    const HudStatistics& Statistics() const { return statistics; }

    // A renderer frame over a `width` x `height` target for one drawing scope: opened with the
    // renderer's Begin, or joined when `join` is set and a frame is open already, and ended by
    // the scope that opened it on every way out, an exception from the font included. The frame
    // holds the state to put back, which names the target being drawn: put back later, by the
    // renderer's destructor after the target is gone, it would bind deleted framebuffer names.
    class Frame {
    public:
        Frame(FlightHud& hud, int width, int height, bool join = false);
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        // False when the renderer could not begin: nothing may be drawn.
        bool IsOpen() const { return open; }

    private:
        FlightHud& hud;
        bool owned = false;
        bool open = false;
    };

    // The four corner panels (FLIGHT, ASSIST, INPUT, STATUS), all boxes first, then the texts.
    // `layouts` are the texts' kept layouts (see KeptTextLayout), one per panel.
    void DrawPanels(const std::string (&texts)[4],
                    std::array<Glimmerstack::packages::hudText::KeptTextLayout, 4>& layouts, int w, int h);
    // Centred on the window, red for a crash and yellow otherwise, shrunk to 92 % of the width.
    void DrawEndMessage(const std::string& text, bool crashed, int w, int h);
    // The controls table of `registry`, scrolled by `wheel` (3 lines a step; positive moves
    // towards the top). Opens and ends its own renderer frame when none is open.
    void DrawControlsTable(int w, int h, const Glimmerstack::modules::inputCore::Registry& registry, double wheel);
    // Index of the table's first drawn line: one position for every window that draws the table.
    int ControlsTableScroll() const { return controlsTableScroll; }

    // Loading overlay, inside a frame: a quad whose corners are fractions of the target's size,
    // and a text of the HUD font centred at a position given the same way. Empty texts draw nothing.
    void DrawLoadingQuad(const std::array<glm::vec2, 4>& corners, const glm::vec4& color, int width, int height);
    void DrawLoadingText(const std::string& text, float pixelSize, const glm::vec4& color, const glm::vec2& pos,
                         int width, int height);
    // Any text at window pixels, inside a frame; an empty text draws nothing.
    void DrawText(std::string_view text, const Glimmerstack::font::TextStyle& style, float x, float y);

private:
    // What the controls table's look takes from the target's size, made again when that changes.
    struct ControlsTableLayout {
        int width = 0;
        int height = 0;
        ControlsTableFit fit;
        float cellWidth = 0.0f;
        float lineHeight = 0.0f;
        Glimmerstack::font::TextStyle title;
        std::array<Glimmerstack::font::TextStyle, 3> lines;  // by line kind: header, map title, action
    };
    void LayOutControlsTable(int w, int h);

    Glimmerstack::packages::hudText::HudTextRenderer hudText;
    Glimmerstack::font::TextStyle hudTextStyle;
    Glimmerstack::font::TextStyle controlsTextStyle;
    Glimmerstack::font::TextStyle endMessageTextStyle;
    // Working copies of the styles above, kept so that a frame's texts copy no font path.
    Glimmerstack::font::TextStyle drawStyle;
    HudStatistics statistics;
    int controlsTableScroll = 0;
    ControlsTableLines controlsTableLines;
    ControlsTableLayout controlsTableLayout;
    Glimmerstack::modules::inputCore::GlfwKeyboardLayout keyboardLayout;
};

}  // namespace Flitterwing
