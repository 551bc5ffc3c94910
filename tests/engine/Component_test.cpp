/*
 * Tests the transform hierarchy and the components a GameObject owns. World matrices and rotations
 * are checked against a fold of each level's translation, rotation and scale from the top of the
 * parent chain down, bit for bit and with no heap allocation. SetParent is checked for refusing
 * itself and cycles, for dropping every duplicate entry from the old parent's list, and for
 * keeping either the local values or the world result. LookAt, MatrixToQuaternion and the defaults
 * that AddComponent gives each component type are covered too. The helpers in the anonymous
 * namespace compare values element by element within a tolerance, and compare quaternions up to
 * sign.
 */
#include "engine/Component.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <deque>
#include <vector>

#include "support/AllocationCounter.h"

using namespace Glimmerstack;

namespace {

// A float just below pi/2, used for quarter turns; the comparisons below allow for the rounding.
constexpr float kHalfPi = 1.5707963f;

glm::quat AxisAngle(float angle, const glm::vec3& axis) { return glm::angleAxis(angle, axis); }

// The sign comes from the dot product with the expected values, so expecting (0,0,0,1) against q =
// (0,0,0,-1) gives a dot of -1, flips q and passes. An eps of 0 makes the check exact.
void ExpectQuat(const glm::quat& q, float x, float y, float z, float w, float eps = 1e-5f) {
    // q and -q are the same rotation.
    const float sign = (q.x * x + q.y * y + q.z * z + q.w * w) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, x, eps);
    EXPECT_NEAR(sign * q.y, y, eps);
    EXPECT_NEAR(sign * q.z, z, eps);
    EXPECT_NEAR(sign * q.w, w, eps);
}

void ExpectVec3(const glm::vec3& v, const glm::vec3& e, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, e.x, eps);
    EXPECT_NEAR(v.y, e.y, eps);
    EXPECT_NEAR(v.z, e.z, eps);
}

// glm matrices index column first, so the failure message names the column and then the row.
void ExpectMat4(const glm::mat4& a, const glm::mat4& b, float eps = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "m[" << c << "][" << r << "]";
}

}  // namespace

// An eps of 0 requires the default rotation to be exactly the identity quaternion.
TEST(Transform, DefaultsAndGameObjectBackPointer) {
    GameObject o;
    EXPECT_EQ(o.transform.gameObject, &o);
    ExpectQuat(o.transform.localRotation, 0, 0, 0, 1, 0);
    EXPECT_EQ(o.transform.localScale, glm::vec3(1));
    EXPECT_EQ(Forward, glm::vec3(0, 0, 1));
    EXPECT_EQ(Up, glm::vec3(0, 1, 0));
}

TEST(Transform, WorldMatrixIsParentTimesTranslationRotationScale) {
    GameObject parent, child;
    parent.transform.localPosition = {1, 0, 0};
    parent.transform.localRotation = AxisAngle(kHalfPi, Up);
    parent.transform.localScale = {2, 2, 2};
    child.transform.localPosition = {0, 0, 1};
    // With false the child keeps (0,0,1) as its local position, and the parent's transform is
    // applied on top of it.
    child.transform.SetParent(&parent.transform, false);
    // Child origin: parent scales (0,0,1) to (0,0,2), turns +Z into +X -> (2,0,0), moves by (1,0,0).
    ExpectVec3(glm::vec3(child.transform.WorldMatrix()[3]), {3, 0, 0});
    // The child's local rotation is the identity, so its world rotation is the parent's quarter
    // turn about Y: sin and cos of half the angle.
    ExpectQuat(child.transform.WorldRotation(), 0, std::sin(kHalfPi / 2), 0, std::cos(kHalfPi / 2));
}

