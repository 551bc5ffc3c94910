// The game's renderer part (see GameRenderer.h): programs, shadow maps, point-shadow cubes,
// the goal mesh and the passes that draw with them.
//
// Index
//   [SECTION] Programs, shadow maps, goal mesh: Init and Release
//   [SECTION] Point-shadow framebuffer and cubes
//   [SECTION] Cascaded shadows
//   [SECTION] Point shadows
//   [SECTION] Lit pass and culling statistics
//   [SECTION] Goal boxes
//   [SECTION] Collision wireframe

#include "game/GameRenderer.h"

#include <GL/glew.h>
#include <btBulletDynamicsCommon.h>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "engine/GLContext.h"
#include "engine/SceneTraversal.h"
#include "engine/StaticMesh.h"
#include "game/FlitterwingGame.h"
#include "game/FlitterwingGame_Render.h"

namespace Flitterwing {

using Slot = FlitterwingGame::DronePlayerState;

namespace {

// Runs fn with every active slot pushed in turn.
template <class Fn>
void ForEachActiveSlotPushed(FlitterwingGame& game, Fn&& fn) {
    // The previous active player returned by PushActivePlayer is restored after each call, so the
    // active player after the loop is the one from before it. Calls inside fn that take no slot,
    // such as GetDroneRenderMatrix, read the pushed slot. Inactive slots are skipped, so with no
    // active slot fn never runs.
    for (Slot& slot : game.playerSlots) {
        if (!FlitterwingGame::IsPlayerSlotActive(slot)) continue;
        Slot* previous = game.PushActivePlayer(slot);
        fn(slot);
        game.PopActivePlayer(previous);
    }
}

// Uniform locations of the lit program (table order).
// clang-format off
enum LitUniform : int {
    // Locations indexes the location array by these values, so the order here must match
    // kLitUniformNames entry for entry. A new uniform goes into both lists at the same position,
    // before kLitUniformCount, which sizes the name array.
    uMvp, uModel, uViewProj, uLightVP, uHasTexture, uBaseColorFactor, uBaseColorTex, uShadowMaps0, uShadowMaps1,
    uShadowMaps2, uShadowDepthRange, uShadowBiasMin, uShadowBiasMax, uShadowNormalOffset, uCameraPos,
    uDirLightDirection, uDirLightColor, uDirLightIntensity, uAmbientLightColor, uAmbientLightIntensity,
    uWaterWaveEnabled, uWaterWaveTime, uWaterWaveAmplitude, uWaterWaveFrequency, uWaterWaveSpeed, uPointLightCount,
    uPointLightPositions, uPointLightColors, uPointLightIntensities, uPointLightRanges, uPointShadowMaps0,
    uPointShadowMaps1, uPointShadowMaps2, uPointShadowMaps3, uPointShadowMaps4, uPointShadowEnabled,
    uPointShadowFar, uPointShadowBias, uPointShadowNormalOffset, uPointShadowEnabledByLight, kLitUniformCount
};

// Array uniforms are named by their [0] element, so one location serves a glUniform*v call with a
// count: uLightVP takes 3 matrices and the point-light arrays take 16 entries. Each sampler has
// its own entry because each is set to its own texture unit.
constexpr const char* kLitUniformNames[kLitUniformCount] = {
    "uMvp", "uModel", "uViewProj", "uLightVP[0]", "uHasTexture", "uBaseColorFactor", "uBaseColorTex",
    "uShadowMaps[0]", "uShadowMaps[1]", "uShadowMaps[2]", "uShadowDepthRange[0]", "uShadowBiasMin[0]",
    "uShadowBiasMax[0]", "uShadowNormalOffset[0]", "uCameraPos", "uDirLightDirection", "uDirLightColor",
    "uDirLightIntensity", "uAmbientLightColor", "uAmbientLightIntensity", "uWaterWaveEnabled", "uWaterWaveTime",
    "uWaterWaveAmplitude", "uWaterWaveFrequency", "uWaterWaveSpeed", "uPointLightCount", "uPointLightPositions[0]",
    "uPointLightColors[0]", "uPointLightIntensities[0]", "uPointLightRanges[0]", "uPointShadowMaps[0]",
    "uPointShadowMaps[1]", "uPointShadowMaps[2]", "uPointShadowMaps[3]", "uPointShadowMaps[4]",
    "uPointShadowEnabled", "uPointShadowFar[0]", "uPointShadowBias[0]", "uPointShadowNormalOffset[0]",
    "uPointShadowEnabledByLight[0]"};
// clang-format on

enum ShadowDepthUniform : int { sLightMvp, sModel, kShadowDepthUniformCount };
// The names follow ShadowDepthUniform's order, as the lit table follows LitUniform.
constexpr const char* kShadowDepthUniformNames[kShadowDepthUniformCount] = {"uLightMvp", "uModel"};

// The names follow PointShadowUniform's order; uLightPosition and uLightFar are set from the
// light's position and far plane for each face.
enum PointShadowUniform : int { pLightMvp, pModel, pLightPosition, pLightFar, kPointShadowUniformCount };
constexpr const char* kPointShadowUniformNames[kPointShadowUniformCount] = {"uLightMvp", "uModel", "uLightPosition",
                                                                            "uLightFar"};

// Looks up a location of a table UniformTable::For returned.
template <class Uniform>
struct Locations {
    // Points at the table's storage and holds the locations read for the program last passed to
    // For.
    const int* loc;
    // There is no bounds check: u must be below the count of the table the pointer came from.
    int operator()(Uniform u) const { return loc[u]; }
};

// The pass only needs depth, so depth test and depth writes are on and colour writes are off.
// Culling is off so casters write depth from both faces. The polygon offset adds factor × depth
// slope + units to each depth, which pushes casters back against shadow acne. glClearDepth only
// sets the value for the caller's following glClear.
void SetShadowPassState(float factor, float units) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(factor, units);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glClearDepth(1.0);
}

// The shadow casters of a scene: the first mesh renderer of every object not marked as water. The
// walk's visitor is handed over by reference, so no function object copies it (every shadow pass
// of every window walks the scene).
template <typename Visit>
void VisitShadowCasters(const Glimmerstack::SceneInstance& sceneInstance, const Visit& visit) {
    // An object with a water displacement component is skipped before its renderer is looked at.
    // Of the remaining objects, only the first mesh renderer is passed on, and only when Drawable
    // accepts it.
    const auto visitObject = [&](const Glimmerstack::GameObject& object) {
        if (FirstComponent<Glimmerstack::WaterDisplacementComponent>(object)) return;
        const auto* renderer = FirstComponent<Glimmerstack::MeshRendererComponent>(object);
        if (Drawable(renderer)) visit(object, *renderer);
    };
    // std::cref hands the traversal a reference_wrapper, so copying it copies only a reference to
    // visitObject.
    Glimmerstack::TraverseGameObject(sceneInstance.root, std::cref(visitObject));
}

// Depth-only passes: the depth left by a set of triangles is the nearest of them whatever their
// order or grouping, so parts whose index ranges follow each other are drawn as one range (one
// draw call instead of one per material: the drone and its rotors draw 20 parts each time).
void DrawAllParts(const Glimmerstack::StaticMesh& mesh) {
    // Worked case: parts {first 0, count 6}, {6, 12}, {18, 0} and {30, 3}. The first two merge
    // into {0, 18}. The empty part is skipped. {30, 3} does not start at 18, so {0, 18} is drawn
    // and a new run begins. The final draw after the loop sends {30, 3}, which makes two draw
    // calls in all. Materials are ignored, since a depth pass does not use them.
    mesh.Bind();
    Glimmerstack::StaticMesh::Part run;
    for (const Glimmerstack::StaticMesh::Part& part : mesh.parts) {
        if (part.indexCount == 0) continue;
        if (run.indexCount > 0 && part.firstIndex == run.firstIndex + run.indexCount) {
            run.indexCount += part.indexCount;
            continue;
        }
        if (run.indexCount > 0) mesh.DrawPart(run);
        run = part;
    }
    if (run.indexCount > 0) mesh.DrawPart(run);
}

// Each shadow pass leaves no program or vertex array bound. They stay bound from one caster to
// the next within a pass: unbinding and rebinding the same program between draws costs the
// driver a full shader state change every time.
void EndShadowDraws() {
    // The shadow passes call this once, after their last caster.
    glBindVertexArray(0);
    glUseProgram(0);
}
}  // namespace

