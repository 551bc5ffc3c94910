// The game's window renderer: the frame of every output window (lobby first, then each active
// player's window), the player and lobby cameras, the sun with its three shadow cascades, the
// marker lights with their cube shadows, the lit pass with frustum culling, the drone and rotor
// model matrices, goal boxes, the collision wireframe and the lens flares.
//
// Index
//   [SECTION] Pure helpers (frustum, cascades, cube faces, goal colours, body matrices)
//   [SECTION] Window frames
//   [SECTION] Cameras
//   [SECTION] Sun and cascaded shadows
//   [SECTION] Point lights and point shadows
//   [SECTION] Lit pass and frustum culling
//   [SECTION] Drone and rotor matrices
//   [SECTION] Goal boxes
//   [SECTION] Collision wireframe
//   [SECTION] Lens flares
//
// Main thread only, with the hidden shared context current except inside the engine's present
// and composite calls (which return to it). The camera, sun and marker-light objects are shared
// by all windows: each window places them before drawing and leaves them as it placed them.

#include "game/FlitterwingGame.h"
#include "game/FlitterwingGame_Render.h"

#include <GL/glew.h>
#include <btBulletDynamicsCommon.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "engine/GLContext.h"
#include "engine/SceneTraversal.h"
#include "engine/StaticMesh.h"
#include "game/BodyPose.h"

namespace Flitterwing {

using Slot = FlitterwingGame::DronePlayerState;

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

template <class T>
const T* FirstComponent(const Glimmerstack::GameObject& object) {
    for (const auto& component : object.components) {
        if (const T* found = dynamic_cast<const T*>(component.get())) return found;
    }
    return nullptr;
}

bool Drawable(const Glimmerstack::MeshRendererComponent* renderer) { return renderer && renderer->mesh; }

glm::quat YawPitch(float yaw, float pitch) {
    const glm::quat y(std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f);
    const glm::quat p(std::cos(pitch * 0.5f), std::sin(pitch * 0.5f), 0.0f, 0.0f);
    return y * p;
}

glm::vec3 YawPitchDirection(float yaw, float pitch) {
    return glm::normalize(
        glm::vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)));
}

glm::quat NormalizedOrIdentity(const glm::quat& q) {
    const float length = glm::length(q);
    return length > 0.0f ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

glm::vec3 Translation(const glm::mat4& m) { return glm::vec3(m[3]); }

// Snaps a coordinate to whole texels; huge values (no fractional texels left) stay as they are.
float SnapToTexel(float value, float texel) {
    const float units = value / texel;
    if (!(std::fabs(units) < 8388608.0f)) return value;
    return std::floor(units + 0.5f) * texel;
}

void EndShadowDraws();

// Runs fn with every active slot pushed in turn.
template <class Fn>
void ForEachActiveSlotPushed(FlitterwingGame& game, Fn&& fn) {
    for (Slot& slot : game.playerSlots) {
        if (!FlitterwingGame::IsPlayerSlotActive(slot)) continue;
        Slot* previous = game.PushActivePlayer(slot);
        fn(slot);
        game.PopActivePlayer(previous);
    }
}
}  // namespace

// [SECTION] Pure helpers ---------------------------------------------------------------------------

std::array<glm::vec4, 6> ExtractFrustumPlanes(const glm::mat4& m) {
    auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    std::array<glm::vec4, 6> planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : planes) {
        const float length = glm::length(glm::vec3(p));
        if (length > 0.00001f) p /= length;
    }
    return planes;
}

bool IsSphereCulled(const std::array<glm::vec4, 6>& planes, const glm::mat4& world, const glm::vec3& center,
                    float radius) {
    const float scale = std::max({glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])),
                                  glm::length(glm::vec3(world[2]))});
    const float r = radius * scale;
    const glm::vec3 p = glm::vec3(world * glm::vec4(center, 1.0f));
    const float limit = r > 0.0f ? -r : -0.0f;
    for (const glm::vec4& plane : planes) {
        const float distance = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
        if (distance < limit) return true;  // a NaN distance compares false and never culls
    }
    return false;
}

glm::mat4 MatFromBody(const btRigidBody* body) {
    if (!body) return glm::mat4(1.0f);
    const btTransform transform = BodyWorldTransform(*body);
    btQuaternion q;
    transform.getBasis().getRotation(q);  // trace method
    const glm::quat rotation = NormalizedOrIdentity(glm::quat(q.w(), q.x(), q.y(), q.z()));
    const btVector3& o = transform.getOrigin();
    return glm::translate(glm::mat4(1.0f), glm::vec3(o.x(), o.y(), o.z())) * glm::mat4_cast(rotation);
}

Glimmerstack::PixelSize SceneTargetSize(int windowWidth, int windowHeight, bool supersampled,
                                        Glimmerstack::PixelSize limit) {
    const bool doubledFits = supersampled && 2LL * windowWidth <= limit.width && 2LL * windowHeight <= limit.height;
    const int scale = doubledFits ? 2 : 1;
    return Glimmerstack::ClampToLimit({scale * windowWidth, scale * windowHeight}, limit);
}

glm::mat4 ComputeCascadeLightViewProj(const glm::vec3& focus, const glm::vec3& L, const CascadeSettings& cascade) {
    glm::vec3 right(L.z, 0.0f, -L.x);
    const bool lightAlongWorldUp = glm::dot(right, right) < 1e-6f;
    right = lightAlongWorldUp ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::normalize(right);
    const glm::vec3 up = glm::normalize(glm::cross(L, right));
    const float shift = std::max(focus.y, 0.0f) / (L.y < -0.15f ? -L.y : 0.15f);

    const float half = cascade.half > 0.1f ? cascade.half : 0.1f;
    const float width = 2.0f * half;
    const float n = cascade.nearPlane;
    const float f = cascade.farPlane > n + 0.1f ? cascade.farPlane : n + 0.1f;
    const float c = std::isnan(cascade.center) ? 0.0f : std::clamp(cascade.center, 0.0f, 1.0f);
    const int size = std::max(1, cascade.size);

    const glm::vec3 center = focus + L * (c * shift);
    const float texel = width / static_cast<float>(size);
    const float a = glm::dot(center, right);
    const float b = glm::dot(center, up);
    const glm::vec3 snapped = center + right * (SnapToTexel(a, texel) - a) + up * (SnapToTexel(b, texel) - b);
    const glm::vec3 eye = snapped - L * ((f + n) * 0.5f);
    // A light along world up has no side axis against it: look with the snapping up axis instead.
    const glm::vec3 viewUp = lightAlongWorldUp ? up : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::mat4 view = glm::lookAtLH(eye, snapped, viewUp);
    const glm::mat4 projection = glm::orthoLH_NO(-half, half, -half, half, n, f);
    return projection * view;
}

glm::mat4 PointShadowProjection(float fovDegrees, float nearPlane, float farPlane) {
    return glm::perspectiveRH_NO(fovDegrees * kDegToRad, 1.0f, nearPlane, farPlane);
}

glm::mat4 PointShadowFaceView(const glm::vec3& P, int face) {
    static const glm::vec3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const glm::vec3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    const int i = std::clamp(face, 0, 5);
    return glm::lookAtRH(P, P + directions[i], ups[i]);
}

glm::vec4 GoalBoxFillColor(int state, const glm::vec3& c) {
    switch (state) {
        case 0: return {1.0f, 0.2f, 0.2f, 0.14f};
        case 1: return {0.35f * c + 0.403f, 0.13f};
        case 2: return {c, 0.18f};
        default: return glm::vec4(1.0f);
    }
}

glm::vec4 GoalBoxOutlineColor(int state, const glm::vec3& c) {
    switch (state) {
        case 0: return {1.0f, 0.25f, 0.25f, 1.0f};
        case 1: return {0.45f * c + 0.451f, 1.0f};
        case 2: return {c, 1.0f};
        default: return glm::vec4(1.0f);
    }
}

glm::mat4 GoalBoxModelMatrix(const glm::vec3& center, const glm::quat& rotation, const glm::vec3& halfExtents) {
    return glm::translate(glm::mat4(1.0f), center) * glm::mat4_cast(rotation) *
           glm::scale(glm::mat4(1.0f), 2.0f * halfExtents);
}

