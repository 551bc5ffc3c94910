/*
 * Walks a CFF table the way stb_truetype's CFF reader does, turning each place where stb would
 * assert or read outside the table into FontDamage and each place its init returns 0 into
 * NotAFont. The CffOutlines constructor reads the header and then the Name, Top DICT, String and
 * Global Subrs INDEXes through one strict Cursor, then follows the Top DICT's CharStrings, FDArray
 * and Private DICT entries. On a CID font, CheckFontDictSelection has to run before CheckGlyph,
 * because CallSubr indexes the fontDictOfGlyph table it fills. CheckGlyph replays the Type 2
 * interpreter without drawing, spending an OutlineBudget per operator and vertex, and returns the
 * box of every point it reached.
 */
#include "engine/font/CffCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "engine/FileLimits.h"

namespace Glimmerstack::font::fontcheck {
namespace {

// stb's stbtt__buf. Past the end a read gives 0, as in stb's bounded buffers (INDEX items), or is
// damage when `strict`: stb reads the CFF table itself as 512 MB long, so there it would read
// outside the table. A seek outside is stb's assertion.
class Cursor {
public:
    Cursor() = default;
    Cursor(FontBytes bytes, bool strict, const char* what) : bytes(bytes), strict(strict), what(what) {}

    std::int64_t Pos() const { return pos; }
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes.Size()); }
    const FontBytes& Bytes() const { return bytes; }
    // What the reads that follow read, for the damage they find.
    void Reading(const char* name) { what = name; }

    // Moves pos only on a read inside the bytes, so a non-strict cursor at its end keeps returning
    // 0 without advancing.
    std::uint8_t Get8() {
        if (pos >= Size()) {
            if (strict) Fail(std::string(what) + " runs past the CFF table");
            return 0;
        }
        return bytes.U8(static_cast<std::uint64_t>(pos++), what);
    }
    // Does not fail even on a strict cursor; the 0 it gives past the end is below 28, which stops
    // DictGet's operand loop.
    std::uint8_t Peek8() const { return pos < Size() ? bytes.U8(static_cast<std::uint64_t>(pos), what) : 0; }
    // Big-endian over count bytes; on a non-strict cursor missing bytes count as zeros, e.g.
    // Get(2) with only 0x12 left gives 0x1200.
    std::uint32_t Get(int count) {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = (v << 8) | Get8();
        return v;
    }
    // A seek to exactly Size() is allowed, so data may end at the table's end; a seek outside
    // fails whether or not the cursor is strict.
    void Seek(std::int64_t to) {
        if (to < 0 || to > Size()) Fail(std::string(what) + " lies outside the CFF table");
        pos = to;
    }
    // A negative step moves back; Push uses Skip(-1) to reread a number's first byte.
    void Skip(std::int64_t by) { Seek(pos + by); }

private:
    FontBytes bytes;
    bool strict = false;
    const char* what = "";
    std::int64_t pos = 0;
};

