#ifndef VEXEL_TESTS_JOINT_TEST_FIXTURE_H
#define VEXEL_TESTS_JOINT_TEST_FIXTURE_H

// A built-in 3D server with one active space, no gravity and no damping unless a test asks, and
// helpers to place boxes and step at 60 Hz.

#include <gtest/gtest.h>

#include "servers/physics/physics_server_sw.h"

class JointTest : public testing::Test {
protected:
    using P = PhysicsServer;
    static constexpr float STEP = 1.0f / 60.0f;

    PhysicsServerSW *ps = nullptr;
    RID space;

    void SetUp() override {
        ps = memnew(PhysicsServerSW);
        ps->init();
        space = ps->space_create();
        ps->space_set_active(space, true);
        ps->area_set_param(space, P::AREA_PARAM_GRAVITY, 0.0f);
        ps->area_set_param(space, P::AREA_PARAM_LINEAR_DAMP, 0.0f);
        ps->area_set_param(space, P::AREA_PARAM_ANGULAR_DAMP, 0.0f);
    }
    void TearDown() override {
        ps->finish();
        memdelete(ps);
    }

    void set_gravity(float p_gravity) { ps->area_set_param(space, P::AREA_PARAM_GRAVITY, p_gravity); }

    // A box of mass 1 (or a body without shapes when p_half is zero), awake for good.
    RID body(P::BodyMode p_mode, const Transform &p_xform, const Vector3 &p_half = Vector3(0.5f, 0.5f, 0.5f)) {
        const RID b = ps->body_create(p_mode, false);
        if (p_half != Vector3()) {
            const RID box = ps->shape_create(P::SHAPE_BOX);
            ps->shape_set_data(box, p_half);
            ps->body_add_shape(b, box, Transform(), false);
        }
        ps->body_set_state(b, P::BODY_STATE_TRANSFORM, p_xform);
        ps->body_set_state(b, P::BODY_STATE_CAN_SLEEP, false);
        ps->body_set_space(b, space);
        return b;
    }
    RID body_at(const Vector3 &p_origin, const Vector3 &p_half = Vector3(0.5f, 0.5f, 0.5f)) {
        return body(P::BODY_MODE_RIGID, Transform(Basis(), p_origin), p_half);
    }
    // A static body with no shape, so it touches nothing.
    RID anchor() { return body(P::BODY_MODE_STATIC, Transform(), Vector3()); }

    void run(int p_steps) {
        for (int i = 0; i < p_steps; i++) {
            ps->flush_queries();
            ps->step(STEP);
        }
    }
    Transform xform(RID p_body) { return ps->body_get_state(p_body, P::BODY_STATE_TRANSFORM); }
    Vector3 linear(RID p_body) { return ps->body_get_state(p_body, P::BODY_STATE_LINEAR_VELOCITY); }
    Vector3 angular(RID p_body) { return ps->body_get_state(p_body, P::BODY_STATE_ANGULAR_VELOCITY); }
    void set_linear(RID p_body, const Vector3 &p_v) { ps->body_set_state(p_body, P::BODY_STATE_LINEAR_VELOCITY, p_v); }
    void set_angular(RID p_body, const Vector3 &p_w) {
        ps->body_set_state(p_body, P::BODY_STATE_ANGULAR_VELOCITY, p_w);
    }
    BodySW *body_sw(RID p_body) { return static_cast<BodySW *>(ps->get_collision_object(p_body)); }

    // A frame whose Z axis (the hinge axis) is world Y.
    static Transform y_axis_frame(const Vector3 &p_origin) {
        Basis b;
        b.set_axis(0, Vector3(1, 0, 0));
        b.set_axis(1, Vector3(0, 0, -1));
        b.set_axis(2, Vector3(0, 1, 0));
        return Transform(b, p_origin);
    }
    // The angle a body has turned about world Y, from where its X axis points.
    static float yaw(const Transform &p_xform) {
        const Vector3 x = p_xform.basis.get_axis(0);
        return Math::atan2(-x.z, x.x);
    }
    static bool finite(const Vector3 &p_v) {
        return Math::is_finite(p_v.x) && Math::is_finite(p_v.y) && Math::is_finite(p_v.z);
    }
};

#endif // VEXEL_TESTS_JOINT_TEST_FIXTURE_H
