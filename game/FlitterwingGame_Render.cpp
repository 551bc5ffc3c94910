// The game's window renderer: the frame of every output window (lobby first, then each active
// player's window), the player and lobby cameras, the sun with its three shadow cascades, the
// marker lights with their cube shadows, the lit pass with frustum culling, the drone and rotor
// model matrices, goal boxes, the collision wireframe and the lens flares. The passes that draw
// with the renderer part's programs and shadow maps live in GameRenderer.cpp; the game's entry
// points for them forward there.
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
#include <functional>
#include <iostream>

#include "engine/GLContext.h"
#include "engine/SceneTraversal.h"
#include "engine/StaticMesh.h"
#include "game/BodyPose.h"

namespace Flitterwing {

using Slot = FlitterwingGame::DronePlayerState;

namespace {
// Degrees-to-radians factor (pi over 180) as a float, so 90 degrees becomes about 1.5708 radians.
constexpr float kDegToRad = 0.017453292f;

// Snaps a coordinate to whole texels; huge values (no fractional texels left) stay as they are.
float SnapToTexel(float value, float texel) {
    // The coordinate measured in whole texels, which is what gets rounded.
    const float units = value / texel;
    // From 2^23 up, a float has no fractional part left, so rounding could not move the value. The
    // negated comparison also returns NaN and infinity unchanged.
    if (!(std::fabs(units) < 8388608.0f)) return value;
    // Rounds half up to the nearest texel: value 1.26 with texel 0.5 gives units 2.52, floor(3.02)
    // = 3, result 1.5.
    return std::floor(units + 0.5f) * texel;
}

}  // namespace

// [SECTION] Pure helpers ---------------------------------------------------------------------------

glm::quat NormalizedOrIdentity(const glm::quat& q) {
    // A zero-length quaternion would divide by zero. A NaN length fails the comparison too, so
    // both cases give the identity (w = 1).
    const float length = glm::length(q);
    return length > 0.0f ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// Builds the six clip planes from row 3 plus or minus rows 0, 1 and 2. This is the test -w <= x,
// y, z <= w, the -1..1 depth convention the _NO projections in this file use.
std::array<glm::vec4, 6> ExtractFrustumPlanes(const glm::mat4& m) {
    // glm matrices are column-major, so m[c][i] walks row i across the four columns.
    auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // Plane order is left, right, bottom, top, near, far. A point p lies inside a plane when
    // dot(plane, (p, 1)) >= 0.
    std::array<glm::vec4, 6> planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : planes) {
        // Dividing by the length of the xyz normal turns each plane's dot product into a signed
        // distance in world units, which IsSphereCulled compares against a radius. Nearly
        // degenerate planes are left unscaled rather than divided by almost zero.
        const float length = glm::length(glm::vec3(p));
        if (length > 0.00001f) p /= length;
    }
    return planes;
}

// The sphere is given in the object's local space and is moved into world space with the object's
// matrix before testing.
bool IsSphereCulled(const std::array<glm::vec4, 6>& planes, const glm::mat4& world, const glm::vec3& center,
                    float radius) {
    // Uses the largest axis scale, so a non-uniformly scaled object still lies inside the sphere:
    // scale (1, 3, 1) with radius 2 gives r = 6.
    const float scale = std::max({glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])),
                                  glm::length(glm::vec3(world[2]))});
    const float r = radius * scale;
    const glm::vec3 p = glm::vec3(world * glm::vec4(center, 1.0f));
    // For a zero, negative or NaN radius the limit becomes -0. Such a sphere is then culled only
    // when its centre lies strictly behind a plane.
    const float limit = r > 0.0f ? -r : -0.0f;
    for (const glm::vec4& plane : planes) {
        const float distance = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
        if (distance < limit) return true;  // a NaN distance compares false and never culls
    }
    return false;
}

// A null body gives the identity matrix.
glm::mat4 MatFromBody(const btRigidBody* body) {
    if (!body) return glm::mat4(1.0f);
    const btTransform transform = BodyWorldTransform(*body);
    btQuaternion q;
    transform.getBasis().getRotation(q);  // trace method
    // glm::quat takes (w, x, y, z) in that order. Normalising absorbs small drift in the
    // quaternion read back from the basis.
    const glm::quat rotation = NormalizedOrIdentity(glm::quat(q.w(), q.x(), q.y(), q.z()));
    const btVector3& o = transform.getOrigin();
    // Rotation about the body origin, then translation to it; no scale is applied here.
    return glm::translate(glm::mat4(1.0f), glm::vec3(o.x(), o.y(), o.z())) * glm::mat4_cast(rotation);
}

// Picks the scene target size for a window: doubled only when supersampling is on and both doubled
// sides fit the limit.
Glimmerstack::PixelSize SceneTargetSize(int windowWidth, int windowHeight, bool supersampled,
                                        Glimmerstack::PixelSize limit) {
    // The 2LL widens before multiplying, so a very large window size cannot overflow int. Example:
    // 1920x1080 under a 4096 limit doubles to 3840x2160, but 2560x1440 stays at 1x because 5120 >
    // 4096.
    const bool doubledFits = supersampled && 2LL * windowWidth <= limit.width && 2LL * windowHeight <= limit.height;
    const int scale = doubledFits ? 2 : 1;
    // Even the 1x size goes through ClampToLimit against the same limit.
    return Glimmerstack::ClampToLimit({scale * windowWidth, scale * windowHeight}, limit);
}

