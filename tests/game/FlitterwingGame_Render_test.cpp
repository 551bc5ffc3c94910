// The window renderer's maths without a GL context: cascade light matrices, frustum culling,
// drone and rotor matrices, rigid-body matrices, goal-box colours, culling-statistics rows,
// cameras, lens-flare sources and the end-message state.

#include "game/FlitterwingGame.h"
#include "tests/game/SlotFixtures.h"
#include "game/FlitterwingGame_Render.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <memory>

using namespace Flitterwing;
using Slot = FlitterwingGame::DronePlayerState;

namespace {

// Multiplies the point as (p, 1) and divides by the resulting w, so results can be compared
// against the -1..1 cube that the matrix maps its covered volume into.
glm::vec3 Project(const glm::mat4& m, const glm::vec3& p) {
    const glm::vec4 c = m * glm::vec4(p, 1.0f);
    return glm::vec3(c) / c.w;
}

// Turns yaw and pitch into a unit vector: pitch sets the height, with y = sin(pitch), so a
// negative pitch points downward; yaw turns the horizontal part from +z toward +x.
glm::vec3 SunDirection(float yaw, float pitch) {
    return glm::normalize(glm::vec3(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)));
}

// Each test gets a fresh game. AddSlot hands placement of a new drone slot to the shared fixture
// helper.
struct Game : ::testing::Test {
    FlitterwingGame game;
    Slot& AddSlot(const glm::vec3& position) { return gametest::AddSlotAt(game, position); }
};

}  // namespace

TEST(CascadeLightViewProj, DefaultCascadesCoverTheirSquaresAndSlideTowardTheGround) {
    const glm::vec3 L = SunDirection(0.825f, -0.94f);
    const glm::vec3 focus(3.0f, 10.0f, -7.0f);
    // (L.z, 0, -L.x) is horizontal and has a dot product of zero with L, so it lies across the
    // light ray in the light's image plane.
    glm::vec3 right = glm::normalize(glm::vec3(L.z, 0.0f, -L.x));

    CascadeSettings c0{0.63f, 0.1f, 60.0f, 0.0f, 2048};
    const glm::mat4 m0 = ComputeCascadeLightViewProj(focus, L, c0);
    const glm::vec3 centre0 = Project(m0, focus);
    // 2 / 2048 is one texel in the -1..1 range. The tolerance allows two texels because the centre
    // may be shifted by snapping.
    EXPECT_NEAR(centre0.x, 0.0f, 2.0f / 2048.0f * 2.0f);
    EXPECT_NEAR(centre0.y, 0.0f, 2.0f / 2048.0f * 2.0f);
    EXPECT_NEAR(std::fabs(Project(m0, focus + right * 0.63f).x - centre0.x), 1.0f, 1e-3f);

    // Cascade 2 centres 45 % of the way from the focus down the light ray to height 0.
    CascadeSettings c2{130.0f, 0.1f, 260.0f, 0.45f, 2048};
    const glm::mat4 m2 = ComputeCascadeLightViewProj(focus, L, c2);
    // s is the ray length from the focus down to height 0, because 10 + s * L.y = 0. With L.y =
    // sin(-0.94) ≈ -0.808, s ≈ 12.4, so the cascade centre lies about 5.6 units down the ray.
    const float s = focus.y / -L.y;
    const glm::vec3 centre2 = Project(m2, focus + L * (0.45f * s));
    EXPECT_NEAR(centre2.x, 0.0f, 2e-3f);
    EXPECT_NEAR(centre2.y, 0.0f, 2e-3f);
    EXPECT_NEAR(centre2.z, 0.0f, 1e-3f);  // the slab's middle

    // Below height 0 there is no slide.
    const glm::vec3 low(3.0f, -4.0f, -7.0f);
    // At y = -4 the focus is already below height 0, so the expected centre is the focus itself.
    const glm::vec3 centreLow = Project(ComputeCascadeLightViewProj(low, L, c2), low);
    EXPECT_NEAR(centreLow.x, 0.0f, 2e-3f);
    EXPECT_NEAR(centreLow.y, 0.0f, 2e-3f);
}

