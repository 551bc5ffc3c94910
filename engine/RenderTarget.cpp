/*
 * Manages an offscreen colour plus depth-stencil framebuffer, and sizes one within the context's
 * limits through QueryRenderTargetLimit and ClampToLimit. Create and ResizeIfNeeded both go
 * through CreateInternal, which allocates the attachments, checks completeness and unbinds
 * everything again. BindForRender makes the target current and sets the viewport, and the blit
 * methods copy its colour elsewhere. The width, height and samples fields mirror the GL objects: a
 * zero size and a 0 framebuffer together mark an empty target, which is what Destroy, a move and a
 * failed creation leave behind.
 */
#include "engine/RenderTarget.h"

#include "engine/GLContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace Glimmerstack {
namespace {

// Checks the framebuffer just bound; on failure describes the whole binding state, because an
// incomplete framebuffer is almost always a target used after Destroy or a move.
void ThrowIncompleteFbo(const char* label, unsigned fbo, int width, int height, int samples) {
    // The status is that of whatever is bound to GL_FRAMEBUFFER, so every caller binds the
    // target's framebuffer first; a complete framebuffer returns before any state is queried.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return;
    GLint drawFbo = 0, readFbo = 0, drawBuffer = 0, readBuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string text;
    text += "[RenderTarget] Incomplete framebuffer in " + std::string(label) + "\n";
    text += "  status=" + std::string(FramebufferStatusName(status)) + " (" + Hex(static_cast<int>(status)) + ")\n";
    // A drawFbo different from expectedFbo shows that the framebuffer bound is not this target's.
    text += "  expectedFbo=" + std::to_string(fbo) + ", drawFbo=" + std::to_string(drawFbo) +
            ", readFbo=" + std::to_string(readFbo) + "\n";
    text += "  size=" + size + ", samples=" + std::to_string(samples) + "\n";
    text += "  viewport=(" + std::to_string(viewport[0]) + ", " + std::to_string(viewport[1]) + ", " +
            std::to_string(viewport[2]) + ", " + std::to_string(viewport[3]) + ")\n";
    text += "  drawBuffer=" + Hex(drawBuffer) + ", readBuffer=" + Hex(readBuffer) + "\n";
    text += "  likely fixes:\n";
    text += "    - call RenderTarget::Create/ResizeIfNeeded before BindForRender\n";
    text += "    - do not render to a destroyed or moved-from RenderTarget\n";
    text += "    - ensure color/depth attachments exist and use matching dimensions/sample counts\n";
    throw std::runtime_error(text);
}

}  // namespace

PixelSize QueryRenderTargetLimit() {
    GLint texture = 0, renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // Per axis the smallest limit wins, e.g. texture 16384, renderbuffer 8192 and viewport
    // 16384x16384 give 8192x8192.
    const int side = std::min(texture, renderbuffer);
    return {std::min(side, static_cast<int>(viewport[0])), std::min(side, static_cast<int>(viewport[1]))};
}

// For example, {5000, 1000} with limit {4096, 4096} gives {4096, 1000}.
PixelSize ClampToLimit(PixelSize size, PixelSize limit) {
    return {std::min(size.width, limit.width), std::min(size.height, limit.height)};
}

RenderTarget::~RenderTarget() = default;

// The moved-from target is left as Destroy leaves one (samples 1, size 0), so a later
// ResizeIfNeeded on it recreates.
RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : fbo(std::move(other.fbo)),
      colorTex(std::move(other.colorTex)),
      depthStencilRb(std::move(other.depthStencilRb)),
      samples(std::exchange(other.samples, 1)),
      width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)) {}

// Without the self check, Destroy would release the very names about to be taken.
RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    if (this == &other) return *this;
    Destroy();
    fbo = std::move(other.fbo);
    colorTex = std::move(other.colorTex);
    depthStencilRb = std::move(other.depthStencilRb);
    samples = std::exchange(other.samples, 1);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    return *this;
}

