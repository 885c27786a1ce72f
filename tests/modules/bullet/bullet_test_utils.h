#ifndef VEXEL_TESTS_BULLET_TEST_UTILS_H
#define VEXEL_TESTS_BULLET_TEST_UTILS_H

// A Bullet server with one active space, and helpers that make shapes and bodies in it and step
// it at 60 steps a second.

#include <gtest/gtest.h>

#include <functional>

#include "modules/bullet/bullet_physics_server.h"

// Records the force-integration calls the server makes to it.
class Receiver : public Object {
public:
    int calls = 0;
    std::function<void()> on_call;

    Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
        calls++;
        r_error.error = Variant::CallError::CALL_OK;
        if (on_call) {
            on_call();
        }
        return Variant();
    }
};

class BulletPhysicsServerTest : public testing::Test {
protected:
    BulletPhysicsServer *ps = nullptr;
    RID space;

    void SetUp() override {
        ps = memnew(BulletPhysicsServer);
        ps->init();
        space = ps->space_create();
        ps->space_set_active(space, true);
    }
    void TearDown() override {
        ps->finish();
        memdelete(ps);
    }

    RID shape(PhysicsServer::ShapeType p_type, const Variant &p_data) {
        const RID s = ps->shape_create(p_type);
        ps->shape_set_data(s, p_data);
        return s;
    }
    RID body(PhysicsServer::BodyMode p_mode, RID p_shape, const Vector3 &p_origin) {
        const RID b = ps->body_create(p_mode, false);
        ps->body_add_shape(b, p_shape, Transform(), false);
        ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_origin));
        ps->body_set_space(b, space);
        return b;
    }
    RID floor_plane() {
        return body(PhysicsServer::BODY_MODE_STATIC, shape(PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, 0)), Vector3());
    }
    void run(float p_seconds) {
        const int steps = (int)(p_seconds * 60.0f + 0.5f);
        for (int i = 0; i < steps; i++) {
            ps->flush_queries();
            ps->step(1.0f / 60.0f);
        }
    }
    Vector3 origin_of(RID p_body) {
        return ((Transform)ps->body_get_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM)).origin;
    }
};

#endif // VEXEL_TESTS_BULLET_TEST_UTILS_H