// stbtt__cff_get_index at the cursor, with every offset checked: each at least 1, none below the
// one before, the data inside the table.
CffIndex ReadIndex(Cursor& b, const char* name) {
    b.Reading(name);
    const std::int64_t start = b.Pos();
    // The count is 2 bytes; an empty INDEX is just these 2 bytes, with no offSize and no offsets.
    const std::uint32_t count = b.Get(2);
    int offSize = 0;
    std::uint32_t last = 0;
    if (count != 0) {
        offSize = b.Get8();
        if (offSize < 1 || offSize > 4) Fail(std::string(name) + " has an offset size outside 1 to 4");
        // Skips all offsets but the last and reads that one, which is 1 plus the data's length;
        // e.g. count 2, offSize 1 and offsets 1, 4, 9 skip 2 bytes, read 9, then skip the 8 data
        // bytes.
        b.Skip(static_cast<std::int64_t>(offSize) * count);
        last = b.Get(offSize);
        // A last offset of 0 makes this a one-byte step back, and the offset loop below then
        // rejects the 0.
        b.Skip(static_cast<std::int32_t>(last - 1u));
    }
    // whole runs from the count to the end of the data, the span that Item later slices.
    const FontBytes whole = b.Bytes().Range(static_cast<std::uint64_t>(start),
                                            static_cast<std::uint64_t>(b.Pos() - start), name);
    // previous starts at 1, so a first offset of 0 fails, and each later offset must not fall
    // below the one before it or rise past last.
    std::uint32_t previous = 1;
    for (std::uint32_t i = 0; count != 0 && i <= count; ++i) {
        // Offset i follows the 2-byte count and the offSize byte, hence 3 + i * offSize; i runs up
        // to count inclusive so that the closing offset is checked too.
        const std::uint32_t offset = whole.Get(3 + std::uint64_t{i} * static_cast<std::uint64_t>(offSize), offSize, name);
        if (offset < previous || offset > last) Fail(std::string(name) + " has offsets out of order");
        previous = offset;
    }
    return CffIndex(whole, count, offSize);
}

// stbtt__cff_int: an integer operand. Anything else is stb's assertion.
std::uint32_t CffInt(Cursor& b, const char* dict) {
    const int b0 = b.Get8();
    // The one-byte form maps 32..246 to -107..107 and returns the int's bit pattern; e.g. 139
    // gives 0 and 32 gives 0xFFFFFF95, which is -107.
    if (b0 >= 32 && b0 <= 246) return static_cast<std::uint32_t>(b0 - 139);
    // 247..250 plus one more byte give 108..1131; e.g. 247, 0 gives 108 and 250, 255 gives 1131.
    if (b0 >= 247 && b0 <= 250) return static_cast<std::uint32_t>((b0 - 247) * 256 + b.Get8() + 108);
    // The negative mirror: 251..254 plus a byte give -108..-1131.
    if (b0 >= 251 && b0 <= 254) return static_cast<std::uint32_t>(-(b0 - 251) * 256 - b.Get8() - 108);
    // The 2-byte form is returned without sign extension; Push gets the sign back through its
    // int16 cast.
    if (b0 == 28) return b.Get(2);
    if (b0 == 29) return b.Get(4);
    // A real (prefix 30) and any byte below 28 end up here, so DictInts fails on a real where it
    // expects an integer.
    Fail(std::string(dict) + " has an operand that is not an integer");
}

// Steps over one DICT operand: a real runs in nibbles up to an end nibble, and every other operand
// goes through CffInt.
void SkipOperand(Cursor& b, const char* dict) {
    if (b.Peek8() != 30) {
        CffInt(b, dict);
        return;
    }
    b.Skip(1);
    // On a non-strict cursor, a real with no end nibble stops at the end of the bytes.
    while (b.Pos() < b.Size()) {
        const int v = b.Get8();
        // A 0xF in either nibble ends the real; e.g. the bytes 0x1A 0x2F stop after the second
        // one.
        if ((v & 0xF) == 0xF || (v >> 4) == 0xF) break;
    }
}

// stbtt__dict_get: the operands of the first entry with `key`; a key of -1 scans the whole DICT.
FontBytes DictGet(const FontBytes& dict, int key, const char* name) {
    // Non-strict, so operands that run past the DICT read as zeros instead of failing.
    Cursor b(dict, false, name);
    while (b.Pos() < b.Size()) {
        const std::int64_t start = b.Pos();
        while (b.Peek8() >= 28) SkipOperand(b, name);
        // Everything before the operator belongs to this entry: operand bytes are 28 and above,
        // and Peek8's 0 at the end stops the loop.
        const std::int64_t end = b.Pos();
        int op = b.Get8();
        // Escape 12 turns two-byte operators into 0x100 | second byte, the form the callers pass
        // as keys; e.g. 12 36 becomes 0x124.
        if (op == 12) op = b.Get8() | 0x100;
        // The returned bytes exclude the operator, so DictInts sees operands only; the first match
        // wins, and since no operator equals -1 that key walks the whole DICT.
        if (op == key) return dict.Range(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end - start), name);
    }
    // An absent key gives empty bytes, so DictInts keeps its defaults.
    return {};
}

