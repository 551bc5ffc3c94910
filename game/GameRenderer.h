#pragma once
// The game's renderer part: the GPU programs of the game's passes, the three cascade shadow
// maps, the point-shadow framebuffer and cube textures, the goal-box mesh, the light matrices of
// the cascades, the lit program's uniform locations and the frustum-culling statistics, with the
// passes that work on them (cascade and point shadows, lit pass, goal boxes, collision wireframe).
// The game object owns one (`FlitterwingGame::renderer`); the passes read the game's settings,
// scene, drones and slots through the game handed to them.
//
// Invariants: a point-shadow cube exists only while the framebuffer exists and its light's
// shadow switch is on (SyncPointShadowCubes), every cube is `pointShadowSize` texels a side and
// a face no pass has drawn holds the far depth; the lit uniform locations always belong to the
// program the lit pass uses (read again when it changes). Every GL name is held in an owner:
// Release (OnShutdown, hidden context current) frees them all, and Init may follow again.
// Main thread only, with the hidden shared context current for every call that touches GL.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/GlObject.h"
#include "engine/GpuProgram.h"
#include "engine/ShadowMap.h"

namespace Glimmerstack {
class GameObject;
class MeshRendererComponent;
class SceneInstance;
class WaterDisplacementComponent;
}  // namespace Glimmerstack

namespace Flitterwing {

class FlitterwingGame;

class GameRenderer {
public:
    // What one window renderer prepares for the lit pass; built on the stack per window and frame.
    struct FrameRenderContext {
        glm::mat4 viewProj{1.0f};
        glm::mat4 cullViewProj{1.0f};
        std::int32_t cullStatsRow = -1;
        glm::mat4 lightViewProj[3] = {glm::mat4(0.0f), glm::mat4(0.0f), glm::mat4(0.0f)};
        glm::vec3 cameraPos{0.0f};
        glm::vec3 dirLightDirection{1.0f, -1.0f, 0.0f};
        glm::vec3 dirLightColor{1.0f};
        float dirLightIntensity = 1.0f;
        glm::vec3 ambientLightColor{1.0f};
        float ambientLightIntensity = 0.08f;
        std::int32_t pointLightCount = 16;
        glm::vec3 pointLightPositions[16] = {};
        glm::vec3 pointLightColors[16] = {};
        float pointLightIntensities[16] = {};
        float pointLightRanges[16] = {};
        std::uint32_t pointShadowMaps[16] = {};
        float pointShadowFar[16] = {};
        float pointShadowBias[16] = {};
        float pointShadowNormalOffset[16] = {};
        std::int32_t pointShadowEnabledByLight[16] = {};
        bool pointShadowEnabled = false;
        std::uint32_t shadowMaps[3] = {};
        float shadowDepthRange[3] = {};
        float shadowBiasMin[3] = {};
        float shadowBiasMax[3] = {};
        float shadowNormalOffset[3] = {};
    };

    struct FrustumCullingStatsRow {
        std::string name;
        std::int32_t drawn = 0;
        std::int32_t culled = 0;
        bool valid = false;
    };

    // The unit cube every goal box is drawn from; its vertex array belongs to the hidden context.
    class GoalRenderMesh {
    public:
        void CreateUnitCube();
        void DrawTriangles() const;
        void DrawLines() const;
        void Destroy();

    private:
        // Both index lists share the vertex array; only the element buffer differs.
        void Draw(unsigned mode, const Glimmerstack::GlBuffer& indices, int count) const;

        Glimmerstack::GlVertexArray vao;
        Glimmerstack::GlBuffer vbo;
        Glimmerstack::GlBuffer triangleIbo;
        Glimmerstack::GlBuffer lineIbo;
        std::int32_t triangleIndexCount = 0;
        std::int32_t lineIndexCount = 0;
    };

    // The uniform locations of one program, in a fixed table order, read again whenever they are
    // asked for with another program than the one they were read from.
    class UniformTable {
    public:
        UniformTable(const char* const* names, int count)
            : names(names), locations(static_cast<std::size_t>(count), -1) {}
        const int* For(const Glimmerstack::GpuProgram& program);
        // Forgets the program: a later program may be given the same GL name.
        void Forget();

    private:
        const char* const* names;
        std::vector<int> locations;
        unsigned readFrom = 0;
    };

    GameRenderer();

    // Loads the programs, creates the shadow maps and the goal mesh. OnInit calls the three
    // steps one by one, in its own order among its other steps.
    void Init(const FlitterwingGame& game);
    void LoadPrograms();
    void CreateShadowMaps(const FlitterwingGame& game);
    void CreateGoalMesh();
    // Frees every GL name the renderer holds; the hidden context must be current.
    void Release();

    // Point-shadow framebuffer and cubes. Create raises the size to at least 1 and makes the cubes
    // whose switch is on; an incomplete framebuffer throws "Point shadow framebuffer incomplete".
    void CreatePointShadowMap(const FlitterwingGame& game);
    void DestroyPointShadowMap();
    // Makes the cube of every light whose shadow switch is on and frees the others; a new cube
    // starts cleared to the far depth.
    void SyncPointShadowCubes(const FlitterwingGame& game);
    // Takes effect at the next CreatePointShadowMap.
    void SetPointShadowSize(int size) { pointShadowSize_ = size; }