// [SECTION] Window frames ----------------------------------------------------------------------------

void FlitterwingGame::OnRender(Glimmerstack::Engine& engine, double dt) {
    SyncPointShadowCubes();
    UpdateDynamicMapObjects(engine.TimeSeconds());
    EnsureFrustumCullingStatsRows();
    if (engine.IsWindowValid(lobbyWindow)) RenderLobbyWindow(engine);
    for (Slot& slot : playerSlots) {
        // A debug drone flies in the lobby window and is seen through the lobby's views there.
        if (IsPlayerSlotActive(slot) && engine.IsWindowValid(slot.window) && slot.window != lobbyWindow) {
            RenderPlayerWindow(engine, slot.window, slot, false, dt);
        }
    }
}

bool FlitterwingGame::BeginHudTarget(Glimmerstack::RenderTarget& target, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    target.ResizeIfNeeded(width, height);
    if (target.Width() <= 0 || target.Height() <= 0) return false;
    target.BindForRender();
    glViewport(0, 0, target.Width(), target.Height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

Glimmerstack::RenderTarget& FlitterwingGame::SizeSceneTarget(Glimmerstack::Engine& engine, std::uint32_t window,
                                                              int width, int height) {
    const bool supersampled = antiAliasing == 2;
    const Glimmerstack::PixelSize limit = engine.RenderTargetLimit();
    const Glimmerstack::PixelSize size = SceneTargetSize(width, height, supersampled, limit);
    if (supersampled && size.width != 2 * width && !supersampleFallbackLogged) {
        supersampleFallbackLogged = true;
        std::cout << "[Frame][WARN] SSAA 2x needs a " << 2 * width << "x" << 2 * height << " target for window "
                  << window << " (" << width << "x" << height << "), beyond the GL limit " << limit.width << "x"
                  << limit.height << "; rendering it at 1x.\n";
    }
    Glimmerstack::RenderTarget& target = engine.WindowRenderTarget(window);
    target.ResizeIfNeeded(size.width, size.height);
    return target;
}

namespace {
void SetShadowPassState(float factor, float units) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(factor, units);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glClearDepth(1.0);
}

void SetLitPassState(const Glimmerstack::RenderTarget& target, const glm::vec4& background) {
    target.BindForRender();
    glViewport(0, 0, target.Width(), target.Height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);  // the HUD and the goal boxes leave blending on; the lit pass is opaque
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

void PresentScene(Glimmerstack::Engine& engine, std::uint32_t window, const Glimmerstack::RenderTarget& target,
                  int w, int h, bool supersampled) {
    if (supersampled) {
        engine.PresentRenderTargetToWindow(window, target, {0, 0, target.Width(), target.Height()}, {0, 0, w, h},
                                           true);
    } else {
        engine.PresentWindow(window);
    }
}
}  // namespace

void FlitterwingGame::RenderCascadePasses() {
    for (int i = 0; i < 3; ++i) {
        cascadeShadowMaps[i].BindForWrite();
        SetShadowPassState(slopeOffsetFactor, slopeOffsetUnits);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Whatever lies wholly outside the cascade's box is clipped away anyway: skipping it
        // changes no texel and saves most draws of the small cascades.
        const std::array<glm::vec4, 6> planes = ExtractFrustumPlanes(cascadeLightMatrices[i]);
        RenderSceneShadow(scene, i);
        ForEachActiveSlotPushed(*this, [&](Slot& slot) {
            if (Drawable(droneBodyRenderer)) {
                const glm::mat4 model = GetDroneRenderMatrix();
                if (!IsShadowCasterCulled(planes, model, *droneBodyRenderer)) {
                    RenderShadowMeshMatrix(model, *droneBodyRenderer, i);
                }
            }
            for (const RotorVisual& rotor : slot.rotors) {
                if (!Drawable(rotor.renderer)) continue;
                const glm::mat4 model = GetRotorWorldMatrix(rotor);
                if (!IsShadowCasterCulled(planes, model, *rotor.renderer)) RenderShadowMeshMatrix(model, *rotor.renderer, i);
            }
        });
    }
    EndShadowDraws();
}

bool FlitterwingGame::IsShadowCasterCulled(const std::array<glm::vec4, 6>& planes, const glm::mat4& model,
                                           const Glimmerstack::MeshRendererComponent& renderer) const {
    glm::vec3 center;
    float radius;
    if (!ShadowCasterSphere(renderer, center, radius)) return false;
    return IsSphereCulled(planes, model, center, radius);
}

bool FlitterwingGame::ShadowCasterSphere(const Glimmerstack::MeshRendererComponent& renderer, glm::vec3& center,
                                         float& radius) const {
    // Only the drone and rotor meshes have known bounds; any other mesh is always drawn.
    if (renderer.mesh == &droneAsset.staticMesh && !droneAsset.asset.meshes.empty()) {
        center = droneBoundsCenter;
        radius = 0.5f * glm::length(droneBoundsSize);
    } else if (renderer.mesh == &rotorAsset.staticMesh && !rotorAsset.asset.meshes.empty()) {
        center = rotorBoundsCenter;
        radius = 0.5f * glm::length(rotorBoundsSize);
    } else {
        return false;
    }
    return radius > 0.0f && std::isfinite(radius);
}

void FlitterwingGame::FillFrameSceneFields(FrameRenderContext& ctx, float aspect) {
    camera->camera.transform = &camera->TransformRef();
    ctx.viewProj = camera->camera.ViewProj(aspect);
    ctx.cullViewProj = ctx.viewProj;
    for (int i = 0; i < 3; ++i) ctx.lightViewProj[i] = cascadeLightMatrices[i];
    ctx.cameraPos = Translation(cameraObject.transform.WorldMatrix());
    ctx.dirLightDirection = sunLight->Direction();
    ctx.dirLightColor = sunLight->color;
    ctx.dirLightIntensity = sunLight->intensity;
    ctx.ambientLightColor = ambientColor;
    ctx.ambientLightIntensity = ambientIntensity;
}

void FlitterwingGame::FillFrameCascadeFields(FrameRenderContext& ctx) const {
    for (int i = 0; i < 3; ++i) {
        ctx.shadowMaps[i] = cascadeShadowMaps[i].DepthTex();
        ctx.shadowDepthRange[i] = std::max(0.001f, cascadeFar[i] - cascadeNear);
        ctx.shadowBiasMin[i] = cascadeShadowBiasMin[i];
        ctx.shadowBiasMax[i] = cascadeBiasMax[i];
        ctx.shadowNormalOffset[i] = cascadeNormalOffset[i];
    }
}

void FlitterwingGame::RenderLitDrones(const FrameRenderContext& ctx) {
    BeginLitPass(ctx);
    // Every window draws every drone: one wholly outside this camera's view would only be clipped
    // after its vertices were shaded on this thread.
    const std::array<glm::vec4, 6> planes = ExtractFrustumPlanes(ctx.viewProj);
    ForEachActiveSlotPushed(*this, [&](Slot& slot) {
        if (Drawable(droneBodyRenderer)) {
            const glm::mat4 model = GetDroneRenderMatrix();
            if (!IsShadowCasterCulled(planes, model, *droneBodyRenderer)) {
                RenderLitMeshMatrix(model, *droneBodyRenderer, ctx, nullptr);
            }
        }
        for (const RotorVisual& rotor : slot.rotors) {
            if (!Drawable(rotor.renderer)) continue;
            const glm::mat4 model = GetRotorWorldMatrix(rotor);
            if (!IsShadowCasterCulled(planes, model, *rotor.renderer)) RenderLitMeshMatrix(model, *rotor.renderer, ctx, nullptr);
        }
    });
    EndLitPass();
}

void FlitterwingGame::RenderPlayerWindow(Glimmerstack::Engine& engine, std::uint32_t window, Slot& slot,
                                         bool drawDebugUi, double dt) {
    Slot* previous = PushActivePlayer(slot);
    struct PopOnExit {
        FlitterwingGame& game;
        Slot* previous;
        ~PopOnExit() { game.PopActivePlayer(previous); }
    } popOnExit{*this, previous};

    if (!engine.IsWindowValid(window)) return;
    const int w = engine.BackbufferWidth(window);
    const int h = engine.BackbufferHeight(window);
    if (w <= 0 || h <= 0) return;
    const bool supersampled = antiAliasing == 2;
    Glimmerstack::RenderTarget& target = SizeSceneTarget(engine, window, w, h);
    const int tw = target.Width();
    const int th = target.Height();
    if (tw <= 0 || th <= 0) return;

    if (previewActive) {
        const double now = engine.TimeSeconds();
        if (splashPanStartTime < 0.0 || splashPanResetRequested) {
            splashPanResetRequested = false;
            splashPanStartTime = now;
        }
        target.BindForRenderSingleSample();
        glViewport(0, 0, tw, th);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenderSplashImage(tw, th, now);
        RenderLoadingBarOverlay(tw, th);
        if (drawDebugUi) {
            debugUi.SetUiScale(imguiUiScale);
            debugUi.BeginFrame();
            DrawUi(engine);
            debugUi.Render();
        }
        PresentScene(engine, window, target, w, h, supersampled);
        return;
    }

    const float aspect = static_cast<float>(tw) / static_cast<float>(th);
    UpdateSunTransformForFocus(ActivePlayer().cachedPosition);
    UpdateCameraTransform(static_cast<float>(dt));
    UpdateLightMatricesForFocus(ActivePlayer().cachedPosition);
    UpdatePointLightsForPlayer(ActivePlayer());

    const Glimmerstack::GlStateSnapshot saved = Glimmerstack::CaptureGlState();
    RenderCascadePasses();
    if ((pointShadows || topPointShadows) && pointShadowFramebuffer != 0) RenderPointShadowPass();
    Glimmerstack::RestoreGlState(saved);

    SetLitPassState(target, background);
    FrameRenderContext ctx;
    FillFrameSceneFields(ctx, aspect);
    ctx.cullStatsRow = slot.slotIndex + 1;
    PopulateActivePlayerPointLights(ctx);
    FillFrameCascadeFields(ctx);

    BeginLitPass(ctx);
    RenderSceneLit(scene, ctx);
    EndLitPass();
    RenderLitDrones(ctx);

    if (showGoalBoxes) RenderGoalBoxes(ctx.viewProj, tw, th);
    if (showCollisionWireframe) RenderCollisionWireframe(ctx.viewProj, tw, th);
    RenderLensFlares(ctx, tw, th);

    const Glimmerstack::modules::inputCore::System* system =
        slot.multiplayerId != 0 ? multiplayer.PlayerRuntimeSystem(slot.multiplayerId) : nullptr;
    const Glimmerstack::PixelSize hud = Glimmerstack::ClampToLimit({w, h}, engine.RenderTargetLimit());
    if (BeginHudTarget(slot.hudTarget, hud.width, hud.height)) {
        RenderFpsHud(hud.width, hud.height, system ? *system : engine.GlobalInputSystem(), slot.showKeybindingsHud);
    }
    PresentScene(engine, window, target, w, h, supersampled);
    engine.CompositeRenderTargetToWindow(window, slot.hudTarget, {0, 0, hud.width, hud.height}, {0, 0, w, h}, false);
    if (drawDebugUi) {
        engine.BindWindowBackbuffer(window);
        debugUi.SetUiScale(imguiUiScale);
        debugUi.BeginFrame();
        DrawUi(engine);
        debugUi.Render();
    }
    engine.BindSharedContext();
}

void FlitterwingGame::RenderLobbyWindow(Glimmerstack::Engine& engine) {
    if (!engine.IsWindowValid(lobbyWindow)) return;
    const int w = engine.BackbufferWidth(lobbyWindow);
    const int h = engine.BackbufferHeight(lobbyWindow);
    if (w <= 0 || h <= 0) return;
    const bool supersampled = antiAliasing == 2;
    Glimmerstack::RenderTarget& target = SizeSceneTarget(engine, lobbyWindow, w, h);
    const int tw = target.Width();
    const int th = target.Height();

    if (!camera || !sunLight) {
        SetLitPassState(target, background);
    } else {
        const float aspect = th > 0 ? static_cast<float>(tw) / static_cast<float>(th) : 1.0f;
        const glm::vec3 focus = UpdateLobbyCameraTransform(engine);
        UpdateSunTransformForFocus(focus);
        UpdateLightMatricesForFocus(focus);

        const Glimmerstack::GlStateSnapshot saved = Glimmerstack::CaptureGlState();
        RenderCascadePasses();
        Glimmerstack::RestoreGlState(saved);

        SetLitPassState(target, background);
        FrameRenderContext ctx;
        FillFrameSceneFields(ctx, aspect);
        ctx.cullStatsRow = 0;
        const int source = std::clamp(debugCullingSource, 0, static_cast<int>(playerSlots.size()));
        if (source > 0 && IsPlayerSlotActive(playerSlots[static_cast<std::size_t>(source - 1)])) {
            Slot& culled = playerSlots[static_cast<std::size_t>(source - 1)];
            ctx.cullViewProj = BuildPlayerCullingViewProj(culled, aspect);
            ctx.cullStatsRow = culled.slotIndex + 1;
        }
        const int viewed = LobbyCameraPlayerIndex();
        Slot* viewedSlot = viewed >= 0 && viewed < static_cast<int>(playerSlots.size()) &&
                                   IsPlayerSlotActive(playerSlots[static_cast<std::size_t>(viewed)])
                               ? &playerSlots[static_cast<std::size_t>(viewed)]
                               : nullptr;
        if (viewedSlot) UpdatePointLightsForPlayer(*viewedSlot);
        PopulateActivePlayerPointLights(ctx);
        FillFrameCascadeFields(ctx);

        BeginLitPass(ctx);
        RenderSceneLit(scene, ctx);
        EndLitPass();
        RenderLitDrones(ctx);
        if (viewedSlot) {
            Slot* previous = PushActivePlayer(*viewedSlot);
            if (showGoalBoxes) RenderGoalBoxes(ctx.viewProj, tw, th);
            if (showCollisionWireframe) RenderCollisionWireframe(ctx.viewProj, tw, th);
            PopActivePlayer(previous);
        }
        RenderLensFlares(ctx, tw, th);
    }

    if (showLobbyKeybindingsHud) {
        const Glimmerstack::PixelSize hud = Glimmerstack::ClampToLimit({w, h}, engine.RenderTargetLimit());
        if (BeginHudTarget(lobbyHudTarget, hud.width, hud.height)) {
            RenderButtonMappingsHud(hud.width, hud.height, engine.GlobalInputSystem());
        }
        PresentScene(engine, lobbyWindow, target, w, h, supersampled);
        engine.CompositeRenderTargetToWindow(lobbyWindow, lobbyHudTarget, {0, 0, hud.width, hud.height},
                                             {0, 0, w, h}, false);
    } else {
        PresentScene(engine, lobbyWindow, target, w, h, supersampled);
    }
    engine.BindWindowBackbuffer(lobbyWindow);
    debugUi.SetUiScale(imguiUiScale);
    debugUi.BeginFrame();
    DrawUi(engine);
    debugUi.Render();
    engine.BindSharedContext();
}

// [SECTION] Cameras -------------------------------------------------------------------------------------

void FlitterwingGame::UpdateCameraTransform(float) {
    const Slot& slot = ActivePlayer();
    Glimmerstack::Transform& t = cameraObject.transform;
    if (slot.cameraMode == DebugFly) {
        t.localPosition = slot.debugCameraPosition;
        t.localRotation = LookRotationWorldUpLH(YawPitchDirection(slot.debugCameraAngles.x, slot.debugCameraAngles.y),
                                                Glimmerstack::Up);
        return;
    }
    const glm::quat q = NormalizedOrIdentity(slot.cachedRotation);
    const glm::vec3 p = slot.cachedPosition;
    const btCollisionObject* ignore = slot.body;
    if (slot.cameraMode == Mounted) {
        const glm::vec3 pivot = p + q * glm::vec3(0.0f, mountedOffset.y, 0.0f);
        const glm::vec3 desired = p + q * mountedOffset;
        t.localPosition =
            ResolveCameraObstruction(pivot, desired, cameraObstructionMinDistance, cameraObstructionPadding, ignore);
        t.localRotation = NormalizedOrIdentity(q * YawPitch(slot.mountedLook.x, slot.mountedLook.y));
        return;
    }
    const glm::vec3 f = q * glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec3 heading(f.x, 0.0f, f.z);
    heading = glm::dot(heading, heading) < 1e-8f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(heading);
    const glm::quat H = LookRotationWorldUpLH(heading, Glimmerstack::Up);
    const glm::vec3 local =
        YawPitch(slot.orbitAngles.x, slot.orbitAngles.y) * glm::vec3(orbitOffset.x, orbitOffset.y, -slot.orbitDistance);
    const glm::vec3 pivot = p + H * glm::vec3(0.0f, 0.35f * orbitOffset.y, 0.0f);
    const glm::vec3 desired = p + H * local;
    t.localPosition =
        ResolveCameraObstruction(pivot, desired, cameraObstructionMinDistance, cameraObstructionPadding, ignore);
    glm::vec3 look = pivot - t.localPosition;
    look = glm::dot(look, look) < 1e-8f ? heading : glm::normalize(look);
    t.localRotation = LookRotationWorldUpLH(look, Glimmerstack::Up);
}

namespace {
// Closest hit that treats one object (the camera's own drone) as transparent.
class IgnoreObjectRayResultCallback : public btCollisionWorld::ClosestRayResultCallback {
public:
    IgnoreObjectRayResultCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ignoreObject)
        : ClosestRayResultCallback(from, to), ignore(ignoreObject) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        if (result.m_collisionObject == ignore) return 1.0f;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const btCollisionObject* ignore;
};

btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
}  // namespace

glm::vec3 FlitterwingGame::ResolveCameraObstruction(const glm::vec3& pivot, const glm::vec3& desired,
                                                    float minDistance, float margin,
                                                    const btCollisionObject* ignore) const {
    if (!flightWorld.physicsWorld()) return desired;
    const glm::vec3 delta = desired - pivot;
    if (glm::dot(delta, delta) < 1e-8f) return desired;
    IgnoreObjectRayResultCallback callback(Bt(pivot), Bt(desired), ignore);
    flightWorld.physicsWorld()->rayTest(Bt(pivot), Bt(desired), callback);
    if (!callback.hasHit()) return desired;
    const float dist = glm::length(delta);
    const glm::vec3 dir = delta / dist;
    const float hit = callback.m_closestHitFraction * dist;
    const float m = margin > 0.0f ? margin : 0.0f;
    float r = minDistance > 0.0f ? std::max(minDistance, hit - m) : std::max(0.0f, hit - m);
    if (r > dist) r = dist;
    return pivot + dir * r;
}

glm::vec3 FlitterwingGame::UpdateLobbyCameraTransform(Glimmerstack::Engine& engine) {
    lobbyCameraIndex = std::clamp(lobbyCameraIndex, 0, std::max(0, LobbyCameraViewCount() - 1));
    Glimmerstack::Transform& t = cameraObject.transform;
    const float time = static_cast<float>(engine.TimeSeconds());
    if (LobbyCameraDebugActive()) {
        t.localPosition = lobbyDebugCameraPosition;
        const glm::vec3 d = YawPitchDirection(lobbyDebugCameraAngles.x, lobbyDebugCameraAngles.y);
        t.localRotation = LookRotationWorldUpLH(d, Glimmerstack::Up);
        return t.localPosition + 3.0f * d;
    }
    const int k = LobbyCameraPlayerIndex();
    if (k >= 0 && k < static_cast<int>(playerSlots.size())) {
        const Slot& slot = playerSlots[static_cast<std::size_t>(k)];
        const float angle = static_cast<float>(k) * kTwoPi * 0.618034f + time * lobbyOrbitSpeed;
        const glm::vec3 pivot = slot.cachedPosition + glm::vec3(0.0f, 0.35f * lobbyOrbitHeight, 0.0f);
        const glm::vec3 desired =
            pivot + glm::vec3(lobbyOrbitRadius * std::cos(angle), lobbyOrbitHeight, lobbyOrbitRadius * std::sin(angle));
        t.localPosition =
            ResolveCameraObstruction(pivot, desired, cameraObstructionMinDistance, cameraObstructionPadding, slot.body);
        glm::vec3 look = pivot - t.localPosition;
        if (glm::dot(look, look) < 1e-8f) {
            look = slot.cachedRotation * glm::vec3(0.0f, 0.0f, 1.0f);
            look.y = 0.0f;
            look = glm::dot(look, look) < 1e-8f ? glm::vec3(0.0f, 0.0f, 1.0f) : look;
        }
        t.localRotation = LookRotationWorldUpLH(glm::normalize(look), Glimmerstack::Up);
        return pivot;
    }
    const float a = 0.12f * time;
    t.localPosition = {165.0f * std::cos(a), 90.0f, 165.0f * std::sin(a) + 20.0f};
    t.LookAt({0.0f, 8.0f, 20.0f}, {0.0f, 1.0f, 0.0f});
    return {0.0f, 8.0f, 20.0f};
}

glm::mat4 FlitterwingGame::BuildPlayerCullingViewProj(Slot& slot, float aspect) {
    if (!camera) return glm::mat4(1.0f);
    Glimmerstack::Transform& t = cameraObject.transform;
    const glm::vec3 savedPosition = t.localPosition;
    const glm::quat savedRotation = t.localRotation;
    Slot* previous = PushActivePlayer(slot);
    UpdateCameraTransform(0.0f);
    camera->camera.transform = &camera->TransformRef();
    const glm::mat4 vp = camera->camera.ViewProj(aspect);
    PopActivePlayer(previous);
    t.localPosition = savedPosition;
    t.localRotation = savedRotation;
    return vp;
}

// [SECTION] Sun and cascaded shadows -----------------------------------------------------------------

void FlitterwingGame::UpdateSunTransformForFocus(const glm::vec3& focus) {
    const glm::vec3 d = glm::normalize(
        glm::vec3(std::cos(sunPitch) * std::sin(sunYaw), std::sin(sunPitch), std::cos(sunPitch) * std::cos(sunYaw)));
    sunObject.transform.localPosition = focus - d * sunDistance;
    // Looking straight up or down along world up would fall back to a level forward: a sun at the
    // zenith would shine sideways. Another up vector keeps it pointing along d.
    const glm::vec3 up = d.x * d.x + d.z * d.z < 1e-6f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    sunObject.transform.localRotation = LookRotationWorldUpLH(d, up);
}

void FlitterwingGame::UpdateSunTransform() { UpdateSunTransformForFocus(ActivePlayer().cachedPosition); }

void FlitterwingGame::UpdateLightMatricesForFocus(const glm::vec3& focus) {
    const glm::quat rotation = NormalizedOrIdentity(sunObject.transform.WorldRotation());
    const glm::vec3 L = glm::normalize(rotation * glm::vec3(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 3; ++i) {
        CascadeSettings cascade;
        cascade.half = cascadeHalf[i];
        cascade.nearPlane = cascadeNear;
        cascade.farPlane = cascadeFar[i];
        cascade.center = cascadeCenter[i];
        cascade.size = cascadeShadowMaps[i].Size() > 0 ? cascadeShadowMaps[i].Size() : 2048;
        cascadeLightMatrices[i] = ComputeCascadeLightViewProj(focus, L, cascade);
    }
}

void FlitterwingGame::UpdateLightMatrices() { UpdateLightMatricesForFocus(ActivePlayer().cachedPosition); }

namespace {
// The shadow casters of a scene: the first mesh renderer of every object not marked as water.
void VisitShadowCasters(const Glimmerstack::SceneInstance& sceneInstance,
                        const std::function<void(const Glimmerstack::GameObject&,
                                                 const Glimmerstack::MeshRendererComponent&)>& visit) {
    Glimmerstack::TraverseGameObject(sceneInstance.root, [&](const Glimmerstack::GameObject& object) {
        if (FirstComponent<Glimmerstack::WaterDisplacementComponent>(object)) return;
        const auto* renderer = FirstComponent<Glimmerstack::MeshRendererComponent>(object);
        if (Drawable(renderer)) visit(object, *renderer);
    });
}

// Depth-only passes: the depth left by a set of triangles is the nearest of them whatever their
// order or grouping, so parts whose index ranges follow each other are drawn as one range (one
// draw call instead of one per material: the drone and its rotors draw 20 parts each time).
void DrawAllParts(const Glimmerstack::StaticMesh& mesh) {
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
    glBindVertexArray(0);
    glUseProgram(0);
}
}  // namespace

void FlitterwingGame::RenderSceneShadow(const Glimmerstack::SceneInstance& sceneInstance, int cascade) {
    const std::array<glm::vec4, 6> planes = ExtractFrustumPlanes(cascadeLightMatrices[std::clamp(cascade, 0, 2)]);
    VisitShadowCasters(sceneInstance, [&](const Glimmerstack::GameObject& object,
                                          const Glimmerstack::MeshRendererComponent& renderer) {
        const glm::mat4 model = object.transform.WorldMatrix();
        // An object wholly outside the cascade's box would be clipped away: not drawing it
        // changes no texel.
        const auto* culling = FirstComponent<Glimmerstack::FrustumCullingComponent>(object);
        if (culling && culling->enabled && culling->radius > 0.0f &&
            IsSphereCulled(planes, model, culling->center, culling->radius)) {
            return;
        }
        RenderShadowMeshMatrix(model, renderer, cascade);
    });
}

void FlitterwingGame::RenderShadowMeshMatrix(const glm::mat4& model, const Glimmerstack::MeshRendererComponent& renderer,
                                             int cascade) {
    if (!renderer.mesh) return;
    static struct {
        bool looked = false;
        int lightMvp = -1;
        int model = -1;
    } loc;
    shadowDepthProgram.Use();
    if (!loc.looked) {
        loc.lightMvp = shadowDepthProgram.GetUniformLocation("uLightMvp");
        loc.model = shadowDepthProgram.GetUniformLocation("uModel");
        loc.looked = true;
    }
    shadowDepthProgram.SetUniformMat4(loc.lightMvp, glm::value_ptr(cascadeLightMatrices[std::clamp(cascade, 0, 2)]));
    shadowDepthProgram.SetUniformMat4(loc.model, glm::value_ptr(model));
    DrawAllParts(*renderer.mesh);
}

void FlitterwingGame::RenderShadowMeshRenderer(const Glimmerstack::GameObject& object,
                                               const Glimmerstack::MeshRendererComponent& renderer, int cascade) {
    RenderShadowMeshMatrix(object.transform.WorldMatrix(), renderer, cascade);
    EndShadowDraws();
}

// [SECTION] Point lights and point shadows -------------------------------------------------------------

float FlitterwingGame::MarkerBlinkFactor() const {
    if (!markerLightsBlink) return 1.0f;
    const double phase = std::fmod(std::max(0.01, static_cast<double>(markerBlinkHz)) * gameTime, 1.0);
    if (std::isnan(phase)) return 0.0f;
    return std::min(1.0f, std::max(0.01f, markerBlinkDuty)) > phase ? 1.0f : 0.0f;
}

glm::vec3 FlitterwingGame::MarkerWorldPosition(const Slot& slot, int light) const {
    const glm::vec3 local =
        light < 4 ? slot.rotors[static_cast<std::size_t>(light)].localOffset + markerLocalOffset : markerTopOffset;
    return slot.cachedPosition + slot.cachedRotation * (local * bodyScale);
}

void FlitterwingGame::UpdatePointLightsForPlayer(const Slot& slot) {
    const float blink = markerLightsEnabled ? MarkerBlinkFactor() : 0.0f;
    for (int k = 0; k < 5; ++k) {
        markerLightObjects[k].transform.localPosition = MarkerWorldPosition(slot, k);
        Glimmerstack::PointLightComponent* light = markerLights[k];
        if (!light) continue;
        if (k < 4) {
            light->intensity = markerIntensity * blink;
            light->range = markerRange;
        } else {
            light->intensity = markerLightsEnabled ? markerTopIntensity : 0.0f;
            light->range = markerTopRange;
        }
    }
}

void FlitterwingGame::PopulateActivePlayerPointLights(FrameRenderContext& ctx) const {
    for (int i = 0; i < 16; ++i) {
        ctx.pointLightPositions[i] = glm::vec3(0.0f);
        ctx.pointLightColors[i] = glm::vec3(0.0f);
        ctx.pointLightIntensities[i] = 0.0f;
        ctx.pointLightRanges[i] = 1.0f;
        ctx.pointShadowMaps[i] = 0;
        ctx.pointShadowFar[i] = 1.0f;
        ctx.pointShadowEnabledByLight[i] = 0;
        ctx.pointShadowBias[i] = i < 4 ? pointShadowBias : topShadowBias;
        ctx.pointShadowNormalOffset[i] = i < 4 ? pointShadowNormalOffset : topShadowNormalOffset;
    }
    ctx.pointShadowEnabled = false;
    ctx.pointLightCount = 0;
    if (!markerLightsEnabled) return;

    for (int k = 0; k < 5; ++k) {
        const Glimmerstack::PointLightComponent* light = markerLights[k];
        if (!light) continue;
        if (light->intensity > 0.0f && light->range > 0.0f) {
            ctx.pointLightPositions[k] = Translation(markerLightObjects[k].transform.WorldMatrix());
            ctx.pointLightColors[k] = light->color;
            ctx.pointLightIntensities[k] = light->intensity;
            ctx.pointLightRanges[k] = light->range;
            ctx.pointShadowFar[k] = std::max(light->range, pointShadowNear + 0.1f);
            ctx.pointLightCount = std::max(ctx.pointLightCount, k + 1);
        }
        ctx.pointShadowMaps[k] = pointShadowCubeTextures[k];
        const bool switchOn = k < 4 ? pointShadows : topPointShadows;
        ctx.pointShadowEnabledByLight[k] =
            pointShadowCubeTextures[k] != 0 && pointShadowFramebuffer != 0 && switchOn ? 1 : 0;
        if (ctx.pointShadowEnabledByLight[k] == 1) ctx.pointShadowEnabled = true;
    }

    struct MarkerLightCandidate {
        glm::vec3 position;
        glm::vec3 color;
        float intensity;
        float range;
        float score;
    };
    std::vector<MarkerLightCandidate> candidates;
    candidates.reserve(static_cast<std::size_t>(5 * std::max(1, ActivePlayerSlotCount())));
    const float blink = MarkerBlinkFactor();
    for (const Slot& slot : playerSlots) {
        if (!IsPlayerSlotActive(slot)) continue;
        for (int k = 0; k < 5; ++k) {
            const glm::vec3 p = MarkerWorldPosition(slot, k);
            bool own = false;
            for (int j = 0; j < 5 && !own; ++j) {
                if (!markerLights[j]) continue;
                const glm::vec3 d = Translation(markerLightObjects[j].transform.WorldMatrix()) - p;
                own = glm::dot(d, d) <= 1e-8f;
            }
            if (own) continue;
            const float intensity = k < 4 ? blink * markerIntensity : markerTopIntensity;
            const float range = k < 4 ? markerRange : markerTopRange;
            if (intensity <= 0.0f || range <= 0.0f) continue;
            const glm::vec3 color = markerLights[k] ? markerLights[k]->color : glm::vec3(1.0f);
            const glm::vec3 d = p - ctx.cameraPos;
            candidates.push_back({p, color, intensity, range, glm::dot(d, d)});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const MarkerLightCandidate& a, const MarkerLightCandidate& b) { return a.score < b.score; });
    for (std::size_t i = 0; i < candidates.size() && i < 11; ++i) {
        const int entry = 5 + static_cast<int>(i);
        const MarkerLightCandidate& c = candidates[i];
        ctx.pointLightPositions[entry] = c.position;
        ctx.pointLightColors[entry] = c.color;
        ctx.pointLightIntensities[entry] = c.intensity;
        ctx.pointLightRanges[entry] = c.range;
        ctx.pointShadowFar[entry] = std::max(c.range, pointShadowNear + 0.1f);
        ctx.pointLightCount = std::max(ctx.pointLightCount, entry + 1);
    }
}

void FlitterwingGame::RenderPointShadowPass() {
    glBindFramebuffer(GL_FRAMEBUFFER, pointShadowFramebuffer);
    glViewport(0, 0, pointShadowSize, pointShadowSize);
    SetShadowPassState(slopeOffsetFactor, slopeOffsetUnits);
    for (int k = 0; k < 5; ++k) {
        if (!(k < 4 ? pointShadows : topPointShadows)) continue;
        if (!markerLights[k] || pointShadowCubeTextures[k] == 0) continue;
        const glm::vec3 P = Translation(markerLightObjects[k].transform.WorldMatrix());
        const float n = pointShadowNear;
        const float f = std::max(markerLights[k]->range, n + 0.1f);
        const glm::mat4 projection = PointShadowProjection(90.0f + std::max(pointShadowFovPad, 0.0f), n, f);
        for (int face = 0; face < 6; ++face) {
            const glm::mat4 faceViewProj = projection * PointShadowFaceView(P, face);
            const std::array<glm::vec4, 6> planes = ExtractFrustumPlanes(faceViewProj);
            // A caster outside the face's frustum is clipped, one wholly beyond the light's range
            // only writes the far depth the face was cleared to: neither changes a texel.
            auto reaches = [&](const glm::mat4& model, const Glimmerstack::MeshRendererComponent& renderer) {
                glm::vec3 center;
                float radius;
                if (!ShadowCasterSphere(renderer, center, radius)) return true;
                if (IsSphereCulled(planes, model, center, radius)) return false;
                const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                              glm::length(glm::vec3(model[2]))});
                const glm::vec3 c = glm::vec3(model * glm::vec4(center, 1.0f));
                return glm::length(c - P) - radius * scale < f;
            };
            auto forEachCaster = [&](auto&& fn) {
                if (!pointShadowCastDrone) return;
                ForEachActiveSlotPushed(*this, [&](Slot& slot) {
                    if (Drawable(droneBodyRenderer)) {
                        const glm::mat4 model = GetDroneRenderMatrix();
                        if (reaches(model, *droneBodyRenderer)) fn(model, *droneBodyRenderer);
                    }
                    for (const RotorVisual& rotor : slot.rotors) {
                        if (!Drawable(rotor.renderer)) continue;
                        const glm::mat4 model = GetRotorWorldMatrix(rotor);
                        if (reaches(model, *rotor.renderer)) fn(model, *rotor.renderer);
                    }
                });
            };
            int casters = 0;
            forEachCaster([&](const glm::mat4&, const Glimmerstack::MeshRendererComponent&) { ++casters; });
            // A face that holds only the far depth and gets no caster keeps that content: neither
            // attach nor clear it (each attachment change costs a flush of the GL pipeline).
            bool& empty = pointShadowFaceEmpty[k][face];
            if (casters == 0 && empty) continue;
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                   static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                                   pointShadowCubeTextures[k], 0);
            glClear(GL_DEPTH_BUFFER_BIT);
            empty = casters == 0;
            forEachCaster([&](const glm::mat4& model, const Glimmerstack::MeshRendererComponent& renderer) {
                RenderPointShadowMeshMatrix(model, renderer, faceViewProj, P, f);
            });
        }
    }
    EndShadowDraws();
}

