#pragma once
// The layout of one text that its owner draws in the same place frame after frame (a HUD panel),
// kept by that owner instead of in the renderer's layout cache: HudTextRenderer::DrawTextKept
// lays the text out again only when the text, its style or its position changed. A text that
// changes a few times a second then costs neither a cache entry per value nor an allocation per
// change once its glyph list has grown. Plain data, no GL; its glyphs point into the atlas of the
// renderer that laid it out, so it is drawn with that renderer only (the game has one).

#include <vector>

#include "engine/font/MonospaceLayout.h"
#include "packages/hudText/LayoutCacheKey.h"

namespace Glimmerstack::packages::hudText {

struct KeptTextLayout {
    LayoutCacheKey key;  // what `glyphs` were laid out from
    std::vector<font::MonospaceLayout::GlyphInstance> glyphs;
    bool valid = false;  // false: lay out at the next draw (never laid out, or a NaN in the key)
};

}  // namespace Glimmerstack::packages::hudText
