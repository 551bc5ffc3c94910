/*
 * Keeps glyph atlas pages as single-channel GL textures held in a vector, where a page's index is
 * its position. EnsurePage creates a zero-filled page and returns that index. UploadAlpha8 writes
 * one glyph's alpha rows into a page. Each pixel transfer runs inside an UnpackAlignmentOne scope,
 * so the caller's unpack alignment is put back. Both writing calls leave texture 0 bound; the
 * queries only look up the vector.
 */
#include "engine/font/GlGlyphAtlasBackend.h"

#include <stdexcept>
#include <utility>

namespace Glimmerstack::font {
namespace {

// Rows of glyph bitmaps are tightly packed and rarely a multiple of 4 wide, so every transfer
// runs with an unpack alignment of 1; the caller's alignment is put back afterwards.
class UnpackAlignmentOne {
public:
    UnpackAlignmentOne() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~UnpackAlignmentOne() { glPixelStorei(GL_UNPACK_ALIGNMENT, previous); }
    UnpackAlignmentOne(const UnpackAlignmentOne&) = delete;
    UnpackAlignmentOne& operator=(const UnpackAlignmentOne&) = delete;

private:
    GLint previous = 4;
};

}  // namespace

void GlGlyphAtlasBackend::UploadAlpha8(int page, int x, int y, int width, int height,
                                       std::span<const std::uint8_t> alpha) {
    if (!IsPage(page)) {
        throw std::out_of_range("GlGlyphAtlasBackend::UploadAlpha8: invalid page index");
    }
    // The page is checked first, so an invalid page throws even for an empty rectangle; an empty
    // rectangle on a valid page makes no GL call.
    if (width <= 0 || height <= 0) return;
    // The product is formed in size_t, so large sizes cannot overflow int. A longer span is
    // accepted, and only its first width*height bytes are read.
    if (alpha.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("GlGlyphAtlasBackend::UploadAlpha8: alpha span too small");
    }
    glBindTexture(GL_TEXTURE_2D, pages[static_cast<std::size_t>(page)].texture.Get());
    {
        // The inner block ends the guard before the unbind, so the previous alignment is restored
        // straight after the transfer.
        UnpackAlignmentOne alignment;
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

std::pair<int, int> GlGlyphAtlasBackend::GetPageSize(int page) const {
    if (!IsPage(page)) return {0, 0};
    const Page& p = pages[static_cast<std::size_t>(page)];
    return {p.width, p.height};
}

int GlGlyphAtlasBackend::EnsurePage(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("GlGlyphAtlasBackend::EnsurePage: page size must be > 0");
    }
    // The page is filled with explicit zeros, so texels no glyph has written read as alpha 0
    // rather than unspecified contents.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    GlTexture texture = GlTexture::Generate();
    glBindTexture(GL_TEXTURE_2D, texture.Get());
    {
        UnpackAlignmentOne alignment;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Pages are only appended here and only cleared all together, so an index handed out stays
    // valid until Release or a move.
    pages.push_back(Page{std::move(texture), width, height});
    return static_cast<int>(pages.size()) - 1;
}

GLuint GlGlyphAtlasBackend::GetPageTexture(int page) const {
    // 0 is GL's name for no texture, so callers get a value they can bind for any invalid index.
    return IsPage(page) ? pages[static_cast<std::size_t>(page)].texture.Get() : 0;
}

void GlGlyphAtlasBackend::Release() { pages.clear(); }

}  // namespace Glimmerstack::font