void RenderTarget::Create(int w, int h) {
    Destroy();
    CreateInternal(w, h);
}

// For example, calling 1280x720 every frame creates the target once and then returns early;
// 1281x720 recreates it and loses its contents; 0x720 keeps the old target.
void RenderTarget::ResizeIfNeeded(int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (w == width && h == height && fbo) return;
    Create(w, h);
}

void RenderTarget::CreateInternal(int w, int h) {
    // Create has already destroyed the old target, so a throw here leaves it empty.
    if (w <= 0 || h <= 0) throw std::runtime_error("RenderTarget::CreateInternal invalid size");
    width = w;
    height = h;
    samples = 1;

    fbo = GlFramebuffer::Generate();
    // Bound before attaching, because attachments go to the framebuffer bound at the time.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.Get());

    colorTex = GlTexture::Generate();
    glBindTexture(GL_TEXTURE_2D, colorTex.Get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A null pointer allocates storage with undefined contents. The texture has only level 0, so
    // the GL_LINEAR min filter keeps it complete for sampling without mipmaps.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex.Get(), 0);

    depthStencilRb = GlRenderbuffer::Generate();
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencilRb.Get());
    // Same w and h as the colour texture, so the attachments' dimensions match.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencilRb.Get());

    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    // The draw-buffer list is framebuffer state, stored with this framebuffer: fragment output 0
    // goes to attachment 0.
    glDrawBuffers(1, &drawBuffer);

    // Checked while the new framebuffer is still bound, since the status is read from the binding.
    ThrowIncompleteFbo("RenderTarget::CreateInternal", fbo.Get(), width, height, samples);

    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Left unbound, so drawing needs BindForRender first.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderTarget::BindForRender() const {
    // A destroyed or moved-from target has framebuffer 0 and size 0, and is caught here before any
    // binding.
    if (!fbo || width <= 0 || height <= 0) {
        throw std::runtime_error("[RenderTarget] BindForRender invalid target\n  fbo=" + std::to_string(fbo.Get()) +
                                 ", size=" + std::to_string(width) + "x" + std::to_string(height) +
                                 ", samples=" + std::to_string(samples) +
                                 "\n  likely fix: call RenderTarget::Create/ResizeIfNeeded before BindForRender.\n");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.Get());
    ThrowIncompleteFbo("RenderTarget::BindForRender", fbo.Get(), width, height, samples);
    // The viewport is not per-framebuffer state; without this line, drawing would use whatever
    // viewport was set last.
    glViewport(0, 0, width, height);
}

void RenderTarget::BindForRenderSingleSample() const { BindForRender(); }

void RenderTarget::BlitToFramebuffer(unsigned dstFbo, const IntRect& src, const IntRect& dst, bool linear) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.Get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dstFbo);
    // Each x, y, w, h rectangle becomes a corner pair, e.g. {0, 0, 640, 360} becomes
    // (0,0)-(640,360). Only colour is copied; linear filtering smooths the result when the sizes
    // differ.
    glBlitFramebuffer(src.x, src.y, src.x + src.w, src.y + src.h, dst.x, dst.y, dst.x + dst.w, dst.y + dst.h,
                      GL_COLOR_BUFFER_BIT, linear ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void RenderTarget::BlitToBackbuffer(int w, int h) const {
    // For example, a 640x360 target shown in 1920x1080 becomes 3x3 pixel blocks under nearest
    // filtering.
    BlitToFramebuffer(0, IntRect{0, 0, width, height}, IntRect{0, 0, w, h}, false);
}

void RenderTarget::Destroy() {
    // Released in the same order as destruction: the attachments before the framebuffer.
    depthStencilRb.Reset();
    colorTex.Reset();
    fbo.Reset();
    // Size 0 marks the target empty, so ResizeIfNeeded recreates it on its next call.
    samples = 1;
    width = 0;
    height = 0;
}

}  // namespace Glimmerstack