TEST(CascadeLightViewProj, MovingLessThanATexelAcrossTheLightChangesNothing) {
    const glm::vec3 L = SunDirection(0.825f, -0.94f);
    const glm::vec3 R = glm::normalize(glm::vec3(L.z, 0.0f, -L.x));
    const glm::vec3 U = glm::normalize(glm::cross(L, R));
    CascadeSettings c0{0.63f, 0.1f, 60.0f, 0.0f, 2048};
    // One texel in world units is the full width (2 × 0.63) divided by 2048 texels, about
    // 0.000615.
    const float texel = 1.26f / 2048.0f;
    // The focus sits on whole texel counts along the light's right and up axes. A 0.3-texel step
    // should then leave the snapped matrix unchanged, which is what the loop below checks.
    const glm::vec3 focus = R * (300.0f * texel) + U * (200.0f * texel);
    const glm::mat4 a = ComputeCascadeLightViewProj(focus, L, c0);
    const glm::mat4 b = ComputeCascadeLightViewProj(focus + R * (0.3f * texel) - U * (0.3f * texel), L, c0);
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(a[col][row], b[col][row], 1e-4f) << col << "," << row;
    }
    // A near-vertical sun still gives finite matrices.
    const glm::mat4 steep = ComputeCascadeLightViewProj(focus, SunDirection(0.0f, -1.5f), c0);
    EXPECT_TRUE(std::isfinite(steep[0][0]) && std::isfinite(steep[3][2]));
}

TEST(CascadeLightViewProj, AVerticalLightGivesFiniteMatricesCentredOnTheFocus) {
    const glm::vec3 focus(3.0f, 10.0f, -7.0f);
    // Exactly vertical light, both downward and upward, for both a non-sliding and a sliding
    // cascade. Every matrix entry must be finite.
    for (const glm::vec3& L : {glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f)}) {
        for (const CascadeSettings& c : {CascadeSettings{0.63f, 0.1f, 60.0f, 0.0f, 2048},
                                         CascadeSettings{130.0f, 0.1f, 260.0f, 0.45f, 2048}}) {
            const glm::mat4 m = ComputeCascadeLightViewProj(focus, L, c);
            for (int col = 0; col < 4; ++col) {
                for (int row = 0; row < 4; ++row) ASSERT_TRUE(std::isfinite(m[col][row])) << L.y << " " << col << row;
            }
            // Straight down, the slide toward the ground stays on the vertical through the focus.
            const glm::vec3 centre = Project(m, focus + L * (c.center * focus.y));
            EXPECT_NEAR(centre.x, 0.0f, 2e-3f);
            EXPECT_NEAR(centre.y, 0.0f, 2e-3f);
        }
    }
}

