#include "game/BodyPose.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

using namespace Flitterwing;

// The drawn pose is the motion state's (the interpolated one) whenever the body has one, even
// where the body's own transform has moved on; without one it is the body's own.
TEST(BodyPose, MotionStateWinsOverTheBodysOwnTransform) {
    btSphereShape shape{0.1f};
    const btTransform drawn(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(1, 2, 3));
    const btTransform simulated(btQuaternion::getIdentity(), btVector3(-4, 5, -6));

    btDefaultMotionState motion(drawn);
    btRigidBody withMotion(1.0f, &motion, &shape);
    withMotion.setWorldTransform(simulated);
    EXPECT_EQ(BodyWorldTransform(withMotion).getOrigin(), drawn.getOrigin());
    EXPECT_EQ(BodyWorldTransform(withMotion).getRotation(), drawn.getRotation());

    btRigidBody withoutMotion(1.0f, nullptr, &shape);
    withoutMotion.setWorldTransform(simulated);
    EXPECT_EQ(BodyWorldTransform(withoutMotion).getOrigin(), simulated.getOrigin());
    EXPECT_EQ(BodyWorldTransform(withoutMotion).getRotation(), simulated.getRotation());
}
