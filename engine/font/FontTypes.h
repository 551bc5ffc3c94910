#pragma once
// Records shared by the whole font module and its users: which font a text uses, how it is
// styled, and what the glyph cache knows about one rasterised glyph.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/vec4.hpp>

namespace Glimmerstack::font {

// One fold step of the record hashes used by every cache of the module (and the HUD's layout
// cache): seed ^= value + golden ratio + (seed << 6) + (seed >> 2), wrapping 64-bit.
inline std::uint64_t HashStep(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// Integers take part sign-extended, so -1 and 0xFFFFFFFF of a 32-bit member hash differently.
inline std::uint64_t HashStepInt(std::uint64_t seed, std::int32_t value) {
    return HashStep(seed, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

// A font file at one pixel size: the key of the glyph cache's faces and of measured metrics.
struct FontSizeKey {
    std::string path;
    std::int32_t pixelSize = 0;
    bool operator==(const FontSizeKey&) const = default;
};

struct FontSizeKeyHash {
    std::size_t operator()(const FontSizeKey& key) const {
        return static_cast<std::size_t>(HashStepInt(std::hash<std::string>{}(key.path), key.pixelSize));
    }
};

// Maps each spelling of a font path to something derived from it, found from the spelling without
// building a key string: per-frame lookups neither allocate nor search the file system again.
struct FontPathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view spelling) const { return std::hash<std::string_view>{}(spelling); }
};
template <typename Value>
using FontPathMap = std::unordered_map<std::string, Value, FontPathHash, std::equal_to<>>;

struct FontRef {
    std::string path;
    // Carried with the reference only: faces are chosen by path and pixel size alone.
    std::int32_t weight = 400;
    std::int32_t variant = 0;
};

struct TextStyle {
    FontRef font;
    float pixelSize = 16.0f;
    std::int32_t alignH = 0;  // 0 left, 1 centre, 2 right
    std::int32_t alignV = 0;  // 0 top, 1 middle, 2 bottom
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    // The aux members are carried and copied for callers; nothing in layout or drawing reads them.
    glm::vec4 auxColor{0.0f, 0.0f, 0.0f, 0.5f};
    std::int32_t auxMode = 0;
    bool auxEnabled = false;
    float auxAmount = 0.0f;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;
    float lineSpacing = 0.0f;
    float cellWidthExtra = 0.0f;
    float cellWidthOverride = 0.0f;
    bool useCellWidthOverride = false;
    float lineHeightOverride = 0.0f;
    bool useLineHeightOverride = false;
    bool centerOnWholeCells = true;
    std::int32_t debugFlags = 0;  // bit 0 cells, bit 1 glyph boxes, bit 2 baselines
    std::int32_t auxCount = 1;
    float auxScale = 1.0f;
};

struct GlyphKey {
    std::string facePath;
    std::int32_t pixelSize = 0;
    std::uint32_t glyphIndex = 0;

    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& key) const {
        std::uint64_t h = std::hash<std::string>{}(key.facePath);
        h = HashStepInt(h, key.pixelSize);
        return static_cast<std::size_t>(HashStep(h, key.glyphIndex));
    }
};

struct GlyphInfo {
    std::int32_t page = -1;  // -1: no bitmap in the atlas
    std::int32_t atlasX = 0;
    std::int32_t atlasY = 0;
    std::int32_t atlasWidth = 0;
    std::int32_t atlasHeight = 0;
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 0.0f;
    float v1 = 0.0f;
    float advance = 0.0f;
    float bearingX = 0.0f;
    float bearingY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

}  // namespace Glimmerstack::font