TEST_F(Game, ASunAtTheZenithOrNadirShinesVerticallyWithFiniteCascades) {
    // The pitches are ±π/2 rounded to float, so the sun is exactly at the zenith or nadir.
    for (float pitch : {-1.5707964f, 1.5707964f}) {
        game.sunPitch = pitch;
        game.sunYaw = 0.825f;
        game.UpdateSunTransformForFocus({1.0f, 5.0f, 2.0f});
        game.UpdateLightMatricesForFocus({1.0f, 5.0f, 2.0f});
        // The light direction is read as the sun object's rotated +z axis, which must come out
        // pointing straight down or straight up.
        const glm::vec3 L =
            glm::normalize(game.lights.sunObject().transform.WorldRotation() * glm::vec3(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(L.y, pitch < 0.0f ? -1.0f : 1.0f, 1e-4f) << pitch;
        for (const glm::mat4& m : game.renderer.cascadeLightMatrices()) {
            for (int col = 0; col < 4; ++col) {
                for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(m[col][row])) << pitch;
            }
        }
    }
}

// The cases show a doubled target only when both doubled sides fit the limit. Otherwise the window
// size is used, with each side clamped to the limit. For example, 8192 × 200 doubles to exactly
// 16384 × 400, while 8200 would double to 16400 and so stays 8200 × 200.
TEST(SceneTargetSize, TwiceTheWindowOnlyWhereThatFitsTheLimit) {
    struct Case {
        int w, h;
        bool supersampled;
        int limit;
        int expectW, expectH;
    };
    for (const Case& c : {Case{1280, 720, true, 16384, 2560, 1440}, Case{1280, 720, false, 16384, 1280, 720},
                          Case{8192, 200, true, 16384, 16384, 400}, Case{8200, 200, true, 16384, 8200, 200},
                          Case{200, 8200, true, 16384, 200, 8200}, Case{20000, 200, true, 16384, 16384, 200},
                          Case{20000, 200, false, 16384, 16384, 200}}) {
        const Glimmerstack::PixelSize size = SceneTargetSize(c.w, c.h, c.supersampled, {c.limit, c.limit});
        EXPECT_EQ(size.width, c.expectW) << c.w << "x" << c.h << " " << c.supersampled;
        EXPECT_EQ(size.height, c.expectH) << c.w << "x" << c.h << " " << c.supersampled;
    }
}

TEST(FrustumCulling, PlanesAndSphereTest) {
    // The visible box spans x and y from -1 to 1 and z from 0 to 10.
    const glm::mat4 vp = glm::orthoLH_NO(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 10.0f);
    const auto planes = ExtractFrustumPlanes(vp);
    const glm::mat4 I(1.0f);
    // A centre at x = 3 with radius 1 reaches only to x = 2, which is outside, so it is culled. A
    // centre at x = 2 just touches x = 1 and is kept.
    EXPECT_FALSE(IsSphereCulled(planes, I, {0, 0, 5}, 0.1f));
    EXPECT_TRUE(IsSphereCulled(planes, I, {3, 0, 5}, 1.0f));
    EXPECT_FALSE(IsSphereCulled(planes, I, {2, 0, 5}, 1.0f));  // touching from outside: drawn
    // A (1, 3, 1) scale triples the radius.
    const glm::mat4 scaled = glm::scale(I, glm::vec3(1.0f, 3.0f, 1.0f));
    EXPECT_FALSE(IsSphereCulled(planes, scaled, {3.5f, 0, 5}, 1.0f));
    EXPECT_TRUE(IsSphereCulled(planes, I, {3.5f, 0, 5}, 1.0f));
    // Zero, negative or NaN radius: the centre alone.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero, negative or NaN radius is treated as zero, so the result depends only on whether the
    // centre lies inside x = 1.
    for (float r : {0.0f, -2.0f, nan}) {
        EXPECT_TRUE(IsSphereCulled(planes, I, {1.01f, 0, 5}, r)) << r;
        EXPECT_FALSE(IsSphereCulled(planes, I, {0.99f, 0, 5}, r)) << r;
    }
    // A degenerate matrix leaves the planes unnormalised and the test still runs.
    const auto flat = ExtractFrustumPlanes(glm::mat4(0.0f));
    EXPECT_EQ(flat[0], glm::vec4(0.0f));
    EXPECT_FALSE(IsSphereCulled(flat, I, {100, 0, 0}, 1.0f));
}

TEST_F(Game, SceneCullingCountsDrawnAndCulledObjects) {
    Glimmerstack::SceneInstance scene;
    Glimmerstack::StaticMesh mesh;  // never uploaded: culling needs only the pointer
    auto addObject = [&](const glm::vec3& position, bool culling, bool enabled) {
        auto object = std::make_unique<Glimmerstack::GameObject>();
        object->transform.localPosition = position;
        object->AddComponent<Glimmerstack::MeshRendererComponent>()->mesh = &mesh;
        if (culling) {
            auto* c = object->AddComponent<Glimmerstack::FrustumCullingComponent>();
            c->radius = 0.5f;
            c->enabled = enabled;
        }
        object->transform.SetParent(&scene.root.transform, false);
        scene.nodeObjects.push_back(std::move(object));
    };
    // There are four objects. One is inside. One is outside with culling. One is outside with
    // culling disabled, and one is outside with no culling component. Only the second object can
    // be culled.
    addObject({0, 0, 5}, true, true);
    addObject({50, 0, 5}, true, true);
    addObject({50, 0, 5}, true, false);  // disabled: always drawn
    addObject({50, 0, 5}, false, false);
    const glm::mat4 vp = glm::orthoLH_NO(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 10.0f);
    // Starting both counters at -1 and the repeated call below both show that CullScene overwrites
    // the counts instead of adding to them. The callback runs once per drawn object.
    int drawn = -1, culled = -1, calls = 0;
    auto count = [&](const Glimmerstack::GameObject&, const Glimmerstack::MeshRendererComponent&) { ++calls; };
    game.CullScene(scene, vp, drawn, culled, count);
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(culled, 1);
    EXPECT_EQ(calls, 3);
    // With culling switched off, every mesh object counts as drawn.
    game.frustumCulling = false;
    game.CullScene(scene, vp, drawn, culled, count);
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(culled, 0);
    // Each object is detached from the scene root before the scene and its objects go out of
    // scope.
    for (auto& object : scene.nodeObjects) object->transform.SetParent(nullptr, false);
}

// Row 0 is the lobby. A slot's row is its slotIndex plus 1, so slotIndex 3 gives row 4, "Player
// 4". Indices with no slot get unnamed rows, and the row count is the largest row plus 1.
TEST_F(Game, CullingStatsRowsFollowTheSlotIndices) {
    game.EnsureFrustumCullingStatsRows();
    ASSERT_EQ(game.renderer.frustumCullingStats().size(), 1u);
    EXPECT_EQ(game.renderer.frustumCullingStats()[0].name, "Lobby / Debug");
    AddSlot({0, 0, 0});
    AddSlot({0, 0, 0}).slotIndex = 3;
    game.EnsureFrustumCullingStatsRows();
    ASSERT_EQ(game.renderer.frustumCullingStats().size(), 5u);
    EXPECT_EQ(game.renderer.frustumCullingStats()[1].name, "Player 1");
    EXPECT_EQ(game.renderer.frustumCullingStats()[2].name, "");
    EXPECT_EQ(game.renderer.frustumCullingStats()[4].name, "Player 4");
    EXPECT_EQ(game.FrustumCullingStatsIndexForPlayer(game.playerSlots[1]), 4);
}

TEST_F(Game, DroneAndRotorMatrices) {
    Slot& slot = AddSlot({1, 2, 3});
    // PushActivePlayer returns the previously active slot. PopActivePlayer at the end restores it.
    Slot* previous = game.PushActivePlayer(slot);
    game.bodyScale = {2.0f, 1.0f, 1.0f};
    // An all-zero quaternion acts as the identity here. The matrix is pure body scale, and (1, 1,
    // 1) scaled by (2, 1, 1) plus (1, 2, 3) gives (3, 3, 4).
    slot.cachedRotation = glm::quat(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(glm::mat3(game.GetDroneRenderMatrix()), glm::mat3(glm::scale(glm::mat4(1.0f), game.bodyScale)));
    EXPECT_EQ(game.DroneLocalPointToWorld({1, 1, 1}), glm::vec3(3, 3, 4));
    // A rotation of length 2 is normalised for the matrix but used as stored for points.
    slot.cachedRotation = glm::quat(2.0f, 0.0f, 0.0f, 0.0f);
    // The normalised w = 2 quaternion is the identity. So (1, 0, 0) scales to (2, 0, 0) and moves
    // to (3, 2, 3).
    EXPECT_EQ(glm::vec3(game.GetDroneRenderMatrix() * glm::vec4(1, 0, 0, 1)), glm::vec3(3, 2, 3));
    EXPECT_EQ(game.DroneLocalPointToWorld({0, 1, 0}), glm::vec3(1, 2, 3) + glm::vec3(0, 1, 0));
    slot.cachedRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);

    FlitterwingGame::RotorVisual rotor;
    rotor.localOffset = {1, 0, 0};
    game.rotorScale = {1, 1, 1};
    // The rotor offset (1, 0, 0) is scaled by the body's x scale of 2, which puts it at x = 3
    // relative to the drone at (1, 2, 3).
    EXPECT_EQ(glm::vec3(game.GetRotorWorldMatrix(rotor)[3]), glm::vec3(3, 2, 3));  // 2 units along x
    rotor.spinDirection = 1;
    rotor.mirrorX = true;
    // With mirrorX set, spin direction 1 gives a mirrored matrix (negative determinant), while
    // spin direction -1 gives a positive one.
    EXPECT_LT(glm::determinant(game.GetRotorWorldMatrix(rotor)), 0.0f);
    rotor.spinDirection = -1;
    EXPECT_GT(glm::determinant(game.GetRotorWorldMatrix(rotor)), 0.0f);
    game.bodyScale = {1, 1, 1};
    rotor.spinAngleDeg = 90.0f;
    // A 90 degree spin carries local +z onto +x, which is a turn about the y axis.
    const glm::vec3 turned = glm::mat3(game.GetRotorWorldMatrix(rotor)) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(turned.x, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
    game.PopActivePlayer(previous);
}

TEST(MatFromBody, NullIsIdentityAndABodyGivesItsPose) {
    EXPECT_EQ(MatFromBody(nullptr), glm::mat4(1.0f));
    btBoxShape shape(btVector3(1, 1, 1));
    // The body is turned 90 degrees about y and placed at (4, 5, 6). The matrix should carry that
    // translation and map +z onto +x.
    btDefaultMotionState motion(btTransform(btQuaternion(btVector3(0, 1, 0), 1.5707964f), btVector3(4, 5, 6)));
    btRigidBody body(1.0f, &motion, &shape);
    const glm::mat4 m = MatFromBody(&body);
    EXPECT_NEAR(m[3][0], 4.0f, 1e-6f);
    EXPECT_NEAR(m[3][2], 6.0f, 1e-6f);
    EXPECT_NEAR((m * glm::vec4(0, 0, 1, 0)).x, 1.0f, 1e-5f);
}

TEST(GoalBoxes, ColoursAndModelMatrix) {
    // State 2 uses the given colour with alpha 0.18. States 1 and 0 ignore the given colour and
    // use fixed values. State 7 is outside these cases and gets a white outline.
    EXPECT_EQ(GoalBoxFillColor(2, {1.0f, 0.55f, 0.12f}), glm::vec4(1.0f, 0.55f, 0.12f, 0.18f));
    const glm::vec4 fill = GoalBoxFillColor(1, glm::vec3(0.0f));
    EXPECT_NEAR(fill.r, 0.403f, 1e-6f);
    EXPECT_NEAR(fill.a, 0.13f, 1e-6f);
    EXPECT_NEAR(GoalBoxOutlineColor(1, glm::vec3(0.0f)).g, 0.451f, 1e-6f);
    EXPECT_EQ(GoalBoxFillColor(0, glm::vec3(0.5f)), glm::vec4(1.0f, 0.2f, 0.2f, 0.14f));
    EXPECT_EQ(GoalBoxOutlineColor(7, glm::vec3(0.5f)), glm::vec4(1.0f));
    const glm::mat4 m = GoalBoxModelMatrix({0, 0, 0}, glm::quat(1, 0, 0, 0), {1, 2, 3});
    // The size (1, 2, 3) acts as half extents: the unit cube's corner (0.5, 0.5, 0.5) lands at (1,
    // 2, 3).
    EXPECT_EQ(glm::vec3(m * glm::vec4(0.5f, 0.5f, 0.5f, 1.0f)), glm::vec3(1, 2, 3));  // a 2 x 4 x 6 box
}

TEST_F(Game, CameraObstructionStopsBeforeAWallButNotNearerThanTheMinimum) {
    game.InitPhysics();
    // A static wall 1 unit thick centred at z = -2.5, so its faces are at z = -2 and z = -3.
    btBoxShape wallShape(btVector3(5, 5, 0.5f));
    btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -2.5f)));
    btRigidBody wall(0.0f, &motion, &wallShape);
    game.flightWorld.physicsWorld()->addRigidBody(&wall);
    // The wall's face is at z = -2: 2 from the pivot, so the camera stops 0.25 before it.
    glm::vec3 r = game.ResolveCameraObstruction({0, 0, 0}, {0, 0, -5}, 0.3f, 0.25f, nullptr);
    EXPECT_NEAR(r.z, -1.75f, 1e-3f);
    r = game.ResolveCameraObstruction({0, 0, -1.9f}, {0, 0, -5}, 0.3f, 0.25f, nullptr);
    EXPECT_NEAR(r.z, -2.2f, 1e-3f);  // minimum distance wins
    EXPECT_EQ(game.ResolveCameraObstruction({0, 0, 0}, {0, 0, -5}, 0.3f, 0.25f, &wall), glm::vec3(0, 0, -5));
    game.flightWorld.physicsWorld()->removeRigidBody(&wall);
    game.ShutdownPhysics();
}

