/*
 * Turns UTF-8 text into positioned glyph quads on a grid of equal cells. Measure and Layout both
 * take cell size and baseline from GetCellMetrics, then rebuild the shared grid with
 * SplitIntoCells, which strictly decodes the text and counts cells per line. Layout then fetches
 * every glyph of the text in one GlyphCache::GetGlyphs call. It walks the lines, moving each one
 * inside the block by its free cells, and emits quads plus optional debug rectangles. Both outputs
 * and the grid are cleared or overwritten on every call, so results of an earlier call do not
 * survive the next.
 */
#include "engine/font/MonospaceLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Glimmerstack::font {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kCarriageReturn = 0x0D;
constexpr std::uint32_t kLineFeed = 0x0A;

// A continuation byte has the form 10xxxxxx.
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Strict decoding: overlong forms, surrogates and values past U+10FFFF are refused. A broken
// sequence yields one U+FFFD and only its lead byte is consumed, so every following byte is
// decoded again on its own. Each code point goes to `emit` in order.
template <typename Emit>
void DecodeUtf8(std::string_view text, Emit&& emit) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuations = [&](std::size_t i, std::size_t n) {
        // A sequence cut short by the end of the text counts as broken: n continuation bytes need
        // positions i+1..i+n inside the text.
        if (i + n >= text.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if (!IsContinuation(byte(i + k))) return false;
        }
        return true;
    };
    // Example: "\xC3\xA9" gives v = (0x03 << 6) | 0x29 = 0xE9 in one step of 2. The overlong
    // "\xC0\x80" gives v = 0, below 0x80, so it yields U+FFFD; the lone 0x80 then yields a second
    // one.
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = byte(i);
        std::uint32_t cp = kReplacement;
        std::size_t length = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC0 && b <= 0xDF && continuations(i, 1)) {
            const std::uint32_t v = ((b & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
            if (v >= 0x80) cp = v, length = 2;
        } else if (b >= 0xE0 && b <= 0xEF && continuations(i, 2)) {
            const std::uint32_t v = ((b & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) cp = v, length = 3;
        } else if (b >= 0xF0 && b <= 0xF7 && continuations(i, 3)) {
            const std::uint32_t v = ((b & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) |
                                    ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
            if (v >= 0x10000 && v <= 0x10FFFF) cp = v, length = 4;
        }
        emit(cp);
        i += length;
    }
}

}  // namespace

// The text as cells: the code points that take one (all but CR and LF) and each line's count.
// Written over the layout's own grid, whose storage stays from one text to the next.
void MonospaceLayout::SplitIntoCells(std::string_view text) {
    CellGrid& g = grid;
    g.cells.clear();
    // Starting with one empty line keeps lineLengths from ever being empty, so max_element below
    // always has an element. A trailing LF adds a final empty line, so "ab\n" has lengths {2, 0},
    // and that line counts toward height and alignment.
    g.lineLengths.assign(1, 0);
    DecodeUtf8(text, [&g](std::uint32_t c) {
        if (c == kCarriageReturn) return;
        if (c == kLineFeed) {
            g.lineLengths.push_back(0);
            return;
        }
        g.cells.push_back(c);
        ++g.lineLengths.back();
    });
    g.maxCols = *std::max_element(g.lineLengths.begin(), g.lineLengths.end());
}

namespace {

// The face size of a style; 0 for sizes that round below 1 (and for NaN), clamped for absurd ones.
int RoundedPixelSize(float pixelSize) {
    // Written as a negated comparison so that NaN, which compares false, also gives 0. 0.49 gives
    // 0 and 0.5 rounds to 1.
    if (!(pixelSize >= 0.5f)) return 0;
    // The clamp keeps lround's result inside int.
    if (pixelSize >= static_cast<float>(INT_MAX / 2)) return INT_MAX / 2;
    return static_cast<int>(std::lround(pixelSize));
}

// Shift of one line inside the block by its unused cells: 0 when alignH is 0, half when it is 1,
// all otherwise. With whole cells, 5 free cells of width 10 give 20 for centring instead of 25.
float LineOffset(const TextStyle& style, int freeCells, float cellWidth) {
    if (style.alignH == 0) return 0.0f;
    if (style.centerOnWholeCells) {
        const int n = style.alignH == 1 ? freeCells / 2 : freeCells;
        return static_cast<float>(n) * cellWidth;
    }
    const float offset = static_cast<float>(freeCells) * cellWidth;
    return style.alignH == 1 ? offset * 0.5f : offset;
}

const glm::vec4 kCellRectColor{0.0f, 1.0f, 0.0f, 0.15f};
const glm::vec4 kBaselineRectColor{1.0f, 0.0f, 0.0f, 0.35f};
const glm::vec4 kGlyphBoxColor{0.0f, 0.6f, 1.0f, 0.18f};

}  // namespace

void MonospaceLayout::GetCellMetrics(const TextStyle& style, float& cellWidth, float& lineHeight, float& baseline) {
    const int px = RoundedPixelSize(style.pixelSize);
    if (px <= 0) {
        cellWidth = lineHeight = baseline = 0.0f;
        return;
    }
    const FontMetrics m = metrics->Get(style.font, px);
    // An override replaces the whole value: the extra width, paddings and line spacing are then
    // not added. The baseline still uses the ascent plus the top padding either way.
    cellWidth = style.useCellWidthOverride ? style.cellWidthOverride : m.cellWidth + style.cellWidthExtra;
    lineHeight = style.useLineHeightOverride
                     ? style.lineHeightOverride
                     : m.maxGlyphDescent + m.maxGlyphAscent + style.paddingTop + style.paddingBottom + style.lineSpacing;
    baseline = m.maxGlyphAscent + style.paddingTop;
}

glm::vec2 MonospaceLayout::Measure(std::string_view text, const TextStyle& style) {
    // Size is the widest line's cells by the number of lines, trailing empty lines included.
    if (text.empty() || RoundedPixelSize(style.pixelSize) <= 0) return {0.0f, 0.0f};
    float cellWidth = 0.0f, lineHeight = 0.0f, baseline = 0.0f;
    GetCellMetrics(style, cellWidth, lineHeight, baseline);
    SplitIntoCells(text);
    return {static_cast<float>(grid.maxCols) * cellWidth, lineHeight * static_cast<float>(grid.lineLengths.size())};
}

void MonospaceLayout::Layout(std::string_view text, float x, float y, const TextStyle& style,
                             std::vector<GlyphInstance>& out, std::vector<DebugRect>& debugRects) {
    out.clear();
    debugRects.clear();
    const int px = RoundedPixelSize(style.pixelSize);
    if (text.empty() || px <= 0) return;

    float cellWidth = 0.0f, lineHeight = 0.0f, baseline = 0.0f;
    GetCellMetrics(style, cellWidth, lineHeight, baseline);
    SplitIntoCells(text);
    const auto lines = static_cast<float>(grid.lineLengths.size());
    const auto blockWidth = static_cast<float>(grid.maxCols) * cellWidth;
    // First the whole block moves so that (x, y) is its anchor; LineOffset then places each
    // shorter line within the block's width.
    if (style.alignH == 1) x -= blockWidth * 0.5f;
    if (style.alignH == 2) x -= blockWidth;
    if (style.alignV == 1) y -= lines * lineHeight * 0.5f;
    if (style.alignV == 2) y -= lines * lineHeight;

    // GetGlyphs returns one entry per code point, so infos lines up with grid.cells. The cell
    // index below runs across all lines without resetting.
    glyphs->GetGlyphs(style.font, px, grid.cells, infos);
    out.reserve(infos.size());

    std::size_t cell = 0;
    for (std::size_t line = 0; line < grid.lineLengths.size(); ++line) {
        const int length = grid.lineLengths[line];
        const float offset = LineOffset(style, grid.maxCols - length, cellWidth);
        const float cellTop = static_cast<float>(line) * lineHeight + y;
        for (int col = 0; col < length; ++col, ++cell) {
            const float cellX = static_cast<float>(col) * cellWidth + (offset + x);
            const float baseY = cellTop + baseline;
            if (style.debugFlags & 1) debugRects.push_back({cellX, cellTop, cellWidth, lineHeight, kCellRectColor});
            if (style.debugFlags & 4) debugRects.push_back({cellX, baseY, cellWidth, 1.0f, kBaselineRectColor});
            const GlyphInfo& g = infos[cell];
            const float gx = cellX + g.bearingX;
            // bearingY is the distance from the baseline up to the glyph's top, so subtracting it
            // gives the quad's top edge in y-down coordinates.
            const float gy = baseY - g.bearingY;
            const bool hasBox = g.width > 0.0f && g.height > 0.0f;
            if ((style.debugFlags & 2) && hasBox) debugRects.push_back({gx, gy, g.width, g.height, kGlyphBoxColor});
            // Cells whose glyph has no atlas page (no backend) or an empty box, such as spaces,
            // still take their cell but emit no quad.
            if (g.page >= 0 && hasBox) {
                out.push_back({gx, gy, g.width, g.height, g.u0, g.v0, g.u1, g.v1, g.page, style.color});
            }
        }
    }
}

}  // namespace Glimmerstack::font
