#pragma once
// Offscreen framebuffer: one RGBA8 colour texture and one depth-stencil renderbuffer.
//
// The framebuffer object belongs to the context that was current at Create/ResizeIfNeeded
// (framebuffers are not shared between contexts): bind it for drawing only there. The colour
// texture and renderbuffer are shared objects, so other contexts may sample ColorTex().
// Failures throw std::runtime_error with multi-line texts describing the GL state; the class
// itself never prints. Move-only; a moved-from target holds only 0 names.

#include "engine/GlObject.h"

#include <cstdint>

namespace Glimmerstack {

// A pixel rectangle, origin at the bottom-left corner as in OpenGL.
struct IntRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// A width and height in pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
};

// The largest target the current context can create and draw into in full: per axis the
// smallest of GL_MAX_TEXTURE_SIZE, GL_MAX_RENDERBUFFER_SIZE and GL_MAX_VIEWPORT_DIMS.
PixelSize QueryRenderTargetLimit();

// Each side lowered to the limit's; sizes within it are returned unchanged.
PixelSize ClampToLimit(PixelSize size, PixelSize limit);

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    RenderTarget(RenderTarget&& other) noexcept;
    RenderTarget& operator=(RenderTarget&& other) noexcept;

    // Destroys whatever the target holds first: an invalid size leaves it empty (and throws).
    void Create(int width, int height);
    // Ignores sizes of 0 or below; recreates (contents lost) only when the size changed or the
    // target is empty, so renderers may call it every time they draw.
    void ResizeIfNeeded(int width, int height);

    // Binds for drawing and reading, checks completeness, sets the viewport; no clear.
    void BindForRender() const;
    void BindForRenderSingleSample() const;
    // Targets are single-sampled: there is never anything to resolve.
    void ResolveIfNeeded() const {}

    unsigned ColorTex() const { return colorTex.Get(); }
    unsigned Fbo() const { return fbo.Get(); }
    int Width() const { return width; }
    int Height() const { return height; }
    int Samples() const { return samples; }

    // Leaves the read framebuffer at 0 and the draw framebuffer at dstFbo.
    void BlitToFramebuffer(unsigned dstFbo, const IntRect& src, const IntRect& dst, bool linear) const;
    // Whole image into the default framebuffer, scaled to width x height, nearest filtering.
    void BlitToBackbuffer(int width, int height) const;

    void Destroy();

private:
    void CreateInternal(int width, int height);

    // Declared in creation order: destruction deletes the renderbuffer, the texture, then the framebuffer.
    GlFramebuffer fbo;
    GlTexture colorTex;
    GlRenderbuffer depthStencilRb;
    int32_t samples = 1;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace Glimmerstack
