#pragma once
// Where a drone or map body is drawn and judged: the game reads a body's pose through this one
// function so physics, goals, HUD and rendering never disagree about it.

#include <LinearMath/btTransform.h>

class btRigidBody;

namespace Flitterwing {

// The motion state's transform when the body has one (the interpolated pose it is drawn with),
// else the body's own world transform.
btTransform BodyWorldTransform(const btRigidBody& body);

}  // namespace Flitterwing
