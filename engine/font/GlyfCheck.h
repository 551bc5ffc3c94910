#pragma once
// TrueType outlines as stb_truetype reads them, checked before it does (see
// engine/font/FontCheck.h). Internal to the font module.

#include <cstdint>
#include <vector>

#include "engine/font/CffCheck.h"
#include "engine/font/FontBytes.h"

namespace Glimmerstack::font::fontcheck {

class GlyfOutlines {
public:
    // `numGlyphs` is stb's bound (maxp's count, or 65535 without maxp): loca must hold one more
    // entry than that and every glyph record must lie inside glyf. A loca format other than 0
    // and 1 makes stb find no outline at all, which needs no check.
    GlyfOutlines(FontBytes loca, FontBytes glyf, int locaFormat, std::uint32_t numGlyphs);

    std::uint32_t GlyphCount() const { return numGlyphs; }
    // Reads the glyph's record as stb's outline builder will, its components too; throws FontDamage.
    GlyphBox CheckGlyph(std::uint32_t glyph, OutlineBudget& budget);

private:
    struct Box {
        bool empty = true;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        void Include(float x, float y);
    };
    // What a checked glyph gives its composites: stb's vertex count, the box of the points it
    // draws, and the box of every number its vertices store (control fields of lines are 0).
    struct Outline {
        enum class State : std::uint8_t { Unchecked, Checking, Checked } state = State::Unchecked;
        int height = 0;  // how deep its components nest
        std::uint64_t vertices = 0;
        Box points;
        Box stored;
    };

    FontBytes Record(std::uint32_t glyph) const;
    const Outline& Check(std::uint32_t glyph, int depth, OutlineBudget& budget);
    void CheckSimple(const FontBytes& record, int contours, Outline& out, OutlineBudget& budget) const;
    void CheckComposite(const FontBytes& record, int depth, Outline& out, OutlineBudget& budget);
    static void CheckInsideHeaderBox(const FontBytes& record, const Box& points);

    FontBytes loca;
    FontBytes glyf;
    int locaFormat = 0;
    std::uint32_t numGlyphs = 0;
    std::vector<Outline> outlines;
};

}  // namespace Glimmerstack::font::fontcheck
