/*
 * Returns a rigid body's pose: its motion state's transform when it has one, otherwise the body's
 * own world transform.
 */
#include "game/BodyPose.h"

#include <btBulletDynamicsCommon.h>

namespace Flitterwing {

btTransform BodyWorldTransform(const btRigidBody& body) {
    btTransform transform;
    if (const btMotionState* motion = body.getMotionState()) {
        motion->getWorldTransform(transform);
    } else {
        transform = body.getWorldTransform();
    }
    return transform;
}

}  // namespace Flitterwing