    // Cascades: the light matrices around a focus, then the three depth passes.
    void UpdateLightMatricesForFocus(const FlitterwingGame& game, const glm::vec3& focus);
    void RenderCascadePasses(FlitterwingGame& game);
    void FillFrameCascadeFields(const FlitterwingGame& game, FrameRenderContext& ctx) const;

    // Point shadows of the active slot's marker lights.
    void RenderPointShadowPass(FlitterwingGame& game);

    // Lit pass: the scene (culled, counted in the statistics row of the context) and the drones.
    void BeginLitPass(const FlitterwingGame& game, const FrameRenderContext& ctx);
    void RenderSceneLit(const FlitterwingGame& game, const Glimmerstack::SceneInstance& sceneInstance,
                        const FrameRenderContext& ctx);
    void RenderLitDrones(FlitterwingGame& game, const FrameRenderContext& ctx);
    void EndLitPass();
    // One row for the lobby, then one per slot index.
    void EnsureFrustumCullingStatsRows(const FlitterwingGame& game);
    // Row `row` (when it exists) as no render has filled it yet; its name stays.
    void ClearFrustumCullingStatsRow(int row);

    // Overlays of the active slot.
    void RenderGoalBoxes(const FlitterwingGame& game, const glm::mat4& viewProj, int width, int height);
    void RenderCollisionWireframe(FlitterwingGame& game, const glm::mat4& viewProj, int width, int height);

    // Read access for the frame context, the tuning page and tests.
    std::uint32_t pointShadowFramebuffer() const { return pointShadowFramebuffer_.Get(); }
    std::uint32_t pointShadowCubeTexture(int light) const;
    int pointShadowSize() const { return pointShadowSize_; }
    const std::array<glm::mat4, 3>& cascadeLightMatrices() const { return cascadeLightMatrices_; }
    const std::vector<FrustumCullingStatsRow>& frustumCullingStats() const { return frustumCullingStats_; }
    std::vector<FrustumCullingStatsRow>& frustumCullingStats() { return frustumCullingStats_; }
    const Glimmerstack::ShadowMap& cascadeShadowMap(int cascade) const { return cascadeShadowMaps[cascade]; }

    // Category Shadows Cascades: the least depth bias of each cascade (the tuning page edits it).
    float cascadeShadowBiasMin[3] = {0.0f, 0.0f, 0.0f};

private:
    std::uint32_t MakeClearedPointShadowCube();
    // One caster into a cascade or a cube face; one mesh of the lit pass.
    void RenderSceneShadow(const Glimmerstack::SceneInstance& sceneInstance, int cascade);
    void RenderShadowMeshMatrix(const glm::mat4& model, const Glimmerstack::MeshRendererComponent& mesh, int cascade);
    void RenderShadowMeshRenderer(const Glimmerstack::GameObject& object,
                                  const Glimmerstack::MeshRendererComponent& mesh, int cascade);
    void RenderPointShadowMeshMatrix(const glm::mat4& model, const Glimmerstack::MeshRendererComponent& mesh,
                                     const glm::mat4& faceViewProj, const glm::vec3& lightPosition, float farPlane);
    void RenderScenePointShadow(const Glimmerstack::SceneInstance& sceneInstance, const glm::mat4& faceViewProj,
                                const glm::vec3& lightPosition, float farPlane);

    void RenderLitMeshMatrix(const FlitterwingGame& game, const glm::mat4& model,
                             const Glimmerstack::MeshRendererComponent& mesh, const FrameRenderContext& ctx,
                             const Glimmerstack::WaterDisplacementComponent* water);
    void RenderLitMeshRenderer(const FlitterwingGame& game, const Glimmerstack::GameObject& object,
                               const Glimmerstack::MeshRendererComponent& mesh, const FrameRenderContext& ctx);

    Glimmerstack::GpuProgram litProgram;
    // litProgram's uniform locations in the lit pass's table order.
    UniformTable litUniformLocations;
    Glimmerstack::GpuProgram shadowDepthProgram;
    Glimmerstack::GpuProgram pointShadowProgram;
    Glimmerstack::GpuProgram colliderWireProgram;
    Glimmerstack::GpuProgram goalBoxProgram;
    UniformTable shadowDepthUniforms;
    UniformTable pointShadowUniforms;
    Glimmerstack::ShadowMap cascadeShadowMaps[3];
    Glimmerstack::GlFramebuffer pointShadowFramebuffer_;
    Glimmerstack::GlTexture pointShadowCubeTextures[16];
    int pointShadowSize_ = 1024;
    // Per cube and face: true while the face holds only the far depth (cleared, nothing drawn).
    bool pointShadowFaceEmpty[5][6] = {};
    GoalRenderMesh goalRenderMesh;
    std::vector<FrustumCullingStatsRow> frustumCullingStats_;
    std::array<glm::mat4, 3> cascadeLightMatrices_ = {glm::mat4(0.0f), glm::mat4(0.0f), glm::mat4(0.0f)};
};

}  // namespace Flitterwing
