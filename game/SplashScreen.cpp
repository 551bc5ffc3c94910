/*
 * Loads the loading-screen poster into a texture and draws it as a cover-scaled, vertically
 * panning image. LoadPoster replaces any earlier poster and records its size; InitRenderer must
 * have made the shader and the empty vertex array before Draw does anything. A caller computes the
 * texture rectangle with UvRect for the current time, hands it to Draw, and uses PresentDue and
 * MarkPresented to space presents at least 0.05 s apart; loading or dropping a poster resets that
 * spacing so the next present is due at once.
 */
#include "game/SplashScreen.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "engine/FileLimits.h"
#include "game/RenderAsset.h"

namespace Flitterwing {

// The old poster is dropped first, so a failed load leaves no poster rather than the previous one.
Glimmerstack::ImageLoadResult SplashScreen::LoadPoster(const std::string& resolvedPath) {
    DestroyPoster();
    Glimmerstack::ImageData image;
    const Glimmerstack::ImageLoadResult result = Glimmerstack::LoadImageFile(
        resolvedPath, Glimmerstack::fileLimits::kPosterMaxSide, Glimmerstack::ImageRows::BottomFirst, image);
    if (!result.Loaded()) return result;
    image.name = "PosterSplash";
    // The upload wraps with repeat; it is switched to clamp-to-edge so samples at the rectangle's
    // edges are not blended with the opposite side of the image.
    splashTexture.Reset(UploadTextureRGBA8(image));
    glBindTexture(GL_TEXTURE_2D, splashTexture.Get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    splashImageWidth = image.width;
    splashImageHeight = image.height;
    // A new poster makes the next present due immediately.
    splashLastPresentTime = -1.0;
    return result;
}

void SplashScreen::InitRenderer() {
    // Each part is created only when missing, so repeated calls are cheap; a shader load failure
    // throws before the vertex array is made.
    if (splashProgram.Program() == 0) splashProgram.LoadFromFiles("assets/shaders/splash.vert", "assets/shaders/splash.frag");
    if (!splashVertexArray) splashVertexArray = Glimmerstack::GlVertexArray::Generate();
}

void SplashScreen::DestroyRenderer() {
    splashVertexArray.Reset();
    splashProgram.Destroy();
}

void SplashScreen::DestroyPoster() {
    splashTexture.Reset();
    splashImageWidth = splashImageHeight = 0;
    splashLastPresentTime = -1.0;
}

// Without a view or a poster the whole texture (0, 0, 1, 1) is returned.
glm::vec4 SplashScreen::UvRect(int width, int height, double t, double panStartTime, float panDownSeconds) const {
    if (width <= 0 || height <= 0 || splashImageWidth <= 0 || splashImageHeight <= 0) return {0.0f, 0.0f, 1.0f, 1.0f};
    const float a = static_cast<float>(width) / static_cast<float>(height);
    const float b = static_cast<float>(splashImageWidth) / static_cast<float>(splashImageHeight);
    float uvWidth = 1.0f, uvHeight = 1.0f;
    // The rectangle keeps the poster's aspect inside the view: example view 1920 x 1080 (a = 1.78)
    // and poster 1000 x 2000 (b = 0.5) give a > b, so uvHeight = 0.5 / 1.78 = 0.28 of the image
    // height and full width.
    if (a > b) {
        uvHeight = std::min(1.0f, std::max(0.001f, b / a));
    } else {
        uvWidth = std::min(1.0f, std::max(0.001f, a / b));
    }
    const double start = panStartTime >= 0.0 ? panStartTime : t;
    const double elapsed = std::max(0.0, t - start);
    const double seconds = static_cast<double>(panDownSeconds);
    // phase counts down-passes; fmod by 2 and mirroring gives a triangle wave r from 0 to 1 and
    // back, e.g. panDownSeconds 4 and 6 s elapsed give phase 1.5 and r = 0.5 on the way back up.
    const double phase = elapsed / (seconds > 0.001 ? seconds : 0.001);  // NaN takes 0.001 too
    float r = static_cast<float>(std::fmod(phase, 2.0));
    if (r > 1.0f) r = 2.0f - r;
    const float uMin = (1.0f - uvWidth) * 0.5f;
    // With bottom-first rows v = 1 is the image top, so r = 0 shows the top strip and r = 1 the
    // bottom strip; the strip is centred horizontally.
    const float vMin = (1.0f - uvHeight) * (1.0f - r);
    return {uMin, vMin, uMin + uvWidth, vMin + uvHeight};
}

Glimmerstack::IntRect SplashScreen::DestinationRect(int width, int height) const {
    if (width <= 0 || height <= 0 || splashImageWidth <= 0 || splashImageHeight <= 0) {
        return {0, 0, std::max(width, 0), std::max(height, 0)};
    }
    // The larger of the two scales covers the view; example view 800 x 600 and poster 400 x 400
    // give s = 2, an 800 x 800 rect at (0, -100).
    const double s = std::max(static_cast<double>(height) / splashImageHeight, static_cast<double>(width) / splashImageWidth);
    const int w = std::max(1, static_cast<int>(std::lround(splashImageWidth * s)));
    const int h = std::max(1, static_cast<int>(std::lround(splashImageHeight * s)));
    return {(width - w) / 2, (height - h) / 2, w, h};
}

void SplashScreen::Draw(int width, int height, const glm::vec4& uv) {
    // Nothing is drawn unless the poster texture, the vertex array and the program all exist.
    if (!splashTexture || !splashVertexArray || splashProgram.Program() == 0) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    splashProgram.Use();
    // Both corners always come out at -1 and 1, so the poster fills the whole viewport; the shown
    // part is chosen only by `uv`.
    const float x0 = 2.0f * 0.0f / static_cast<float>(width) - 1.0f, x1 = 2.0f * width / static_cast<float>(width) - 1.0f;
    const float y0 = 2.0f * 0.0f / static_cast<float>(height) - 1.0f, y1 = 2.0f * height / static_cast<float>(height) - 1.0f;
    glUniform4f(splashProgram.GetUniformLocation("uDstRectNdc"), x0, y0, x1, y1);
    glUniform4f(splashProgram.GetUniformLocation("uUvRect"), uv.x, uv.y, uv.z, uv.w);
    glUniform1i(splashProgram.GetUniformLocation("uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, splashTexture.Get());
    glBindVertexArray(splashVertexArray.Get());
    // Six vertices with no bound attributes form the two triangles of the quad.
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    // Only the depth mask is put back; depth test and face culling stay disabled after the call.
    glDepthMask(GL_TRUE);
}

bool SplashScreen::PresentDue(double t, bool force) const {
    // Written as a negated less-than so a NaN time counts as due rather than blocking presents
    // forever.
    return force || splashLastPresentTime < 0.0 || !(t - splashLastPresentTime < 0.05);
}

}  // namespace Flitterwing