// stb scans a DICT up to each key it looks for, and whole for a key that is absent.
void CheckDictOperands(const FontBytes& dict, const char* name) { DictGet(dict, -1, name); }

// stbtt__dict_get_ints: `out` keeps its defaults where the entry has fewer operands.
void DictInts(const FontBytes& dict, int key, int count, std::uint32_t* out, const char* name) {
    Cursor operands(DictGet(dict, key, name), false, name);
    // E.g. a Private entry 100 200 18 fills privateDict with size 100 and offset 200, while an
    // entry with one operand leaves the offset at 0.
    for (int i = 0; i < count && operands.Pos() < operands.Size(); ++i) out[i] = CffInt(operands, name);
}

// stbtt__get_subrs: the local Subrs of a Top DICT or of a CID font DICT, none when it has no
// Private DICT or no Subrs entry.
CffIndex LocalSubrs(const FontBytes& cff, const FontBytes& fontDict) {
    std::uint32_t privateDict[2] = {0, 0};  // size, offset
    DictInts(fontDict, 18, 2, privateDict, "CFF font DICT");
    // A zero size or a zero offset both mean the font has no local Subrs.
    if (privateDict[0] == 0 || privateDict[1] == 0) return {};
    // The Private DICT has to lie inside the CFF table, or this is damage.
    const FontBytes pdict = cff.Range(privateDict[1], privateDict[0], "CFF Private DICT runs past the table");
    CheckDictOperands(pdict, "CFF Private DICT");
    std::uint32_t subrsOffset = 0;
    // The Subrs offset is relative to the Private DICT's start, hence the sum privateDict[1] +
    // subrsOffset below.
    DictInts(pdict, 19, 1, &subrsOffset, "CFF Private DICT");
    if (subrsOffset == 0) return {};
    Cursor b(cff, true, "CFF local Subrs INDEX");
    // The uint32 sum is cast to int32, so a sum of 2^31 or more turns negative and Seek fails on
    // it.
    b.Seek(static_cast<std::int32_t>(privateDict[1] + subrsOffset));
    return ReadIndex(b, "CFF local Subrs INDEX");
}

}  // namespace

FontBytes CffIndex::Item(std::uint32_t i) const {
    // i must be below count, so an empty INDEX yields no items.
    Require(i < count, "CFF INDEX item out of range");
    const auto size = static_cast<std::uint64_t>(offSize);
    // Data starts right after the last offset, at 3 + (count + 1) * offSize, and offsets count
    // from 1, hence 2 + … + start; e.g. count 2, offSize 1 and offsets 1, 4 make item 0 bytes
    // 6..8.
    const std::uint32_t start = whole.Get(3 + i * size, offSize, "CFF INDEX");
    const std::uint32_t end = whole.Get(3 + (i + 1) * size, offSize, "CFF INDEX");
    return whole.Range(2 + (std::uint64_t{count} + 1) * size + start, end - start, "CFF INDEX item");
}

void OutlineBudget::Spend(std::uint64_t steps) {
    // glyphSteps restarts at each StartGlyph, while fontSteps only falls, so the font-wide limit
    // covers every glyph checked with this budget.
    glyphSteps += steps;
    if (glyphSteps > fileLimits::kFontGlyphOutlineSteps) {
        Fail("a glyph outline takes more than " + std::to_string(fileLimits::kFontGlyphOutlineSteps) + " steps");
    }
    // Comparing before subtracting keeps the unsigned fontSteps from wrapping; spending exactly
    // what is left is allowed and leaves 0.
    if (steps > fontSteps) {
        Fail("the glyph outlines take more than " + std::to_string(fileLimits::kFontOutlineSteps) + " steps");
    }
    fontSteps -= steps;
}