// Builds one sun cascade's orthographic light matrix around a focus point. L is the direction the
// light travels.
glm::mat4 ComputeCascadeLightViewProj(const glm::vec3& focus, const glm::vec3& L, const CascadeSettings& cascade) {
    // World up crossed with L, so the axis is horizontal and perpendicular to the light direction.
    glm::vec3 right(L.z, 0.0f, -L.x);
    // A squared length under 1e-6 means L is almost vertical, and the cross product gives no
    // usable side axis; +X is used instead.
    const bool lightAlongWorldUp = glm::dot(right, right) < 1e-6f;
    right = lightAlongWorldUp ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::normalize(right);
    // L crossed with right is perpendicular to both, completing the frame used for texel snapping.
    const glm::vec3 up = glm::normalize(glm::cross(L, right));
    // The distance along L from the focus down to the plane y = 0. Example: focus y 30 and L.y
    // -0.5 give shift 60, and 30 + (-0.5)(60) = 0. A focus below zero counts as 0. A light steeper
    // than 0.15 downward uses 0.15 as divisor, keeping the shift finite near the horizon.
    const float shift = std::max(focus.y, 0.0f) / (L.y < -0.15f ? -L.y : 0.15f);

    // Setting sanitation: half at least 0.1, far at least near + 0.1, center clamped to 0..1 with
    // NaN as 0, and size at least one texel. A NaN half or far also fails its comparison and takes
    // the floor value.
    const float half = cascade.half > 0.1f ? cascade.half : 0.1f;
    const float width = 2.0f * half;
    const float n = cascade.nearPlane;
    const float f = cascade.farPlane > n + 0.1f ? cascade.farPlane : n + 0.1f;
    const float c = std::isnan(cascade.center) ? 0.0f : std::clamp(cascade.center, 0.0f, 1.0f);
    const int size = std::max(1, cascade.size);

    // center slides from the focus (c = 0) to the ground point (c = 1); c 0.5 with shift 60 moves
    // it 30 units along L.
    const glm::vec3 center = focus + L * (c * shift);
    // World width of one shadow-map texel: half 50 at size 2048 gives 100 / 2048, about 0.049.
    const float texel = width / static_cast<float>(size);
    const float a = glm::dot(center, right);
    const float b = glm::dot(center, up);
    // Only the components along right and up are rounded to whole texels. The cascade's texel grid
    // therefore stays fixed in world space as the focus moves, while movement along L is kept
    // exactly.
    const glm::vec3 snapped = center + right * (SnapToTexel(a, texel) - a) + up * (SnapToTexel(b, texel) - b);
    // The eye sits (f + n) / 2 back along L, so the snapped centre lies midway between the near
    // and far planes. Depth then covers the centre plus or minus (f - n) / 2.
    const glm::vec3 eye = snapped - L * ((f + n) * 0.5f);
    // A light along world up has no side axis against it: look with the snapping up axis instead.
    const glm::vec3 viewUp = lightAlongWorldUp ? up : glm::vec3(0.0f, 1.0f, 0.0f);
    // Left-handed lookAt: the view's +z points from the eye toward the snapped centre.
    const glm::mat4 view = glm::lookAtLH(eye, snapped, viewUp);
    // A square box of plus or minus half on both sides, with depth n..f mapped to -1..1.
    const glm::mat4 projection = glm::orthoLH_NO(-half, half, -half, half, n, f);
    return projection * view;
}

// Aspect 1 because every cube face is square; the field of view arrives in degrees and is
// converted here.
glm::mat4 PointShadowProjection(float fovDegrees, float nearPlane, float farPlane) {
    return glm::perspectiveRH_NO(fovDegrees * kDegToRad, 1.0f, nearPlane, farPlane);
}

// View for one cube face from P, with faces in the GL cube-map order +X, -X, +Y, -Y, +Z, -Z. Each
// face has the up vector that order expects.
glm::mat4 PointShadowFaceView(const glm::vec3& P, int face) {
    static const glm::vec3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const glm::vec3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    // An out-of-range face index is clamped, so 7 selects -Z and -1 selects +X.
    const int i = std::clamp(face, 0, 5);
    return glm::lookAtRH(P, P + directions[i], ups[i]);
}

// State 0 is a fixed red. State 1 is a lightened copy of c, so c = (1, 0, 0) gives (0.753, 0.403,
// 0.403). State 2 is c itself. All three are mostly transparent; any other state is opaque white.
glm::vec4 GoalBoxFillColor(int state, const glm::vec3& c) {
    switch (state) {
        case 0: return {1.0f, 0.2f, 0.2f, 0.14f};
        case 1: return {0.35f * c + 0.403f, 0.13f};
        case 2: return {c, 0.18f};
        default: return glm::vec4(1.0f);
    }
}

// Same scheme as the fill but opaque: state 1 with c = (0, 1, 0) gives (0.451, 0.901, 0.451), and
// an unknown state gives white.
glm::vec4 GoalBoxOutlineColor(int state, const glm::vec3& c) {
    switch (state) {
        case 0: return {1.0f, 0.25f, 0.25f, 1.0f};
        case 1: return {0.45f * c + 0.451f, 1.0f};
        case 2: return {c, 1.0f};
        default: return glm::vec4(1.0f);
    }
}

// Scale by the full size (halfExtents (1, 2, 1) scales by (2, 4, 2)), then rotate, then move to
// the centre.
glm::mat4 GoalBoxModelMatrix(const glm::vec3& center, const glm::quat& rotation, const glm::vec3& halfExtents) {
    return glm::translate(glm::mat4(1.0f), center) * glm::mat4_cast(rotation) *
           glm::scale(glm::mat4(1.0f), 2.0f * halfExtents);
}