// Chains around the length the walk holds on the stack at once, with uneven values so that any
// other order of the products would round differently: the world values must be bit-identical to
// the fold from the top down, and asking for them must not allocate.
TEST(Transform, WorldValuesOfDeepChainsFoldFromTheTopWithoutAllocating) {
    // The depths straddle 32 and 64, with 1 and 100 at the ends.
    for (int depth : {1, 2, 31, 32, 33, 64, 65, 100}) {
        std::deque<GameObject> chain(static_cast<std::size_t>(depth));
        for (int i = 0; i < depth; ++i) {
            Transform& t = chain[static_cast<std::size_t>(i)].transform;
            const float f = static_cast<float>(i);
            t.localPosition = {0.1f * f + 0.3f, -0.7f + 0.01f * f, 1.3f};
            // glm::quat takes w first here, and no value is normalised, so the order and the place
            // of each normalisation show in the result.
            t.localRotation = glm::quat(0.9f + 0.001f * f, 0.1f, -0.23f + 0.002f * f, 0.31f);  // not unit length
            t.localScale = {1.01f, 0.97f + 0.0003f * f, 1.003f};
            if (i > 0) t.SetParent(&chain[static_cast<std::size_t>(i - 1)].transform, false);
        }
        const Transform& leaf = chain.back().transform;
        glm::mat4 expectedMatrix(1.0f);
        // Top-down rule: the top level's rotation is used as stored, and every product after it is
        // divided by its length.
        glm::quat expectedRotation = chain.front().transform.localRotation;
        for (int i = 0; i < depth; ++i) {
            const Transform& t = chain[static_cast<std::size_t>(i)].transform;
            const glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition) * glm::mat4_cast(t.localRotation) *
                                    glm::scale(glm::mat4(1.0f), t.localScale);
            // The top level contributes its local matrix itself rather than an identity product.
            expectedMatrix = i == 0 ? local : expectedMatrix * local;
            if (i > 0) {
                const glm::quat q = expectedRotation * t.localRotation;
                expectedRotation = q / std::sqrt(glm::dot(q, q));
            }
        }

        glm::mat4 matrix;
        glm::quat rotation;
        {
            // The counter sees only allocations made while it is alive, which here means just the
            // two world queries.
            const testsupport::AllocationCounter allocations;
            matrix = leaf.WorldMatrix();
            rotation = leaf.WorldRotation();
            EXPECT_EQ(allocations.Count(), 0u) << "depth " << depth;
        }
        // Exact equality: a product order other than the top-down fold would round differently
        // with these uneven values.
        EXPECT_EQ(matrix, expectedMatrix) << "depth " << depth;
        for (int c = 0; c < 4; ++c) EXPECT_EQ(rotation[c], expectedRotation[c]) << "depth " << depth;
    }
}

// A top-level transform returns its stored quaternion, so (w=2) comes back with length 2. A child
// with the identity rotation gets the normalised product, which has length 1.
TEST(Transform, WorldRotationOfTopLevelIsStoredUnnormalised) {
    Transform t;
    t.localRotation = glm::quat(2, 0, 0, 0);
    ExpectQuat(t.WorldRotation(), 0, 0, 0, 2, 0);
    Transform child;
    child.SetParent(&t, false);
    ExpectQuat(child.WorldRotation(), 0, 0, 0, 1);
}

// a is above c, so putting a under c would make a loop: the call leaves a at the top level.
TEST(Transform, SetParentRefusesNoOpsAndCycles) {
    GameObject a, b, c;
    b.transform.SetParent(&a.transform, false);
    c.transform.SetParent(&b.transform, false);
    a.transform.SetParent(&c.transform, false);  // under its grandchild: refused
    EXPECT_EQ(a.transform.parent, nullptr);
    a.transform.SetParent(&a.transform, false);
    EXPECT_EQ(a.transform.parent, nullptr);
    // Re-parenting to the current parent must not add b to the children list a second time.
    b.transform.SetParent(&a.transform, false);  // current parent: nothing changes
    EXPECT_EQ(a.transform.children, std::vector<Transform*>{&b.transform});
    a.transform.SetParent(nullptr, true);        // already top level
    EXPECT_TRUE(a.transform.children.size() == 1);
}

