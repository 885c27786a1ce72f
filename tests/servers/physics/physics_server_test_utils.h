#ifndef VEXEL_TESTS_SERVERS_PHYSICS_PHYSICS_SERVER_TEST_UTILS_H
#define VEXEL_TESTS_SERVERS_PHYSICS_PHYSICS_SERVER_TEST_UTILS_H

// Helpers of the 3D physics server tests, shared by the built-in server and the Bullet one: a
// receiver of the server's callbacks, and a server with one active space with helpers that make
// shapes and bodies in it and step it at 60 steps a second.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "servers/physics_server.h"

// Records the calls the server makes to it (monitor and force-integration callbacks).
class CallReceiver : public Object {
public:
    struct Call {
        StringName method;
        std::vector<Variant> args;
    };
    std::vector<Call> calls;
    std::function<void()> on_call; // runs inside the callback, after the call is recorded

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

// S: the server class under test, made and freed by the fixture.
template <class S>
class PhysicsServerFixture : public testing::Test {
protected:
    S *ps = nullptr;
    RID space; // active from the start

    void SetUp() override {
        ps = memnew(S);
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
    // A body of one shape at p_origin, in the fixture's space.
    RID body(PhysicsServer::BodyMode p_mode, RID p_shape, const Vector3 &p_origin) {
        const RID b = ps->body_create(p_mode, false);
        ps->body_add_shape(b, p_shape, Transform(), false);
        ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_origin));
        ps->body_set_space(b, space);
        return b;
    }
    // A static plane facing up through the origin.
    RID floor_plane() {
        return body(PhysicsServer::BODY_MODE_STATIC, shape(PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, 0)), Vector3());
    }
    // Steps of 1/60 s, each after the query flush, as the main loop runs them.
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
    bool sleeping(RID p_body) { return ps->body_get_state(p_body, PhysicsServer::BODY_STATE_SLEEPING); }
};

#endif // VEXEL_TESTS_SERVERS_PHYSICS_PHYSICS_SERVER_TEST_UTILS_H