// Locations are re-read, one lookup per name, only when the program's id differs from the one last
// read. Repeated calls for the same program cost one comparison.
const int* GameRenderer::UniformTable::For(const Glimmerstack::GpuProgram& program) {
    if (readFrom != program.Program()) {
        for (std::size_t i = 0; i < locations.size(); ++i) locations[i] = program.GetUniformLocation(names[i]);
        readFrom = program.Program();
    }
    return locations.data();
}

// Setting readFrom to 0 makes the next For call re-read, because GL never hands out 0 as a program
// id.
void GameRenderer::UniformTable::Forget() {
    std::fill(locations.begin(), locations.end(), -1);
    readFrom = 0;
}

// Each table is bound to its name list and count here, and no locations are read until the first
// For call.
GameRenderer::GameRenderer()
    : litUniformLocations(kLitUniformNames, kLitUniformCount),
      shadowDepthUniforms(kShadowDepthUniformNames, kShadowDepthUniformCount),
      pointShadowUniforms(kPointShadowUniformNames, kPointShadowUniformCount) {}

// [SECTION] Programs, shadow maps, goal mesh: Init and Release -------------------------------------------

void GameRenderer::Init(const FlitterwingGame& game) {
    // Needs a current GL context. The point-shadow part reads the game's pointShadows and
    // topPointShadows switches. Release frees everything made here.
    LoadPrograms();
    CreateShadowMaps(game);
    CreateGoalMesh();
}

void GameRenderer::LoadPrograms() {
    // The lit vertex shader is the water-displacement one. One program therefore draws both water
    // and non-water meshes, and uWaterWaveEnabled switches the wave for each mesh.
    litProgram.LoadFromFiles("engine/components/waterDisplacement/assets/shaders/lit_water.vert",
                             "assets/shaders/lit.frag");
    shadowDepthProgram.LoadFromFiles("assets/shaders/directionalShadowDepth.vert",
                                     "assets/shaders/directionalShadowDepth.frag");
    pointShadowProgram.LoadFromFiles("engine/components/lighting/assets/shaders/point_shadow.vert",
                                     "engine/components/lighting/assets/shaders/point_shadow.frag");
    colliderWireProgram.LoadFromFiles("assets/shaders/colliderWire.vert", "assets/shaders/colliderWire.frag");
    goalBoxProgram.LoadFromFiles("assets/shaders/goalBox.vert", "assets/shaders/goalBox.frag");
}

void GameRenderer::CreateShadowMaps(const FlitterwingGame& game) {
    // Each of the three cascades gets a 2048-texel depth map.
    for (auto& map : cascadeShadowMaps) map.Create(2048);
    CreatePointShadowMap(game);
}

void GameRenderer::CreateGoalMesh() { goalRenderMesh.CreateUnitCube(); }

// Frees the goal mesh, all shadow maps and cubes, and every program. After this, Init can build
// them again.
void GameRenderer::Release() {
    goalRenderMesh.Destroy();
    for (auto& map : cascadeShadowMaps) map.Destroy();
    DestroyPointShadowMap();
    goalBoxProgram.Destroy();
    colliderWireProgram.Destroy();
    pointShadowProgram.Destroy();
    shadowDepthProgram.Destroy();
    litProgram.Destroy();
    // A later program may be given the same names.
    litUniformLocations.Forget();
    shadowDepthUniforms.Forget();
    pointShadowUniforms.Forget();
}

// [SECTION] Point-shadow framebuffer and cubes ------------------------------------------------------------

