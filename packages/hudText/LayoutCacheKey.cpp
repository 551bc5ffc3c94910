/*
 * Builds layout-cache keys from a text, its style and its position, tells whether a key may be
 * cached, and hashes it. Floats are canonicalised before storing, so -0 and +0 give the same bits.
 * An override value counts only while its flag is set. A key containing any NaN is reported as not
 * cacheable. The hash folds every key field, in a fixed order, through HashStep.
 */
#include "packages/hudText/LayoutCacheKey.h"

#include <bit>
#include <cmath>
#include <functional>

namespace Glimmerstack::packages::hudText {
namespace {

using font::HashStep;
using font::HashStepInt;

// -0 == +0, so both must give one hash: -0 becomes +0 before its bits are taken.
float Canonical(float v) { return v == 0.0f ? 0.0f : v; }

// Hashes the float's bit pattern, which is why the fields are canonicalised first: -0 and +0
// compare equal but differ in bits.
std::uint64_t HashFloat(std::uint64_t seed, float v) { return HashStep(seed, std::bit_cast<std::uint32_t>(v)); }
// The flag is folded in as 0 or 1.
std::uint64_t HashFlag(std::uint64_t seed, bool v) { return HashStep(seed, v ? 1u : 0u); }
std::uint64_t HashVec4(std::uint64_t seed, const glm::vec4& v) {
    for (int i = 0; i < 4; ++i) seed = HashFloat(seed, v[i]);
    return seed;
}

// Canonicalises each of the four components on its own.
glm::vec4 Canonical(const glm::vec4& v) { return {Canonical(v.x), Canonical(v.y), Canonical(v.z), Canonical(v.w)}; }
bool HasNan(const glm::vec4& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) || std::isnan(v.w); }

}  // namespace

// Builds a fresh key. The Fill form lets DrawTextCached and DrawTextKept reuse one probe key, so a
// cache hit builds no key.
LayoutCacheKey MakeLayoutCacheKey(std::string_view text, const font::TextStyle& style, float x, float y) {
    LayoutCacheKey k;
    FillLayoutCacheKey(k, text, style, x, y);
    return k;
}

void FillLayoutCacheKey(LayoutCacheKey& k, std::string_view text, const font::TextStyle& style, float x, float y) {
    k.text = text;
    k.fontPath = style.font.path;
    k.fontWeight = style.font.weight;
    k.fontVariant = style.font.variant;
    k.x = Canonical(x);
    k.y = Canonical(y);
    k.pixelSize = Canonical(style.pixelSize);
    k.alignH = style.alignH;
    k.alignV = style.alignV;
    k.color = Canonical(style.color);
    k.auxColor = Canonical(style.auxColor);
    k.auxMode = style.auxMode;
    k.auxEnabled = style.auxEnabled;
    k.auxAmount = Canonical(style.auxAmount);
    k.paddingTop = Canonical(style.paddingTop);
    k.paddingBottom = Canonical(style.paddingBottom);
    k.lineSpacing = Canonical(style.lineSpacing);
    k.cellWidthExtra = Canonical(style.cellWidthExtra);
    k.useCellWidthOverride = style.useCellWidthOverride;
    // A disabled override is stored as 0. Two styles with overrides of 5 and 7, both switched off,
    // therefore give the same key.
    k.cellWidthOverride = style.useCellWidthOverride ? Canonical(style.cellWidthOverride) : 0.0f;
    k.useLineHeightOverride = style.useLineHeightOverride;
    k.lineHeightOverride = style.useLineHeightOverride ? Canonical(style.lineHeightOverride) : 0.0f;
    k.centerOnWholeCells = style.centerOnWholeCells;
    k.debugFlags = style.debugFlags;
    k.auxCount = style.auxCount;
    k.auxScale = Canonical(style.auxScale);
}

// Checks the eleven float fields and both colours. Any NaN makes the key uncacheable, while
// infinities pass.
bool IsCacheable(const LayoutCacheKey& k) {
    for (float v : {k.x, k.y, k.pixelSize, k.auxAmount, k.paddingTop, k.paddingBottom, k.lineSpacing,
                    k.cellWidthExtra, k.cellWidthOverride, k.lineHeightOverride, k.auxScale}) {
        if (std::isnan(v)) return false;
    }
    return !HasNan(k.color) && !HasNan(k.auxColor);
}

// Starts from 0 and folds the fields in one fixed order. Each string goes through std::hash before
// it is folded.
std::size_t LayoutCacheKeyHash::operator()(const LayoutCacheKey& k) const {
    std::uint64_t h = 0;
    h = HashStep(h, std::hash<std::string>{}(k.text));
    h = HashStep(h, std::hash<std::string>{}(k.fontPath));
    h = HashStepInt(h, k.fontWeight);
    h = HashStepInt(h, k.fontVariant);
    h = HashFloat(h, k.x);
    h = HashFloat(h, k.y);
    h = HashFloat(h, k.pixelSize);
    h = HashStepInt(h, k.alignH);
    h = HashStepInt(h, k.alignV);
    h = HashVec4(h, k.color);
    h = HashVec4(h, k.auxColor);
    h = HashStepInt(h, k.auxMode);
    h = HashFlag(h, k.auxEnabled);
    h = HashFloat(h, k.auxAmount);
    h = HashFloat(h, k.paddingTop);
    h = HashFloat(h, k.paddingBottom);
    h = HashFloat(h, k.lineSpacing);
    h = HashFloat(h, k.cellWidthExtra);
    h = HashFlag(h, k.useCellWidthOverride);
    h = HashFloat(h, k.cellWidthOverride);
    h = HashFlag(h, k.useLineHeightOverride);
    h = HashFloat(h, k.lineHeightOverride);
    h = HashFlag(h, k.centerOnWholeCells);
    h = HashStepInt(h, k.debugFlags);
    h = HashStepInt(h, k.auxCount);
    h = HashFloat(h, k.auxScale);
    return static_cast<std::size_t>(h);
}

}  // namespace Glimmerstack::packages::hudText
