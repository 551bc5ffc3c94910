/*
 * Draws additive screen-space lens flares for point sources over an already rendered image, and
 * converts angles and sphere sizes into pixel radii. Render lazily initializes the program and the
 * buffer-less vertex array, clamps the config into Settings, then projects each source to NDC. It
 * weights each source by edge fade and visibility and emits a core, an optional halo, ghosts and a
 * streak through DrawQuad, which sets per-quad uniforms and draws six vertices. SavedFlareState
 * brackets all drawing so the program and vertex-array bindings are put back when Render returns.
 */
#include "engine/components/lensFlare/LensFlareRenderer.h"

#include "engine/GLContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include <glm/vec4.hpp>

namespace Glimmerstack::components::lensFlare {
namespace {

constexpr const char* kVertexPath = "engine/components/lensFlare/assets/shaders/lensFlare.vert";
constexpr const char* kFragmentPath = "engine/components/lensFlare/assets/shaders/lensFlare.frag";

enum Kind { kCore = 0, kGhost = 1, kHalo = 2, kStreak = 3 };

// Bad numbers never reach GL: a value that is not finite takes its fallback, the rest is clamped.
float Clamped(float value, float lo, float hi, float fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, lo, hi);
}

struct Ghost {
    // The position is n * (1 - t): negative t lands beyond the source, away from the centre; 0.82
    // lands near the centre.
    float t;  // 0 the source, 1 the screen centre
    float sizeFactor;
    glm::vec3 tint;
};

constexpr Ghost kGhosts[] = {
    {-0.72f, 0.62f, {0.82f, 0.95f, 1.0f}},
    {-0.38f, 0.38f, {1.0f, 0.56f, 0.42f}},
    {0.32f, 0.44f, {0.4f, 0.88f, 1.0f}},
    {0.82f, 0.76f, {1.0f, 0.86f, 0.42f}},
};

// The clamped configuration of one Render call.
struct Settings {
    float global, coreIntensity, coreSize, artifactSize, edgeFade, ghost, halo, streak;
};

Settings ClampConfig(const Config& c) {
    return Settings{
        Clamped(c.globalIntensity, 0.0f, 10.0f, 1.0f), Clamped(c.coreIntensity, 0.0f, 20.0f, 1.0f),
        Clamped(c.coreSize, 0.0f, 50.0f, 1.0f),        Clamped(c.artifactSize, 0.0f, 50.0f, 1.0f),
        Clamped(c.edgeFade, 0.001f, 1.0f, 0.22f),      Clamped(c.ghostIntensity, 0.0f, 4.0f, 0.42f),
        Clamped(c.haloIntensity, 0.0f, 4.0f, 0.26f),   Clamped(c.streakIntensity, 0.0f, 4.0f, 0.18f),
    };
}

// Distance from the nearest screen edge in NDC, scaled by width. For example n = (0.9, 0) with
// width 0.22 gives 0.1 / 0.22 ≈ 0.45. Off-screen points go negative and clamp to 0.
float EdgeFade(glm::vec2 n, float width) {
    return std::clamp(std::min(1.0f - std::abs(n.x), 1.0f - std::abs(n.y)) / width, 0.0f, 1.0f);
}

// What Render changes, put back afterwards exactly as found.
class SavedFlareState {
public:
    // Runs before any state change in Render, so the bindings restored are the caller's.
    SavedFlareState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    }
    ~SavedFlareState() {
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glUseProgram(static_cast<GLuint>(program));
    }
    SavedFlareState(const SavedFlareState&) = delete;
    SavedFlareState& operator=(const SavedFlareState&) = delete;

private:
    ScopedGlState renderState;
    GLint program = 0, vertexArray = 0;
};

}  // namespace

LensFlareRenderer::~LensFlareRenderer() { Shutdown(); }

void LensFlareRenderer::Initialize() {
    // Each piece is made only when missing, which lets Render call this on every frame cheaply.
    if (program.Program() == 0) program.LoadFromFiles(kVertexPath, kFragmentPath);
    if (!vao) vao = GlVertexArray::Generate();
}

void LensFlareRenderer::Shutdown() {
    vao.Reset();
    program.Destroy();
}

