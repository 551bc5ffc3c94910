#pragma once
// The key of the HUD renderer's layout cache: everything a laid-out text depends on.
//
// Floats compare with == but hash by bit pattern, so -0 is stored as +0 (equal keys must hash
// alike) and a key holding a NaN is never cached (it would never find itself again).

#include <cstdint>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/font/FontTypes.h"

namespace Glimmerstack::packages::hudText {

struct LayoutCacheKey {
    std::string text;
    std::string fontPath;
    std::int32_t fontWeight = 0;
    std::int32_t fontVariant = 0;
    float x = 0.0f;
    float y = 0.0f;
    float pixelSize = 0.0f;
    std::int32_t alignH = 0;
    std::int32_t alignV = 0;
    glm::vec4 color{0.0f};
    glm::vec4 auxColor{0.0f};
    std::int32_t auxMode = 0;
    bool auxEnabled = false;
    float auxAmount = 0.0f;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;
    float lineSpacing = 0.0f;
    float cellWidthExtra = 0.0f;
    bool useCellWidthOverride = false;
    float cellWidthOverride = 0.0f;  // 0 while the flag is off
    bool useLineHeightOverride = false;
    float lineHeightOverride = 0.0f;  // 0 while the flag is off
    bool centerOnWholeCells = true;
    std::int32_t debugFlags = 0;
    std::int32_t auxCount = 0;
    float auxScale = 0.0f;

    bool operator==(const LayoutCacheKey&) const = default;
};

struct LayoutCacheKeyHash {
    std::size_t operator()(const LayoutCacheKey& key) const;
};

LayoutCacheKey MakeLayoutCacheKey(std::string_view text, const font::TextStyle& style, float x, float y);
// The same key written over `key`, whose strings keep their storage: a lookup per draw then
// allocates nothing once the strings have grown to the texts drawn.
void FillLayoutCacheKey(LayoutCacheKey& key, std::string_view text, const font::TextStyle& style, float x, float y);
// False when a float member is NaN: such a key is unequal to itself.
bool IsCacheable(const LayoutCacheKey& key);

}  // namespace Glimmerstack::packages::hudText