void FlitterwingGame::RenderPointShadowMeshMatrix(const glm::mat4& model,
                                                  const Glimmerstack::MeshRendererComponent& renderer,
                                                  const glm::mat4& faceViewProj, const glm::vec3& P, float farPlane) {
    if (!renderer.mesh) return;
    static struct {
        bool looked = false;
        int lightMvp = -1, model = -1, lightPosition = -1, lightFar = -1;
    } loc;
    pointShadowProgram.Use();
    if (!loc.looked) {
        loc.lightMvp = pointShadowProgram.GetUniformLocation("uLightMvp");
        loc.model = pointShadowProgram.GetUniformLocation("uModel");
        loc.lightPosition = pointShadowProgram.GetUniformLocation("uLightPosition");
        loc.lightFar = pointShadowProgram.GetUniformLocation("uLightFar");
        loc.looked = true;
    }
    pointShadowProgram.SetUniformMat4(loc.lightMvp, glm::value_ptr(faceViewProj));
    pointShadowProgram.SetUniformMat4(loc.model, glm::value_ptr(model));
    glUniform3f(loc.lightPosition, P.x, P.y, P.z);
    glUniform1f(loc.lightFar, farPlane);
    DrawAllParts(*renderer.mesh);
}

void FlitterwingGame::RenderScenePointShadow(const Glimmerstack::SceneInstance& sceneInstance,
                                             const glm::mat4& faceViewProj, const glm::vec3& P, float farPlane) {
    VisitShadowCasters(sceneInstance, [&](const Glimmerstack::GameObject& object,
                                          const Glimmerstack::MeshRendererComponent& renderer) {
        RenderPointShadowMeshMatrix(object.transform.WorldMatrix(), renderer, faceViewProj, P, farPlane);
    });
    EndShadowDraws();
}

