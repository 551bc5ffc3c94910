/*
 * Tests GlGlyphAtlasBackend in a live GL context. EnsurePage creates each page as a one-channel
 * texture, UploadAlpha8 writes blocks into it, and the tests read pages back with glGetTexImage.
 * They check that odd widths upload without shearing rows, that the caller's unpack alignment and
 * texture binding are left as found, and what each bad argument throws. They also check that a
 * move hands the pages over, and that move-assignment, Release and the destructor delete the
 * textures they held.
 */
#include "engine/font/GlGlyphAtlasBackend.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

#include "tests/support/GlTestContext.h"

using Glimmerstack::font::GlGlyphAtlasBackend;

namespace {

std::vector<std::uint8_t> ReadPage(GLuint texture, int w, int h) {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(w) * h);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With pack alignment 1 a 13-texel row comes back as 13 bytes; the default of 4 would pad each
    // row to 16 and overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

GLint UnpackAlignment() {
    GLint a = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &a);
    return a;
}

}  // namespace

TEST(GlGlyphAtlasBackend, OddWidthPagesAndBlocksKeepTheirRowsAndTheCallersAlignment) {
    testsupport::GlTestContext ctx;
    GlGlyphAtlasBackend backend;
    // An alignment of 8 would misread 13-byte rows, so the backend has to set its own alignment
    // and then put 8 back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    // The first page gets index 0 and reads back as all zeros.
    EXPECT_EQ(backend.EnsurePage(13, 7), 0);
    EXPECT_EQ(UnpackAlignment(), 8);
    EXPECT_EQ(backend.GetPageSize(0), std::make_pair(13, 7));
    const GLuint texture = backend.GetPageTexture(0);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(ReadPage(texture, 13, 7), std::vector<std::uint8_t>(13 * 7, 0));

    // A 5 x 3 block of distinct bytes: a wrong row length would shear it.
    std::vector<std::uint8_t> block(15);
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    // Puts the 5 by 3 block at x 2, y 1, so block texel (x, y) lands at page[(1 + y) * 13 + 2 +
    // x]; its last byte, 15, lands at page[45].
    backend.UploadAlpha8(0, 2, 1, 5, 3, block);
    EXPECT_EQ(UnpackAlignment(), 8);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The backend leaves no texture bound afterwards.
    EXPECT_EQ(bound, 0);
    const std::vector<std::uint8_t> page = ReadPage(texture, 13, 7);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(page[(1 + y) * 13 + 2 + x], block[y * 5 + x]);
    }
    // Texels outside the block stay 0.
    EXPECT_EQ(page[0], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlGlyphAtlasBackend, BadArgumentsThrowTheirTexts) {
    testsupport::GlTestContext ctx;
    GlGlyphAtlasBackend backend;
    backend.EnsurePage(16, 16);
    const auto textOf = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<none>";
    };
    const std::vector<std::uint8_t> few(3);
    EXPECT_EQ(textOf([&] { backend.UploadAlpha8(-1, 0, 0, 0, 0, {}); }),
              "GlGlyphAtlasBackend::UploadAlpha8: invalid page index");
    // Only page 0 exists, so page 1 throws out_of_range, while index -1 throws with the message
    // text.
    EXPECT_THROW(backend.UploadAlpha8(1, 0, 0, 1, 1, few), std::out_of_range);
    // A zero-width block needs no bytes, so an empty span is accepted even with height 4.
    EXPECT_EQ(textOf([&] { backend.UploadAlpha8(0, 0, 0, 0, 4, {}); }), "<none>");  // nothing to write
    // A 2 by 2 block needs 4 bytes and only 3 are given.
    EXPECT_EQ(textOf([&] { backend.UploadAlpha8(0, 0, 0, 2, 2, few); }),
              "GlGlyphAtlasBackend::UploadAlpha8: alpha span too small");
    EXPECT_EQ(textOf([&] { backend.EnsurePage(0, 4); }), "GlGlyphAtlasBackend::EnsurePage: page size must be > 0");
    // Queries about missing pages answer (0, 0) and texture 0 instead of throwing.
    EXPECT_EQ(backend.GetPageSize(-1), std::make_pair(0, 0));
    EXPECT_EQ(backend.GetPageTexture(1), 0u);
}

TEST(GlGlyphAtlasBackend, MoveTakesThePagesAndReleaseStartsOver) {
    testsupport::GlTestContext ctx;
    GlGlyphAtlasBackend a;
    a.EnsurePage(8, 8);
    const GLuint texture = a.GetPageTexture(0);
    GlGlyphAtlasBackend b(std::move(a));
    // The moved-from backend keeps no pages.
    EXPECT_EQ(a.GetPageTexture(0), 0u);
    EXPECT_EQ(b.GetPageTexture(0), texture);
    GlGlyphAtlasBackend c;
    c.EnsurePage(4, 4);
    const GLuint replaced = c.GetPageTexture(0);
    // Move-assignment deletes the page texture c held before taking b's pages.
    c = std::move(b);
    EXPECT_FALSE(glIsTexture(replaced));
    EXPECT_EQ(c.GetPageTexture(0), texture);
    c.Release();
    EXPECT_FALSE(glIsTexture(texture));
    // After Release the page indices start again at 0.
    EXPECT_EQ(c.EnsurePage(4, 4), 0);
    const GLuint last = c.GetPageTexture(0);
    { GlGlyphAtlasBackend gone(std::move(c)); }
    EXPECT_FALSE(glIsTexture(last)) << "the destructor deletes the pages";
}