void LensFlareRenderer::DrawQuad(const Quad& quad) const {
    // Locations are looked up by name on each quad. The program must already be in use, which
    // Render ensures before the first call.
    glUniform2f(program.GetUniformLocation("uCenterNdc"), quad.centerNdc.x, quad.centerNdc.y);
    glUniform2f(program.GetUniformLocation("uHalfSizeNdc"), quad.halfSizeNdc.x, quad.halfSizeNdc.y);
    glUniform3f(program.GetUniformLocation("uColor"), quad.color.r, quad.color.g, quad.color.b);
    glUniform1f(program.GetUniformLocation("uIntensity"), quad.intensity);
    glUniform1i(program.GetUniformLocation("uKind"), quad.kind);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void LensFlareRenderer::Render(const glm::mat4& viewProj, std::span<const Source> sources, int width, int height,
                               const Config& config) {
    // These checks return before any GL state is touched.
    if (!config.enabled || sources.empty() || width <= 0 || height <= 0) return;
    if (program.Program() == 0 || !vao) Initialize();
    // Returns here if Initialize still left the program or vertex array unusable.
    if (program.Program() == 0 || !vao) return;
    const Settings s = ClampConfig(config);
    const glm::vec2 viewport(static_cast<float>(width), static_cast<float>(height));
    // A quad of full extent `size` pixels has a half size of size / viewport in NDC.
    const auto halfSize = [&](float sx, float sy) { return glm::vec2(sx, sy) / viewport; };

    // Must outlive every draw below; its destructor restores the bindings when Render returns.
    SavedFlareState saved;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Pure additive blending, so overlapping flares brighten and draw order does not matter.
    glBlendFunc(GL_ONE, GL_ONE);
    program.Use();
    glBindVertexArray(vao.Get());

    for (const Source& src : sources) {
        if (!src.enabled) continue;
        const float intensity = Clamped(src.intensity, 0.0f, 100.0f, 0.0f);
        const float sizePx = Clamped(src.sizePixels, 1.0f, 2000.0f, 80.0f);
        const float visibility = Clamped(src.visibility, 0.0f, 1.0f, 1.0f);
        if (intensity <= 0.0001f) continue;

        const glm::vec4 clip = viewProj * glm::vec4(src.worldPosition, 1.0f);
        if (!std::isfinite(clip.x) || !std::isfinite(clip.y) || !std::isfinite(clip.z) || !std::isfinite(clip.w)) continue;
        // A w at or below zero means the source is behind the camera, where dividing would mirror
        // it onto the screen.
        if (clip.w <= 0.0001f) continue;
        const glm::vec2 n = glm::vec2(clip) / clip.w;
        const float fade = EdgeFade(n, std::max(s.edgeFade, 0.001f));
        if (fade <= 0.0001f) continue;
        const float depth = clip.z / clip.w;
        // Sources in front of the near plane or past the far plane are skipped.
        if (depth < -1.0f || depth > 1.0f) continue;

        const glm::vec3 color(Clamped(src.color.r, 0.0f, 8.0f, 1.0f), Clamped(src.color.g, 0.0f, 8.0f, 1.0f),
                              Clamped(src.color.b, 0.0f, 8.0f, 1.0f));
        // For example visibility 0.5, intensity 2, global 1 and fade 0.45 give 0.45.
        const float strength = visibility * intensity * s.global * fade;
        if (strength <= 0.0001f) continue;

        // With sizePx 80 and coreSize 1 on a 1920x1080 viewport, the half size is (80/1920,
        // 80/1080) ≈ (0.042, 0.074).
        const float core = std::max(s.coreSize * sizePx, 1.0f);
        DrawQuad({n, halfSize(core, core), color, s.coreIntensity * strength, kCore});
        if (config.haloEnabled && s.halo > 0.0f) {
            const float halo = std::max(s.artifactSize * sizePx * 2.65f, 1.0f);
            // The halo is moved 10% of the way toward the screen centre, to n * 0.9.
            DrawQuad({n + 0.1f * (glm::vec2(0.0f) - n), halfSize(halo, halo), color, s.halo * strength, kHalo});
        }
        if (config.ghostsEnabled && s.ghost > 0.0f) {
            for (const Ghost& ghost : kGhosts) {
                const glm::vec2 m = n + ghost.t * (glm::vec2(0.0f) - n);
                // Ghosts use a fade band 1.4 times wider, so they dim sooner near the edges than
                // the core does.
                const float ghostFade = EdgeFade(m, 1.4f * s.edgeFade);
                if (ghostFade <= 0.0001f) continue;
                const float size = std::max(s.artifactSize * sizePx * ghost.sizeFactor, 1.0f);
                DrawQuad({m, halfSize(size, size), color * ghost.tint, s.ghost * strength * ghostFade, kGhost});
            }
        }
        if (config.streaksEnabled && s.streak > 0.0f) {
            // The 3.8 to 0.42 proportions make a wide, flat horizontal bar.
            const glm::vec2 half = halfSize(std::max(3.8f * s.artifactSize * sizePx, 1.0f),
                                            std::max(0.42f * s.artifactSize * sizePx, 1.0f));
            DrawQuad({n, half, color, s.streak * strength, kStreak});
        }
    }
}

namespace {
// NaN counts as the bound it is compared with.
float AtLeast(float value, float bound) { return std::isnan(value) ? bound : std::max(value, bound); }
}  // namespace

float FocalLengthYPixels(float viewportHeight, float fovY) {
    // f = (h / 2) / tan(fov / 2). For example h 1080 and fov 1.0472 give 540 / 0.577 ≈ 935.
    return AtLeast(viewportHeight, 1.0f) * 0.5f / std::tan(AtLeast(fovY, 0.001f) * 0.5f);
}

float AngularRadiusPixels(float angularRadius, float focalLengthPixels) {
    // Uses the small-angle approximation: pixels are about angle times focal length.
    return AtLeast(angularRadius, 0.0f) * AtLeast(focalLengthPixels, 1.0f);
}

float EmitterRadiusPixels(float radius, float distance, float focalLengthPixels) {
    // Angular radius is atan(r / d), and the distance floor avoids dividing by zero. For example r
    // 1, d 100 and f 935 give about 9.35 px.
    return AtLeast(focalLengthPixels, 1.0f) *
           std::max(std::atan(AtLeast(radius, 0.0f) / AtLeast(distance, 0.001f)), 0.0f);
}

}  // namespace Glimmerstack::components::lensFlare
