#include "engine/Camera.h"

#include "engine/Component.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Glimmerstack;

TEST(Camera, IdentityTransformGivesIdentityView) {
    Transform t;
    Camera cam;
    cam.transform = &t;
    EXPECT_EQ(cam.View(), glm::mat4(1.0f));
}

TEST(Camera, ProjectionIsLeftHandedWithDepthMinusOneToOne) {
    Camera cam;
    cam.fovY = 1.5707963f;  // tan(fovY / 2) = 1
    cam.nearZ = 1;
    cam.farZ = 3;
    const glm::mat4 p = cam.Proj(2.0f);
    EXPECT_NEAR(p[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(p[2][2], 2.0f, 1e-6f);
    EXPECT_NEAR(p[3][2], -3.0f, 1e-6f);
    EXPECT_EQ(p[2][3], 1.0f);
    EXPECT_EQ(p[3][3], 0.0f);
    EXPECT_EQ(p[0][1], 0.0f);
    // Points straight ahead on the near and far planes land on depth -1 and +1.
    const glm::vec4 nearClip = p * glm::vec4(0, 0, 1, 1), farClip = p * glm::vec4(0, 0, 3, 1);
    EXPECT_NEAR(nearClip.z / nearClip.w, -1.0f, 1e-6f);
    EXPECT_NEAR(farClip.z / farClip.w, 1.0f, 1e-6f);
}

TEST(Camera, ViewMovesTheWorldIntoCameraSpace) {
    GameObject parent, eye;
    parent.transform.localPosition = {0, 0, -10};
    parent.transform.localScale = {2, 2, 2};  // moves the eye, plays no part in its rotation
    eye.transform.SetParent(&parent.transform, false);
    eye.transform.localPosition = {1, 0, 0};  // world (2, 0, -10)
    eye.transform.localRotation = glm::angleAxis(1.5707963f, glm::vec3(0, 1, 0));  // looks along +X
    eye.transform.localScale = {5, 5, 5};  // ignored by View
    Camera cam;
    cam.transform = &eye.transform;
    const glm::vec4 ahead = cam.View() * glm::vec4(5, 0, -10, 1);  // 3 units ahead of the eye
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.z, 3.0f, 1e-5f);
    const glm::mat4 vp = cam.ViewProj(1.0f);
    const glm::vec4 clip = vp * glm::vec4(5, 0, -10, 1);
    EXPECT_NEAR(clip.w, 3.0f, 1e-5f);  // clip w is view-space z
}