std::uint32_t GameRenderer::pointShadowCubeTexture(int light) const {
    // Indices outside [0, 16) give 0 without reading the array.
    return light >= 0 && light < 16 ? pointShadowCubeTextures[light].Get() : 0u;
}

void GameRenderer::CreatePointShadowMap(const FlitterwingGame& game) {
    // Frees any earlier framebuffer and cubes first, so calling this again replaces them rather
    // than adding more.
    DestroyPointShadowMap();
    // A size below 1 is raised to 1 before any cube face is allocated at that size.
    pointShadowSize_ = std::max(1, pointShadowSize_);
    pointShadowFramebuffer_ = Glimmerstack::GlFramebuffer::Generate();
    SyncPointShadowCubes(game);
}

void GameRenderer::SyncPointShadowCubes(const FlitterwingGame& game) {
    // Cubes 0 to 3 follow game.pointShadows and cube 4 follows topPointShadows. Without a
    // framebuffer no cube is made. Only cubes whose state differs from their switch are created or
    // freed, so calling this again with unchanged switches does nothing.
    for (int k = 0; k < 5; ++k) {
        Glimmerstack::GlTexture& texture = pointShadowCubeTextures[k];
        const bool casts = pointShadowFramebuffer_ && (k < 4 ? game.pointShadows : game.topPointShadows);
        if (casts && !texture) {
            texture.Reset(MakeClearedPointShadowCube());
            // A new cube comes back cleared to far depth, so all six faces start out empty.
            // RenderPointShadowPass relies on that flag to skip faces.
            for (bool& empty : pointShadowFaceEmpty[k]) empty = true;
        } else if (!casts && texture) {
            // A cube is 6 x size^2 float texels (24 MiB at 1024): freed while its light casts nothing,
            // and made afresh (cleared) when the switch turns on again.
            texture.Reset();
        }
    }
}

// Allocates six 32-bit float depth faces with no data, with nearest filtering and edge clamping on
// all three axes. It clears them through the point-shadow framebuffer, so it needs that
// framebuffer to exist; SyncPointShadowCubes only calls it when it does. On success it returns the
// raw texture id, and the caller takes ownership of it.
std::uint32_t GameRenderer::MakeClearedPointShadowCube() {
    Glimmerstack::GlTexture texture = Glimmerstack::GlTexture::Generate();
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture.Get());
    for (int face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_DEPTH_COMPONENT32F, pointShadowSize_,
                     pointShadowSize_, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    // A face no shadow pass has filled yet must read as "nothing in front of the light" (far
    // depth), not as whatever the allocation held: a window may sample a cube before any pass
    // drew it (the lobby with only debug drones never runs one).
    bool complete = true;
    {
        const Glimmerstack::ScopedGlState saved;
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        // glClear honours the scissor test. With it on, only the scissor rectangle of each face
        // would be cleared.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, pointShadowFramebuffer_.Get());
        // A framebuffer with only a depth attachment must set its draw and read buffers to none.
        // Otherwise they name a colour attachment that isn't there, and the framebuffer is
        // incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        // Stops at the first incomplete face and leaves the rest uncleared.
        for (int face = 0; face < 6 && complete; ++face) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                   static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), texture.Get(), 0);
            complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            if (complete) glClear(GL_DEPTH_BUFFER_BIT);
        }
        // Detaches the cube so the framebuffer does not keep referring to it.
        // RenderPointShadowPass attaches one face at a time itself.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 0);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    // On failure, this cube, every other cube and the framebuffer are all freed before the throw.
    // A caller that catches the error is left with no point shadows.
    if (!complete) {
        texture.Reset();
        DestroyPointShadowMap();
        throw std::runtime_error("Point shadow framebuffer incomplete");
    }
    // Release gives up the RAII ownership so the raw id can be handed to the caller's texture.
    return texture.Release();
}

void GameRenderer::DestroyPointShadowMap() {
    // Resetting an empty texture or framebuffer is harmless here, because CreatePointShadowMap
    // calls this before anything exists.
    for (Glimmerstack::GlTexture& texture : pointShadowCubeTextures) texture.Reset();
    pointShadowFramebuffer_.Reset();
}

// [SECTION] Cascaded shadows -------------------------------------------------------------------------------

void GameRenderer::UpdateLightMatricesForFocus(const FlitterwingGame& game, const glm::vec3& focus) {
    const glm::quat rotation = NormalizedOrIdentity(game.lights.sunObject().transform.WorldRotation());
    // L is the sun's local +Z turned by its world rotation, which is the direction every cascade's
    // light view is built along.
    const glm::vec3 L = glm::normalize(rotation * glm::vec3(0.0f, 0.0f, 1.0f));
    // The cascade settings are read from the game on every call, so edits on the tuning page take
    // effect on the next frame. A map with size 0 (not created) is treated as 2048.
    for (int i = 0; i < 3; ++i) {
        CascadeSettings cascade;
        cascade.half = game.cascadeHalf[i];
        cascade.nearPlane = game.cascadeNear;
        cascade.farPlane = game.cascadeFar[i];
        cascade.center = game.cascadeCenter[i];
        cascade.size = cascadeShadowMaps[i].Size() > 0 ? cascadeShadowMaps[i].Size() : 2048;
        cascadeLightMatrices_[static_cast<std::size_t>(i)] = ComputeCascadeLightViewProj(focus, L, cascade);
    }
}

