/*
 * Draws the flight HUD's text layer: four corner panels, the centred end message, a scrollable
 * table of the current key bindings and the loading overlay, and keeps rolling five-second frame
 * and fixed-step rates. Init must run before drawing and Destroy after the last draw. Drawing
 * happens inside a Frame, which joins a text frame that is already open or begins and ends its
 * own. The draw calls share `drawStyle` as scratch, so a style taken from it is only good until
 * the next call. The controls table is rebuilt only when a fingerprint of the registry and key
 * names changes, and is laid out again only when the size changes.
 */
#include "game/FlightHud.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/input/BindingUtils.h"

#include "game/FlitterwingGame_Hud.h"

namespace Flitterwing {

namespace {
constexpr double kStatisticsWindowSeconds = 5.0;
const char* const kHudFont = "assets/fonts/FiraMono-Regular.otf";
const glm::vec4 kPanelTextColor{0.92f, 0.98f, 0.94f, 1.0f};
const glm::vec4 kPanelBoxColor{0.02f, 0.04f, 0.055f, 0.78f};
}  // namespace

// [SECTION] Statistics ---------------------------------------------------------------------------------

bool HudStatistics::AddFrame(double dt, int fixedSteps) {
    // A non-finite or non-positive delta leaves every statistic as it was, and false is returned.
    if (!std::isfinite(dt) || dt <= 0.0) return false;
    hudFrameTimes.push_back(dt);
    hudFrameSeconds += dt;
    hudStepFrameTimes.push_back(dt);
    hudStepCounts.push_back(fixedSteps);
    hudStepTotal += fixedSteps;
    hudStepSeconds += dt;
    // Oldest frames drop until at most five seconds remain, so the rates follow the last five
    // seconds only.
    while (hudFrameSeconds > kStatisticsWindowSeconds && !hudFrameTimes.empty()) {
        hudFrameSeconds -= hudFrameTimes.front();
        hudFrameTimes.pop_front();
    }
    while (hudStepSeconds > kStatisticsWindowSeconds && !hudStepFrameTimes.empty()) {
        hudStepSeconds -= hudStepFrameTimes.front();
        hudStepFrameTimes.pop_front();
        hudStepTotal -= hudStepCounts.front();
        hudStepCounts.pop_front();
    }
    // For example, 300 frames over 5.0 s give 60 fps, and 600 fixed steps over the same 5.0 s give
    // 120 updates per second.
    hudFps = hudFrameSeconds > 0.0 ? static_cast<double>(hudFrameTimes.size()) / hudFrameSeconds : 0.0;
    hudUps = hudStepSeconds > 0.0 ? hudStepTotal / hudStepSeconds : 0.0;
    return true;
}

// [SECTION] Life ----------------------------------------------------------------------------------------

void FlightHud::Init() {
    // All three styles share the HUD font at weight 400.
    for (Glimmerstack::font::TextStyle* style : {&hudTextStyle, &controlsTextStyle, &endMessageTextStyle}) {
        style->font.path = kHudFont;
        style->font.weight = 400;
    }
    // The end message starts at 500 px, centred on both axes, and DrawEndMessage shrinks it to fit
    // the window width.
    endMessageTextStyle.pixelSize = 500.0f;
    endMessageTextStyle.alignH = 1;
    endMessageTextStyle.alignV = 1;
    endMessageTextStyle.debugFlags = 0;
    controlsTableLayout = {};
    hudText.Initialize();
}

void FlightHud::Destroy() { hudText.Shutdown(); }

FlightHud::Frame::Frame(FlightHud& owner, int width, int height, bool join) : hud(owner) {
    // Joins only when asked to and a frame is already open; a joined frame is not owned, so it is
    // not ended here.
    open = join && hud.hudText.InFrame();
    if (open) return;
    // If Begin fails, the frame stays closed and callers must draw nothing.
    owned = hud.hudText.Begin(width, height);
    open = owned;
}

FlightHud::Frame::~Frame() {
    if (owned) hud.hudText.End();
}

// [SECTION] Panels and end message ----------------------------------------------------------------------

void FlightHud::DrawPanels(const std::string (&texts)[4],
                           std::array<Glimmerstack::packages::hudText::KeptTextLayout, 4>& layouts, int w, int h) {
    const float W = static_cast<float>(w);
    const float H = static_cast<float>(h);
    Glimmerstack::font::TextStyle& style = drawStyle;
    style = hudTextStyle;
    // The text size is 2.4% of the smaller side, clamped to 18..34 px; at 1920x1080 it is 25.92
    // px, and the margin is max(14, 18.14) = 18.14 px.
    const float s = std::min(34.0f, std::max(18.0f, 0.024f * std::min(W, H)));
    style.pixelSize = s;
    style.color = kPanelTextColor;
    style.lineHeightOverride = 1.18f * s;
    style.useLineHeightOverride = true;
    style.debugFlags = 0;
    const float m = std::max(14.0f, 0.7f * s);
    struct HudPanel {
        const std::string* text;
        float x, y;
        int alignH, alignV;
    };
    // Panels 0 to 3 sit in the top-left, top-right, bottom-left and bottom-right corners;
    // alignment 0 anchors at the start, 2 at the end.
    const HudPanel panels[4] = {{&texts[0], m, m, 0, 0},
                                {&texts[1], W - m, m, 2, 0},
                                {&texts[2], m, H - m, 0, 2},
                                {&texts[3], W - m, H - m, 2, 2}};
    float cw = 0.0f, lh = 0.0f, baseline = 0.0f;
    hudText.GetCellMetrics(style, cw, lh, baseline);
    const float px = std::max(10.0f, 0.42f * s);
    const float py = std::max(7.0f, 0.3f * s);
    for (const HudPanel& panel : panels) {
        std::size_t columns = 0, rows = 1, current = 0;
        // Box size counts characters per line times the cell width, so an empty text still gives
        // one row of zero columns.
        for (char ch : *panel.text) {
            if (ch == '\n') {
                ++rows;
                current = 0;
            } else {
                columns = std::max(columns, ++current);
            }
        }
        float left, right, top, bottom;
        AlignedSpan(panel.x, static_cast<float>(columns) * cw, panel.alignH, left, right);
        AlignedSpan(panel.y, static_cast<float>(rows) * lh, panel.alignV, top, bottom);
        const auto clampTo = [](float v, float limit) { return std::min(std::max(v, 0.0f), limit); };
        // All boxes are drawn before any text so no box covers a neighbour's text, and each box is
        // clamped to the window.
        hudText.DrawRectPx(clampTo(left - px, W), clampTo(top - py, H), clampTo(right + px, W),
                           clampTo(bottom + py, H), kPanelBoxColor);
    }
    for (std::size_t i = 0; i < std::size(panels); ++i) {
        const HudPanel& panel = panels[i];
        style.alignH = panel.alignH;
        style.alignV = panel.alignV;
        hudText.DrawTextKept(layouts[i], *panel.text, style, panel.x, panel.y, 0.0f);
    }
}

void FlightHud::DrawEndMessage(const std::string& text, bool crashed, int w, int h) {
    if (text.empty()) return;
    const float W = static_cast<float>(w);
    const float H = static_cast<float>(h);
    Glimmerstack::font::TextStyle& endStyle = drawStyle;
    endStyle = endMessageTextStyle;
    // Red when crashed, yellow otherwise.
    endStyle.color = crashed ? glm::vec4(1.0f, 0.16f, 0.08f, 1.0f) : glm::vec4(1.0f, 0.93f, 0.18f, 1.0f);
    // The width passed is 92% of the window, so a long message is scaled to fit across it.
    endStyle.pixelSize = EndMessagePixelSize(endStyle.pixelSize, hudText.Measure(text, endStyle).x, 0.92f * W);
    hudText.DrawText(text, endStyle, 0.5f * W, 0.5f * H, 0.0f);
}

void FlightHud::DrawText(std::string_view text, const Glimmerstack::font::TextStyle& style, float x, float y) {
    if (text.empty()) return;
    hudText.DrawText(text, style, x, y, 0.0f);
}

// [SECTION] Controls table -------------------------------------------------------------------------------

namespace {

namespace ic = Glimmerstack::modules::inputCore;

// Folds values into one 64-bit hash, used only to tell whether the controls table must be rebuilt.
class Fingerprint {
public:
    void Add(std::uint64_t value) { hash = Glimmerstack::font::HashStep(hash, value); }
    void AddInt(std::int64_t value) { Add(static_cast<std::uint64_t>(value)); }
    void AddFloat(float value) {
        std::uint32_t bits = 0;
        // Hashes the float's bit pattern, so 0.0 and -0.0 count as different.
        std::memcpy(&bits, &value, sizeof bits);
        Add(bits);
    }
    void AddText(std::string_view text) {
        // The length goes in first, so a text cannot run together with the next value to give the
        // same stream.
        Add(text.size());
        Add(std::hash<std::string_view>{}(text));
    }
    std::uint64_t Value() const { return hash; }

private:
    std::uint64_t hash = 0;
};

void AddBinding(Fingerprint& f, const ic::Binding& b, const ic::KeyboardLayout& layout) {
    f.AddInt(static_cast<int>(b.type));
    f.AddInt(b.enabled);
    for (std::int32_t v : {b.glfwKey, b.glfwScanCode, b.glfwMouseButton, b.gamepadIndex, b.gamepadButton,
                           b.gamepadAxis, b.gamepadAxisX, b.gamepadAxisY, b.joystickId, b.joystickButton,
                           b.joystickAxis, b.joystickAxisX, b.joystickAxisY, b.joystickAxisZ}) {
        f.AddInt(v);
    }
    for (const std::string* text : {&b.gamepadGuid, &b.gamepadName, &b.joystickGuid, &b.joystickName}) f.AddText(*text);
    f.AddInt(b.axisToButtonUseMin);
    f.AddInt(b.axisToButtonUseMax);
    f.AddFloat(b.axisToButtonMin);
    f.AddFloat(b.axisToButtonMax);
    // Only what the table labels: the layout has no name to give for an unbound key slot.
    if (b.type == ic::BindingType::KeyButton && b.enabled && !ic::IsBindingEmpty(b)) {
        const char* name = layout.KeyName(b.glfwKey, b.glfwScanCode);
        f.AddText(name != nullptr ? std::string_view(name) : std::string_view());
    }
    // The child count goes in before the children, so moving a binding between levels changes the
    // hash.
    f.Add(b.children.size());
    for (const ic::Binding& child : b.children) AddBinding(f, child, layout);
}

}  // namespace

std::uint64_t ControlsTableFingerprint(const ic::Registry& registry, const ic::KeyboardLayout& layout) {
    Fingerprint f;
    // Counts precede each list, for the same reason as in AddBinding.
    f.Add(registry.maps.size());
    for (const ic::MapDesc& map : registry.maps) {
        f.AddText(map.name);
        f.Add(map.actions.size());
        for (const ic::ActionDesc& action : map.actions) {
            f.AddText(action.name);
            f.AddText(action.display);
            f.Add(action.bindings.size());
            for (const ic::Binding& binding : action.bindings) AddBinding(f, binding, layout);
        }
    }
    return f.Value();
}

const std::vector<MappingVisualLine>& ControlsTableLines::Get(const ic::Registry& registry,
                                                              const ic::KeyboardLayout& layout) {
    const std::uint64_t now = ControlsTableFingerprint(registry, layout);
    // The `builds == 0` test forces the first build even if the stored fingerprint happens to
    // equal the new one.
    if (builds == 0 || now != fingerprint) {
        lines = BuildMappingVisualLines(BuildMappingTableEntries(registry));
        fingerprint = now;
        ++builds;
    }
    return lines;
}

void FlightHud::LayOutControlsTable(int w, int h) {
    ControlsTableLayout& layout = controlsTableLayout;
    // The layout is cached per window size; the same size reuses the last fit.
    if (layout.width == w && layout.height == h) return;
    const float W = static_cast<float>(w);
    const float H = static_cast<float>(h);

    // `lines[2]` serves as the working style while fitting and ends up as the style for rows that
    // are neither kind 0 nor kind 1.
    Glimmerstack::font::TextStyle& style = layout.lines[2];
    style = controlsTextStyle;
    // 1.9% of the smaller side, clamped to 13..25 px; at 1080 high that is 20.52 px.
    style.pixelSize = std::clamp(0.019f * std::min(W, H), 13.0f, 25.0f);
    style.alignH = 0;
    style.alignV = 0;
    style.color = kPanelTextColor;
    style.lineHeightOverride = 1.22f * style.pixelSize;
    style.useLineHeightOverride = true;
    style.debugFlags = 0;
    float cw = 0.0f, lh = 0.0f, baseline = 0.0f;
    const auto cellWidthAt = [&](float px) {
        // Each probe changes the working style's size, so the metrics are read again below at the
        // chosen size.
        style.pixelSize = px;
        hudText.GetCellMetrics(style, cw, lh, baseline);
        return cw;
    };
    // By reference, so the std::function holds no copy of the lambda (no allocation).
    layout.fit = FitControlsTable(style.pixelSize, 0.84f * W, 0.9f * W, std::ref(cellWidthAt));
    style.pixelSize = layout.fit.pixelSize;
    style.lineHeightOverride = 1.22f * style.pixelSize;
    hudText.GetCellMetrics(style, cw, lh, baseline);

    layout.lines[0] = style;
    layout.lines[0].color = {0.70f, 0.90f, 1.00f, 1.00f};
    layout.lines[1] = style;
    layout.lines[1].color = {1.00f, 0.90f, 0.50f, 0.94f};
    layout.title = style;
    layout.title.alignH = 1;
    layout.cellWidth = cw;
    layout.lineHeight = lh;
    layout.width = w;
    layout.height = h;
}

void FlightHud::DrawControlsTable(int w, int h, const Glimmerstack::modules::inputCore::Registry& registry,
                                  double wheel) {
    const std::vector<MappingVisualLine>& lines = controlsTableLines.Get(registry, keyboardLayout);
    // An empty table or a zero-sized window draws nothing.
    if (lines.empty() || w <= 0 || h <= 0) return;
    // Joins the caller's open frame if there is one, or opens one just for the table.
    const Frame frame(*this, w, h, true);
    if (!frame.IsOpen()) return;
    const float W = static_cast<float>(w);
    const float H = static_cast<float>(h);

    LayOutControlsTable(w, h);
    const ControlsTableLayout& layout = controlsTableLayout;
    const ControlsTableFit& fit = layout.fit;
    const float pixelSize = fit.pixelSize;
    const float cw = layout.cellWidth;
    const float lh = layout.lineHeight;

    const int L = static_cast<int>(lines.size());
    if (L > 0) {
        const float gap = ControlsTableGap(pixelSize);
        const float T = ControlsTableWidth(fit.shown, cw, gap);
        const float padX = std::max(14.0f, 0.7f * pixelSize);
        const float padY = std::max(10.0f, 0.55f * pixelSize);
        const float titleHeight = 1.55f * lh;
        // Row area: 74% of the height minus title and padding, at least one line and at most all
        // lines. At 1080 px with lh 25 and 40 lines, it is about 738 px, so 29 rows show.
        float V = std::max(0.74f * H - titleHeight - 2.0f * padY, lh);
        V = std::min(V, static_cast<float>(L) * lh);
        const int visible = std::max(1, static_cast<int>(std::floor(V / lh)));
        // `range` is how far the first visible row can move; it is zero when everything fits.
        controlsTableScroll = ScrollControlsTable(controlsTableScroll, L, visible, wheel);
        const int range = L - visible;

        // The box is capped at 90% of the width and centred, and the table is centred inside it.
        const float B = std::min(2.0f * padX + T, 0.9f * W);
        const float x0 = (W - B) * 0.5f;
        const float boxH = V + titleHeight + 2.0f * padY;
        const float y0 = (H - boxH) * 0.5f;
        const float tx = x0 + (B - T) * 0.5f;
        const float ry = y0 + padY + titleHeight;
        hudText.DrawRectPx(x0, y0, x0 + B, y0 + boxH, {0.02f, 0.04f, 0.055f, 0.84f});
        // Header band behind the first visible row.
        hudText.DrawRectPx(tx - 0.35f * padX, ry - 0.18f * lh, tx + T + 0.35f * padX, ry + 1.05f * lh,
                           {0.10f, 0.14f, 0.15f, 0.62f});
        // The scroll bar appears only when the rows overflow the area by more than a pixel.
        if (static_cast<float>(L) * lh > V + 1.0f) {
            const float sx = x0 + B - 0.5f * padX;
            const float sw = std::max(3.0f, 0.16f * pixelSize);
            hudText.DrawRectPx(sx, ry, sx + sw, ry + V, {1.0f, 1.0f, 1.0f, 0.2f});
            // The thumb's share of the track equals the visible share of rows, and it is never
            // shorter than a line: V=500 with 1000 px of rows gives 250.
            const float thumb = std::max(V * V / std::max(1.0f, static_cast<float>(L) * lh), lh);
            const float f = range > 0 ? static_cast<float>(controlsTableScroll) / static_cast<float>(range) : 0.0f;
            const float thumbY = ry + (V - thumb) * f;
            hudText.DrawRectPx(sx, thumbY, sx + sw, thumbY + thumb, {0.92f, 0.98f, 0.94f, 0.55f});
        }
        hudText.DrawTextCached("CONTROLS", layout.title, W * 0.5f, y0 + 0.75f * padY, 0.0f);

        const GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
        GLint savedBox[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, savedBox);
        glEnable(GL_SCISSOR_TEST);
        // GL counts scissor y from the bottom, hence H - (ry + V); rows cut at the area's edge are
        // clipped here.
        glScissor(static_cast<int>(std::round(x0)), static_cast<int>(std::round(H - (ry + V))),
                  static_cast<int>(std::round(B)), static_cast<int>(std::round(V)));
        const std::array<float, 4> columnX = ControlsTableColumnX(fit.shown, tx, cw, gap);
        for (int i = controlsTableScroll; i < L; ++i) {
            const float y = ry + static_cast<float>(i - controlsTableScroll) * lh;
            // Stops at the first row below the area; rows already past the top are skipped by
            // starting at the scroll position.
            if (y > ry + V) break;
            const MappingVisualLine& line = lines[static_cast<std::size_t>(i)];
            // Kind 0 and kind 1 get their own colours; any other kind uses the body style.
            const Glimmerstack::font::TextStyle& lineStyle = layout.lines[line.kind == 0 ? 0 : line.kind == 1 ? 1 : 2];
            for (std::size_t j = 0; j < line.cells.size(); ++j) {
                const std::string& cell = line.cells[j];
                // Columns the fit dropped are not drawn.
                if (fit.shown[j] && !cell.empty()) hudText.DrawTextCached(cell, lineStyle, columnX[j], y, 0.0f);
            }
        }
        // Restores the caller's scissor box and enabled state.
        glScissor(savedBox[0], savedBox[1], savedBox[2], savedBox[3]);
        if (!scissorWasOn) glDisable(GL_SCISSOR_TEST);
    }
}

// [SECTION] Loading overlay ------------------------------------------------------------------------------

void FlightHud::DrawLoadingQuad(const std::array<glm::vec2, 4>& corners, const glm::vec4& color, int width,
                                int height) {
    // Corners are fractions of the window (0..1), scaled to pixels; nothing is drawn outside an
    // open frame.
    if (!hudText.InFrame() || width <= 0 || height <= 0) return;
    const glm::vec2 size(static_cast<float>(width), static_cast<float>(height));
    hudText.DrawQuadPx({corners[0] * size, corners[1] * size, corners[2] * size, corners[3] * size}, color);
}

void FlightHud::DrawLoadingText(const std::string& text, float pixelSize, const glm::vec4& color,
                                const glm::vec2& pos, int width, int height) {
    Glimmerstack::font::TextStyle& style = drawStyle;
    style = hudTextStyle;
    style.pixelSize = pixelSize;
    style.alignH = 1;
    style.alignV = 1;
    style.color = color;
    // The position is a fraction of the window, and the text is centred on it.
    if (!text.empty()) hudText.DrawText(text, style, pos.x * static_cast<float>(width), pos.y * static_cast<float>(height), 0.0f);
}

}  // namespace Flitterwing
