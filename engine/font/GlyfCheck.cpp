/*
 * Reads TrueType outlines the way stb's outline builder does and throws through Require on
 * anything it would mishandle. The constructor sizes one Outline per glyph, checks that loca holds
 * numGlyphs+1 entries and checks every glyph's record range up front. CheckGlyph then runs Check,
 * which keeps a three-state mark per glyph. That mark lets a composite reuse an already checked
 * component and reveals a component that contains itself. Simple glyphs decode their flags and
 * deltas, while composites carry their components' boxes through the component matrix. Every byte
 * is read through FontBytes, which is given the message for a short read.
 */
#include "engine/font/GlyfCheck.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "engine/FileLimits.h"

namespace Glimmerstack::font::fontcheck {
namespace {

constexpr const char* kRecord = "a TrueType glyph record is shorter than its outline";

}  // namespace

// The first point sets the box instead of being merged with the zero defaults, so points all at
// x=5 give 5..5, not 0..5.
void GlyfOutlines::Box::Include(float x, float y) {
    if (empty) {
        x0 = x1 = x;
        y0 = y1 = y;
        empty = false;
        return;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
}

GlyfOutlines::GlyfOutlines(FontBytes locaTable, FontBytes glyfTable, int format, std::uint32_t glyphs)
    : loca(locaTable), glyf(glyfTable), locaFormat(format), numGlyphs(glyphs) {
    outlines.resize(numGlyphs);
    // With a loca format of 2 or more, Record returns nothing for any glyph, so every glyph checks
    // as empty.
    if (locaFormat >= 2) return;
    const std::uint64_t entry = locaFormat == 0 ? 2 : 4;
    // For example, format 0 with 3 glyphs needs 8 bytes. The arithmetic is done in 64 bits, so
    // 65535 glyphs plus one cannot overflow.
    Require(loca.Has(0, (std::uint64_t{numGlyphs} + 1) * entry), "TrueType loca table is shorter than the glyph count");
    // Calling Record for each glyph validates loca order and the glyf range before any outline is
    // read.
    for (std::uint32_t g = 0; g < numGlyphs; ++g) Record(g);
}

// stbtt__GetGlyfOffset: a glyph whose two loca entries are equal has no outline.
FontBytes GlyfOutlines::Record(std::uint32_t glyph) const {
    if (locaFormat >= 2 || glyph >= numGlyphs) return {};
    const char* what = "TrueType loca table is shorter than the glyph count";
    // Format 0 stores half the offset as 16 bits, so an entry of 0x0010 means byte 32.
    const std::uint64_t start = locaFormat == 0 ? std::uint64_t{loca.U16(2 * std::uint64_t{glyph}, what)} * 2
                                                : loca.U32(4 * std::uint64_t{glyph}, what);
    const std::uint64_t end = locaFormat == 0 ? std::uint64_t{loca.U16(2 * std::uint64_t{glyph} + 2, what)} * 2
                                              : loca.U32(4 * std::uint64_t{glyph} + 4, what);
    if (start == end) return {};
    Require(start < end, "TrueType loca entries are out of order");
    return glyf.Range(start, end - start, "a TrueType glyph record lies outside the glyf table");
}

GlyphBox GlyfOutlines::CheckGlyph(std::uint32_t glyph, OutlineBudget& budget) {
    budget.StartGlyph();
    Check(glyph, 0, budget);
    const FontBytes record = Record(glyph);
    // An empty glyph yields a default GlyphBox, and its header is never read.
    if (record.Size() == 0) return {};
    // The header holds xMin, yMin, xMax and yMax at offsets 2, 4, 6 and 8.
    return GlyphBox{record.S16(2, kRecord), record.S16(4, kRecord), record.S16(6, kRecord), record.S16(8, kRecord)};
}

// Checked once per glyph; a composite that reaches a glyph being checked is a cycle, which would
// recurse in stb until the stack ran out.
const GlyfOutlines::Outline& GlyfOutlines::Check(std::uint32_t glyph, int depth, OutlineBudget& budget) {
    static const Outline none = [] {
        Outline outline;
        outline.state = Outline::State::Checked;
        return outline;
    }();
    // A component index past the glyph count gives stb no outline, so it counts as checked and
    // empty.
    if (glyph >= numGlyphs) return none;
    Outline& out = outlines[glyph];
    if (out.state == Outline::State::Checked) return out;
    // A glyph still marked Checking lies on the current recursion path, so reaching it again means
    // a cycle.
    Require(out.state == Outline::State::Unchecked, "TrueType composite glyphs contain each other");
    Require(depth <= fileLimits::kFontComponentDepth, "TrueType composite glyphs nest too deep");
    out.state = Outline::State::Checking;
    const FontBytes record = Record(glyph);
    if (record.Size() != 0) {
        // The header is 10 bytes: the contour count followed by the box.
        Require(record.Size() >= 10, "a TrueType glyph record is shorter than its header");
        const int contours = record.S16(0, kRecord);
        if (contours > 0) CheckSimple(record, contours, out, budget);
        // A record with zero contours has no points, and the header-box check below returns at
        // once.
        if (contours < 0) CheckComposite(record, depth, out, budget);
        CheckInsideHeaderBox(record, out.points);
    }
    out.state = Outline::State::Checked;
    return out;
}

// stbtt__GetGlyphShapeTT's points: flags with repeats, then x and y deltas, all inside the record;
// a contour that starts off the curve reads the point after it, which must exist.
void GlyfOutlines::CheckSimple(const FontBytes& record, int contours, Outline& out, OutlineBudget& budget) const {
    const std::uint64_t endPoints = 10;
    // The instruction length follows the endPts array, and `at` skips over the instructions.
    const std::uint64_t instructions = record.U16(endPoints + 2 * static_cast<std::uint64_t>(contours), kRecord);
    std::uint64_t at = endPoints + 2 * static_cast<std::uint64_t>(contours) + 2 + instructions;
    // The point count is the last contour end plus one; for example, endPts 3 and 7 give 8 points.
    const int points = 1 + record.U16(endPoints + 2 * static_cast<std::uint64_t>(contours) - 2, kRecord);
    // This is stb's vertex count, points plus two per contour; it is charged to the budget and
    // recorded for composites.
    budget.Spend(static_cast<std::uint64_t>(points) + 2 * static_cast<std::uint64_t>(contours));
    out.vertices = static_cast<std::uint64_t>(points) + 2 * static_cast<std::uint64_t>(contours);

    std::vector<std::uint8_t> flags(static_cast<std::size_t>(points));
    std::uint8_t flag = 0;
    int repeat = 0;
    for (auto& f : flags) {
        if (repeat == 0) {
            flag = record.U8(at++, kRecord);
            // Bit 3 means the next byte gives the number of further points that reuse this flag,
            // so a repeat of 3 covers 4 points.
            if (flag & 8) repeat = record.U8(at++, kRecord);
        } else {
            --repeat;
        }
        f = flag;
    }
    std::vector<std::int16_t> xs(flags.size()), ys(flags.size());
    // The x deltas come first, then the y deltas. Bits 1 and 4 govern x, and bits 2 and 5 govern
    // y.
    for (const auto& [shortBit, sameBit, coords] : {std::tuple{2, 16, &xs}, std::tuple{4, 32, &ys}}) {
        std::int32_t v = 0;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if (flags[i] & shortBit) {
                const int d = record.U8(at++, kRecord);
                // A short delta is an unsigned byte, and the second bit gives its sign.
                v += (flags[i] & sameBit) ? d : -d;
            } else if (!(flags[i] & sameBit)) {
                v += record.S16(at, kRecord);
                at += 2;
            }
            (*coords)[i] = static_cast<std::int16_t>(v);
        }
    }
    for (std::size_t i = 0; i < flags.size(); ++i) out.points.Include(xs[i], ys[i]);
    out.stored = out.points;
    // The origin is included because stb stores 0 in the control fields of line vertices.
    out.stored.Include(0, 0);
    int nextMove = 0;
    // nextMove is the first point of the next contour, and j counts the contours already started.
    for (int i = 0, j = 0; i < points; ++i) {
        if (nextMove != i) continue;
        if (!(flags[static_cast<std::size_t>(i)] & 1)) {
            // A contour that starts off the curve reads its next point, which must exist.
            Require(i + 1 < points, "a TrueType contour starts off the curve on its last point");
            // When that next point is on the curve, stb starts the contour there and skips it.
            if (flags[static_cast<std::size_t>(i) + 1] & 1) ++i;
        }
        nextMove = 1 + record.U16(endPoints + 2 * static_cast<std::uint64_t>(j++), kRecord);
    }
}

// stb places each component by an offset (point matching is its assertion), transforms its
// vertices in float and stores them as 16-bit numbers, so every transformed point of the
// component's box, and its origin (the control point of lines), must stay inside 16 bits.
void GlyfOutlines::CheckComposite(const FontBytes& record, int depth, Outline& out, OutlineBudget& budget) {
    std::uint64_t at = 10;
    for (bool more = true; more;) {
        budget.Spend(1);
        const std::uint16_t flags = record.U16(at, kRecord);
        const std::uint16_t component = record.U16(at + 2, kRecord);
        at += 4;
        // Bit 1 means the arguments are offsets; without it the component is placed by point
        // matching.
        Require(flags & 2, "a TrueType composite glyph places a component by matching points");
        float m[6] = {1, 0, 0, 1, 0, 0};
        // Bit 0 selects signed 16-bit offsets; otherwise they are signed bytes.
        if (flags & 1) {
            m[4] = record.S16(at, kRecord);
            m[5] = record.S16(at + 2, kRecord);
            at += 4;
        } else {
            m[4] = static_cast<std::int8_t>(record.U8(at, kRecord));
            m[5] = static_cast<std::int8_t>(record.U8(at + 1, kRecord));
            at += 2;
        }
        const auto f2dot14 = [&](std::uint64_t where) { return record.S16(where, kRecord) / 16384.0f; };
        // Bit 3 gives one scale, bit 6 separate x and y scales, and bit 7 a 2x2 matrix. All are
        // F2Dot14 values, so 0x4000 is 1.0.
        if (flags & (1 << 3)) {
            m[0] = m[3] = f2dot14(at);
            at += 2;
        } else if (flags & (1 << 6)) {
            m[0] = f2dot14(at);
            m[3] = f2dot14(at + 2);
            at += 4;
        } else if (flags & (1 << 7)) {
            for (int k = 0; k < 4; ++k) m[k] = f2dot14(at + 2 * static_cast<std::uint64_t>(k));
            at += 8;
        }
        // `more` is set before the empty-component skip below, so the loop still goes on to the
        // next component.
        more = flags & (1 << 5);

        const Outline& part = Check(component, depth + 1, budget);
        if (part.points.empty) continue;
        // The nesting height is counted upward from the components and bounded by the same limit
        // as the recursion depth.
        out.height = std::max(out.height, part.height + 1);
        Require(out.height <= fileLimits::kFontComponentDepth, "TrueType composite glyphs nest too deep");
        budget.Spend(part.vertices);
        out.vertices += part.vertices;
        // stb multiplies each result again by these column lengths. With m[0]=m[3]=0.5 both are
        // 0.5, so the point (100,0) becomes 25.
        const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
        const float sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
        // stb stores each transformed number truncated to 16 bits; a box's corners bound a
        // linear map of what lies inside it.
        const auto transform = [&](const Box& box, Box& into) {
            for (const auto& [px, py] : {std::pair{box.x0, box.y0}, std::pair{box.x0, box.y1}, std::pair{box.x1, box.y0},
                                         std::pair{box.x1, box.y1}}) {
                const float x = sx * (m[0] * px + m[2] * py + m[4]);
                const float y = sy * (m[1] * px + m[3] * py + m[5]);
                Require(InInt16Range(x) && InInt16Range(y), "a TrueType component leaves the 16-bit coordinate range");
                into.Include(std::trunc(x), std::trunc(y));
            }
        };
        // The stored box bounds every number stb writes, and the points box is what a parent
        // composite and the header check see.
        transform(part.stored, out.stored);
        transform(part.points, out.points);
    }
}

// stb sizes a TrueType glyph's bitmap by the box in the glyph's header, not by its points, and
// its rasteriser asserts on an edge that lies wholly above that box.
void GlyfOutlines::CheckInsideHeaderBox(const FontBytes& record, const Box& points) {
    if (points.empty) return;
    // The points must lie inside the box stored in the record's own header.
    const bool inside = points.x0 >= record.S16(2, kRecord) && points.y0 >= record.S16(4, kRecord) &&
                        points.x1 <= record.S16(6, kRecord) && points.y1 <= record.S16(8, kRecord);
    Require(inside, "a TrueType glyph's outline leaves the box its header gives");
}

}  // namespace Glimmerstack::font::fontcheck