// Needs UpdateLightMatricesForFocus to have filled the three matrices first. For each cascade, the
// map is bound, the state is set, the map is cleared, and then scene casters are drawn, followed
// by each active slot's drone body and rotors.
void GameRenderer::RenderCascadePasses(FlitterwingGame& game) {
    for (int i = 0; i < 3; ++i) {
        cascadeShadowMaps[i].BindForWrite();
        SetShadowPassState(game.slopeOffsetFactor, game.slopeOffsetUnits);
        // Runs after SetShadowPassState because a depth clear respects the depth mask and uses the
        // clear depth set there: 1.0, the far end.
        glClear(GL_DEPTH_BUFFER_BIT);
        // Whatever lies wholly outside the cascade's box is clipped away anyway: skipping it
        // changes no texel and saves most draws of the small cascades.
        const std::array<glm::vec4, 6> planes =
            ExtractFrustumPlanes(cascadeLightMatrices_[static_cast<std::size_t>(i)]);
        RenderSceneShadow(game.map.scene(), i);
        ForEachActiveSlotPushed(game, [&](Slot& slot) {
            // The body renderer belongs to the shared drone model; only the matrix changes with
            // the pushed slot.
            if (Drawable(game.droneModel.droneBodyRenderer())) {
                const glm::mat4 model = game.GetDroneRenderMatrix();
                if (!game.IsShadowCasterCulled(planes, model, *game.droneModel.droneBodyRenderer())) {
                    RenderShadowMeshMatrix(model, *game.droneModel.droneBodyRenderer(), i);
                }
            }
            for (const FlitterwingGame::RotorVisual& rotor : slot.rotors) {
                if (!Drawable(rotor.renderer)) continue;
                const glm::mat4 model = game.GetRotorWorldMatrix(rotor);
                if (!game.IsShadowCasterCulled(planes, model, *rotor.renderer))
                    RenderShadowMeshMatrix(model, *rotor.renderer, i);
            }
        });
    }
    EndShadowDraws();
}

// The cascade index is clamped to [0, 2] for the matrix, so 5 selects cascade 2 and -1 selects
// cascade 0.
void GameRenderer::RenderSceneShadow(const Glimmerstack::SceneInstance& sceneInstance, int cascade) {
    const std::array<glm::vec4, 6> planes =
        ExtractFrustumPlanes(cascadeLightMatrices_[static_cast<std::size_t>(std::clamp(cascade, 0, 2))]);
    VisitShadowCasters(sceneInstance, [&](const Glimmerstack::GameObject& object,
                                          const Glimmerstack::MeshRendererComponent& renderer) {
        const glm::mat4 model = object.transform.WorldMatrix();
        // An object wholly outside the cascade's box would be clipped away: not drawing it
        // changes no texel.
        const auto* culling = FirstComponent<Glimmerstack::FrustumCullingComponent>(object);
        // Objects with no culling component, with culling disabled, or with radius 0 are always
        // drawn.
        if (culling && culling->enabled && culling->radius > 0.0f &&
            IsSphereCulled(planes, model, culling->center, culling->radius)) {
            return;
        }
        RenderShadowMeshMatrix(model, renderer, cascade);
    });
}

void GameRenderer::RenderShadowMeshMatrix(const glm::mat4& model, const Glimmerstack::MeshRendererComponent& renderer,
                                          int cascade) {
    // A renderer without a mesh draws nothing and sets no uniforms.
    if (!renderer.mesh) return;
    shadowDepthProgram.Use();
    const Locations<ShadowDepthUniform> L{shadowDepthUniforms.For(shadowDepthProgram)};
    // The light matrix and the model matrix go to the shader separately. The same clamp as
    // RenderSceneShadow keeps the index in [0, 2].
    shadowDepthProgram.SetUniformMat4(
        L(sLightMvp), glm::value_ptr(cascadeLightMatrices_[static_cast<std::size_t>(std::clamp(cascade, 0, 2))]));
    shadowDepthProgram.SetUniformMat4(L(sModel), glm::value_ptr(model));
    DrawAllParts(*renderer.mesh);
}

void GameRenderer::RenderShadowMeshRenderer(const Glimmerstack::GameObject& object,
                                            const Glimmerstack::MeshRendererComponent& renderer, int cascade) {
    // This single-object form ends with EndShadowDraws. Unlike a full pass, it leaves nothing
    // bound after each call.
    RenderShadowMeshMatrix(object.transform.WorldMatrix(), renderer, cascade);
    EndShadowDraws();
}

void GameRenderer::FillFrameCascadeFields(const FlitterwingGame& game, FrameRenderContext& ctx) const {
    for (int i = 0; i < 3; ++i) {
        ctx.shadowMaps[i] = cascadeShadowMaps[i].DepthTex();
        // The range is kept at least 0.001: a far plane of 0.05 with a near plane of 0.1 gives
        // 0.001 instead of -0.05.
        ctx.shadowDepthRange[i] = std::max(0.001f, game.cascadeFar[i] - game.cascadeNear);
        // The minimum bias comes from the renderer's own array, while the maximum bias and the
        // normal offset come from the game's settings.
        ctx.shadowBiasMin[i] = cascadeShadowBiasMin[i];
        ctx.shadowBiasMax[i] = game.cascadeBiasMax[i];
        ctx.shadowNormalOffset[i] = game.cascadeNormalOffset[i];
    }
}

// [SECTION] Point shadows --------------------------------------------------------------------------------

