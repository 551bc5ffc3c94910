#pragma once
// CFF outlines as stb_truetype reads them, checked before it does (see engine/font/FontCheck.h).
// Internal to the font module.
//
// stb reads the CFF table through a buffer 512 MB long from the table's start, so nothing it
// reads there is bounded by the table: here every read is, and an INDEX, DICT or offset that
// leaves the table is damage. Inside an INDEX item stb's reads are bounded (past the end it reads
// zeros), and so are these, the same way, so the charstring machine below sees what stb sees.

#include <cstdint>
#include <vector>

#include "engine/FileLimits.h"
#include "engine/font/FontBytes.h"

namespace Glimmerstack::font::fontcheck {

// An INDEX whose header, offsets and data lie inside the table, offsets rising from 1.
class CffIndex {
public:
    CffIndex() = default;
    CffIndex(FontBytes whole, std::uint32_t count, int offSize) : whole(whole), count(count), offSize(offSize) {}

    std::uint32_t Count() const { return count; }
    FontBytes Item(std::uint32_t i) const;

private:
    FontBytes whole;  // header to the end of the data: stb's buffer of the INDEX
    std::uint32_t count = 0;
    int offSize = 0;
};

// The steps glyph outlines may take, per glyph and for all glyphs of a font together (a step is
// one operator, operand, vertex or component); spending past either is damage.
class OutlineBudget {
public:
    void StartGlyph() { glyphSteps = 0; }
    void Spend(std::uint64_t steps);

private:
    std::uint64_t fontSteps = fileLimits::kFontOutlineSteps;  // left for the rest of the font
    std::uint64_t glyphSteps = 0;
};

// The box stb sizes a glyph's bitmap by, in font units: the glyph header's for TrueType, the
// outline's points (control points too) for CFF. All zero for a glyph without an outline.
struct GlyphBox {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    std::uint32_t Width() const { return x1 > x0 ? static_cast<std::uint32_t>(x1 - x0) : 0; }
    std::uint32_t Height() const { return y1 > y0 ? static_cast<std::uint32_t>(y1 - y0) : 0; }
};

class CffOutlines {
public:
    // Throws NotAFont where stb's initialisation returns 0, FontDamage where it would assert or
    // read outside the table.
    explicit CffOutlines(FontBytes cff);

    std::uint32_t GlyphCount() const { return charStrings.Count(); }
    // Every glyph below `glyphCount` selects an existing font DICT (CID fonts only).
    void CheckFontDictSelection(std::uint32_t glyphCount);
    // Runs the glyph's charstring as stb's interpreter will; throws FontDamage. The box holds every
    // point the run reached, where stb's ends the glyph early (and sizes it 0 x 0) too.
    GlyphBox CheckGlyph(std::uint32_t glyph, OutlineBudget& budget) const;

private:
    FontBytes cff;
    CffIndex globalSubrs;
    CffIndex localSubrs;
    CffIndex charStrings;
    bool cid = false;
    CffIndex fontDicts;
    std::uint32_t fdSelectOffset = 0;
    std::vector<CffIndex> fontDictSubrs;    // per font DICT
    std::vector<std::uint8_t> fontDictOfGlyph;  // per glyph, filled by CheckFontDictSelection

    friend class CharstringRun;
};

}  // namespace Glimmerstack::font::fontcheck
