#pragma once
// The loading screen's poster and what draws it: the poster texture and its size, the splash
// shader pair with its empty vertex array, and the engine time of the last present. The pan's
// timing and the overlay's layout are the game's tuning values; they come in as arguments.
//
// The GL names belong to the hidden shared context: every call but the pure ones (UvRect,
// DestinationRect, PresentDue) needs it current, and DestroyRenderer/DestroyPoster must run
// before the owner goes away with a context (the game's shutdown does). No poster means
// HasPoster() is false, the size is 0 x 0 and Draw draws nothing. Main thread only.

#include <glm/vec4.hpp>

#include <string>

#include "engine/GlObject.h"
#include "engine/GpuProgram.h"
#include "engine/ImageData.h"
#include "engine/RenderTarget.h"

namespace Flitterwing {

class SplashScreen {
public:
    // Replaces the poster by the image at `resolvedPath` (8-bit RGBA, bottom row first, clamped
    // at the edges). Not loaded when it cannot be read or decoded, or is refused for its size (a
    // file over the image limit, a side over the poster limit, judged before decoding; the
    // result's message says which): then there is no poster.
    Glimmerstack::ImageLoadResult LoadPoster(const std::string& resolvedPath);
    // Loads the shader pair (a shader error throws) and makes the vertex array, each only once.
    void InitRenderer();
    void DestroyRenderer();
    // Drops the poster, its size and the last present time.
    void DestroyPoster();

    bool HasPoster() const { return splashTexture && splashImageWidth > 0 && splashImageHeight > 0; }
    unsigned Texture() const { return splashTexture.Get(); }
    int ImageWidth() const { return splashImageWidth; }
    int ImageHeight() const { return splashImageHeight; }

    // The poster's texture rectangle (uMin, vMin, uMax, vMax) covering a `width` x `height` view
    // at engine time `t`, panning down and back up over `panDownSeconds` from `panStartTime`
    // (t itself when negative).
    glm::vec4 UvRect(int width, int height, double t, double panStartTime, float panDownSeconds) const;
    // The poster scaled to cover the view and centred.
    Glimmerstack::IntRect DestinationRect(int width, int height) const;
    // The poster over the whole bound `width` x `height` viewport with the texture rectangle `uv`.
    void Draw(int width, int height, const glm::vec4& uv);

    // Whether a present at engine time `t` draws: presents are at least 0.05 s apart unless forced.
    bool PresentDue(double t, bool force) const;
    void MarkPresented(double t) { splashLastPresentTime = t; }
    double LastPresentTime() const { return splashLastPresentTime; }

private:
    Glimmerstack::GlTexture splashTexture;
    Glimmerstack::GpuProgram splashProgram;
    Glimmerstack::GlVertexArray splashVertexArray;
    int splashImageWidth = 0;
    int splashImageHeight = 0;
    double splashLastPresentTime = -1.0;
};

}  // namespace Flitterwing