void GameRenderer::RenderPointShadowPass(FlitterwingGame& game) {
    // The framebuffer and viewport are set once for the whole pass. Each face is then attached in
    // turn below.
    glBindFramebuffer(GL_FRAMEBUFFER, pointShadowFramebuffer_.Get());
    glViewport(0, 0, pointShadowSize_, pointShadowSize_);
    SetShadowPassState(game.slopeOffsetFactor, game.slopeOffsetUnits);
    for (int k = 0; k < 5; ++k) {
        if (!(k < 4 ? game.pointShadows : game.topPointShadows)) continue;
        // A light is skipped when its switch is off, when it has no marker light, or when its cube
        // was never made.
        if (!game.lights.markerLight(k) || !pointShadowCubeTextures[k]) continue;
        const glm::vec3 P = Translation(game.lights.markerLightObject(k).transform.WorldMatrix());
        const float n = game.pointShadowNear;
        // The far plane is kept at least 0.1 beyond the near plane. A range of 0 with a near plane
        // of 0.05 gives 0.15, so the projection never gets an empty depth range.
        const float f = std::max(game.lights.markerLight(k)->range, n + 0.1f);
        // A negative pad counts as 0. A positive pad widens each face past 90 degrees, so
        // neighbouring faces overlap at their seams.
        const glm::mat4 projection = PointShadowProjection(90.0f + std::max(game.pointShadowFovPad, 0.0f), n, f);
        for (int face = 0; face < 6; ++face) {
            const glm::mat4 faceViewProj = projection * PointShadowFaceView(P, face);
            const std::array<glm::vec4, 6> planes = ExtractFrustumPlanes(faceViewProj);
            // A caster outside the face's frustum is clipped, one wholly beyond the light's range
            // only writes the far depth the face was cleared to: neither changes a texel.
            auto reaches = [&](const glm::mat4& model, const Glimmerstack::MeshRendererComponent& renderer) {
                glm::vec3 center;
                float radius;
                // A renderer without a sphere is always treated as reaching the face.
                if (!game.ShadowCasterSphere(renderer, center, radius)) return true;
                if (IsSphereCulled(planes, model, center, radius)) return false;
                // The largest axis scale grows the sphere to cover any scaling: with axis lengths
                // 1, 2 and 0.5, a radius of 1 becomes 2.
                const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                              glm::length(glm::vec3(model[2]))});
                const glm::vec3 c = glm::vec3(model * glm::vec4(center, 1.0f));
                // Worked case: a centre 12 from the light, radius 1, scale 2 and far 10 gives 12 −
                // 2 = 10, which is not below 10, so that caster is skipped.
                return glm::length(c - P) - radius * scale < f;
            };
            auto forEachCaster = [&](auto&& fn) {
                // Only active drones' bodies and rotors cast into these cubes, and only while
                // pointShadowCastDrone is set.
                if (!game.pointShadowCastDrone) return;
                ForEachActiveSlotPushed(game, [&](Slot& slot) {
                    if (Drawable(game.droneModel.droneBodyRenderer())) {
                        const glm::mat4 model = game.GetDroneRenderMatrix();
                        if (reaches(model, *game.droneModel.droneBodyRenderer()))
                            fn(model, *game.droneModel.droneBodyRenderer());
                    }
                    for (const FlitterwingGame::RotorVisual& rotor : slot.rotors) {
                        if (!Drawable(rotor.renderer)) continue;
                        const glm::mat4 model = game.GetRotorWorldMatrix(rotor);
                        if (reaches(model, *rotor.renderer)) fn(model, *rotor.renderer);
                    }
                });
            };
            int casters = 0;
            // The first walk only counts casters. The second walk below draws the same set, since
            // nothing changes between the two.
            forEachCaster([&](const glm::mat4&, const Glimmerstack::MeshRendererComponent&) { ++casters; });
            // A face that holds only the far depth and gets no caster keeps that content: neither
            // attach nor clear it (each attachment change costs a flush of the GL pipeline).
            bool& empty = pointShadowFaceEmpty[k][face];
            // Worked case: on frame 1 a drone reaches face 2, so the face is drawn and marked not
            // empty. On frame 2 the drone has left, so the face is cleared and marked empty again.
            // On frame 3 the face is skipped entirely.
            if (casters == 0 && empty) continue;
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                   static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                                   pointShadowCubeTextures[k].Get(), 0);
            glClear(GL_DEPTH_BUFFER_BIT);
            empty = casters == 0;
            forEachCaster([&](const glm::mat4& model, const Glimmerstack::MeshRendererComponent& renderer) {
                RenderPointShadowMeshMatrix(model, renderer, faceViewProj, P, f);
            });
        }
    }
    EndShadowDraws();
}

void GameRenderer::RenderPointShadowMeshMatrix(const glm::mat4& model,
                                               const Glimmerstack::MeshRendererComponent& renderer,
                                               const glm::mat4& faceViewProj, const glm::vec3& P, float farPlane) {
    if (!renderer.mesh) return;
    // Sets the face's view-projection, the model matrix, the light position and the far plane for
    // every caster drawn.
    pointShadowProgram.Use();
    const Locations<PointShadowUniform> L{pointShadowUniforms.For(pointShadowProgram)};
    pointShadowProgram.SetUniformMat4(L(pLightMvp), glm::value_ptr(faceViewProj));
    pointShadowProgram.SetUniformMat4(L(pModel), glm::value_ptr(model));
    glUniform3f(L(pLightPosition), P.x, P.y, P.z);
    glUniform1f(L(pLightFar), farPlane);
    DrawAllParts(*renderer.mesh);
}

void GameRenderer::RenderScenePointShadow(const Glimmerstack::SceneInstance& sceneInstance,
                                          const glm::mat4& faceViewProj, const glm::vec3& P, float farPlane) {
    // Every scene caster is drawn with no frustum or range test.
    VisitShadowCasters(sceneInstance, [&](const Glimmerstack::GameObject& object,
                                          const Glimmerstack::MeshRendererComponent& renderer) {
        RenderPointShadowMeshMatrix(object.transform.WorldMatrix(), renderer, faceViewProj, P, farPlane);
    });
    EndShadowDraws();
}

// [SECTION] Lit pass and culling statistics ----------------------------------------------------------------