// [SECTION] Lit pass and frustum culling ----------------------------------------------------------------

namespace {
// Uniform locations of the lit program, looked up once per program (table order).
enum LitUniform : int {
    uMvp, uModel, uViewProj, uLightVP, uHasTexture, uBaseColorFactor, uBaseColorTex, uShadowMaps0, uShadowMaps1,
    uShadowMaps2, uShadowDepthRange, uShadowBiasMin, uShadowBiasMax, uShadowNormalOffset, uCameraPos,
    uDirLightDirection, uDirLightColor, uDirLightIntensity, uAmbientLightColor, uAmbientLightIntensity,
    uWaterWaveEnabled, uWaterWaveTime, uWaterWaveAmplitude, uWaterWaveFrequency, uWaterWaveSpeed, uPointLightCount,
    uPointLightPositions, uPointLightColors, uPointLightIntensities, uPointLightRanges, uPointShadowMaps0,
    uPointShadowMaps1, uPointShadowMaps2, uPointShadowMaps3, uPointShadowMaps4, uPointShadowEnabled,
    uPointShadowFar, uPointShadowBias, uPointShadowNormalOffset, uPointShadowEnabledByLight, kLitUniformCount
};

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

// Looks up a location of the table a FillLitLocations call returned.
struct LitLocations {
    const int* loc;
    int operator()(LitUniform u) const { return loc[u]; }
};

// Reads the table again whenever the program is not the one it was read from, so a reloaded
// program never draws with another program's locations.
LitLocations FillLitLocations(const Glimmerstack::GpuProgram& program, std::vector<int>& locations,
                              unsigned& readFrom) {
    if (readFrom != program.Program() || locations.size() != kLitUniformCount) {
        locations.resize(kLitUniformCount);
        for (int i = 0; i < kLitUniformCount; ++i) locations[i] = program.GetUniformLocation(kLitUniformNames[i]);
        readFrom = program.Program();
    }
    return {locations.data()};
}
}  // namespace

