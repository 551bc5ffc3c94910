#pragma once
// Whether stb_truetype may be given a font file, decided before it reads a byte of it.
//
// stb_truetype trusts the font: it aborts on its assertions over damaged CFF data, reads wherever
// a table offset, an INDEX offset or a character-map entry points (its CFF reader is bounded by
// 512 MB, not by the table), and runs glyph programs without a budget. CheckFontData walks every
// structure stb walks, in stb's own way (same table lookup, same DICT scan, same charstring
// machine), bounded by the file and by each table's length, and refuses what would make stb
// assert, read outside the file or spend time or memory without bound:
//   - the table directory, and head, hhea, maxp and hmtx long enough for every read stb makes;
//   - the character-map subtable stb chooses: its format (0, 4, 6, 12, 13) and every position its
//     lookup can reach, format 4's binary search included;
//   - CFF: header, Name, Top DICT, String and Global Subr INDEXes, the Top DICT operands stb reads,
//     the Private DICT and its local Subrs, FDArray and FDSelect of CID fonts (every glyph must
//     select an existing font DICT), and the CharStrings INDEX with all its offsets;
//   - TrueType: loca and every glyph record inside glyf;
//   - every glyph's outline as stb will build it: each charstring is run to its end through its
//     subroutines (hint masks inside the charstring, coordinates inside 16 bits, a step budget),
//     each glyf record read point by point (flags and coordinates inside the record, no contour
//     starting off-curve on the last point, composites without point matching, cycles or
//     unbounded nesting, transformed coordinates inside 16 bits).
// Left to stb, because it handles them itself: charstring stack underflows, unknown or reserved
// operators, missing endchar, subroutine numbers out of range and nesting beyond ten (it stops the
// glyph, which then draws empty); glyph indices from the character map are bounded by the caller
// with `glyphCount`.

#include <cstdint>
#include <span>
#include <string>

namespace Glimmerstack::font {

enum class FontVerdict {
    Sound,     // stb may read it, and any glyph below glyphCount
    NotAFont,  // stb's own initialisation would refuse it
    Unusable,  // stb would assert, read outside the file or run without bound
};

struct FontCheckResult {
    FontVerdict verdict = FontVerdict::NotAFont;
    std::string problem;  // which structure is unsound: "CFF CharStrings INDEX runs past the table"
    int fontOffset = -1;  // of font 0 (the first font of a collection), for stbtt_InitFont
    // Glyph indices below this are safe to hand to every stb glyph call: the smaller of maxp's
    // glyph count and the outlines' (CharStrings entries or loca records).
    std::uint32_t glyphCount = 0;
    // The widest and the tallest box stb sizes the bitmap of a glyph below glyphCount by, in font
    // units (not necessarily one glyph's): with the hhea line metrics they bound every bitmap.
    std::uint32_t largestGlyphWidth = 0;
    std::uint32_t largestGlyphHeight = 0;
};

// Checks font 0 of the file's bytes.
FontCheckResult CheckFontData(std::span<const std::uint8_t> data);

}  // namespace Glimmerstack::font
