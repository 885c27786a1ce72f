#ifndef VEXEL_TESTS_BULLET_TEST_UTILS_H
#define VEXEL_TESTS_BULLET_TEST_UTILS_H

// The shared 3D server fixture over a Bullet server: one active space, shapes and bodies made in
// it, steps of 1/60 s.

#include "modules/bullet/bullet_physics_server.h"
#include "tests/servers/physics/physics_server_test_utils.h"

using BulletPhysicsServerTest = PhysicsServerFixture<BulletPhysicsServer>;

#endif // VEXEL_TESTS_BULLET_TEST_UTILS_H
