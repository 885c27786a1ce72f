#ifndef VEXEL_TESTS_PHYSICS_2D_TEST_FIXTURE_H
#define VEXEL_TESTS_PHYSICS_2D_TEST_FIXTURE_H

// A fresh built-in 2D server with one active space per test, and helpers that build the usual
// bodies. Gravity is the default: 98 units/s^2 downwards is (0, 98)... here the default area's
// (0, -1) x 9.80665, so "down" is -y.

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

class Physics2DFixture : public testing::Test {
protected:
    ProjectSettings *settings = nullptr;
    Physics2DServerSW *ps = nullptr;
    RID space;

    void SetUp() override {
        settings = memnew(ProjectSettings);
        ps = memnew(Physics2DServerSW);
        ps->init();
        space = ps->space_create();
        ps->space_set_active(space, true);
    }
    void TearDown() override {
        ps->finish();
        memdelete(ps);
        memdelete(settings);
    }

    RID box_shape(const Vector2 &p_half_extents) {
        const RID s = ps->rectangle_shape_create();
        ps->shape_set_data(s, p_half_extents);
        return s;
    }
    RID circle_shape(real_t p_radius) {
        const RID s = ps->circle_shape_create();
        ps->shape_set_data(s, p_radius);
        return s;
    }
    RID body(Physics2DServer::BodyMode p_mode, RID p_shape, const Vector2 &p_position) {
        const RID b = ps->body_create();
        ps->body_set_mode(b, p_mode);
        ps->body_add_shape(b, p_shape);
        ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, p_position));
        ps->body_set_space(b, space);
        return b;
    }
    Vector2 position(RID p_body) {
        return Transform2D(ps->body_get_state(p_body, Physics2DServer::BODY_STATE_TRANSFORM)).get_origin();
    }
    void frame(float p_step = 1.0f / 60.0f) {
        ps->sync();
        ps->flush_queries();
        ps->end_sync();
        ps->step(p_step);
    }
};

#endif // VEXEL_TESTS_PHYSICS_2D_TEST_FIXTURE_H