CffOutlines::CffOutlines(FontBytes table) : cff(table) {
    Cursor b(cff, true, "CFF header");
    // Byte 2 of the header gives where the Name INDEX starts; the four INDEXes follow back to
    // back, so they have to be read in this order.
    b.Skip(2);
    b.Seek(b.Get8());
    ReadIndex(b, "CFF Name INDEX");
    const CffIndex topDicts = ReadIndex(b, "CFF Top DICT INDEX");
    // Only the first Top DICT is used.
    Require(topDicts.Count() >= 1, "CFF Top DICT INDEX is empty");
    const FontBytes top = topDicts.Item(0);
    ReadIndex(b, "CFF String INDEX");
    globalSubrs = ReadIndex(b, "CFF Global Subrs INDEX");

    // The whole Top DICT is scanned before its keys are read, so a bad operand after the wanted
    // entries still fails.
    CheckDictOperands(top, "CFF Top DICT");
    // charStringType defaults to 2, so a Top DICT without that entry passes the check below.
    std::uint32_t charStringsOffset = 0, charStringType = 2, fdArrayOffset = 0;
    DictInts(top, 17, 1, &charStringsOffset, "CFF Top DICT");
    DictInts(top, 0x100 | 6, 1, &charStringType, "CFF Top DICT");
    DictInts(top, 0x100 | 36, 1, &fdArrayOffset, "CFF Top DICT");
    DictInts(top, 0x100 | 37, 1, &fdSelectOffset, "CFF Top DICT");
    // The Top DICT's Subrs are read and checked even on a CID font, where CallSubr replaces them
    // with the glyph's font DICT Subrs.
    localSubrs = LocalSubrs(cff, top);
    // These refusals come after the DICT checks above, so damage in the Top or Private DICT is
    // reported before them.
    if (charStringType != 2) throw NotAFont("CFF charstrings are not Type 2");
    if (charStringsOffset == 0) throw NotAFont("CFF has no CharStrings");

    if (fdArrayOffset != 0) {
        if (fdSelectOffset == 0) throw NotAFont("CFF font has an FDArray without an FDSelect");
        cid = true;
        Cursor fd(cff, true, "CFF FDArray INDEX");
        fd.Seek(static_cast<std::int32_t>(fdArrayOffset));
        fontDicts = ReadIndex(fd, "CFF FDArray INDEX");
        // Only the FDSelect's start is checked here; CheckFontDictSelection reads its body once
        // the glyph count is known.
        Require(fdSelectOffset < cff.Size(), "CFF FDSelect lies outside the table");
        for (std::uint32_t i = 0; i < fontDicts.Count(); ++i) {
            const FontBytes dict = fontDicts.Item(i);
            CheckDictOperands(dict, "CFF font DICT");
            // fontDictSubrs stays in step with fontDicts, one entry per font DICT number.
            fontDictSubrs.push_back(LocalSubrs(cff, dict));
        }
    }
    Cursor cs(cff, true, "CFF CharStrings INDEX");
    // Same int32 cast as for the Subrs: an offset of 2^31 or more fails the seek.
    cs.Seek(static_cast<std::int32_t>(charStringsOffset));
    charStrings = ReadIndex(cs, "CFF CharStrings INDEX");
}

