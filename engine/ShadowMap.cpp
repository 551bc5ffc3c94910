#include "engine/ShadowMap.h"

#include <GL/glew.h>

#include <stdexcept>
#include <utility>

namespace Glimmerstack {

ShadowMap::~ShadowMap() { Release(); }

ShadowMap::ShadowMap(ShadowMap&& other) noexcept { MoveFrom(other); }

ShadowMap& ShadowMap::operator=(ShadowMap&& other) noexcept {
    if (this == &other) return *this;
    Release();
    MoveFrom(other);
    return *this;
}

void ShadowMap::MoveFrom(ShadowMap& other) {
    fbo = std::exchange(other.fbo, 0);
    depthTex = std::exchange(other.depthTex, 0);
    size = std::exchange(other.size, 0);
}

void ShadowMap::Create(int newSize) {
    if (newSize <= 0) throw std::runtime_error("ShadowMap::Create invalid size");
    Destroy();
    size = newSize;

    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &depthTex);
    glBindTexture(GL_TEXTURE_2D, depthTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1.f, 1.f, 1.f, 1.f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex, 0);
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
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, size, size);
}

void ShadowMap::UnbindWrite() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void ShadowMap::Destroy() {
    Release();
    fbo = 0;
    depthTex = 0;
    size = 0;
}

void ShadowMap::Release() {
    if (depthTex != 0) glDeleteTextures(1, &depthTex);
    if (fbo != 0) glDeleteFramebuffers(1, &fbo);
}

}  // namespace Glimmerstack