// [SECTION] Window frames ----------------------------------------------------------------------------

void FlitterwingGame::OnRender(Glimmerstack::Engine& engine, double dt) {
    // These three steps run once per frame before any window, not once per window.
    SyncPointShadowCubes();
    // Dynamic map objects are posed once for this engine time, so every window draws them in the
    // same place.
    UpdateDynamicMapObjects(engine.TimeSeconds());
    // Prepares the culling stats rows before any window writes its row: row 0 belongs to the
    // lobby, row n + 1 to slot n.
    EnsureFrustumCullingStatsRows();
    // The lobby window renders before the player windows.
    if (engine.IsWindowValid(lobbyWindow)) RenderLobbyWindow(engine);
    for (Slot& slot : playerSlots) {
        // A debug drone flies in the lobby window and is seen through the lobby's views there.
        if (IsPlayerSlotActive(slot) && engine.IsWindowValid(slot.window) && slot.window != lobbyWindow) {
            // Player windows pass drawDebugUi as false; only the lobby draws the debug UI from
            // here.
            RenderPlayerWindow(engine, slot.window, slot, false, dt);
        }
    }
}

// Prepares a HUD overlay target and reports false when there is nothing to draw into.
bool FlitterwingGame::BeginHudTarget(Glimmerstack::RenderTarget& target, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    target.ResizeIfNeeded(width, height);
    // Checked again after resizing, in case the target still has no size.
    if (target.Width() <= 0 || target.Height() <= 0) return false;
    target.BindForRender();
    glViewport(0, 0, target.Width(), target.Height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Both masks are opened because glClear writes only what the masks allow; a closed depth mask
    // left by an earlier pass would keep old depth.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Cleared to fully transparent black before the 2D overlay draws, with depth test and culling
    // off.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

Glimmerstack::RenderTarget& FlitterwingGame::SizeSceneTarget(Glimmerstack::Engine& engine, std::uint32_t window,
                                                              int width, int height) {
    // antiAliasing value 2 selects 2x supersampling.
    const bool supersampled = antiAliasing == 2;
    const Glimmerstack::PixelSize limit = engine.RenderTargetLimit();
    const Glimmerstack::PixelSize size = SceneTargetSize(width, height, supersampled, limit);
    // Only the 1x fallback gives a width other than twice the window's. The warning is printed at
    // most once, since nothing here resets the flag.
    if (supersampled && size.width != 2 * width && !supersampleFallbackLogged) {
        supersampleFallbackLogged = true;
        std::cout << "[Frame][WARN] SSAA 2x needs a " << 2 * width << "x" << 2 * height << " target for window "
                  << window << " (" << width << "x" << height << "), beyond the GL limit " << limit.width << "x"
                  << limit.height << "; rendering it at 1x.\n";
    }
    // Each window owns its target; it is resized only when its size differs.
    Glimmerstack::RenderTarget& target = engine.WindowRenderTarget(window);
    target.ResizeIfNeeded(size.width, size.height);
    return target;
}

namespace {
// Masks open before the clear so both colour and depth are wiped. The background alpha is forced
// to 1. Culling stays off, so both faces of every mesh are drawn.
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
    // A supersampled target is blitted from its full size into the window's w by h rectangle. At
    // 1x the window's own target is presented as it is.
    if (supersampled) {
        engine.PresentRenderTargetToWindow(window, target, {0, 0, target.Width(), target.Height()}, {0, 0, w, h},
                                           true);
    } else {
        engine.PresentWindow(window);
    }
}
}  // namespace

// Forwarders from here on hand the work to the renderer part, passing the game itself.
void FlitterwingGame::RenderCascadePasses() { renderer.RenderCascadePasses(*this); }

bool FlitterwingGame::IsShadowCasterCulled(const std::array<glm::vec4, 6>& planes, const glm::mat4& model,
                                           const Glimmerstack::MeshRendererComponent& renderer) const {
    glm::vec3 center;
    float radius;
    // A mesh with no known bounds is never culled.
    if (!ShadowCasterSphere(renderer, center, radius)) return false;
    return IsSphereCulled(planes, model, center, radius);
}

bool FlitterwingGame::ShadowCasterSphere(const Glimmerstack::MeshRendererComponent& renderer, glm::vec3& center,
                                         float& radius) const {
    // Only the drone and rotor meshes have known bounds; any other mesh is always drawn.
    if (renderer.mesh == &droneModel.droneAsset().staticMesh && !droneModel.droneAsset().asset.meshes.empty()) {
        center = droneModel.droneBoundsCenter();
        // Half the diagonal of the bounds box: size (2, 1, 2) has diagonal length 3, giving radius
        // 1.5.
        radius = 0.5f * glm::length(droneModel.droneBoundsSize());
    } else if (renderer.mesh == &droneModel.rotorAsset().staticMesh && !droneModel.rotorAsset().asset.meshes.empty()) {
        center = droneModel.rotorBoundsCenter();
        radius = 0.5f * glm::length(droneModel.rotorBoundsSize());
    } else {
        return false;
    }
    // A zero, negative, NaN or infinite radius counts as no bounds, so the caster is drawn.
    return radius > 0.0f && std::isfinite(radius);
}

void FlitterwingGame::FillFrameSceneFields(FrameRenderContext& ctx, float aspect) {
    // Points the shared camera component at its object's transform before ViewProj reads it.
    cameras.camera()->camera.transform = &cameras.camera()->TransformRef();
    ctx.viewProj = cameras.camera()->camera.ViewProj(aspect);
    // The culling matrix defaults to the view's own matrix; the lobby may replace it with a
    // player's.
    ctx.cullViewProj = ctx.viewProj;
    // Copies the three cascade matrices, so UpdateLightMatricesForFocus must already have run for
    // this window.
    for (int i = 0; i < 3; ++i) ctx.lightViewProj[i] = renderer.cascadeLightMatrices()[static_cast<std::size_t>(i)];
    // The camera position is the translation column of its world matrix; the point-light selection
    // sorts by distance from it.
    ctx.cameraPos = Translation(cameras.cameraObject().transform.WorldMatrix());
    ctx.dirLightDirection = lights.sunLight()->Direction();
    ctx.dirLightColor = lights.sunLight()->color;
    ctx.dirLightIntensity = lights.sunLight()->intensity;
    ctx.ambientLightColor = ambientColor;
    ctx.ambientLightIntensity = ambientIntensity;
}

void FlitterwingGame::RenderPlayerWindow(Glimmerstack::Engine& engine, std::uint32_t window, Slot& slot,
                                         bool drawDebugUi, double dt) {
    // After the push, ActivePlayer() returns this slot for every call below. The guard pops it on
    // every return, including the early ones.
    Slot* previous = PushActivePlayer(slot);
    struct PopOnExit {
        FlitterwingGame& game;
        Slot* previous;
        ~PopOnExit() { game.PopActivePlayer(previous); }
    } popOnExit{*this, previous};

    // Checked after the push so that even this early return restores the previous active player.
    if (!engine.IsWindowValid(window)) return;
    const int w = engine.BackbufferWidth(window);
    const int h = engine.BackbufferHeight(window);
    if (w <= 0 || h <= 0) return;
    const bool supersampled = antiAliasing == 2;
    Glimmerstack::RenderTarget& target = SizeSceneTarget(engine, window, w, h);
    const int tw = target.Width();
    const int th = target.Height();
    if (tw <= 0 || th <= 0) return;

    // While the preview is active, only the splash image and loading bar are drawn,
    // single-sampled, and then presented; no scene or shadows are drawn.
    if (previewActive) {
        const double now = engine.TimeSeconds();
        StartSplashPanIfDue(now);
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

    // Aspect comes from the target; with 2x supersampling both sides are doubled, so it equals the
    // window's aspect.
    const float aspect = static_cast<float>(tw) / static_cast<float>(th);
    // Order matters because these objects are shared between windows. The sun is placed around
    // this player, then the camera, then the cascade matrices for the same focus, then this
    // player's marker lights.
    UpdateSunTransformForFocus(ActivePlayer().cachedPosition);
    UpdateCameraTransform(static_cast<float>(dt));
    UpdateLightMatricesForFocus(ActivePlayer().cachedPosition);
    UpdatePointLightsForPlayer(ActivePlayer());

    {
        // The shadow passes run inside the ScopedGlState scope, before the lit pass sets up its
        // own state.
        const Glimmerstack::ScopedGlState saved;
        RenderCascadePasses();
        // The point shadow pass runs only when either switch is on and its framebuffer exists.
        if ((pointShadows || topPointShadows) && renderer.pointShadowFramebuffer() != 0) RenderPointShadowPass();
    }

    // Set after the shadow passes because they bind their own framebuffers and viewports.
    SetLitPassState(target, background);
    FrameRenderContext ctx;
    FillFrameSceneFields(ctx, aspect);
    // Matches FrustumCullingStatsIndexForPlayer; row 0 is the lobby's.
    ctx.cullStatsRow = slot.slotIndex + 1;
    // Must follow FillFrameSceneFields, since choosing the other drones' markers uses
    // ctx.cameraPos.
    PopulateActivePlayerPointLights(ctx);
    renderer.FillFrameCascadeFields(*this, ctx);

    BeginLitPass(ctx);
    RenderSceneLit(map.scene(), ctx);
    EndLitPass();
    renderer.RenderLitDrones(*this, ctx);

    // Goal boxes, wireframe and flares draw over the finished opaque scene.
    if (showGoalBoxes) RenderGoalBoxes(ctx.viewProj, tw, th);
    if (showCollisionWireframe) RenderCollisionWireframe(ctx.viewProj, tw, th);
    RenderLensFlares(ctx, tw, th);

    // A player with a multiplayer id shows its own input system's bindings; otherwise the HUD uses
    // the global one.
    const Glimmerstack::modules::inputCore::System* system =
        slot.multiplayerId != 0 ? multiplayer.PlayerRuntimeSystem(slot.multiplayerId) : nullptr;
    // The HUD is sized to the window, not the supersampled target, and clamped to the target
    // limit.
    const Glimmerstack::PixelSize hud = Glimmerstack::ClampToLimit({w, h}, engine.RenderTargetLimit());
    if (BeginHudTarget(slot.hudTarget, hud.width, hud.height)) {
        RenderFpsHud(hud.width, hud.height, system ? *system : engine.GlobalInputSystem(), slot.showKeybindingsHud);
    }
    // The scene is presented first, then the HUD is composited over it, then the debug UI goes
    // onto the backbuffer.
    PresentScene(engine, window, target, w, h, supersampled);
    engine.CompositeRenderTargetToWindow(window, slot.hudTarget, {0, 0, hud.width, hud.height}, {0, 0, w, h}, false);
    if (drawDebugUi) {
        engine.BindWindowBackbuffer(window);
        debugUi.SetUiScale(imguiUiScale);
        debugUi.BeginFrame();
        DrawUi(engine);
        debugUi.Render();
    }
    // Returns to the hidden shared context that the rest of the frame expects.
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

    // Without a camera or sun, the lobby is only cleared to the background, but it is still
    // presented and still draws the UI.
    if (!cameras.camera() || !lights.sunLight()) {
        SetLitPassState(target, background);
    } else {
        // Guards against a zero-height target by using aspect 1.
        const float aspect = th > 0 ? static_cast<float>(tw) / static_cast<float>(th) : 1.0f;
        // The lobby camera's focus drives the sun and cascades. No point shadow pass runs for the
        // lobby.
        const glm::vec3 focus = UpdateLobbyCameraTransform(engine);
        UpdateSunTransformForFocus(focus);
        UpdateLightMatricesForFocus(focus);

        {
            const Glimmerstack::ScopedGlState saved;
            RenderCascadePasses();
        }

        SetLitPassState(target, background);
        FrameRenderContext ctx;
        FillFrameSceneFields(ctx, aspect);
        ctx.cullStatsRow = 0;
        // debugCullingSource 0 keeps the lobby's own frustum. A value n culls with slot n - 1's
        // view instead, and counts into that slot's stats row, so the lobby shows what that player
        // culls.
        const int source = std::clamp(debugCullingSource, 0, static_cast<int>(playerSlots.size()));
        if (source > 0 && IsPlayerSlotActive(playerSlots[static_cast<std::size_t>(source - 1)])) {
            Slot& culled = playerSlots[static_cast<std::size_t>(source - 1)];
            ctx.cullViewProj = BuildPlayerCullingViewProj(culled, aspect);
            ctx.cullStatsRow = culled.slotIndex + 1;
        }
        // Only a valid, active viewed player re-places the marker lights. Otherwise they stay
        // wherever the last window placed them.
        const int viewed = LobbyCameraPlayerIndex();
        Slot* viewedSlot = viewed >= 0 && viewed < static_cast<int>(playerSlots.size()) &&
                                   IsPlayerSlotActive(playerSlots[static_cast<std::size_t>(viewed)])
                               ? &playerSlots[static_cast<std::size_t>(viewed)]
                               : nullptr;
        if (viewedSlot) UpdatePointLightsForPlayer(*viewedSlot);
        PopulateActivePlayerPointLights(ctx);
        renderer.FillFrameCascadeFields(*this, ctx);

        BeginLitPass(ctx);
        RenderSceneLit(map.scene(), ctx);
        EndLitPass();
        renderer.RenderLitDrones(*this, ctx);
        // Goal boxes and the wireframe read ActivePlayer(), so the viewed slot is pushed just for
        // them. With no viewed player they are not drawn.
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
    // The lobby always draws the debug UI, on its own backbuffer, after the scene and HUD are
    // presented.
    engine.BindWindowBackbuffer(lobbyWindow);
    debugUi.SetUiScale(imguiUiScale);
    debugUi.BeginFrame();
    DrawUi(engine);
    debugUi.Render();
    engine.BindSharedContext();
}

// [SECTION] Cameras -------------------------------------------------------------------------------------

void FlitterwingGame::UpdateCameraTransform(float) { cameras.UpdateCameraTransform(*this, ActivePlayer()); }

glm::vec3 FlitterwingGame::ResolveCameraObstruction(const glm::vec3& pivot, const glm::vec3& desired,
                                                    float minDistance, float margin,
                                                    const btCollisionObject* ignore) const {
    // Without a physics world, or with a zero-length ray, the desired position is used unchanged.
    if (!flightWorld.physicsWorld()) return desired;
    const glm::vec3 delta = desired - pivot;
    if (glm::dot(delta, delta) < 1e-8f) return desired;
    const float fraction = flightWorld.RayHitFraction(pivot, desired, ignore);
    // A negative fraction means the ray hit nothing.
    if (fraction < 0.0f) return desired;
    const float dist = glm::length(delta);
    const glm::vec3 dir = delta / dist;
    const float hit = fraction * dist;
    const float m = margin > 0.0f ? margin : 0.0f;
    // Pulls back by the margin from the hit, but never closer than minDistance when one is given,
    // or than the pivot. Example: dist 10, fraction 0.6, margin 0.3 gives r = 5.7.
    float r = minDistance > 0.0f ? std::max(minDistance, hit - m) : std::max(0.0f, hit - m);
    // The result never lies beyond the desired position.
    if (r > dist) r = dist;
    return pivot + dir * r;
}

glm::vec3 FlitterwingGame::UpdateLobbyCameraTransform(Glimmerstack::Engine& engine) {
    return cameras.UpdateLobbyCameraTransform(*this, static_cast<float>(engine.TimeSeconds()));
}

glm::mat4 FlitterwingGame::BuildPlayerCullingViewProj(Slot& slot, float aspect) {
    return cameras.BuildPlayerCullingViewProj(*this, slot, aspect);
}

// [SECTION] Sun and cascaded shadows -----------------------------------------------------------------

void FlitterwingGame::UpdateSunTransformForFocus(const glm::vec3& focus) {
    lights.UpdateSunTransformForFocus(*this, focus);
}

void FlitterwingGame::UpdateSunTransform() { UpdateSunTransformForFocus(ActivePlayer().cachedPosition); }

void FlitterwingGame::UpdateLightMatricesForFocus(const glm::vec3& focus) {
    renderer.UpdateLightMatricesForFocus(*this, focus);
}

void FlitterwingGame::UpdateLightMatrices() { UpdateLightMatricesForFocus(ActivePlayer().cachedPosition); }

// [SECTION] Point lights and point shadows -------------------------------------------------------------

float FlitterwingGame::MarkerBlinkFactor() const { return lights.MarkerBlinkFactor(*this); }

glm::vec3 FlitterwingGame::MarkerWorldPosition(const Slot& slot, int light) const {
    return lights.MarkerWorldPosition(*this, slot, light);
}

void FlitterwingGame::UpdatePointLightsForPlayer(const Slot& slot) { lights.UpdatePointLightsForPlayer(*this, slot); }

void FlitterwingGame::PopulateActivePlayerPointLights(FrameRenderContext& ctx) const {
    // All 16 entries are reset first. Entries 0 to 3 take the point shadow bias and offset; entry
    // 4 onward take the top values.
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
    // With marker lights off, the count stays 0 and every entry stays dark.
    if (!markerLightsEnabled) return;

    // The viewer's own five marker lights fill entries 0 to 4 by index. Entries 0 to 3 follow
    // pointShadows and entry 4 follows topPointShadows.
    for (int k = 0; k < 5; ++k) {
        const Glimmerstack::PointLightComponent* light = lights.markerLight(k);
        if (!light) continue;
        // An unlit light keeps its entry dark but still gets its cube map. The count grows to the
        // highest lit index + 1, so gaps stay zeroed.
        if (light->intensity > 0.0f && light->range > 0.0f) {
            ctx.pointLightPositions[k] = Translation(lights.markerLightObject(k).transform.WorldMatrix());
            ctx.pointLightColors[k] = light->color;
            ctx.pointLightIntensities[k] = light->intensity;
            ctx.pointLightRanges[k] = light->range;
            ctx.pointShadowFar[k] = std::max(light->range, pointShadowNear + 0.1f);
            ctx.pointLightCount = std::max(ctx.pointLightCount, k + 1);
        }
        ctx.pointShadowMaps[k] = renderer.pointShadowCubeTexture(k);
        const bool switchOn = k < 4 ? pointShadows : topPointShadows;
        ctx.pointShadowEnabledByLight[k] =
            renderer.pointShadowCubeTexture(k) != 0 && renderer.pointShadowFramebuffer() != 0 && switchOn ? 1 : 0;
        if (ctx.pointShadowEnabledByLight[k] == 1) ctx.pointShadowEnabled = true;
    }

    struct MarkerLightCandidate {
        glm::vec3 position;
        glm::vec3 color;
        float intensity;
        float range;
    };
    // The eleven entries after the viewer's own five go to the other drones' markers nearest the camera.
    NearestFirst<MarkerLightCandidate, 11> nearest;
    const float blink = MarkerBlinkFactor();
    for (const Slot& slot : playerSlots) {
        if (!IsPlayerSlotActive(slot)) continue;
        for (int k = 0; k < 5; ++k) {
            const glm::vec3 p = MarkerWorldPosition(slot, k);
            bool own = false;
            for (int j = 0; j < 5 && !own; ++j) {
                if (!lights.markerLight(j)) continue;
                const glm::vec3 d = Translation(lights.markerLightObject(j).transform.WorldMatrix()) - p;
                // A marker within 1e-4 of one of the viewer's own marker lights is skipped, so
                // those lights are not added twice.
                own = glm::dot(d, d) <= 1e-8f;
            }
            if (own) continue;
            // Indices 0 to 3 blink with the shared factor; index 4 uses the steady top intensity.
            const float intensity = k < 4 ? blink * markerIntensity : markerTopIntensity;
            const float range = k < 4 ? markerRange : markerTopRange;
            if (intensity <= 0.0f || range <= 0.0f) continue;
            // Colour comes from the viewer's own marker light with the same index, or white if
            // that light is missing.
            const glm::vec3 color = lights.markerLight(k) ? lights.markerLight(k)->color : glm::vec3(1.0f);
            const glm::vec3 d = p - ctx.cameraPos;
            nearest.Offer({p, color, intensity, range}, glm::dot(d, d));
        }
    }
    // The nearest candidates fill entries 5 onward. If the own lights are all unlit, the count
    // still jumps to 5 + n, leaving entries 0 to 4 dark.
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        const int entry = 5 + static_cast<int>(i);
        const MarkerLightCandidate& c = nearest[i];
        ctx.pointLightPositions[entry] = c.position;
        ctx.pointLightColors[entry] = c.color;
        ctx.pointLightIntensities[entry] = c.intensity;
        ctx.pointLightRanges[entry] = c.range;
        ctx.pointShadowFar[entry] = std::max(c.range, pointShadowNear + 0.1f);
        ctx.pointLightCount = std::max(ctx.pointLightCount, entry + 1);
    }
}

void FlitterwingGame::RenderPointShadowPass() { renderer.RenderPointShadowPass(*this); }

// [SECTION] Lit pass and frustum culling ----------------------------------------------------------------

void FlitterwingGame::CullScene(
    const Glimmerstack::SceneInstance& sceneInstance, const glm::mat4& cullViewProj, int& drawn, int& culled,
    const std::function<void(const Glimmerstack::GameObject&, const Glimmerstack::MeshRendererComponent&)>& draw)
    const {
    // drawn and culled are reset here, so they count only this walk.
    const std::array<glm::vec4, 6> planes = ExtractFrustumPlanes(cullViewProj);
    drawn = 0;
    culled = 0;
    // Handed over by reference, so no function object copies it: every window's lit pass walks.
    const auto visit = [&](const Glimmerstack::GameObject& object) {
        const auto* renderer = FirstComponent<Glimmerstack::MeshRendererComponent>(object);
        // Objects with no drawable mesh renderer count as neither drawn nor culled.
        if (!Drawable(renderer)) return;
        const auto* culling = FirstComponent<Glimmerstack::FrustumCullingComponent>(object);
        // Culling applies only with the global switch on and an enabled culling component;
        // everything else is drawn.
        if (frustumCulling && culling && culling->enabled &&
            IsSphereCulled(planes, object.transform.WorldMatrix(), culling->center, culling->radius)) {
            ++culled;
            return;
        }
        ++drawn;
        draw(object, *renderer);
    };
    // std::cref passes the lambda by reference into the traversal.
    Glimmerstack::TraverseGameObject(sceneInstance.root, std::cref(visit));
}

void FlitterwingGame::BeginLitPass(const FrameRenderContext& ctx) { renderer.BeginLitPass(*this, ctx); }

void FlitterwingGame::RenderSceneLit(const Glimmerstack::SceneInstance& sceneInstance, const FrameRenderContext& ctx) {
    renderer.RenderSceneLit(*this, sceneInstance, ctx);
}

void FlitterwingGame::EndLitPass() { renderer.EndLitPass(); }

void FlitterwingGame::EnsureFrustumCullingStatsRows() { renderer.EnsureFrustumCullingStatsRows(*this); }

// Row 0 is the lobby's, so slot n uses row n + 1.
int FlitterwingGame::FrustumCullingStatsIndexForPlayer(const Slot& slot) const { return slot.slotIndex + 1; }

// [SECTION] Drone and rotor matrices ---------------------------------------------------------------------

glm::vec3 FlitterwingGame::DroneLocalPointToWorld(const glm::vec3& local) const {
    return DroneLocalPointToWorld(ActivePlayer(), local);
}

// Scales the point, rotates it by the cached quaternion and adds the drone position. The rotation
// uses v + 2w(u × v) + 2u × (u × v), which holds for a unit quaternion.
glm::vec3 FlitterwingGame::DroneLocalPointToWorld(const Slot& slot, const glm::vec3& local) const {
    const glm::vec3 v = local * bodyScale;
    const glm::quat& q = slot.cachedRotation;
    const glm::vec3 u(q.x, q.y, q.z);
    const glm::vec3 t = glm::cross(u, v);
    // Example: a 90-degree turn about y (w = y = 0.7071) takes v = (1, 0, 0) through 2w t = (0, 0,
    // -1) and 2u × t = (-1, 0, 0), giving (0, 0, -1).
    return slot.cachedPosition + v + 2.0f * q.w * t + 2.0f * glm::cross(u, t);
}

// Unlike DroneLocalPointToWorld, the rotation is normalised here (or made the identity) before
// use.
glm::mat4 FlitterwingGame::GetDroneRenderMatrix() const {
    const Slot& slot = ActivePlayer();
    const glm::quat q = NormalizedOrIdentity(slot.cachedRotation);
    return glm::translate(glm::mat4(1.0f), slot.cachedPosition) * glm::mat4_cast(q) *
           glm::scale(glm::mat4(1.0f), bodyScale);
}

glm::mat4 FlitterwingGame::GetRotorWorldMatrix(const RotorVisual& rotor) const {
    // Spin about the rotor's local y axis as a half-angle quaternion: 180 degrees gives (w 0, y
    // 1).
    const float a = rotor.spinAngleDeg * kDegToRad;
    const glm::quat spin(std::cos(a * 0.5f), 0.0f, std::sin(a * 0.5f), 0.0f);
    glm::vec3 s = rotorScale;
    // A negative x scale mirrors the rotor mesh for spin direction 1 when mirrorX is set.
    if (rotor.spinDirection == 1 && rotor.mirrorX) s.x = -s.x;
    const glm::mat4 local = glm::translate(glm::mat4(1.0f), rotor.localOffset) * glm::mat4_cast(spin) *
                            glm::scale(glm::mat4(1.0f), s);
    // The rotor's local matrix is placed in the active player's drone frame, so bodyScale also
    // scales the rotor's offset.
    return GetDroneRenderMatrix() * local;
}

// [SECTION] Goal boxes --------------------------------------------------------------------------------------

void FlitterwingGame::RenderGoalBoxes(const glm::mat4& viewProj, int width, int height) {
    renderer.RenderGoalBoxes(*this, viewProj, width, height);
}

// [SECTION] Collision wireframe -------------------------------------------------------------------------------

void FlitterwingGame::RenderCollisionWireframe(const glm::mat4& viewProj, int width, int height) {
    renderer.RenderCollisionWireframe(*this, viewProj, width, height);
}

// [SECTION] Lens flares ----------------------------------------------------------------------------------------

Glimmerstack::components::lensFlare::Config FlitterwingGame::LensFlareConfig() const {
    // Copies the game's flare settings into the config passed to the flare renderer on every
    // render.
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
    // Normalised device coordinates; a point exactly on an edge at plus or minus 1 counts as
    // outside.
    const glm::vec2 n = glm::vec2(clip) / clip.w;
    const float depth = clip.z / clip.w;
    return std::abs(n.x) >= 1.0f || std::abs(n.y) >= 1.0f || depth < -1.0f || depth > 1.0f;
}
}  // namespace

std::vector<Glimmerstack::components::lensFlare::Source> FlitterwingGame::BuildLensFlareSources(
    const FrameRenderContext& ctx, float focal) const {
    // Convenience overload returning a fresh vector.
    std::vector<Glimmerstack::components::lensFlare::Source> sources;
    BuildLensFlareSources(ctx, focal, sources);
    return sources;
}

void FlitterwingGame::BuildLensFlareSources(const FrameRenderContext& ctx, float focal,
                                            std::vector<Glimmerstack::components::lensFlare::Source>& sources) const {
    namespace lf = Glimmerstack::components::lensFlare;
    // clear keeps the capacity, so reusing the member vector for each window avoids reallocating.
    sources.clear();
    // Room for at most one sun and four markers per slot.
    sources.reserve(4 * playerSlots.size() + 1);
    if (flaresSun && lights.sunLight()) {
        const float radiusPx = lf::AngularRadiusPixels(flareSunAngularRadiusDeg * kDegToRad, focal);
        const float sunIntensity = flareSunScale * lights.sunLight()->intensity;
        // A zero sun intensity adds no sun source; its size is clamped to 1..2000 pixels.
        if (sunIntensity > 0.0f) {
            lf::Source sun;
            sun.worldPosition = Translation(lights.sunObject().transform.WorldMatrix());
            sun.color = lights.sunLight()->color;
            sun.intensity = sunIntensity;
            sun.sizePixels = std::min(std::max(1.0f, radiusPx), 2000.0f);
            // The sun's occlusion ray uses no bias.
            sun.visibility = ComputeLensFlareVisibility(ctx.cameraPos, sun.worldPosition, 0.0f);
            sources.push_back(sun);
        }
    }
    if (flaresMarkers && markerLightsEnabled) {
        const float blink = MarkerBlinkFactor();
        for (const Slot& slot : playerSlots) {
            if (!IsPlayerSlotActive(slot)) continue;
            // Only marker indices 0 to 3 flare, each at its rotor's offset plus markerLocalOffset.
            for (int i = 0; i < 4; ++i) {
                const glm::vec3 p =
                    DroneLocalPointToWorld(slot, slot.rotors[static_cast<std::size_t>(i)].localOffset + markerLocalOffset);
                const float d = std::max(glm::length(p - ctx.cameraPos), 0.001f);
                const float emitterPx = lf::EmitterRadiusPixels(flareMarkerEmitterRadius, d, focal);
                // Intensity falls off with 1/d², where d is at least 0.001 and so is d².
                const float intensity =
                    blink * markerIntensity * flareMarkerScale * flareMarkerPower / std::max(d * d, 0.001f);
                if (intensity <= 0.0f) continue;
                // Size is clamped between the min and max radius. If the min exceeds the max, the
                // max wins.
                const float size = std::min(flareMarkerMaxRadiusPx, std::max(flareMarkerMinRadiusPx, emitterPx));
                if (size <= 0.0f) continue;
                lf::Source marker;
                marker.worldPosition = p;
                marker.color = lights.markerLight(i) ? lights.markerLight(i)->color : glm::vec3(1.0f);
                marker.intensity = intensity;
                marker.sizePixels = size;
                // A marker outside the view gets no flare whatever its visibility: its occlusion
                // ray (one per marker of every drone, in every window) is not cast.
                if (!OutsideFlareView(ctx.viewProj, p)) {
                    // Otherwise the source keeps the default visibility of lf::Source.
                    marker.visibility = ComputeLensFlareVisibility(ctx.cameraPos, p, flareOcclusionBias);
                }
                sources.push_back(marker);
            }
        }
    }
}

void FlitterwingGame::RenderLensFlares(const FrameRenderContext& ctx, int width, int height) {
    // Nothing is drawn with flares off, an empty viewport or no camera.
    if (!flaresEnabled || width <= 0 || height <= 0 || !cameras.camera()) return;
    const float focal =
        Glimmerstack::components::lensFlare::FocalLengthYPixels(static_cast<float>(height), cameras.camera()->camera.fovY);
    // Fills the member vector, so its storage is reused from window to window.
    BuildLensFlareSources(ctx, focal, lensFlareSources);
    if (!lensFlareSources.empty()) lensFlares.Render(ctx.viewProj, lensFlareSources, width, height, LensFlareConfig());
}

float FlitterwingGame::ComputeLensFlareVisibility(const glm::vec3& from, const glm::vec3& to, float bias) const {
    // Without occlusion or a physics world, every source counts as fully visible.
    if (!flareOcclusion || !flightWorld.physicsWorld()) return 1.0f;
    const glm::vec3 v = to - from;
    if (glm::dot(v, v) < 1e-8f) return 1.0f;
    const float dist = glm::length(v);
    const glm::vec3 dir = v / dist;
    // The ray is shortened by the bias, capped just short of the full distance, so geometry within
    // bias of the target does not occlude. Example: dist 10 with bias 0.2 stops at 9.8. A negative
    // bias uses 0.
    const float t = bias >= 0.0f && dist - 0.001f > 0.0f ? std::min(bias, dist - 0.001f) : 0.0f;
    // Visibility is all or nothing: any hit gives 0. No object is ignored, so any geometry the ray
    // hits, even a drone's own body, hides the source.
    return flightWorld.RayHitFraction(from, to - dir * t, nullptr) >= 0.0f ? 0.0f : 1.0f;
}

}  // namespace Flitterwing