// stb finds a glyph's font DICT on its first callsubr; it takes none (and asserts) for a glyph
// that no range covers. Ranges must rise from glyph 0, so stb's first match is the only one.
void CffOutlines::CheckFontDictSelection(std::uint32_t glyphCount) {
    if (!cid) return;
    const FontBytes select = cff.From(fdSelectOffset, "CFF FDSelect lies outside the table");
    const char* past = "CFF FDSelect runs past the table";
    const char* missing = "CFF FDSelect selects a font DICT that does not exist";
    // Every glyph starts at font DICT 0 before the format's data fills the table.
    fontDictOfGlyph.assign(glyphCount, 0);
    const int format = select.U8(0, past);
    // Format 0 has one byte per glyph after the format byte; e.g. glyph 5's font DICT is byte 6.
    if (format == 0) {
        for (std::uint32_t g = 0; g < glyphCount; ++g) {
            fontDictOfGlyph[g] = select.U8(1 + std::uint64_t{g}, past);
            Require(fontDictOfGlyph[g] < fontDicts.Count(), missing);
        }
        return;
    }
    Require(format == 3, "CFF FDSelect format is not 0 or 3");
    // Format 3 has a 2-byte range count and then 3-byte ranges (first glyph, font DICT), closed by
    // a sentinel glyph; each range's end is the next range's first glyph, at 6 + 3i.
    const std::uint32_t ranges = select.U16(1, past);
    std::uint32_t start = select.U16(3, past);
    Require(start == 0, "CFF FDSelect does not start at glyph 0");
    // Stops once the ranges cover every glyph; e.g. ranges {0, DICT 1} and {10, DICT 0} with
    // sentinel 20 and 15 glyphs give glyphs 0..9 DICT 1 and glyphs 10..14 DICT 0.
    for (std::uint32_t i = 0; i < ranges && start < glyphCount; ++i) {
        const std::uint8_t fd = select.U8(5 + 3 * std::uint64_t{i}, past);
        const std::uint32_t end = select.U16(6 + 3 * std::uint64_t{i}, past);
        // Rising ends give each glyph exactly one range, the first that covers it.
        Require(end > start, "CFF FDSelect ranges are out of order");
        Require(fd < fontDicts.Count(), missing);
        for (std::uint32_t g = start; g < end && g < glyphCount; ++g) fontDictOfGlyph[g] = fd;
        start = end;
    }
    // A range count of 0, or ranges that end too early, leave start below glyphCount and fail
    // here.
    Require(start >= glyphCount, "CFF FDSelect leaves glyphs without a font DICT");
}

// [SECTION] Charstrings

// stbtt__run_charstring without drawing: the same stack, hint-mask count, subroutine calls and
// pen, so it stops where stb stops and fails where stb would assert or overflow a coordinate.
class CharstringRun {
public:
    // subrs starts as the Top DICT's local Subrs; on a CID font CallSubr swaps in the glyph's font
    // DICT Subrs at the first callsubr.
    CharstringRun(const CffOutlines& font, std::uint32_t glyph, OutlineBudget& budget)
        : font(font), glyph(glyph), budget(budget), subrs(font.localSubrs) {}

    GlyphBox Run();

private:
    bool Step(int b0);  // false where stb's interpreter returns
    bool Escape();
    bool CallSubr(int b0);
    bool Push(int b0);

    // Every point, control points included, costs a step and widens the box; a coordinate outside
    // the open range -32769..32768 fails.
    void Vertex(float x, float y) {
        budget.Spend(1);
        if (!InInt16Range(x) || !InInt16Range(y)) Fail("a glyph outline leaves the 16-bit coordinate range");
        low = {std::min(low[0], x), std::min(low[1], y)};
        high = {std::max(high[0], x), std::max(high[1], y)};
    }
    // stb's box holds each vertex truncated to an int; truncation keeps the order of numbers, so
    // the box of the floats truncated once is the same.
    GlyphBox Box() const {
        // low starts at +infinity and high at -infinity, so low above high means no vertex was
        // seen, which gives the all-zero box.
        if (low[0] > high[0]) return {};
        const auto trunc = [](float v) { return static_cast<std::int32_t>(v); };
        // E.g. low x -3.7 becomes -3 and high x 10.9 becomes 10.
        return GlyphBox{trunc(low[0]), trunc(low[1]), trunc(high[0]), trunc(high[1])};
    }
    void CloseShape() {
        // Before any MoveTo the pen and the start are both 0, so a close adds a vertex only once
        // the pen has moved away.
        if (firstX != x || firstY != y) Vertex(firstX, firstY);
    }
    void MoveTo(float dx, float dy) {
        CloseShape();
        // The move is relative to the pen, and the new point starts the next shape.
        firstX = x = x + dx;
        firstY = y = y + dy;
        Vertex(x, y);
    }
    void LineTo(float dx, float dy) {
        x += dx;
        y += dy;
        Vertex(x, y);
    }
    void CurveTo(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3) {
        // Each control point is relative to the one before; e.g. from (0,0) the deltas (1,0),
        // (1,1), (0,1) give the points (1,0), (2,1), (2,2).
        const float cx1 = x + dx1, cy1 = y + dy1;
        const float cx2 = cx1 + dx2, cy2 = cy1 + dy2;
        x = cx2 + dx3;
        y = cy2 + dy3;
        Vertex(cx1, cy1);
        Vertex(cx2, cy2);
        Vertex(x, y);
    }

