// Draws the generated models through the engine's scene instances with a plain lit program and
// writes each view to assetgen_renders/<view>.png in the test's working directory, so a person
// can look at them. The checks only guard against an empty or flat picture.

#include "engine/GltfLoader.h"
#include "engine/GpuProgram.h"
#include "engine/RenderTarget.h"
#include "engine/SceneInstance.h"
#include "engine/StaticMesh.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Glimmerstack::GltfLoader;
using Glimmerstack::MeshRendererComponent;
using Glimmerstack::SceneInstance;

// ViewProj uses these sizes for its aspect ratio: 480 / 320 = 1.5.
constexpr int kWidth = 480;
constexpr int kHeight = 320;

// Normals are multiplied by the inverse transpose of uModel. Under a non-uniform scale such as the
// drone body's (0.1, 0.03, 0.1), they then stay perpendicular to the surface.
const char* kVertex = R"(#version 450 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uModel;
out vec3 vNormal;
void main() {
    vNormal = mat3(transpose(inverse(uModel))) * aNormal;
    gl_Position = uViewProj * uModel * vec4(aPosition, 1.0);
}
)";

// A fixed-direction diffuse light on top of a 0.3 floor. A face turned away from the light shows
// 30% of its base colour, and a face turned straight at it shows 100%. Alpha is forced to 1.
const char* kFragment = R"(#version 450 core
in vec3 vNormal;
uniform vec4 uBaseColor;
out vec4 outColor;
void main() {
    vec3 n = normalize(vNormal);
    float sun = max(dot(n, normalize(vec3(0.4, 0.8, -0.45))), 0.0);
    outColor = vec4(uBaseColor.rgb * (0.3 + 0.7 * sun), 1.0);
}
)";

struct Camera {
    glm::vec3 eye;
    glm::vec3 target;
    float fovDeg;
    float nearZ;
    float farZ;
    glm::mat4 ViewProj() const {
        return glm::perspectiveLH_NO(glm::radians(fovDeg), static_cast<float>(kWidth) / kHeight, nearZ, farZ) *
               glm::lookAtLH(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    }
};

// Draws every mesh renderer of the instance, each node at its world matrix after `model`.
void DrawInstance(const SceneInstance& scene, const glm::mat4& model, const Glimmerstack::GpuProgram& program) {
    // The uniform locations are looked up once per instance, not once per node.
    const int modelAt = program.GetUniformLocation("uModel");
    const int colorAt = program.GetUniformLocation("uBaseColor");
    for (const auto& object : scene.nodeObjects) {
        for (const auto& component : object->components) {
            const auto* renderer = dynamic_cast<const MeshRendererComponent*>(component.get());
            // Components that are not mesh renderers, and renderers with no mesh, are skipped.
            if (renderer == nullptr || renderer->mesh == nullptr) continue;
            // model goes to the left of the node's world matrix, so the caller's scale or offset
            // applies to the whole instance.
            const glm::mat4 world = model * object->transform.WorldMatrix();
            program.SetUniformMat4(modelAt, glm::value_ptr(world));
            renderer->mesh->Bind();
            for (std::size_t i = 0; i < renderer->mesh->parts.size(); ++i) {
                // Parts and materials share one index, so materials needs an entry for each part.
                // A null material draws white.
                const glm::vec4 color = renderer->materials[i] ? renderer->materials[i]->baseColor : glm::vec4(1.0f);
                glUniform4fv(colorAt, 1, glm::value_ptr(color));
                renderer->mesh->DrawPart(static_cast<int>(i));
            }
        }
    }
    // The vertex array is unbound so that state from the last mesh does not carry over to later GL
    // calls.
    glBindVertexArray(0);
}

// Renders one view and writes it out; returns the number of distinct colours on the picture
// and the share of pixels that are not background.
std::pair<std::size_t, double> RenderView(const std::string& name, const Camera& camera,
                                          const std::function<void(const Glimmerstack::GpuProgram&)>& draw) {
    // A new program and render target are created for each view and released when the function
    // returns.
    Glimmerstack::GpuProgram program;
    program.LoadFromSource(kVertex, kFragment);
    Glimmerstack::RenderTarget target;
    target.Create(kWidth, kHeight);
    target.BindForRender();
    // The covered-pixel test below depends on this colour: 0.45, 0.77 and 0.92 times 255 round to
    // 115, 196 and 235.
    glClearColor(0.45f, 0.77f, 0.92f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Culling is off, so triangles are drawn whatever their winding. The mirrored rotors, scaled
    // by a negative x, have reversed winding.
    glDisable(GL_CULL_FACE);
    program.Use();
    const glm::mat4 viewProj = camera.ViewProj();
    program.SetUniformMat4(program.GetUniformLocation("uViewProj"), glm::value_ptr(viewProj));
    draw(program);
    // All drawing must finish before the pixels are read back.
    glFinish();
    std::vector<unsigned char> rgba = testsupport::GlTestContext::ReadPixelsRgba(0, 0, kWidth, kHeight);
    // Switches back to the default framebuffer so later GL work does not draw into this target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    std::filesystem::create_directories("assetgen_renders");
    // GL returns the rows bottom-up, while PNG stores them top-down. The stb flip flag is global,
    // so it is reset after the write.
    stbi_flip_vertically_on_write(1);
    stbi_write_png(("assetgen_renders/" + name + ".png").c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4);
    stbi_flip_vertically_on_write(0);

    std::set<std::uint32_t> colors;
    std::size_t covered = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Alpha is left out, so the key covers only red, green and blue.
        const std::uint32_t c = rgba[i] | (rgba[i + 1] << 8) | (rgba[i + 2] << 16);
        colors.insert(c);
        // A pixel counts as covered when its summed channel distance from the clear colour is more
        // than 6. Example: (116, 196, 235) is 1 away and counts as background.
        if (std::abs(rgba[i] - 115) + std::abs(rgba[i + 1] - 196) + std::abs(rgba[i + 2] - 235) > 6) ++covered;
    }
    // The share is taken over 480 × 320 = 153600 pixels.
    return {colors.size(), static_cast<double>(covered) / (kWidth * kHeight)};
}

class GeneratedAssetRender : public ::testing::Test {
protected:
    testsupport::GlTestContext context{32, 32};

