#pragma once
// Glyph atlas pages and the shelf packer that places glyph bitmaps on them.
//
// Pages are 8-bit single-channel images of one fixed size, addressed 0, 1, 2, ... in creation
// order. They only grow: no page is ever freed alone and no rectangle is ever given back.
// The packer fills each page shelf by shelf, left to right, with no search inside a page.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Glimmerstack::font {

// Store of atlas pages. Headless code and tests implement it in memory; the renderer uses
// GlGlyphAtlasBackend.
class IGlyphAtlasBackend {
public:
    virtual ~IGlyphAtlasBackend() = default;
    // Writes width x height bytes (rows of width bytes, top row first) at texel (x, y).
    virtual void UploadAlpha8(int page, int x, int y, int width, int height,
                              std::span<const std::uint8_t> alpha) = 0;
    // (0, 0) for an index that names no page.
    virtual std::pair<int, int> GetPageSize(int page) const = 0;
    // A new all-zero page; returns its index.
    virtual int EnsurePage(int width, int height) = 0;
};

struct ShelfPacker {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t cursorX = 0;
    std::int32_t shelfY = 0;
    std::int32_t shelfHeight = 0;

    // A failed try may still open a new shelf; the space it skipped stays unused.
    bool TryAlloc(int w, int h, int& x, int& y);
};

class GlyphAtlas {
public:
    // The backend is not owned and must outlive the atlas.
    GlyphAtlas(IGlyphAtlasBackend& backend, int pageWidth, int pageHeight);

    // Places a w x h rectangle on the first page that takes it, else on a new page.
    // Throws std::runtime_error "Glyph too large for fresh atlas page" for a rectangle larger
    // than a page, before touching any page.
    int Allocate(int width, int height, int& page, int& x, int& y);

private:
    IGlyphAtlasBackend* backend;
    std::int32_t pageWidth;
    std::int32_t pageHeight;
    std::vector<ShelfPacker> packers;  // entry i belongs to backend page i
};

}  // namespace Glimmerstack::font
