#ifndef VEXEL_TESTS_SERVERS_PHYSICS_PHYSICS_SERVER_TEST_UTILS_H
#define VEXEL_TESTS_SERVERS_PHYSICS_PHYSICS_SERVER_TEST_UTILS_H

// Helpers of the 3D physics server tests, shared by the built-in server and the Bullet one: a
// receiver of the server's callbacks, and a server with one active space with helpers that make
// shapes and bodies in it and step it at 60 steps a second.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "servers/physics_server.h"
#include "tests/test_utils/report_counter.h"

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

    // A ray and a sweep (the query of a clipped camera) down through two slabs, the upper one
    // excluded together with a body freed before the queries, which the set holds first, so every
    // lookup passes it. The freed body's memory and table slot go to a new body meanwhile, as in a
    // running game. The set keeps its order, so both queries pass the excluded slab and stop on the
    // lower one, the sweep within p_short_by of the touch.
    void expect_exclusions_outlive_a_freed_body(float p_short_by) {
        const RID slab = shape(PhysicsServer::SHAPE_BOX, Vector3(5, 0.5f, 5));
        const RID gone = body(PhysicsServer::BODY_MODE_STATIC, slab, Vector3(100, 0, 0));
        const RID top = body(PhysicsServer::BODY_MODE_STATIC, slab, Vector3(0, 3, 0));
        const RID bottom = body(PhysicsServer::BODY_MODE_STATIC, slab, Vector3(0, -3, 0));
        Set<RID> exclude;
        exclude.insert(gone);
        exclude.insert(top);
        ps->free(gone);
        const RID newcomer = body(PhysicsServer::BODY_MODE_STATIC, slab, Vector3(-100, 0, 0));
        ps->flush_queries();
        EXPECT_TRUE(exclude.has(top));
        EXPECT_FALSE(exclude.has(newcomer));

        PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
        ASSERT_NE(state, nullptr);
        PhysicsDirectSpaceState::RayResult hit;
        ASSERT_TRUE(state->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), hit, exclude));
        EXPECT_EQ(hit.rid, bottom);
        EXPECT_NEAR(hit.position.y, -2.5f, 1e-3f);

        // A box of half size 0.25 from 10 down by 20 meets the bottom slab's top (-2.5) after 12.25.
        const RID probe = shape(PhysicsServer::SHAPE_BOX, Vector3(0.25f, 0.25f, 0.25f));
        const float touch = 12.25f / 20;
        float safe = -1, unsafe = -1;
        ASSERT_TRUE(state->cast_motion(probe, Transform(Basis(), Vector3(0, 10, 0)), Vector3(0, -20, 0), 0, safe,
                                       unsafe, exclude));
        EXPECT_LE(safe, touch);
        EXPECT_GE(safe, touch - p_short_by);
        EXPECT_GE(unsafe, safe);

        exclude.erase(gone); // found by the id it carries, though its record is gone
        EXPECT_EQ(exclude.size(), 1);
        EXPECT_TRUE(exclude.has(top));
    }

    // Freeing an RID again, after its memory and table slot went to a new object, is refused and
    // leaves the new object alone.
    void expect_a_second_free_to_leave_the_next_object(const char *p_report) {
        const RID slab = shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1));
        const RID first = body(PhysicsServer::BODY_MODE_STATIC, slab, Vector3());
        ps->free(first);
        const RID next = body(PhysicsServer::BODY_MODE_STATIC, slab, Vector3(0, 7, 0));
        {
            ReportCounter reports;
            ps->free(first);
            ASSERT_EQ(reports.count(), 1);
            EXPECT_EQ(reports.last().message, p_report);
        }
        EXPECT_EQ(ps->body_get_space(next), space);
        EXPECT_EQ(origin_of(next), Vector3(0, 7, 0));
        ps->free(next);
    }

    // Sweeps from the origin along +z toward a wall across the path, each first touched at a
    // fraction worked out by hand: the safe fraction stops before the touch (and within
    // p_short_by of it), and the shape placed there overlaps nothing. Both the shape query
    // (cast_motion) and a kinematic body of the shape (body_test_motion) are checked. Two walls
    // are thinner than the searched steps: a sweep that tested only where its steps put the shape
    // would pass through them.
    void expect_sweeps_stop_before_walls(float p_short_by) {
        struct Case {
            const char *what;
            PhysicsServer::ShapeType type;
            Variant data;
            float length;    // of the motion along +z
            float wall_half; // the wall's half thickness; it spans 10 x 10 across the path
            float wall_face; // z of the face toward the shape
            float touch;     // fraction of the motion where the shape meets that face
        };
        const Case cases[] = {
                // The arm's sphere, radius 0.5: its front meets the face at 3 after 2.5.
                {"sphere, wall 3 away", PhysicsServer::SHAPE_SPHERE, 0.5f, 6, 0.5f, 3, 2.5f / 6},
                {"sphere, wall 0.1 thick", PhysicsServer::SHAPE_SPHERE, 0.5f, 10, 0.05f, 2.95f, 2.45f / 10},
                // A plate 0.02 thick, as flat as a camera's near plane, against a wall of 0.5.
                {"plate, wall 0.5 thick", PhysicsServer::SHAPE_BOX, Vector3(1, 1, 0.01f), 8, 0.25f, 3, 2.99f / 8},
        };
        PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
        ASSERT_NE(state, nullptr);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const RID probe = shape(c.type, c.data);
            const RID wall = body(PhysicsServer::BODY_MODE_STATIC,
                                  shape(PhysicsServer::SHAPE_BOX, Vector3(5, 5, c.wall_half)),
                                  Vector3(0, 0, c.wall_face + c.wall_half));
            const Vector3 motion(0, 0, c.length);
            ps->flush_queries();

            float safe = -1, unsafe = -1;
            ASSERT_TRUE(state->cast_motion(probe, Transform(), motion, 0, safe, unsafe));
            EXPECT_LE(safe, c.touch);
            EXPECT_GE(safe, c.touch - p_short_by);
            EXPECT_GE(unsafe, safe);
            PhysicsDirectSpaceState::ShapeResult overlaps[4];
            EXPECT_EQ(state->intersect_shape(probe, Transform(Basis(), motion * safe), 0, overlaps, 4), 0);

            const RID mover = body(PhysicsServer::BODY_MODE_KINEMATIC, probe, Vector3());
            ps->flush_queries();
            PhysicsServer::MotionResult result;
            EXPECT_TRUE(ps->body_test_motion(mover, Transform(), motion, true, &result, true, Set<RID>()));
            EXPECT_EQ(result.collider_rid, wall);
            EXPECT_LE(result.collision_safe_fraction, c.touch);
            EXPECT_GE(result.collision_safe_fraction, c.touch - p_short_by);
            EXPECT_LE(result.motion.z, c.length * c.touch + 0.001f); // at most touching, within the margin
            EXPECT_EQ(state->intersect_shape(probe, Transform(Basis(), motion * result.collision_safe_fraction), 0,
                                             overlaps, 4, Set<RID>(), 0xFFFFFFFF, true, false),
                      0);
            ps->free(mover);
            ps->free(wall);
        }
    }
};

#endif // VEXEL_TESTS_SERVERS_PHYSICS_PHYSICS_SERVER_TEST_UTILS_H