TEST_F(Game, LensFlareSourcesFromSunAndMarkers) {
    game.lights.CreateSunLight().intensity = 1.0f;
    Slot& slot = AddSlot({0, 0, 10});
    // Cancelling markerLocalOffset places the first rotor's marker at the drone's centre. Blinking
    // is off, so the marker intensity stays at markerIntensity.
    slot.rotors[0].localOffset = game.markerLocalOffset * -1.0f;  // marker at the drone's centre
    game.markerLightsBlink = false;
    game.markerIntensity = 2.0f;
    game.flareMarkerScale = 1.0f;
    game.flareMarkerPower = 100.0f;
    game.flareMarkerMinRadiusPx = 2.0f;
    game.flareMarkerMaxRadiusPx = 64.0f;
    FlitterwingGame::FrameRenderContext ctx;
    const auto sources = game.BuildLensFlareSources(ctx, 500.0f);
    ASSERT_EQ(sources.size(), 5u);  // sun first, then four markers
    EXPECT_FLOAT_EQ(sources[0].intensity, game.flareSunScale);
    EXPECT_NEAR(sources[1].intensity, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(sources[1].visibility, 1.0f);
    game.markerLightsEnabled = false;
    // With markers off only the sun remains, and with the sun's flare off as well the list is
    // empty.
    EXPECT_EQ(game.BuildLensFlareSources(ctx, 500.0f).size(), 1u);
    game.flaresSun = false;
    EXPECT_TRUE(game.BuildLensFlareSources(ctx, 500.0f).empty());
}

TEST_F(Game, EndMessagesWinOverCrashAndStayUntilCleared) {
    Slot& slot = AddSlot({0, 0, 0});
    Slot* previous = game.PushActivePlayer(slot);
    // With no goals and endState 0 there is no message. endState 2 shows the crash text.
    game.EvaluateEndMessages();
    EXPECT_EQ(game.BuildEndMessageText(), "");
    slot.endState = 2;
    EXPECT_EQ(game.BuildEndMessageText(), "You Crashed!");
    slot.goals.boxes.emplace_back().state = GoalState::Completed;
    // Completing the last goal sets the win state, which replaces the crash text. Appending a new
    // open goal afterwards leaves endState at 1 until ClearEndMessage resets it to 0.
    game.EvaluateEndMessages();
    EXPECT_EQ(game.BuildEndMessageText(), "You can indeed Flitterwing!");
    slot.goals.boxes.emplace_back();  // a new open last goal keeps the win
    game.EvaluateEndMessages();
    EXPECT_EQ(slot.endState, 1);
    game.ClearEndMessage();
    EXPECT_EQ(slot.endState, 0);
    EXPECT_FALSE(game.IsDroneUpsideDownGrounded());  // no physics: never crashed
    game.PopActivePlayer(previous);
}

TEST(NearestFirst, KeepsTheSmallestScoresInOrderTiesInOfferOrderAndNaNLast) {
    struct Case {
        const char* name;
        std::vector<float> scores;  // item i is offered with scores[i]
        std::vector<int> kept;      // the items kept, nearest first
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Tracing "more than room": the scores 5, 1, 4, 9, 2, 3 keep the three smallest, 1, 2 and 3,
    // which are items 1, 4 and 5. NaN ranks after every number, so it is kept only while fewer
    // than three items are held.
    const Case cases[] = {
        {"none", {}, {}},
        {"fewer than room", {5, 1, 3}, {1, 2, 0}},
        {"more than room", {5, 1, 4, 9, 2, 3}, {1, 4, 5}},
        {"ties keep offer order", {2, 1, 2, 1, 2}, {1, 3, 0}},
        {"a tie with the last kept does not displace it", {1, 2, 3, 3}, {0, 1, 2}},
        {"NaN counts as farthest", {nan, 4, nan, 1, 2}, {3, 4, 1}},
        {"NaN kept only while there is room", {nan, 7}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flitterwing::NearestFirst<int, 3> nearest;
        for (std::size_t i = 0; i < c.scores.size(); ++i) nearest.Offer(static_cast<int>(i), c.scores[i]);
        std::vector<int> kept;
        // size() can be below the capacity of 3. Indexing returns the kept items nearest first.
        for (std::size_t i = 0; i < nearest.size(); ++i) kept.push_back(nearest[i]);
        EXPECT_EQ(kept, c.kept);
    }
}