    static std::string Path(const char* file) {
        // GLIMMERSTACK_SOURCE_DIR is a compile-time macro, so the models are read from the source
        // tree, not from a copy in the build tree.
        return std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/models/" + file;
    }
};

TEST_F(GeneratedAssetRender, MapViews) {
    SceneInstance map;
    map.BuildFromGltf(GltfLoader::Load(Path("MapDynamic.glb")), {});
    const auto draw = [&](const Glimmerstack::GpuProgram& p) { DrawInstance(map, glm::mat4(1.0f), p); };
    // Each entry holds eye, target, field of view in degrees, near plane and far plane. It pairs
    // by index with names below, and the loop bound 5 must match both arrays.
    const Camera views[] = {{{0.0f, 150.0f, -150.0f}, {0.0f, 0.0f, 25.0f}, 60.0f, 1.0f, 1000.0f},
                            {{-16.0f, 1.5f, -63.0f}, {11.4f, 1.5f, -50.8f}, 70.0f, 0.1f, 500.0f},
                            {{25.0f, 14.0f, -30.0f}, {5.5f, 2.0f, 0.4f}, 70.0f, 0.1f, 500.0f},
                            {{-40.0f, 12.0f, 20.0f}, {-64.0f, 12.0f, 40.0f}, 70.0f, 0.1f, 500.0f},
                            {{-22.0f, 9.0f, 68.0f}, {-48.0f, 2.0f, 86.0f}, 70.0f, 0.1f, 500.0f}};
    const char* names[] = {"map_overview", "map_spawn", "map_gates", "map_windmill", "map_finish"};
    for (int i = 0; i < 5; ++i) {
        const auto [colors, coverage] = RenderView(names[i], views[i], draw);
        EXPECT_GT(colors, 20u) << names[i];
        EXPECT_GT(coverage, 0.3) << names[i];
    }
    // Destroy is called inside the test body, while the fixture's GL context still exists.
    map.Destroy();
}

TEST_F(GeneratedAssetRender, DroneWithRotors) {
    SceneInstance drone, rotor;
    drone.BuildFromGltf(GltfLoader::Load(Path("Drone.glb")), {});
    rotor.BuildFromGltf(GltfLoader::Load(Path("Rotor.glb")), {});
    // Assembled as the game draws it: body scale on the airframe, rotor scale on each rotor
    // (mirrored in x for the two rotors that spin the other way).
    const glm::vec3 bodyScale(0.1f, 0.03f, 0.1f), rotorScale(0.1f, 0.3f, 0.1f);
    // Each rotor's transform is body * translate(mount) * scale(s), so the body scale applies on
    // top of the rotor scale. Example: mount (1.75, 1.4, 1.75) lands at (0.175, 0.042, 0.175), and
    // the rotor's total scale is 0.01 in x, 0.009 in y and 0.01 in z.
    const glm::mat4 body = glm::scale(glm::mat4(1.0f), bodyScale);
    const glm::vec3 mounts[] = {{-1.75f, 1.4f, 1.75f}, {1.75f, 1.4f, 1.75f}, {-1.75f, 1.4f, -1.75f}, {1.75f, 1.4f, -1.75f}};
    // The first and fourth mounts, one diagonal pair, get the mirrored rotor.
    const bool mirrored[] = {true, false, false, true};
    const auto draw = [&](const Glimmerstack::GpuProgram& p) {
        DrawInstance(drone, body, p);
        for (int i = 0; i < 4; ++i) {
            const glm::vec3 s = mirrored[i] ? glm::vec3(-rotorScale.x, rotorScale.y, rotorScale.z) : rotorScale;
            DrawInstance(rotor, body * glm::scale(glm::translate(glm::mat4(1.0f), mounts[i]), s), p);
        }
    };
    // The drone spans well under a metre, so these cameras sit close to it with a 0.01 near plane.
    const Camera views[] = {{{0.32f, 0.22f, 0.42f}, {0.0f, 0.0f, 0.0f}, 50.0f, 0.01f, 10.0f},
                            {{0.0f, 0.6f, -0.05f}, {0.0f, 0.0f, 0.0f}, 50.0f, 0.01f, 10.0f}};
    const char* names[] = {"drone_front", "drone_top"};
    for (int i = 0; i < 2; ++i) {
        const auto [colors, coverage] = RenderView(names[i], views[i], draw);
        EXPECT_GT(colors, 10u) << names[i];
        EXPECT_GT(coverage, 0.05) << names[i];
    }
    drone.Destroy();
    rotor.Destroy();
}

TEST_F(GeneratedAssetRender, Rotor) {
    SceneInstance rotor;
    rotor.BuildFromGltf(GltfLoader::Load(Path("Rotor.glb")), {});
    const auto draw = [&](const Glimmerstack::GpuProgram& p) { DrawInstance(rotor, glm::mat4(1.0f), p); };
    // A single view, so the results are checked without a loop.
    const auto [colors, coverage] = RenderView("rotor", {{5.0f, 9.0f, -11.0f}, {0.0f, 0.0f, 0.0f}, 55.0f, 0.1f, 100.0f}, draw);
    EXPECT_GT(colors, 10u);
    EXPECT_GT(coverage, 0.1);
    rotor.Destroy();
}

}  // namespace
