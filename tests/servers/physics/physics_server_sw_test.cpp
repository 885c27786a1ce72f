#include "servers/physics/physics_server_sw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

// Records the calls the server makes to it (monitor and force-integration callbacks).
class Receiver : public Object {
public:
    struct Call {
        StringName method;
        std::vector<Variant> args;
    };
    std::vector<Call> calls;
    std::function<void()> on_call; // runs inside the callback

    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override {
        Call c;
        c.method = p_method;
        for (int i = 0; i < p_argcount; i++) {
            c.args.push_back(*p_args[i]);
        }
        calls.push_back(c);
        r_error.error = Variant::CallError::CALL_OK;
        if (on_call) {
            on_call();
        }
        return Variant();
    }
};

class PhysicsServerSWTest : public testing::Test {
protected:
    PhysicsServerSW *ps = nullptr;
    RID space;

    void SetUp() override {
        ps = memnew(PhysicsServerSW);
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
    RID floor_plane() { return body(PhysicsServer::BODY_MODE_STATIC, shape(PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, 0)), Vector3()); }
    void run(float p_seconds) {
        const int steps = (int)(p_seconds * 60.0f + 0.5f);
        for (int i = 0; i < steps; i++) {
            ps->flush_queries();
            ps->step(1.0f / 60.0f);
        }
    }
    Vector3 origin_of(RID p_body) { return ((Transform)ps->body_get_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM)).origin; }
    bool sleeping(RID p_body) { return ps->body_get_state(p_body, PhysicsServer::BODY_STATE_SLEEPING); }
};

TEST_F(PhysicsServerSWTest, BodiesFallOntoAPlaneAndRest) {
    floor_plane();
    const RID sphere = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(0, 3, 0));
    const RID box = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                         Vector3(3, 2, 0));
    run(0.5f);
    // Free fall under 9.80665 with the default damping of 0.1: y = 3 - 1.246 after 30 steps.
    EXPECT_NEAR(origin_of(sphere).y, 1.7535f, 0.001f);
    run(2.5f);
    // At rest each sits on the plane, sunk at most the allowed penetration (0.01).
    EXPECT_NEAR(origin_of(sphere).y, 0.5f, 0.015f);
    EXPECT_NEAR(origin_of(sphere).x, 0.0f, 0.01f);
    EXPECT_NEAR(origin_of(box).y, 0.5f, 0.015f);
    EXPECT_NEAR(origin_of(box).x, 3.0f, 0.01f);
    const Transform box_xform = ps->body_get_state(box, PhysicsServer::BODY_STATE_TRANSFORM);
    EXPECT_NEAR(box_xform.basis.get_axis(1).y, 1.0f, 1e-3f);
}

} // namespace