// x is pushed into p's list by hand, so p lists it twice; reparenting x must remove both entries.
TEST(Transform, SetParentRemovesEveryOccurrenceFromOldParent) {
    GameObject p, q, x, y;
    x.transform.SetParent(&p.transform, false);
    y.transform.SetParent(&p.transform, false);
    p.transform.children.push_back(&x.transform);  // listed twice
    x.transform.SetParent(&q.transform, false);
    EXPECT_EQ(p.transform.children, std::vector<Transform*>{&y.transform});
    EXPECT_EQ(q.transform.children, std::vector<Transform*>{&x.transform});
}

// A uniform parent scale keeps the child's world matrix free of shear, so keeping the world result
// can be expressed in local translation, rotation and scale.
TEST(Transform, SetParentKeepsLocalsOrWorld) {
    GameObject parent, child;
    parent.transform.localPosition = {0, 5, 0};
    parent.transform.localRotation = AxisAngle(kHalfPi, Up);
    parent.transform.localScale = {2, 2, 2};  // uniform: no shear for the child
    child.transform.localPosition = {1, 2, 3};
    child.transform.localRotation = AxisAngle(0.3f, glm::normalize(glm::vec3(1, 1, 0)));

    GameObject loose;
    // The copy also copies the back-pointer, so it is pointed at the new owner before use.
    loose.transform = child.transform;
    loose.transform.gameObject = &loose;
    loose.transform.SetParent(&parent.transform, false);
    EXPECT_EQ(loose.transform.localPosition, glm::vec3(1, 2, 3));

    const glm::mat4 world = child.transform.WorldMatrix();
    // With true the locals are recomputed so that the world matrix matches within tolerance, and
    // the local position therefore changes.
    child.transform.SetParent(&parent.transform, true);
    ExpectMat4(child.transform.WorldMatrix(), world);
    EXPECT_NE(child.transform.localPosition, glm::vec3(1, 2, 3));

    // Back to the top: the former world transform becomes the local values.
    const glm::mat4 under = child.transform.WorldMatrix();
    child.transform.SetParent(nullptr, true);
    ExpectMat4(child.transform.WorldMatrix(), under);
    // At the top level the world translation column is the local position.
    ExpectVec3(child.transform.localPosition, glm::vec3(under[3]));
}

TEST(Transform, LookAtCases) {
    struct Case {
        const char* what;
        glm::vec3 target, up;
        glm::quat expected;  // (w, x, y, z) constructor order
    };
    const float s = std::sqrt(0.5f);
    // A 120-degree turn about (1,1,1), unlike every expected result, so a LookAt that changes
    // nothing is visible.
    const glm::quat unchanged(0.5f, 0.5f, 0.5f, 0.5f);  // start rotation, kept when nothing changes
    const Case cases[] = {
        {"ahead", {0, 0, 5}, {0, 1, 0}, glm::quat(1, 0, 0, 0)},
        {"right: +90 about +Y", {5, 0, 0}, {0, 1, 0}, glm::quat(s, 0, s, 0)},
        {"straight down uses Forward as up", {0, -5, 0}, {0, 1, 0}, glm::quat(s, s, 0, 0)},
        {"down with short up: both fallbacks parallel", {0, -5, 0}, {0, 0.5f, 0}, unchanged},
        {"too close", {0, 0, 0.00005f}, {0, 1, 0}, unchanged},
    };
    // The transform sits at the origin with no parent, so each target is also the direction to
    // look in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transform t;
        t.localRotation = unchanged;
        t.LookAt(c.target, c.up);
        ExpectQuat(t.localRotation, c.expected.x, c.expected.y, c.expected.z, c.expected.w);
    }
}

