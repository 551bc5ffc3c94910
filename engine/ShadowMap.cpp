/*
 * Creates a square depth-only framebuffer for shadow rendering. Create allocates a depth texture
 * and attaches it; BindForWrite then directs the depth pass into it, and UnbindWrite returns to
 * framebuffer 0. Shaders afterwards sample DepthTex. A size of 0 marks an empty map, and that is
 * what Destroy and a move leave behind.
 */
#include "engine/ShadowMap.h"

#include <GL/glew.h>

#include <stdexcept>
#include <utility>

namespace Glimmerstack {

ShadowMap::~ShadowMap() = default;

ShadowMap::ShadowMap(ShadowMap&& other) noexcept { MoveFrom(other); }

// The self check keeps Destroy from deleting the names about to be taken.
ShadowMap& ShadowMap::operator=(ShadowMap&& other) noexcept {
    if (this == &other) return *this;
    Destroy();
    MoveFrom(other);
    return *this;
}

void ShadowMap::MoveFrom(ShadowMap& other) {
    // The names held so far stay alive: whoever calls MoveFrom directly answers for them.
    fbo.Release();
    depthTex.Release();
    fbo = std::move(other.fbo);
    depthTex = std::move(other.depthTex);
    // other is left with size 0, as Destroy leaves it.
    size = std::exchange(other.size, 0);
}

void ShadowMap::Create(int newSize) {
    // Checked before Destroy, so an invalid size leaves a live map untouched.
    if (newSize <= 0) throw std::runtime_error("ShadowMap::Create invalid size");
    Destroy();
    size = newSize;

    fbo = GlFramebuffer::Generate();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.Get());
    depthTex = GlTexture::Generate();
    glBindTexture(GL_TEXTURE_2D, depthTex.Get());
    // Storage is allocated but not initialised. Only level 0 exists, so the nearest filters keep
    // the texture complete and return raw depths for the shader's own compare.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1.f, 1.f, 1.f, 1.f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex.Get(), 0);
    // With no colour attachment, both buffers are set to NONE so the framebuffer can be complete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);

    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Destroy();  // deleting the bound names also unbinds them
        throw std::runtime_error("ShadowMap framebuffer incomplete");
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ShadowMap::BindForWrite() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.Get());
    // The viewport covers the whole map, e.g. 0,0 to 2048x2048 for size 2048.
    glViewport(0, 0, size, size);
}

void ShadowMap::UnbindWrite() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void ShadowMap::Destroy() {
    depthTex.Reset();
    fbo.Reset();
    size = 0;
}

}  // namespace Glimmerstack