void GameRenderer::BeginLitPass(const FlitterwingGame& game, const FrameRenderContext& ctx) {
    // Sets the uniforms that stay the same for a whole pass. RenderLitMeshMatrix and
    // RenderSceneLit neither bind the program nor set these, so this must run first. Texture unit
    // 0 holds base colour, units 1 to 3 hold the cascades and units 4 to 8 hold the five
    // point-shadow cubes.
    litProgram.Use();
    const Locations<LitUniform> L{litUniformLocations.For(litProgram)};
    glUniformMatrix4fv(L(uViewProj), 1, GL_FALSE, glm::value_ptr(ctx.viewProj));
    // The three light matrices are uploaded from lightViewProj[0] onward, which needs them to lie
    // next to each other.
    glUniformMatrix4fv(L(uLightVP), 3, GL_FALSE, glm::value_ptr(ctx.lightViewProj[0]));
    // These wave values are the game's defaults. RenderLitMeshMatrix overwrites them for each
    // water mesh.
    glUniform1f(L(uWaterWaveTime), static_cast<float>(game.map.dynamicMapTime()));
    glUniform1f(L(uWaterWaveAmplitude), game.waterAmplitude);
    glUniform1f(L(uWaterWaveFrequency), game.waterFrequency);
    glUniform1f(L(uWaterWaveSpeed), game.waterSpeed);
    glUniform3fv(L(uCameraPos), 1, glm::value_ptr(ctx.cameraPos));
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE1 + i));
        glBindTexture(GL_TEXTURE_2D, ctx.shadowMaps[i]);
        glUniform1i(L(static_cast<LitUniform>(uShadowMaps0 + i)), 1 + i);
    }
    for (int j = 0; j < 5; ++j) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE4 + j));
        glBindTexture(GL_TEXTURE_CUBE_MAP, ctx.pointShadowMaps[j]);
        glUniform1i(L(static_cast<LitUniform>(uPointShadowMaps0 + j)), 4 + j);
    }
    glUniform1fv(L(uShadowDepthRange), 3, ctx.shadowDepthRange);
    glUniform1fv(L(uShadowBiasMin), 3, ctx.shadowBiasMin);
    glUniform1fv(L(uShadowBiasMax), 3, ctx.shadowBiasMax);
    glUniform1fv(L(uShadowNormalOffset), 3, ctx.shadowNormalOffset);
    glUniform3fv(L(uDirLightDirection), 1, glm::value_ptr(ctx.dirLightDirection));
    glUniform3fv(L(uDirLightColor), 1, glm::value_ptr(ctx.dirLightColor));
    glUniform1f(L(uDirLightIntensity), ctx.dirLightIntensity);
    glUniform3fv(L(uAmbientLightColor), 1, glm::value_ptr(ctx.ambientLightColor));
    glUniform1f(L(uAmbientLightIntensity), ctx.ambientLightIntensity);
    glUniform1i(L(uPointLightCount), ctx.pointLightCount);
    // All 16 entries of each point-light array are uploaded every pass, so the arrays in ctx must
    // hold at least 16.
    glUniform3fv(L(uPointLightPositions), 16, glm::value_ptr(ctx.pointLightPositions[0]));
    glUniform3fv(L(uPointLightColors), 16, glm::value_ptr(ctx.pointLightColors[0]));
    glUniform1fv(L(uPointLightIntensities), 16, ctx.pointLightIntensities);
    glUniform1fv(L(uPointLightRanges), 16, ctx.pointLightRanges);
    glUniform1i(L(uPointShadowEnabled), ctx.pointShadowEnabled ? 1 : 0);
    glUniform1fv(L(uPointShadowFar), 16, ctx.pointShadowFar);
    glUniform1fv(L(uPointShadowBias), 16, ctx.pointShadowBias);
    glUniform1fv(L(uPointShadowNormalOffset), 16, ctx.pointShadowNormalOffset);
    glUniform1iv(L(uPointShadowEnabledByLight), 16, ctx.pointShadowEnabledByLight);
}

// CullScene tests against ctx.cullViewProj, which can differ from the drawing matrix, and calls
// draw for each object it keeps while counting kept and culled objects. The counts go to row
// ctx.cullStatsRow. A row outside the table, such as -1, records nothing.
void GameRenderer::RenderSceneLit(const FlitterwingGame& game, const Glimmerstack::SceneInstance& sceneInstance,
                                  const FrameRenderContext& ctx) {
    int drawn = 0;
    int culled = 0;
    const auto draw = [&](const Glimmerstack::GameObject& object, const Glimmerstack::MeshRendererComponent& renderer) {
        RenderLitMeshMatrix(game, object.transform.WorldMatrix(), renderer, ctx,
                            FirstComponent<Glimmerstack::WaterDisplacementComponent>(object));
    };
    game.CullScene(sceneInstance, ctx.cullViewProj, drawn, culled, std::cref(draw));
    EnsureFrustumCullingStatsRows(game);
    if (ctx.cullStatsRow >= 0 && ctx.cullStatsRow < static_cast<int>(frustumCullingStats_.size())) {
        FrustumCullingStatsRow& row = frustumCullingStats_[static_cast<std::size_t>(ctx.cullStatsRow)];
        row.drawn = drawn;
        row.culled = culled;
        row.valid = true;
    }
}

// Each part takes its override material when there is one, else its own material, else plain white
// with no texture. Worked case: overrides {null, M} and two materials give part 0 materials[0] and
// part 1 M. A third part would be white.
void GameRenderer::RenderLitMeshMatrix(const FlitterwingGame& game, const glm::mat4& model,
                                       const Glimmerstack::MeshRendererComponent& renderer,
                                       const FrameRenderContext& ctx,
                                       const Glimmerstack::WaterDisplacementComponent* water) {
    if (!renderer.mesh) return;
    const Locations<LitUniform> L{litUniformLocations.For(litProgram)};
    const glm::mat4 mvp = ctx.viewProj * model;
    glUniformMatrix4fv(L(uMvp), 1, GL_FALSE, glm::value_ptr(mvp));
    glUniformMatrix4fv(L(uModel), 1, GL_FALSE, glm::value_ptr(model));
    // Water meshes get their own wave values. Other meshes only switch the wave off and leave the
    // rest of the wave values as they were.
    if (water && water->enabled) {
        glUniform1i(L(uWaterWaveEnabled), 1);
        glUniform1f(L(uWaterWaveTime), static_cast<float>(game.map.dynamicMapTime()));
        glUniform1f(L(uWaterWaveAmplitude), water->amplitude);
        glUniform1f(L(uWaterWaveFrequency), water->frequency);
        glUniform1f(L(uWaterWaveSpeed), water->speed);
    } else {
        glUniform1i(L(uWaterWaveEnabled), 0);
    }
    const Glimmerstack::StaticMesh& mesh = *renderer.mesh;
    mesh.Bind();
    for (std::size_t i = 0; i < mesh.parts.size(); ++i) {
        const Glimmerstack::Material* material = nullptr;
        if (i < renderer.materialOverrides.size() && renderer.materialOverrides[i]) {
            material = renderer.materialOverrides[i];
        } else if (i < renderer.materials.size() && renderer.materials[i]) {
            material = renderer.materials[i];
        }
        if (material) {
            glUniform4fv(L(uBaseColorFactor), 1, glm::value_ptr(material->baseColor));
            glUniform1i(L(uHasTexture), material->baseColorTexture != 0 ? 1 : 0);
            // Unit 0 is only rebound when the material has a texture. An untextured part tells the
            // shader through uHasTexture instead.
            if (material->baseColorTexture != 0) {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, material->baseColorTexture);
                glUniform1i(L(uBaseColorTex), 0);
            }
        } else {
            glUniform4f(L(uBaseColorFactor), 1.0f, 1.0f, 1.0f, 1.0f);
            glUniform1i(L(uHasTexture), 0);
        }
        mesh.DrawPart(static_cast<int>(i));
    }
}

