/*
 * Tests the layout cache key that MakeLayoutCacheKey builds from a text, a TextStyle and two
 * floats. Keys that differ only in the sign of a zero must compare equal, hash the same and find
 * each other in an unordered_set. IsCacheable rejects a key that holds a NaN. Every style member
 * that is part of the key must tell keys apart, while an override value whose flag is off is left
 * out. FillLayoutCacheKey, writing over an existing key, must give the same key as one made
 * afresh.
 */
#include "packages/hudText/LayoutCacheKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace Glimmerstack::packages::hudText;
using Glimmerstack::font::TextStyle;

// 0.0f and -0.0f compare equal as floats but differ in their bits, so the equality, the hash and
// the set lookup must all treat them the same for a lookup to hit.
TEST(LayoutCacheKey, NegativeZeroIsTheSameKeyWithTheSameHash) {
    TextStyle a, b;
    a.paddingTop = 0.0f;
    b.paddingTop = -0.0f;
    b.color.r = -0.0f;
    a.color.r = 0.0f;
    const LayoutCacheKey ka = MakeLayoutCacheKey("hi", a, 0.0f, 5.0f);
    const LayoutCacheKey kb = MakeLayoutCacheKey("hi", b, -0.0f, 5.0f);
    EXPECT_EQ(ka, kb);
    EXPECT_EQ(LayoutCacheKeyHash{}(ka), LayoutCacheKeyHash{}(kb));
    std::unordered_set<LayoutCacheKey, LayoutCacheKeyHash> set{ka};
    EXPECT_TRUE(set.contains(kb));
}

// Under float comparison a NaN is unequal even to itself, so each NaN placed in a key, whether in
// the floats passed in or in a style member, must make IsCacheable false.
TEST(LayoutCacheKey, KeysHoldingNanAreNotCacheable) {
    TextStyle style;
    EXPECT_TRUE(IsCacheable(MakeLayoutCacheKey("x", style, 1.0f, 2.0f)));
    EXPECT_FALSE(IsCacheable(MakeLayoutCacheKey("x", style, std::nanf(""), 2.0f)));
    style.color.a = std::nanf("");
    EXPECT_FALSE(IsCacheable(MakeLayoutCacheKey("x", style, 1.0f, 2.0f)));
    style = TextStyle{};
    style.auxScale = std::nanf("");
    EXPECT_FALSE(IsCacheable(MakeLayoutCacheKey("x", style, 1.0f, 2.0f)));
    // An override value whose flag is off is not part of the key, NaN or not.
    style = TextStyle{};
    style.lineHeightOverride = std::nanf("");
    EXPECT_TRUE(IsCacheable(MakeLayoutCacheKey("x", style, 1.0f, 2.0f)));
}

TEST(LayoutCacheKey, EveryMemberTellsKeysApart) {
    const TextStyle base;
    const LayoutCacheKey k0 = MakeLayoutCacheKey("x", base, 1.0f, 2.0f);
    std::vector<TextStyle> variants;
    // Each change is applied to its own copy of base, so every variant differs from k0 in exactly
    // one member.
    auto vary = [&](auto change) {
        TextStyle s = base;
        change(s);
        variants.push_back(s);
    };
    vary([](TextStyle& s) { s.font.path = "other.otf"; });
    vary([](TextStyle& s) { s.font.weight = 700; });
    vary([](TextStyle& s) { s.pixelSize = 17; });
    vary([](TextStyle& s) { s.alignH = 1; });
    vary([](TextStyle& s) { s.color.g = 0.5f; });
    vary([](TextStyle& s) { s.auxColor.a = 1.0f; });
    vary([](TextStyle& s) { s.auxEnabled = true; });
    vary([](TextStyle& s) { s.lineSpacing = 1.0f; });
    vary([](TextStyle& s) { s.useCellWidthOverride = true; });
    vary([](TextStyle& s) { s.centerOnWholeCells = false; });
    vary([](TextStyle& s) { s.debugFlags = 7; });
    vary([](TextStyle& s) { s.auxScale = 2.0f; });
    for (const TextStyle& s : variants) EXPECT_NE(MakeLayoutCacheKey("x", s, 1.0f, 2.0f), k0);
    EXPECT_NE(MakeLayoutCacheKey("y", base, 1.0f, 2.0f), k0);
    EXPECT_NE(MakeLayoutCacheKey("x", base, 1.5f, 2.0f), k0);

    TextStyle ignored = base;
    ignored.cellWidthOverride = 33.0f;  // flag off: not part of the key
    EXPECT_EQ(MakeLayoutCacheKey("x", ignored, 1.0f, 2.0f), k0);
}

// The renderer's lookups write each text's key over the previous one: whatever that held, the key
// is the one made afresh.
TEST(LayoutCacheKey, AKeyWrittenOverAnotherIsTheKeyMadeAfresh) {
    TextStyle wide;
    wide.font.path = "/a/much/longer/path/to/some/font/file/Wide-Regular.otf";
    wide.useCellWidthOverride = true;
    wide.cellWidthOverride = 12.0f;
    wide.useLineHeightOverride = true;
    wide.lineHeightOverride = 30.0f;
    wide.color = {0.1f, -0.0f, 0.3f, 0.4f};
    wide.alignH = 2;
    const TextStyle plain;
    LayoutCacheKey key = MakeLayoutCacheKey("a text long enough to need its own storage", wide, -0.0f, 7.0f);
    FillLayoutCacheKey(key, "x", plain, 1.0f, 2.0f);
    EXPECT_EQ(key, MakeLayoutCacheKey("x", plain, 1.0f, 2.0f));
    // This key is filled with -0.0f and compared with one made with 0.0f, so the check also covers
    // zero normalisation when a key is overwritten.
    FillLayoutCacheKey(key, "another text, also longer than a short string", wide, -0.0f, 3.0f);
    EXPECT_EQ(key, MakeLayoutCacheKey("another text, also longer than a short string", wide, 0.0f, 3.0f));
}
