#include "engine/font/GlyphAtlas.h"

#include <algorithm>
#include <stdexcept>

namespace Glimmerstack::font {

bool ShelfPacker::TryAlloc(int w, int h, int& x, int& y) {
    x = 0;
    y = 0;
    if (w > width || h > height) return false;
    if (cursorX + w > width) {
        shelfY += shelfHeight;
        cursorX = 0;
        shelfHeight = 0;
    }
    if (shelfY + h > height) return false;
    x = cursorX;
    y = shelfY;
    cursorX += w;
    shelfHeight = std::max(shelfHeight, h);
    return true;
}

GlyphAtlas::GlyphAtlas(IGlyphAtlasBackend& backend, int pageWidth, int pageHeight)
    : backend(&backend), pageWidth(pageWidth), pageHeight(pageHeight) {
    if (pageWidth <= 0 || pageHeight <= 0) {
        throw std::invalid_argument("GlyphAtlas page size must be > 0");
    }
}

int GlyphAtlas::Allocate(int width, int height, int& page, int& x, int& y) {
    // Refused before any page is tried or made: a glyph no page can hold would otherwise leave a
    // new empty page (and a shelf on each existing one) behind on every request.
    if (width > pageWidth || height > pageHeight) {
        throw std::runtime_error("Glyph too large for fresh atlas page");
    }
    for (std::size_t i = 0; i < packers.size(); ++i) {
        if (packers[i].TryAlloc(width, height, x, y)) {
            page = static_cast<int>(i);
            return page;
        }
    }
    page = backend->EnsurePage(pageWidth, pageHeight);
    while (packers.size() <= static_cast<std::size_t>(page)) {
        packers.push_back(ShelfPacker{pageWidth, pageHeight, 0, 0, 0});
    }
    if (!packers[static_cast<std::size_t>(page)].TryAlloc(width, height, x, y)) {
        throw std::runtime_error("Glyph too large for fresh atlas page");
    }
    return page;
}

}  // namespace Glimmerstack::font