// The parent turns +X into -Z and +Z into +X. To face world +Z, the child's local forward must be
// -X, which the parent carries to +Z.
TEST(Transform, LookAtUnderRotatedParentFacesTarget) {
    GameObject parent, child;
    parent.transform.localRotation = AxisAngle(kHalfPi, Up);
    child.transform.SetParent(&parent.transform, false);
    child.transform.localPosition = {0, 0, 0};
    child.transform.LookAt({0, 0, 7}, Up);
    ExpectVec3(child.transform.WorldRotation() * Forward, {0, 0, 1});
    ExpectVec3(child.transform.localRotation * Forward, {-1, 0, 0});
}

TEST(Transform, MatrixToQuaternionPicksBiggestCase) {
    // 180 degrees about each axis exercises the x, y and z cases; identity the w case.
    ExpectQuat(MatrixToQuaternion(glm::mat3(1)), 0, 0, 0, 1);
    // glm::quat(0,1,0,0) is w = 0, x = 1, a half turn about X. Its matrix has x as the largest
    // component.
    ExpectQuat(MatrixToQuaternion(glm::mat3_cast(glm::quat(0, 1, 0, 0))), 1, 0, 0, 0);
    ExpectQuat(MatrixToQuaternion(glm::mat3_cast(glm::quat(0, 0, 1, 0))), 0, 1, 0, 0);
    ExpectQuat(MatrixToQuaternion(glm::mat3_cast(glm::quat(0, 0, 0, 1))), 0, 0, 1, 0);
    ExpectQuat(MatrixToQuaternion(glm::mat3(0)), 0, 0, 0, 1);  // degenerate: b = 0.5, still normalised
}

// AddComponent returns a raw pointer to the component it stores in components, in the order added.
TEST(Components, DefaultsAndOwnership) {
    GameObject o;
    auto* cam = o.AddComponent<CameraComponent>();
    auto* point = o.AddComponent<PointLightComponent>();
    auto* water = o.AddComponent<WaterDisplacementComponent>();
    auto* cull = o.AddComponent<FrustumCullingComponent>();
    auto* renderer = o.AddComponent<MeshRendererComponent>();
    ASSERT_EQ(o.components.size(), 5u);
    EXPECT_EQ(o.components[0].get(), cam);
    EXPECT_EQ(cam->gameObject, &o);
    EXPECT_EQ(&cam->TransformRef(), &o.transform);
    // The camera inside the component is not linked to the object's transform until something sets
    // it; TransformRef reaches the transform through gameObject instead.
    EXPECT_EQ(cam->camera.transform, nullptr);
    EXPECT_FLOAT_EQ(cam->camera.fovY, 1.0471976f);
    EXPECT_FLOAT_EQ(cam->camera.nearZ, 0.1f);
    EXPECT_FLOAT_EQ(cam->camera.farZ, 200.0f);
    EXPECT_EQ(point->color, glm::vec3(1));
    EXPECT_FLOAT_EQ(point->intensity, 1.0f);
    EXPECT_FLOAT_EQ(point->range, 5.0f);
    EXPECT_TRUE(water->enabled);
    EXPECT_FLOAT_EQ(water->amplitude, 0.5f);
    EXPECT_FLOAT_EQ(water->frequency, 0.45f);
    EXPECT_FLOAT_EQ(water->speed, 0.65f);
    EXPECT_TRUE(cull->enabled);
    EXPECT_EQ(cull->radius, 0.0f);
    EXPECT_EQ(renderer->mesh, nullptr);
    EXPECT_TRUE(renderer->materials.empty());
    // Found by dynamic type: a point light is a light.
    EXPECT_NE(dynamic_cast<LightComponent*>(o.components[1].get()), nullptr);
}

// The direction follows the world rotation applied to Forward: a quarter turn about Up carries +Z
// to +X.
TEST(Components, DirectionalLightFollowsWorldForward) {
    GameObject o;
    auto* light = o.AddComponent<DirectionalLightComponent>();
    ExpectVec3(light->Direction(), {0, 0, 1});
    o.transform.localRotation = AxisAngle(kHalfPi, Up);
    ExpectVec3(light->Direction(), {1, 0, 0});
}
