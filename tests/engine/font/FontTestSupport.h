#pragma once
// The game's font, found from the source tree, for the font module's tests, and the means to
// damage a copy of it at a known place.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "engine/font/FontTypes.h"

namespace fonttest {

inline std::string FontPath() { return std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/fonts/FiraMono-Regular.otf"; }
inline Glimmerstack::font::FontRef GameFont() { return Glimmerstack::font::FontRef{FontPath()}; }

inline std::string ShippedFontBytes() {
    std::ifstream in(FontPath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::uint32_t BigEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// Where a table of the shipped font starts, from its table directory.
inline std::size_t TableStart(const std::string& font, const std::string& tag) {
    for (std::size_t record = 12; record < 12 + 16 * BigEndian(font, 4, 2); record += 16) {
        if (font.compare(record, 4, tag) == 0) return BigEndian(font, record + 8, 4);
    }
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

// The shipped font (ascender 935, descender -265, glyphs up to 1500 units tall) with other hhea
// line metrics: stb scales a face so that their span is the pixel size.
inline std::string WithLineMetrics(std::int16_t ascender, std::int16_t descender) {
    std::string font = ShippedFontBytes();
    const std::size_t hhea = TableStart(font, "hhea");
    for (const auto& [at, value] : {std::pair{hhea + 4, ascender}, std::pair{hhea + 6, descender}}) {
        font[at] = static_cast<char>(static_cast<std::uint16_t>(value) >> 8);
        font[at + 1] = static_cast<char>(static_cast<std::uint16_t>(value) & 0xFF);
    }
    return font;
}

}  // namespace fonttest