void FlitterwingGame::BeginLitPass(const FrameRenderContext& ctx) {
    litProgram.Use();
    const LitLocations L = FillLitLocations(litProgram, litUniformLocations, litUniformProgram);
    glUniformMatrix4fv(L(uViewProj), 1, GL_FALSE, glm::value_ptr(ctx.viewProj));
    glUniformMatrix4fv(L(uLightVP), 3, GL_FALSE, glm::value_ptr(ctx.lightViewProj[0]));
    glUniform1f(L(uWaterWaveTime), static_cast<float>(dynamicMapTime));
    glUniform1f(L(uWaterWaveAmplitude), waterAmplitude);
    glUniform1f(L(uWaterWaveFrequency), waterFrequency);
    glUniform1f(L(uWaterWaveSpeed), waterSpeed);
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

void FlitterwingGame::CullScene(
    const Glimmerstack::SceneInstance& sceneInstance, const glm::mat4& cullViewProj, int& drawn, int& culled,
    const std::function<void(const Glimmerstack::GameObject&, const Glimmerstack::MeshRendererComponent&)>& draw)
    const {
    const std::array<glm::vec4, 6> planes = ExtractFrustumPlanes(cullViewProj);
    drawn = 0;
    culled = 0;
    Glimmerstack::TraverseGameObject(sceneInstance.root, [&](const Glimmerstack::GameObject& object) {
        const auto* renderer = FirstComponent<Glimmerstack::MeshRendererComponent>(object);
        if (!Drawable(renderer)) return;
        const auto* culling = FirstComponent<Glimmerstack::FrustumCullingComponent>(object);
        if (frustumCulling && culling && culling->enabled &&
            IsSphereCulled(planes, object.transform.WorldMatrix(), culling->center, culling->radius)) {
            ++culled;
            return;
        }
        ++drawn;
        draw(object, *renderer);
    });
}

void FlitterwingGame::RenderSceneLit(const Glimmerstack::SceneInstance& sceneInstance, const FrameRenderContext& ctx) {
    int drawn = 0;
    int culled = 0;
    CullScene(sceneInstance, ctx.cullViewProj, drawn, culled,
              [&](const Glimmerstack::GameObject& object, const Glimmerstack::MeshRendererComponent& renderer) {
                  RenderLitMeshMatrix(object.transform.WorldMatrix(), renderer, ctx,
                                      FirstComponent<Glimmerstack::WaterDisplacementComponent>(object));
              });
    EnsureFrustumCullingStatsRows();
    if (ctx.cullStatsRow >= 0 && ctx.cullStatsRow < static_cast<int>(frustumCullingStats.size())) {
        FrustumCullingStatsRow& row = frustumCullingStats[static_cast<std::size_t>(ctx.cullStatsRow)];
        row.drawn = drawn;
        row.culled = culled;
        row.valid = true;
    }
}

void FlitterwingGame::RenderLitMeshMatrix(const glm::mat4& model, const Glimmerstack::MeshRendererComponent& renderer,
                                          const FrameRenderContext& ctx,
                                          const Glimmerstack::WaterDisplacementComponent* water) {
    if (!renderer.mesh) return;
    const LitLocations L = FillLitLocations(litProgram, litUniformLocations, litUniformProgram);
    const glm::mat4 mvp = ctx.viewProj * model;
    glUniformMatrix4fv(L(uMvp), 1, GL_FALSE, glm::value_ptr(mvp));
    glUniformMatrix4fv(L(uModel), 1, GL_FALSE, glm::value_ptr(model));
    if (water && water->enabled) {
        glUniform1i(L(uWaterWaveEnabled), 1);
        glUniform1f(L(uWaterWaveTime), static_cast<float>(dynamicMapTime));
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

void FlitterwingGame::RenderLitMeshRenderer(const Glimmerstack::GameObject& object,
                                            const Glimmerstack::MeshRendererComponent& renderer,
                                            const FrameRenderContext& ctx) {
    RenderLitMeshMatrix(object.transform.WorldMatrix(), renderer, ctx,
                        FirstComponent<Glimmerstack::WaterDisplacementComponent>(object));
}

void FlitterwingGame::EndLitPass() {
    glBindVertexArray(0);
    glUseProgram(0);
}

void FlitterwingGame::EnsureFrustumCullingStatsRows() {
    int largest = -1;
    for (const Slot& slot : playerSlots) largest = std::max(largest, slot.slotIndex);
    const int rows = std::max(largest + 2, 1);
    frustumCullingStats.resize(static_cast<std::size_t>(rows));
    frustumCullingStats[0].name = "Lobby / Debug";
    for (const Slot& slot : playerSlots) {
        const int k = slot.slotIndex + 1;
        if (k >= 0 && k < rows) frustumCullingStats[static_cast<std::size_t>(k)].name = "Player " + std::to_string(k);
    }
}

int FlitterwingGame::FrustumCullingStatsIndexForPlayer(const Slot& slot) const { return slot.slotIndex + 1; }

// [SECTION] Drone and rotor matrices ---------------------------------------------------------------------

glm::vec3 FlitterwingGame::DroneLocalPointToWorld(const glm::vec3& local) const {
    return DroneLocalPointToWorld(ActivePlayer(), local);
}

glm::vec3 FlitterwingGame::DroneLocalPointToWorld(const Slot& slot, const glm::vec3& local) const {
    const glm::vec3 v = local * bodyScale;
    const glm::quat& q = slot.cachedRotation;
    const glm::vec3 u(q.x, q.y, q.z);
    const glm::vec3 t = glm::cross(u, v);
    return slot.cachedPosition + v + 2.0f * q.w * t + 2.0f * glm::cross(u, t);
}

glm::mat4 FlitterwingGame::GetDroneRenderMatrix() const {
    const Slot& slot = ActivePlayer();
    const glm::quat q = NormalizedOrIdentity(slot.cachedRotation);
    return glm::translate(glm::mat4(1.0f), slot.cachedPosition) * glm::mat4_cast(q) *
           glm::scale(glm::mat4(1.0f), bodyScale);
}

glm::mat4 FlitterwingGame::GetRotorWorldMatrix(const RotorVisual& rotor) const {
    const float a = rotor.spinAngleDeg * kDegToRad;
    const glm::quat spin(std::cos(a * 0.5f), 0.0f, std::sin(a * 0.5f), 0.0f);
    glm::vec3 s = rotorScale;
    if (rotor.spinDirection == 1 && rotor.mirrorX) s.x = -s.x;
    const glm::mat4 local = glm::translate(glm::mat4(1.0f), rotor.localOffset) * glm::mat4_cast(spin) *
                            glm::scale(glm::mat4(1.0f), s);
    return GetDroneRenderMatrix() * local;
}

// [SECTION] Goal boxes --------------------------------------------------------------------------------------

void FlitterwingGame::GoalRenderMesh::CreateUnitCube() {
    Destroy();
    static const float corners[24] = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                      -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
    static const std::uint32_t triangles[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                                3, 2, 6, 3, 6, 7, 1, 5, 6, 1, 6, 2, 0, 3, 7, 0, 7, 4};
    static const std::uint32_t lines[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &triangleIbo);
    glGenBuffers(1, &lineIbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, triangleIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(triangles), triangles, GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, lineIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(lines), lines, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    triangleIndexCount = 36;
    lineIndexCount = 24;
}

void FlitterwingGame::GoalRenderMesh::DrawTriangles() const {
    if (vao == 0 || triangleIbo == 0 || triangleIndexCount <= 0) return;
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, triangleIbo);
    glDrawElements(GL_TRIANGLES, triangleIndexCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void FlitterwingGame::GoalRenderMesh::DrawLines() const {
    if (vao == 0 || lineIbo == 0 || lineIndexCount <= 0) return;
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, lineIbo);
    glDrawElements(GL_LINES, lineIndexCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void FlitterwingGame::GoalRenderMesh::Destroy() {
    if (lineIbo != 0) glDeleteBuffers(1, &lineIbo);
    lineIbo = 0;
    if (triangleIbo != 0) glDeleteBuffers(1, &triangleIbo);
    triangleIbo = 0;
    if (vbo != 0) glDeleteBuffers(1, &vbo);
    vbo = 0;
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    vao = 0;
    triangleIndexCount = 0;
    lineIndexCount = 0;
}

void FlitterwingGame::RenderGoalBoxes(const glm::mat4& viewProj, int width, int height) {
    if (!showGoalBoxes) return;
    const Glimmerstack::GlStateSnapshot saved = Glimmerstack::CaptureGlState();
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    goalBoxProgram.Use();
    const int mvpLocation = goalBoxProgram.GetUniformLocation("uMvp");
    const int colorLocation = goalBoxProgram.GetUniformLocation("uColor");
    const Slot& slot = ActivePlayer();
    for (const GoalBox& goal : slot.goals.boxes) {
        const glm::mat4 mvp = viewProj * GoalBoxModelMatrix(goal.center, goal.rotation, goal.halfExtents);
        goalBoxProgram.SetUniformMat4(mvpLocation, glm::value_ptr(mvp));
        const int state = static_cast<int>(goal.state);
        glDepthMask(GL_FALSE);
        glUniform4fv(colorLocation, 1, glm::value_ptr(GoalBoxFillColor(state, slot.color)));
        goalRenderMesh.DrawTriangles();
        glDepthMask(GL_TRUE);
        glUniform4fv(colorLocation, 1, glm::value_ptr(GoalBoxOutlineColor(state, slot.color)));
        goalRenderMesh.DrawLines();
    }
    glUseProgram(0);
    Glimmerstack::RestoreGlState(saved);
}

// [SECTION] Collision wireframe -------------------------------------------------------------------------------

void FlitterwingGame::RenderCollisionWireframe(const glm::mat4& viewProj, int width, int height) {
    if (!showCollisionWireframe) return;
    UpdateDroneCollisionRotorTransforms(false);
    if (ActivePlayer().colliderWireDirty) BuildDroneColliderWireMesh();
    if (mapColliderWirePending) BuildMapColliderWireMesh();
    const Glimmerstack::GlStateSnapshot saved = Glimmerstack::CaptureGlState();
    glViewport(0, 0, width, height);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    colliderWireProgram.Use();
    const int mvpLocation = colliderWireProgram.GetUniformLocation("uMvp");
    const int colorLocation = colliderWireProgram.GetUniformLocation("uColor");
    auto draw = [&](const glm::mat4& mvp, const glm::vec3& color, const LineMesh& mesh) {
        colliderWireProgram.SetUniformMat4(mvpLocation, glm::value_ptr(mvp));
        glUniform3fv(colorLocation, 1, glm::value_ptr(color));
        mesh.Draw();
    };
    if (flightWorld.mapRigidBody() && mapColliderWire.IndexCount() > 0) {
        draw(viewProj * MatFromBody(flightWorld.mapRigidBody()), {0.12f, 0.95f, 0.2f}, mapColliderWire);
    }
    const Slot& slot = ActivePlayer();
    if (slot.collisionShape && slot.body) {
        const glm::mat4 bodyMatrix = viewProj * MatFromBody(slot.body);
        const int n = std::min(static_cast<int>(slot.colliderWireParts.size()), slot.collisionShape->getNumChildShapes());
        for (int i = 0; i < n; ++i) {
            const LineMesh& mesh = slot.colliderWireParts[static_cast<std::size_t>(i)];
            if (mesh.IndexCount() <= 0) continue;
            const btTransform& child = slot.collisionShape->getChildTransform(i);
            const btMatrix3x3& basis = child.getBasis();
            glm::mat4 c(1.0f);
            for (int col = 0; col < 3; ++col) {
                const btVector3 axis = basis.getColumn(col);
                c[col] = glm::vec4(axis.x(), axis.y(), axis.z(), 0.0f);
            }
            c[3] = glm::vec4(child.getOrigin().x(), child.getOrigin().y(), child.getOrigin().z(), 1.0f);
            draw(bodyMatrix * c, {0.95f, 0.25f, 0.15f}, mesh);
        }
    }
    for (const DynamicMapCollisionBody& entry : dynamicMapCollisionBodies) {
        if (entry.body && entry.wireMesh.IndexCount() > 0) {
            draw(viewProj * MatFromBody(entry.body), {1.0f, 0.82f, 0.12f}, entry.wireMesh);
        }
    }
    glUseProgram(0);
    Glimmerstack::RestoreGlState(saved);
}

// [SECTION] Lens flares ----------------------------------------------------------------------------------------

Glimmerstack::components::lensFlare::Config FlitterwingGame::LensFlareConfig() const {
    Glimmerstack::components::lensFlare::Config config;
    config.enabled = flaresEnabled;
    config.globalIntensity = flareGlobalIntensity;
    config.coreIntensity = flareSourceDotIntensity;
    config.coreSize = flareSourceDotRadiusScale;
    config.artifactSize = flareArtifactRadiusScale;
    config.edgeFade = flareEdgeFade;
    config.ghostsEnabled = flareGhostsEnabled;
    config.ghostIntensity = flareGhosts;
    config.haloEnabled = flareHaloEnabled;
    config.haloIntensity = flareHalo;
    config.streaksEnabled = flareStreaksEnabled;
    config.streakIntensity = flareStreaks;
    return config;
}

namespace {
// The flare renderer draws nothing for a source behind the camera, beyond the depth range or off
// the screen (its edge fade is zero there); the same arithmetic on the same matrix.
bool OutsideFlareView(const glm::mat4& viewProj, const glm::vec3& p) {
    const glm::vec4 clip = viewProj * glm::vec4(p, 1.0f);
    if (!(clip.w > 0.0001f)) return true;  // behind the camera (or not a number)
    const glm::vec2 n = glm::vec2(clip) / clip.w;
    const float depth = clip.z / clip.w;
    return std::abs(n.x) >= 1.0f || std::abs(n.y) >= 1.0f || depth < -1.0f || depth > 1.0f;
}
}  // namespace

std::vector<Glimmerstack::components::lensFlare::Source> FlitterwingGame::BuildLensFlareSources(
    const FrameRenderContext& ctx, float focal) const {
    namespace lf = Glimmerstack::components::lensFlare;
    std::vector<lf::Source> sources;
    sources.reserve(4 * playerSlots.size() + 1);
    if (flaresSun && sunLight) {
        const float radiusPx = lf::AngularRadiusPixels(flareSunAngularRadiusDeg * kDegToRad, focal);
        const float sunIntensity = flareSunScale * sunLight->intensity;
        if (sunIntensity > 0.0f) {
            lf::Source sun;
            sun.worldPosition = Translation(sunObject.transform.WorldMatrix());
            sun.color = sunLight->color;
            sun.intensity = sunIntensity;
            sun.sizePixels = std::min(std::max(1.0f, radiusPx), 2000.0f);
            sun.visibility = ComputeLensFlareVisibility(ctx.cameraPos, sun.worldPosition, 0.0f);
            sources.push_back(sun);
        }
    }
    if (flaresMarkers && markerLightsEnabled) {
        const float blink = MarkerBlinkFactor();
        for (const Slot& slot : playerSlots) {
            if (!IsPlayerSlotActive(slot)) continue;
            for (int i = 0; i < 4; ++i) {
                const glm::vec3 p =
                    DroneLocalPointToWorld(slot, slot.rotors[static_cast<std::size_t>(i)].localOffset + markerLocalOffset);
                const float d = std::max(glm::length(p - ctx.cameraPos), 0.001f);
                const float emitterPx = lf::EmitterRadiusPixels(flareMarkerEmitterRadius, d, focal);
                const float intensity =
                    blink * markerIntensity * flareMarkerScale * flareMarkerPower / std::max(d * d, 0.001f);
                if (intensity <= 0.0f) continue;
                const float size = std::min(flareMarkerMaxRadiusPx, std::max(flareMarkerMinRadiusPx, emitterPx));
                if (size <= 0.0f) continue;
                lf::Source marker;
                marker.worldPosition = p;
                marker.color = markerLights[i] ? markerLights[i]->color : glm::vec3(1.0f);
                marker.intensity = intensity;
                marker.sizePixels = size;
                // A marker outside the view gets no flare whatever its visibility: its occlusion
                // ray (one per marker of every drone, in every window) is not cast.
                if (!OutsideFlareView(ctx.viewProj, p)) {
                    marker.visibility = ComputeLensFlareVisibility(ctx.cameraPos, p, flareOcclusionBias);
                }
                sources.push_back(marker);
            }
        }
    }
    return sources;
}

void FlitterwingGame::RenderLensFlares(const FrameRenderContext& ctx, int width, int height) {
    if (!flaresEnabled || width <= 0 || height <= 0 || !camera) return;
    const float focal =
        Glimmerstack::components::lensFlare::FocalLengthYPixels(static_cast<float>(height), camera->camera.fovY);
    const auto sources = BuildLensFlareSources(ctx, focal);
    if (!sources.empty()) lensFlares.Render(ctx.viewProj, sources, width, height, LensFlareConfig());
}

float FlitterwingGame::ComputeLensFlareVisibility(const glm::vec3& from, const glm::vec3& to, float bias) const {
    if (!flareOcclusion || !flightWorld.physicsWorld()) return 1.0f;
    const glm::vec3 v = to - from;
    if (glm::dot(v, v) < 1e-8f) return 1.0f;
    const float dist = glm::length(v);
    const glm::vec3 dir = v / dist;
    const float t = bias >= 0.0f && dist - 0.001f > 0.0f ? std::min(bias, dist - 0.001f) : 0.0f;
    const btVector3 start = Bt(from);
    const btVector3 end = Bt(to - dir * t);
    btCollisionWorld::ClosestRayResultCallback callback(start, end);
    flightWorld.physicsWorld()->rayTest(start, end, callback);
    return callback.hasHit() ? 0.0f : 1.0f;
}

}  // namespace Flitterwing
