#pragma once
// Square depth-only framebuffer for a light's view of the scene.
//
// The depth texture (GL_DEPTH_COMPONENT32F, no compare mode: shaders compare raw depth
// themselves) clamps to a border of depth 1.0, so lookups outside the map read "nothing
// casts a shadow here". The framebuffer belongs to the context current at Create (the hidden
// shared context); bind it only there. Move-only; a moved-from map holds only 0 names.

#include "engine/GlObject.h"

#include <cstdint>

namespace Glimmerstack {

class ShadowMap {
public:
    ShadowMap() = default;
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;
    ShadowMap(ShadowMap&& other) noexcept;
    ShadowMap& operator=(ShadowMap&& other) noexcept;

    // (Re)creates the map. An invalid size throws and leaves a live map untouched; an
    // incomplete framebuffer throws and leaves the map empty.
    void Create(int size);
    // Binds for drawing with a viewport covering the whole map; neither clears nor checks.
    void BindForWrite() const;
    // Binds framebuffer 0; the viewport is left as it is.
    void UnbindWrite();
    void Destroy();
    // Takes other's names without releasing the ones this map held (the move operations do).
    void MoveFrom(ShadowMap& other);

    unsigned Fbo() const { return fbo.Get(); }
    unsigned DepthTex() const { return depthTex.Get(); }
    int Size() const { return size; }

private:
    // Declared in creation order: destruction deletes the texture, then the framebuffer.
    GlFramebuffer fbo;
    GlTexture depthTex;
    int32_t size = 0;
};

}  // namespace Glimmerstack
