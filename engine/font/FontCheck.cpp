/*
 * Decides whether a font file can be handed to stb_truetype by walking, with bounded reads, what
 * stb's initialisation and glyph calls will read. CheckFontData runs Check and turns NotAFont into
 * the NotAFont verdict and FontDamage into Unusable. Check finds the first font's table directory,
 * the required tables and the outline kind, and builds CffOutlines or GlyfOutlines. It then checks
 * the metrics, the chosen cmap subtable, the CID font DICT selection and each glyph's outline
 * under one OutlineBudget, keeping the largest glyph width and height.
 */
#include "engine/font/FontCheck.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/font/CffCheck.h"
#include "engine/font/FontBytes.h"
#include "engine/font/GlyfCheck.h"

namespace Glimmerstack::font {
namespace {

using fontcheck::CffOutlines;
using fontcheck::Fail;
using fontcheck::FontBytes;
using fontcheck::FontDamage;
using fontcheck::GlyfOutlines;
using fontcheck::NotAFont;
using fontcheck::OutlineBudget;
using fontcheck::Require;

// stbtt_GetFontOffsetForIndex(data, 0): a font starts at 0; a collection names its first font.
int FirstFontOffset(const FontBytes& file) {
    const char* what = "not a font";
    // A file shorter than 4 bytes fails in U32 as damage rather than as NotAFont.
    const std::uint32_t tag = file.U32(0, what);
    // A single font's tag gives offset 0; only these tags and ttcf are accepted.
    if (tag == 0x31000000u || tag == 0x74797031u /* typ1 */ || tag == 0x4F54544Fu /* OTTO */ ||
        tag == 0x00010000u || tag == 0x74727565u /* true */) {
        return 0;
    }
    if (tag != 0x74746366u /* ttcf */) throw NotAFont(what);
    const std::uint32_t version = file.U32(4, what);
    // A collection needs version 1 or 2 and a font count that is positive as an int32, and the
    // offset of its first font, at byte 12, must not be negative as an int32.
    if (version != 0x00010000u && version != 0x00020000u) throw NotAFont(what);
    if (static_cast<std::int32_t>(file.U32(8, what)) <= 0) throw NotAFont(what);
    const auto offset = static_cast<std::int32_t>(file.U32(12, what));
    if (offset < 0) throw NotAFont(what);
    return offset;
}

// stbtt__find_table: the first record with the tag; a table at offset 0 counts as absent. Every
// record must lie inside the file (stb reads wherever it points).
class TableDirectory {
public:
    TableDirectory(const FontBytes& file, std::uint32_t fontOffset) : file(file) {
        const char* what = "the table directory runs past the file";
        try {
            // The table count sits at fontOffset + 4 and the 16-byte records start at fontOffset +
            // 12; the 64-bit sums keep a large fontOffset from wrapping.
            const std::uint32_t tables = file.U16(fontOffset + 4ull, what);
            records = file.Range(fontOffset + 12ull, 16ull * tables, what);
            for (std::uint64_t at = 0; at < records.Size(); at += 16) {
                // Every record's offset and length must fit the file, even for tables that are
                // never looked up.
                file.Range(records.U32(at + 8, what), records.U32(at + 12, what), what);
            }
        } catch (const FontDamage& e) {
            // A directory that leaves the file is reported as not a font rather than as damage.
            throw NotAFont(e.what());
        }
    }