void GameRenderer::RenderLitMeshRenderer(const FlitterwingGame& game, const Glimmerstack::GameObject& object,
                                         const Glimmerstack::MeshRendererComponent& renderer,
                                         const FrameRenderContext& ctx) {
    // Reads the same water component RenderSceneLit passes, so one object draws the same way
    // through either path.
    RenderLitMeshMatrix(game, object.transform.WorldMatrix(), renderer, ctx,
                        FirstComponent<Glimmerstack::WaterDisplacementComponent>(object));
}

void GameRenderer::RenderLitDrones(FlitterwingGame& game, const FrameRenderContext& ctx) {
    // Unlike RenderSceneLit, this path binds and sets the pass itself. Drones are tested against
    // ctx.viewProj, not ctx.cullViewProj.
    BeginLitPass(game, ctx);
    // Every window draws every drone: one wholly outside this camera's view would only be clipped
    // after its vertices were shaded on this thread.
    const std::array<glm::vec4, 6> planes = ExtractFrustumPlanes(ctx.viewProj);
    ForEachActiveSlotPushed(game, [&](Slot& slot) {
        if (Drawable(game.droneModel.droneBodyRenderer())) {
            const glm::mat4 model = game.GetDroneRenderMatrix();
            if (!game.IsShadowCasterCulled(planes, model, *game.droneModel.droneBodyRenderer())) {
                RenderLitMeshMatrix(game, model, *game.droneModel.droneBodyRenderer(), ctx, nullptr);
            }
        }
        for (const FlitterwingGame::RotorVisual& rotor : slot.rotors) {
            if (!Drawable(rotor.renderer)) continue;
            const glm::mat4 model = game.GetRotorWorldMatrix(rotor);
            if (!game.IsShadowCasterCulled(planes, model, *rotor.renderer)) {
                RenderLitMeshMatrix(game, model, *rotor.renderer, ctx, nullptr);
            }
        }
    });
    EndLitPass();
}

void GameRenderer::EndLitPass() {
    // Leaves no vertex array or program bound, as the shadow passes do.
    glBindVertexArray(0);
    glUseProgram(0);
}

void GameRenderer::EnsureFrustumCullingStatsRows(const FlitterwingGame& game) {
    // Row 0 is the lobby and debug row, and the slot with slotIndex s gets row s + 1. Worked case:
    // slots 0 and 2 give 4 rows, and row 2 keeps its earlier name. An empty slot list gives 1 row.
    // resize keeps the counts of rows that already exist.
    int largest = -1;
    for (const Slot& slot : game.playerSlots) largest = std::max(largest, slot.slotIndex);
    const int rows = std::max(largest + 2, 1);
    frustumCullingStats_.resize(static_cast<std::size_t>(rows));
    frustumCullingStats_[0].name = "Lobby / Debug";
    for (const Slot& slot : game.playerSlots) {
        const int k = slot.slotIndex + 1;
        // The bounds check skips any slot whose index is below -1.
        if (k >= 0 && k < rows) frustumCullingStats_[static_cast<std::size_t>(k)].name = "Player " + std::to_string(k);
    }
}

// Out-of-range rows are ignored. valid = false marks the row as having no counts this frame.
void GameRenderer::ClearFrustumCullingStatsRow(int row) {
    if (row < 0 || row >= static_cast<int>(frustumCullingStats_.size())) return;
    FrustumCullingStatsRow& entry = frustumCullingStats_[static_cast<std::size_t>(row)];
    entry.drawn = entry.culled = 0;
    entry.valid = false;
}

// [SECTION] Goal boxes --------------------------------------------------------------------------------------