    const CffOutlines& font;
    std::uint32_t glyph;
    OutlineBudget& budget;
    CffIndex subrs;
    Cursor b;
    // Saved cursors of the calling charstrings, restored by return; depth counts them, up to 10.
    Cursor callers[10];
    int depth = 0;
    // Set at the first callsubr, after which the CID swap of subrs is not repeated.
    bool hasSubrs = false;
    // True until the first hintmask, cntrmask or moveto, while a mask can still count stems that
    // were given implicitly.
    bool inHeader = true;
    // The stem count, which sets how many bytes each hint mask takes.
    int maskBits = 0;
    int sp = 0;
    // The operand stack, 48 entries deep, with sp as its depth.
    float s[48] = {};
    float x = 0, y = 0, firstX = 0, firstY = 0;
    std::array<float, 2> low{kNoPoint, kNoPoint};
    std::array<float, 2> high{-kNoPoint, -kNoPoint};
    static constexpr float kNoPoint = std::numeric_limits<float>::infinity();
};

GlyphBox CffOutlines::CheckGlyph(std::uint32_t glyph, OutlineBudget& budget) const {
    // Only the per-glyph count is reset, so the font-wide total keeps falling across glyphs.
    budget.StartGlyph();
    return CharstringRun(*this, glyph, budget).Run();
}

GlyphBox CharstringRun::Run() {
    // Item fails for a glyph at or past the CharStrings count; the cursor is non-strict, so
    // numbers that run past the charstring read zeros.
    b = Cursor(font.charStrings.Item(glyph), false, "CFF charstring");
    while (b.Pos() < b.Size()) {
        budget.Spend(1);
        // A charstring that runs out without endchar simply stops here, and keeps the box so far.
        if (!Step(b.Get8())) break;
    }
    return Box();
}

