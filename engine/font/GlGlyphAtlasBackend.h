#pragma once
// Glyph atlas pages as OpenGL R8 textures (linear filtering, clamped, no mipmaps).
//
// Page textures are shared GL objects: every call that creates, writes or deletes them needs
// a context current that shares them (the hidden shared context or any output window). The
// queries make no GL call. Move-only; the textures go with Release, move assignment or the
// destructor, all at once.

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "engine/GlObject.h"
#include "engine/font/GlyphAtlas.h"

namespace Glimmerstack::font {

class GlGlyphAtlasBackend final : public IGlyphAtlasBackend {
public:
    struct Page {
        GlTexture texture;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    GlGlyphAtlasBackend() = default;
    ~GlGlyphAtlasBackend() override = default;
    GlGlyphAtlasBackend(const GlGlyphAtlasBackend&) = delete;
    GlGlyphAtlasBackend& operator=(const GlGlyphAtlasBackend&) = delete;
    GlGlyphAtlasBackend(GlGlyphAtlasBackend&& other) noexcept = default;
    GlGlyphAtlasBackend& operator=(GlGlyphAtlasBackend&& other) noexcept = default;

    // Leaves texture 0 bound to GL_TEXTURE_2D of the active unit.
    void UploadAlpha8(int page, int x, int y, int width, int height,
                      std::span<const std::uint8_t> alpha) override;
    std::pair<int, int> GetPageSize(int page) const override;
    int EnsurePage(int width, int height) override;

    GLuint GetPageTexture(int page) const;
    void Release();

private:
    bool IsPage(int page) const { return page >= 0 && static_cast<std::size_t>(page) < pages.size(); }

    std::vector<Page> pages;
};

}  // namespace Glimmerstack::font
