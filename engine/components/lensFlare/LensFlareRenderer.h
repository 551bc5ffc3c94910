#pragma once
// Screen-space lens flares for bright point sources over an already rendered image.
//
// Per visible source: a core dot, optionally a halo, four ghosts along the line through the
// screen centre and a horizontal streak, all additive quads made by the vertex shader (the
// vertex array has no buffers). Every input is clamped per call; the caller's records are never
// changed. Occlusion is the caller's business: it arrives as each source's visibility.
//
// The vertex array is a per-context object: Render, Shutdown and the destructor run with the
// context current in which Initialize (or the first Render) made it.

#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/GlObject.h"
#include "engine/GpuProgram.h"

namespace Glimmerstack::components::lensFlare {

struct Source {
    glm::vec3 worldPosition{0.0f};
    glm::vec3 color{1.0f};
    float intensity = 1.0f;
    float sizePixels = 80.0f;  // full width of the core before coreSize
    float visibility = 1.0f;   // 0 occluded .. 1 fully visible
    bool enabled = true;
};

struct Config {
    bool enabled = true;
    float globalIntensity = 1.0f;
    float coreIntensity = 1.0f;
    float coreSize = 1.0f;
    float artifactSize = 1.0f;  // halo, ghosts and streak
    float edgeFade = 0.22f;
    float ghostIntensity = 0.42f;
    float haloIntensity = 0.26f;
    float streakIntensity = 0.18f;
    bool ghostsEnabled = true;
    bool haloEnabled = true;
    bool streaksEnabled = true;
};

class LensFlareRenderer {
public:
    LensFlareRenderer() = default;
    ~LensFlareRenderer();
    LensFlareRenderer(const LensFlareRenderer&) = delete;
    LensFlareRenderer& operator=(const LensFlareRenderer&) = delete;

    // Loads the program and makes the vertex array when missing; throws the program loader's
    // std::runtime_error on shader errors. Idempotent.
    void Initialize();
    void Shutdown();
    // Draws into the bound framebuffer; saves and restores the blend, depth, cull, program and
    // vertex-array state it changes.
    void Render(const glm::mat4& viewProj, std::span<const Source> sources, int width, int height,
                const Config& config);

private:
    struct Quad {
        glm::vec2 centerNdc;
        glm::vec2 halfSizeNdc;
        glm::vec3 color;
        float intensity;
        int kind;
    };
    void DrawQuad(const Quad& quad) const;

    GpuProgram program;
    GlVertexArray vao;  // made in, and only valid for, the context current at Initialize
};

// Focal length in pixels of a vertical field of view (radians) over a viewport height.
float FocalLengthYPixels(float viewportHeight, float fovY);
// Pixel radius of an angular radius (radians).
float AngularRadiusPixels(float angularRadius, float focalLengthPixels);
// Pixel radius of a sphere of `radius` seen from `distance`.
float EmitterRadiusPixels(float radius, float distance, float focalLengthPixels);

}  // namespace Glimmerstack::components::lensFlare