void GameRenderer::GoalRenderMesh::CreateUnitCube() {
    // Starts with Destroy so repeat calls replace the buffers rather than add to them. Corners 0
    // to 3 lie at z = −0.5 and corners 4 to 7 at z = +0.5 of a cube centred on the origin, with 12
    // triangles and 12 edges.
    Destroy();
    static const float corners[24] = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                      -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
    static const std::uint32_t triangles[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                                3, 2, 6, 3, 6, 7, 1, 5, 6, 1, 6, 2, 0, 3, 7, 0, 7, 4};
    static const std::uint32_t lines[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    vao = Glimmerstack::GlVertexArray::Generate();
    vbo = Glimmerstack::GlBuffer::Generate();
    triangleIbo = Glimmerstack::GlBuffer::Generate();
    lineIbo = Glimmerstack::GlBuffer::Generate();
    glBindVertexArray(vao.Get());
    glBindBuffer(GL_ARRAY_BUFFER, vbo.Get());
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The stride of 12 bytes is three floats per corner, in attribute 0.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    // An element buffer bound while a vertex array is bound becomes part of that array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, triangleIbo.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(triangles), triangles, GL_STATIC_DRAW);
    // The vertex array is unbound before the element buffer, because unbinding it the other way
    // round would strip the triangle indices from the array.
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The line indices are filled with no vertex array bound, so the array keeps its triangle
    // buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, lineIbo.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(lines), lines, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    triangleIndexCount = 36;
    lineIndexCount = 24;
}

void GameRenderer::GoalRenderMesh::DrawTriangles() const { Draw(GL_TRIANGLES, triangleIbo, triangleIndexCount); }

void GameRenderer::GoalRenderMesh::DrawLines() const { Draw(GL_LINES, lineIbo, lineIndexCount); }

void GameRenderer::GoalRenderMesh::Draw(unsigned mode, const Glimmerstack::GlBuffer& indices, int count) const {
    // Does nothing until CreateUnitCube has run, and does nothing again after Destroy.
    if (!vao || !indices || count <= 0) return;
    glBindVertexArray(vao.Get());
    // Binding while the array is bound makes this draw use the wanted index buffer, whichever one
    // was stored in the array before.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.Get());
    glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void GameRenderer::GoalRenderMesh::Destroy() {
    lineIbo.Reset();
    triangleIbo.Reset();
    vbo.Reset();
    vao.Reset();
    // Zero counts make Draw return early after a Destroy.
    triangleIndexCount = 0;
    lineIndexCount = 0;
}

void GameRenderer::RenderGoalBoxes(const FlitterwingGame& game, const glm::mat4& viewProj, int width, int height) {
    // Only the active player's goals are drawn. Uniform locations are looked up on each call
    // rather than cached in a table.
    if (!game.showGoalBoxes) return;
    const Glimmerstack::ScopedGlState saved;
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    goalBoxProgram.Use();
    const int mvpLocation = goalBoxProgram.GetUniformLocation("uMvp");
    const int colorLocation = goalBoxProgram.GetUniformLocation("uColor");
    const Slot& slot = game.ActivePlayer();
    for (const GoalBox& goal : slot.goals.boxes) {
        const glm::mat4 mvp = viewProj * GoalBoxModelMatrix(goal.center, goal.rotation, goal.halfExtents);
        goalBoxProgram.SetUniformMat4(mvpLocation, glm::value_ptr(mvp));
        const int state = static_cast<int>(goal.state);
        // The translucent fill is drawn without depth writes, so it hides neither its own outline
        // nor boxes behind it. Depth writes come back on for the lines.
        glDepthMask(GL_FALSE);
        glUniform4fv(colorLocation, 1, glm::value_ptr(GoalBoxFillColor(state, slot.color)));
        goalRenderMesh.DrawTriangles();
        glDepthMask(GL_TRUE);
        glUniform4fv(colorLocation, 1, glm::value_ptr(GoalBoxOutlineColor(state, slot.color)));
        goalRenderMesh.DrawLines();
    }
    glUseProgram(0);
}

// [SECTION] Collision wireframe -------------------------------------------------------------------------------

void GameRenderer::RenderCollisionWireframe(FlitterwingGame& game, const glm::mat4& viewProj, int width, int height) {
    if (!game.showCollisionWireframe) return;
    // Rotor collision transforms are refreshed, and any dirty drone or pending map wire mesh is
    // rebuilt, before anything is drawn. Map wires are green, drone wires red and dynamic bodies
    // yellow.
    game.UpdateDroneCollisionRotorTransforms(false);
    if (game.ActivePlayer().colliderWireDirty) game.BuildDroneColliderWireMesh();
    if (game.mapColliderWirePending) game.BuildMapColliderWireMesh();
    const Glimmerstack::ScopedGlState saved;
    glViewport(0, 0, width, height);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    colliderWireProgram.Use();
    const int mvpLocation = colliderWireProgram.GetUniformLocation("uMvp");
    const int colorLocation = colliderWireProgram.GetUniformLocation("uColor");
    auto draw = [&](const glm::mat4& mvp, const glm::vec3& color, const FlitterwingGame::LineMesh& mesh) {
        colliderWireProgram.SetUniformMat4(mvpLocation, glm::value_ptr(mvp));
        glUniform3fv(colorLocation, 1, glm::value_ptr(color));
        mesh.Draw();
    };
    if (game.flightWorld.mapRigidBody() && game.mapColliderWire.IndexCount() > 0) {
        draw(viewProj * MatFromBody(game.flightWorld.mapRigidBody()), {0.12f, 0.95f, 0.2f}, game.mapColliderWire);
    }
    const Slot& slot = game.ActivePlayer();
    if (slot.drone.collisionShape() && slot.drone.body()) {
        const glm::mat4 bodyMatrix = viewProj * MatFromBody(slot.drone.body());
        // The i-th wire part is drawn with the i-th child shape. Entries beyond the shorter of the
        // two lists are not drawn.
        const int n =
            std::min(static_cast<int>(slot.colliderWireParts.size()), slot.drone.collisionShape()->getNumChildShapes());
        for (int i = 0; i < n; ++i) {
            const FlitterwingGame::LineMesh& mesh = slot.colliderWireParts[static_cast<std::size_t>(i)];
            if (mesh.IndexCount() <= 0) continue;
            const btTransform& child = slot.drone.collisionShape()->getChildTransform(i);
            const btMatrix3x3& basis = child.getBasis();
            // GLM matrices are column-major, so each basis column of the child transform fills a
            // column of c and the origin fills column 3. The body matrix then places the child in
            // the world.
            glm::mat4 c(1.0f);
            for (int col = 0; col < 3; ++col) {
                const btVector3 axis = basis.getColumn(col);
                c[col] = glm::vec4(axis.x(), axis.y(), axis.z(), 0.0f);
            }
            c[3] = glm::vec4(child.getOrigin().x(), child.getOrigin().y(), child.getOrigin().z(), 1.0f);
            draw(bodyMatrix * c, {0.95f, 0.25f, 0.15f}, mesh);
        }
    }
    // Each dynamic body is drawn only when it has a body and a non-empty wire mesh.
    for (const FlitterwingGame::DynamicMapCollisionBody& entry : game.dynamicMapCollisionBodies) {
        if (entry.body && entry.wireMesh.IndexCount() > 0) {
            draw(viewProj * MatFromBody(entry.body), {1.0f, 0.82f, 0.12f}, entry.wireMesh);
        }
    }
    glUseProgram(0);
}

}  // namespace Flitterwing