bool CharstringRun::Step(int b0) {
    int i = 0;
    // Drawing, stem and mask operators empty the stack after they run; numbers, subroutine calls
    // and returns keep it.
    bool clearStack = true;
    switch (b0) {
    case 0x13:  // hintmask
    case 0x14:  // cntrmask
        // Only while still in the header, a mask counts the stems given as its operands, one per
        // pair; e.g. 4 operands add 2 stems.
        if (inHeader) maskBits += sp / 2;
        inHeader = false;
        // stb skips the mask bytes with an asserting seek.
        if (b.Pos() + (maskBits + 7) / 8 > b.Size()) Fail("a CFF hint mask runs past its charstring");
        b.Skip((maskBits + 7) / 8);
        break;
    case 0x01:
    case 0x03:
    case 0x12:
    case 0x17:  // stems
        // One stem per operand pair; e.g. 6 operands add 3 stems.
        maskBits += sp / 2;
        break;
    case 0x15:  // rmoveto
        inHeader = false;
        // Too few operands end the glyph rather than failing, as stb's interpreter returns there.
        if (sp < 2) return false;
        MoveTo(s[sp - 2], s[sp - 1]);
        break;
    case 0x04:  // vmoveto
        inHeader = false;
        if (sp < 1) return false;
        MoveTo(0, s[sp - 1]);
        break;
    case 0x16:  // hmoveto
        inHeader = false;
        if (sp < 1) return false;
        MoveTo(s[sp - 1], 0);
        break;
    case 0x05:  // rlineto
        if (sp < 2) return false;
        // Pairs are drawn from the bottom of the stack, and an odd last operand is ignored; e.g. 5
        // operands draw 2 lines.
        for (; i + 1 < sp; i += 2) LineTo(s[i], s[i + 1]);
        break;
    case 0x06:  // hlineto
    case 0x07:  // vlineto
        if (sp < 1) return false;
        // Directions alternate, starting with the operator's own; e.g. hlineto 10 20 30 moves x by
        // 10, y by 20, then x by 30.
        for (bool horizontal = b0 == 0x06; i < sp; ++i, horizontal = !horizontal) {
            if (horizontal) {
                LineTo(s[i], 0);
            } else {
                LineTo(0, s[i]);
            }
        }
        break;
    case 0x1E:  // vhcurveto
    case 0x1F:  // hvcurveto
        if (sp < 4) return false;
        for (bool horizontal = b0 == 0x1F; i + 3 < sp; i += 4, horizontal = !horizontal) {
            // A fifth operand left at the end becomes the last curve's final delta on the other
            // axis; the other curves end with 0 there.
            const float last = (sp - i == 5) ? s[i + 4] : 0.0f;
            if (horizontal) {
                CurveTo(s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
            } else {
                CurveTo(0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
            }
        }
        break;
    case 0x08:  // rrcurveto
        if (sp < 6) return false;
        for (; i + 5 < sp; i += 6) CurveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    case 0x18:  // rcurveline
        if (sp < 8) return false;
        // Curves take all but the last two operands in sixes, then the next pair draws a line;
        // e.g. 8 operands give a curve from s[0..5] and a line from s[6], s[7].
        for (; i + 5 < sp - 2; i += 6) CurveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        if (i + 1 >= sp) return false;
        LineTo(s[i], s[i + 1]);
        break;
    case 0x19:  // rlinecurve
        if (sp < 8) return false;
        // Lines take pairs until six operands remain, then one curve follows; e.g. 10 operands
        // draw two lines and a curve from s[4..9].
        for (; i + 1 < sp - 6; i += 2) LineTo(s[i], s[i + 1]);
        if (i + 5 >= sp) return false;
        CurveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    case 0x1A:  // vvcurveto
    case 0x1B: {  // hhcurveto
        if (sp < 4) return false;
        float f = 0.0f;
        // With an odd count, the extra first operand goes to the first curve's other axis only,
        // and f goes back to 0 after it.
        if (sp & 1) f = s[i++];
        for (; i + 3 < sp; i += 4, f = 0.0f) {
            if (b0 == 0x1B) {
                CurveTo(s[i], f, s[i + 1], s[i + 2], s[i + 3], 0.0f);
            } else {
                CurveTo(f, s[i], s[i + 1], s[i + 2], 0.0f, s[i + 3]);
            }
        }
        break;
    }
    case 0x0A:  // callsubr
    case 0x1D:  // callgsubr
        if (!CallSubr(b0)) return false;
        clearStack = false;
        break;
    case 0x0B:  // return
        if (depth <= 0) return false;
        // Resumes the caller just after its call operator, keeping the stack.
        b = callers[--depth];
        clearStack = false;
        break;
    case 0x0E:  // endchar
        CloseShape();
        return false;
    case 0x0C:
        // A flex that succeeds leaves clearStack set, so the stack is emptied as after any drawing
        // operator.
        if (!Escape()) return false;
        break;
    default:
        // A byte below 32 other than 28 is not handled here and ends the glyph; 28, 32..254 and
        // 255 start numbers.
        if (b0 != 255 && b0 != 28 && b0 < 32) return false;
        if (!Push(b0)) return false;
        clearStack = false;
        break;
    }
    if (clearStack) sp = 0;
    return true;
}

bool CharstringRun::CallSubr(int b0) {
    if (b0 == 0x0A && !hasSubrs) {
        // On a CID font the local Subrs become those of the glyph's font DICT, taken from the
        // table CheckFontDictSelection filled; callgsubr does not trigger this.
        if (font.cid) subrs = font.fontDictSubrs[font.fontDictOfGlyph[glyph]];
        hasSubrs = true;
    }
    if (sp < 1) return false;
    // The subroutine number is the top of the stack, truncated to int, and it is popped before the
    // depth check.
    int n = static_cast<int>(s[--sp]);
    if (depth >= 10) return false;
    callers[depth++] = b;
    const CffIndex& index = b0 == 0x0A ? subrs : font.globalSubrs;
    const auto count = static_cast<int>(index.Count());
    // The number is biased by the INDEX's size: 107 below 1240 items, 1131 below 33900, 32768
    // above; e.g. with 200 subroutines, -107 calls item 0.
    n += count >= 33900 ? 32768 : count >= 1240 ? 1131 : 107;
    if (n < 0 || n >= count) return false;
    b = Cursor(index.Item(static_cast<std::uint32_t>(n)), false, "CFF subroutine");
    // An empty subroutine ends the glyph.
    return b.Size() != 0;
}

// The flex operators read their arguments from the bottom of the stack.
bool CharstringRun::Escape() {
    // Past the charstring's end this reads 0, which falls to the default case and ends the glyph.
    const int b1 = b.Get8();
    switch (b1) {
    case 0x22:  // hflex
        if (sp < 7) return false;
        CurveTo(s[0], 0, s[1], s[2], s[3], 0);
        // The -s[2] takes the second curve back down to the height where the first one started.
        CurveTo(s[4], 0, s[5], -s[2], s[6], 0);
        return true;
    case 0x23:  // flex
        if (sp < 13) return false;
        CurveTo(s[0], s[1], s[2], s[3], s[4], s[5]);
        CurveTo(s[6], s[7], s[8], s[9], s[10], s[11]);
        return true;
    case 0x24:  // hflex1
        if (sp < 9) return false;
        CurveTo(s[0], s[1], s[2], s[3], s[4], 0);
        // The final dy undoes the rises of the other curves' y deltas, bringing the curve back to
        // its starting height.
        CurveTo(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
        return true;
    case 0x25: {  // flex1
        if (sp < 11) return false;
        const float dx = s[0] + s[2] + s[4] + s[6] + s[8];
        const float dy = s[1] + s[3] + s[5] + s[7] + s[9];
        // s[10] goes to the axis with the larger total move, and the other axis returns to the
        // start; e.g. dx 50 and dy 10 give a final delta of (s[10], -10), and a tie gives the last
        // operand to y.
        float dx6 = s[10], dy6 = s[10];
        if (std::fabs(dx) > std::fabs(dy)) {
            dy6 = -dy;
        } else {
            dx6 = -dx;
        }
        CurveTo(s[0], s[1], s[2], s[3], s[4], s[5]);
        CurveTo(s[6], s[7], s[8], s[9], dx6, dy6);
        return true;
    }
    default:
        return false;
    }
}

// A number: 16.16 fixed after 255, otherwise an integer taken as 16 bits, as stb does. stb reads
// it before it looks at the stack's depth; a 49th number ends the glyph.
bool CharstringRun::Push(int b0) {
    float f = 0.0f;
    if (b0 == 255) {
        // 255 is followed by a signed 16.16 number in 4 bytes; e.g. 0x00018000 is 1.5.
        f = static_cast<float>(static_cast<std::int32_t>(b.Get(4))) / 0x10000;
    } else {
        // Steps back so CffInt rereads the prefix byte; the int16 cast keeps the low 16 bits, so
        // 28 0xFF 0xFF is -1.
        b.Skip(-1);
        f = static_cast<float>(static_cast<std::int16_t>(CffInt(b, "CFF charstring")));
    }
    if (sp >= 48) return false;
    s[sp++] = f;
    return true;
}

}  // namespace Glimmerstack::font::fontcheck