    std::optional<FontBytes> Find(const char* tag) const {
        // The four tag characters form one big-endian number, so it compares directly with the
        // record's first 4 bytes.
        const std::uint32_t wanted = (std::uint32_t(std::uint8_t(tag[0])) << 24) |
                                     (std::uint32_t(std::uint8_t(tag[1])) << 16) |
                                     (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint8_t(tag[3]);
        for (std::uint64_t at = 0; at < records.Size(); at += 16) {
            if (records.U32(at, tag) != wanted) continue;
            const std::uint32_t offset = records.U32(at + 8, tag);
            // Only the first record with the tag counts, so an offset of 0 makes the table absent
            // even if a later record has the same tag.
            if (offset == 0) return std::nullopt;
            return file.Range(offset, records.U32(at + 12, tag), tag);
        }
        return std::nullopt;
    }

private:
    FontBytes file;
    FontBytes records;
};

// The subtable stb_truetype settles on: the last Unicode one (platform 0, or 3 with encoding 1
// or 10). stb does no more than find it at load.
FontBytes ChosenCharacterMap(const FontBytes& cmap) {
    const char* what = "cmap encoding records run past the table";
    const std::uint32_t records = cmap.U16(2, what);
    // All encoding records have to fit before any of them is read.
    Require(cmap.Has(4, 8ull * records), what);
    std::optional<std::uint32_t> chosen;
    for (std::uint64_t r = 0; r < records; ++r) {
        const std::uint64_t at = 4 + 8 * r;
        const std::uint16_t platform = cmap.U16(at, what);
        const std::uint16_t encoding = cmap.U16(at + 2, what);
        // A later match replaces an earlier one, so the last Unicode record wins.
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) chosen = cmap.U32(at + 4, what);
    }
    if (!chosen) throw NotAFont("no Unicode character map");
    // The subtable runs from its offset to the end of cmap; its own length field is not used for
    // the bound.
    return cmap.From(*chosen, "a cmap subtable lies outside the table");
}

// Every position stbtt_FindGlyphIndex can read for a code point up to U+10FFFF.
void CheckCharacterMap(const FontBytes& map) {
    const char* past = "the cmap subtable runs past the table";
    const std::uint16_t format = map.U16(0, past);
    if (format == 0) {
        const std::uint16_t bytes = map.U16(2, past);
        Require(bytes <= 6 || map.Has(0, bytes), past);
    } else if (format == 6) {
        // Format 6 has its entry count at 8 and 2 bytes per entry from 10.
        Require(map.Has(10, 2ull * map.U16(8, past)), past);
    } else if (format == 12 || format == 13) {
        // Formats 12 and 13 have their group count at 12 and 12-byte groups from 16.
        Require(map.Has(16, 12ull * map.U32(12, past)), past);
    } else if (format == 4) {
        // The binary search walks by the header's own search fields, not by the segment count:
        // find the furthest segment it can reach from them, and every read of that segment.
        const std::uint64_t segments = map.U16(6, past) >> 1;
        std::uint64_t searchRange = map.U16(8, past) >> 1;
        const int selector = std::min<int>(map.U16(10, past), 17);
        const std::uint64_t rangeShift = map.U16(12, past) >> 1;
        const std::uint64_t endCount = 14;
        // The first probe reads endCount at rangeShift, and the search then starts one entry
        // before it.
        map.U16(endCount + rangeShift * 2, past);
        std::uint64_t search = endCount + rangeShift * 2 - 2;
        // Each round halves searchRange and probes that far ahead, following the furthest path the
        // search can take; e.g. a header searchRange of 16 with selector 3 probes 4, 2 and 1
        // entries ahead.
        for (int k = 0; k < selector; ++k) {
            searchRange >>= 1;
            map.U16(search + searchRange * 2, past);
            search += searchRange * 2;
        }
        // Turns the final byte position back into a segment index, and every segment up to it is
        // checked.
        const std::uint64_t lastItem = (search + 2 - endCount) >> 1;
        // The idRangeOffset array follows endCount, a 2-byte pad, startCount and idDelta, hence 14
        // + 6 * segments + 2.
        const std::uint64_t rangeOffsets = endCount + segments * 6 + 2;
        Require(map.Has(rangeOffsets, 2 * lastItem + 2), past);
        for (std::uint64_t item = 0; item <= lastItem; ++item) {
            const std::uint16_t start = map.U16(endCount + segments * 2 + 2 + 2 * item, past);
            const std::uint16_t last = map.U16(endCount + 2 * item, past);
            const std::uint16_t rangeOffset = map.U16(rangeOffsets + 2 * item, past);
            // A rangeOffset of 0 reads no glyph array, and last below start holds no code.
            if (rangeOffset == 0 || last < start) continue;
            // A nonzero rangeOffset points from its own slot to one glyph id per code from start
            // to last, and the last of those must be readable.
            Require(map.Has(rangeOffsets + 2 * item + rangeOffset + 2ull * (last - start), 2), past);
        }
    } else {
        Fail("the cmap subtable has format " + std::to_string(format) + ", which cannot be read");
    }
}

// stbtt_GetGlyphHMetrics for every glyph below `glyphs`: long metrics first, then bearings alone.
void CheckHorizontalMetrics(const FontBytes& hhea, const FontBytes& hmtx, std::uint32_t glyphs) {
    const std::uint32_t longMetrics = hhea.U16(34, "hhea table is too short");
    const std::uint64_t needed =
        glyphs <= longMetrics ? 4ull * glyphs : 4ull * longMetrics + 2ull * (glyphs - longMetrics);
    // Zero long metrics fail only when some glyph would have no long metric to fall back on.
    Require(glyphs <= longMetrics || longMetrics >= 1, "hhea has no long horizontal metrics");
    Require(hmtx.Has(0, needed), "hmtx table is shorter than its glyph count");
}

FontCheckResult Check(const FontBytes& file) {
    FontCheckResult result;
    result.fontOffset = FirstFontOffset(file);
    const TableDirectory tables(file, static_cast<std::uint32_t>(result.fontOffset));
    const auto cmap = tables.Find("cmap");
    const auto head = tables.Find("head");
    const auto hhea = tables.Find("hhea");
    const auto hmtx = tables.Find("hmtx");
    const auto glyf = tables.Find("glyf");
    const auto loca = tables.Find("loca");
    // Missing required tables give NotAFont, the same as stb's init refusing them.
    if (!cmap || !head || !hhea || !hmtx) throw NotAFont("a required table is missing");
    if (glyf && !loca) throw NotAFont("glyf without loca");
    // glyf takes precedence; CFF is looked for only when there is no glyf.
    const auto cffTable = glyf ? std::nullopt : tables.Find("CFF ");
    if (!glyf && !cffTable) throw NotAFont("no outlines");
    std::optional<CffOutlines> cff;
    // CFF parsing runs before maxp, cmap and head are read, so its errors are reported first.
    if (cffTable) cff.emplace(*cffTable);

    // Without maxp, numGlyphs stays 0xffff and the outline table's count bounds it below.
    std::uint32_t numGlyphs = 0xffff;
    if (const auto maxp = tables.Find("maxp")) numGlyphs = maxp->U16(4, "maxp table is too short");
    const FontBytes map = ChosenCharacterMap(*cmap);
    // head's loca format is read even for CFF fonts, so a short head fails there too.
    const int locaFormat = head->U16(50, "head table is too short");
    Require(hhea->Has(0, 36), "hhea table is too short");

    // stb would initialise the font from here on; what follows is what its glyph calls walk.
    std::optional<GlyfOutlines> truetype;
    if (glyf) truetype.emplace(*loca, *glyf, locaFormat, numGlyphs);
    // Only glyphs below the smaller of maxp's count and the outline table's count are checked.
    result.glyphCount = std::min(numGlyphs, cff ? cff->GlyphCount() : truetype->GlyphCount());
    Require(result.glyphCount >= 1, "the font has no glyphs");
    Require(hhea->S16(4, "hhea") > hhea->S16(6, "hhea"), "hhea ascender is not above its descender");
    CheckHorizontalMetrics(*hhea, *hmtx, result.glyphCount);
    CheckCharacterMap(map);
    // This has to come before the glyph loop, since CID glyphs take their Subrs from the selection
    // it fills.
    if (cff) cff->CheckFontDictSelection(result.glyphCount);
    OutlineBudget budget;
    // One budget spans all glyphs, so the font-wide step limit covers the whole font.
    for (std::uint32_t g = 0; g < result.glyphCount; ++g) {
        const fontcheck::GlyphBox box = cff ? cff->CheckGlyph(g, budget) : truetype->CheckGlyph(g, budget);
        result.largestGlyphWidth = std::max(result.largestGlyphWidth, box.Width());
        result.largestGlyphHeight = std::max(result.largestGlyphHeight, box.Height());
    }
    result.verdict = FontVerdict::Sound;
    return result;
}

}  // namespace

FontCheckResult CheckFontData(std::span<const std::uint8_t> data) {
    try {
        return Check(FontBytes(data));
    } catch (const NotAFont& e) {
        return FontCheckResult{FontVerdict::NotAFont, e.what(), -1, 0};
    } catch (const FontDamage& e) {
        return FontCheckResult{FontVerdict::Unusable, e.what(), -1, 0};
    }
}

}  // namespace Glimmerstack::font
