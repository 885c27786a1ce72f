// The joint operations of the built-in 3D server: creation and its checks, the joint-wide and
// per-kind accessors, and what freeing, moving and stepping do to joints.
#include "servers/physics/physics_server_sw.h"

#include "core/object/class_db.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "tests/servers/physics/joints/joint_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

using PhysicsServerSWJointsTest = JointTest;

TEST_F(PhysicsServerSWJointsTest, CreationChecksItsBodies) {
    const RID a = body_at(Vector3());
    const RID loose = ps->body_create(P::BODY_MODE_RIGID, false); // in no space
    struct Case {
        const char *name;
        RID body_a, body_b;
        const char *error;
    };
    const Case cases[] = {
        {"no body A", RID(), a, "Condition \"!body_A\" is true. Returned: RID()"},
        {"freed body A", ps->shape_create(P::SHAPE_BOX), a, "Condition \"!body_A\" is true. Returned: RID()"},
        {"world, body A in no space", loose, RID(), "Condition \"!body_A->get_space()\" is true. Returned: RID()"},
        {"body B not a body", a, space, "Condition \"!body_B\" is true. Returned: RID()"},
        {"a body to itself", a, a, "Condition \"body_A == body_B\" is true. Returned: RID()"},
    };
    const char *creations[] = {"joint_create_pin",    "joint_create_hinge",      "joint_create_hinge_simple",
                               "joint_create_slider", "joint_create_cone_twist", "joint_create_generic_6dof"};
    for (const Case &c : cases) {
        for (int kind = 0; kind < 6; kind++) {
            ReportCounter reports;
            RID j;
            switch (kind) {
            case 0:
                j = ps->joint_create_pin(c.body_a, Vector3(), c.body_b, Vector3());
                break;
            case 1:
                j = ps->joint_create_hinge(c.body_a, Transform(), c.body_b, Transform());
                break;
            case 2:
                j = ps->joint_create_hinge_simple(c.body_a, Vector3(), Vector3(0, 1, 0), c.body_b, Vector3(),
                                                  Vector3(0, 1, 0));
                break;
            case 3:
                j = ps->joint_create_slider(c.body_a, Transform(), c.body_b, Transform());
                break;
            case 4:
                j = ps->joint_create_cone_twist(c.body_a, Transform(), c.body_b, Transform());
                break;
            default:
                j = ps->joint_create_generic_6dof(c.body_a, Transform(), c.body_b, Transform());
                break;
            }
            EXPECT_FALSE(j.is_valid()) << c.name << " " << creations[kind];
            ASSERT_EQ(reports.count(), 1) << c.name << " " << creations[kind];
            EXPECT_EQ(reports.last().error, c.error) << creations[kind];
            EXPECT_EQ(reports.last().function, creations[kind]);
            EXPECT_EQ(reports.last().file, "servers/physics/physics_server_sw.cpp");
        }
    }
    // Nothing was made: neither body takes part in any constraint.
    EXPECT_TRUE(body_sw(a)->get_constraint_map().empty());
    EXPECT_TRUE(body_sw(loose)->get_constraint_map().empty());
}

TEST_F(PhysicsServerSWJointsTest, EveryKindReportsItsTypeAndWrongKindsAreRefused) {
    const RID a = body_at(Vector3());
    const RID b = body_at(Vector3(3, 0, 0));
    const RID joints[] = {
        ps->joint_create_pin(a, Vector3(), b, Vector3()),
        ps->joint_create_hinge(a, Transform(), b, Transform()),
        ps->joint_create_slider(a, Transform(), b, Transform()),
        ps->joint_create_cone_twist(a, Transform(), b, Transform()),
        ps->joint_create_generic_6dof(a, Transform(), b, Transform()),
    };
    for (int kind = 0; kind < 5; kind++) {
        EXPECT_EQ(ps->joint_get_type(joints[kind]), P::JointType(kind));
    }
    EXPECT_EQ(ps->joint_get_type(
                  ps->joint_create_hinge_simple(a, Vector3(), Vector3(0, 1, 0), b, Vector3(), Vector3(0, 1, 0))),
              P::JOINT_HINGE);

    // A setter on a joint of another kind reports the kind and changes nothing; a getter answers 0.
    ReportCounter reports;
    ps->hinge_joint_set_param(joints[0], P::HINGE_JOINT_BIAS, 5);
    EXPECT_EQ(reports.last().error, "Condition \"joint->get_type() != JOINT_HINGE\" is true.");
    EXPECT_FLOAT_EQ(ps->pin_joint_get_param(joints[0], P::PIN_JOINT_BIAS), 0.3f);
    EXPECT_EQ(ps->slider_joint_get_param(joints[3], P::SLIDER_JOINT_LINEAR_LIMIT_UPPER), 0);
    EXPECT_EQ(reports.last().error, "Condition \"joint->get_type() != JOINT_SLIDER\" is true. Returned: 0");
    ps->slider_joint_set_param(joints[2], P::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 4);
    EXPECT_FLOAT_EQ(ps->slider_joint_get_param(joints[2], P::SLIDER_JOINT_LINEAR_LIMIT_UPPER), 4);
    EXPECT_EQ(ps->pin_joint_get_local_a(joints[1]), Vector3());
    EXPECT_EQ(reports.last().error, "Condition \"joint->get_type() != JOINT_PIN\" is true. Returned: Vector3()");
    EXPECT_FALSE(ps->hinge_joint_get_flag(joints[4], P::HINGE_JOINT_FLAG_USE_LIMIT));
    EXPECT_EQ(reports.last().error, "Condition \"joint->get_type() != JOINT_HINGE\" is true. Returned: false");
    EXPECT_EQ(reports.count(), 4);
    // Values the kind does not know are ignored and read 0.
    ps->pin_joint_set_param(joints[0], P::PinJointParam(7), 9);
    EXPECT_EQ(ps->pin_joint_get_param(joints[0], P::PinJointParam(7)), 0);
    ps->slider_joint_set_param(joints[2], P::SLIDER_JOINT_MAX, 9);
    EXPECT_EQ(ps->slider_joint_get_param(joints[2], P::SLIDER_JOINT_MAX), 0);
    EXPECT_EQ(reports.count(), 4);
}

TEST_F(PhysicsServerSWJointsTest, HandlesThatNameNoJoint) {
    const RID a = body_at(Vector3());
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *error;
    };
    const Case cases[] = {
        {"joint_get_type", [&] { EXPECT_EQ(ps->joint_get_type(a), P::JOINT_PIN); },
         "Condition \"!joint\" is true. Returned: JOINT_PIN"},
        {"joint_get_solver_priority", [&] { EXPECT_EQ(ps->joint_get_solver_priority(a), 0); },
         "Condition \"!joint\" is true. Returned: 0"},
        {"joint_set_solver_priority", [&] { ps->joint_set_solver_priority(a, 3); }, "Condition \"!joint\" is true."},
        {"joint_is_disabled_collisions_between_bodies",
         [&] { EXPECT_TRUE(ps->joint_is_disabled_collisions_between_bodies(RID())); },
         "Condition \"!joint\" is true. Returned: true"},
        {"pin_joint_get_local_b", [&] { EXPECT_EQ(ps->pin_joint_get_local_b(space), Vector3()); },
         "Condition \"!joint\" is true. Returned: Vector3()"},
        {"hinge_joint_get_flag", [&] { EXPECT_FALSE(ps->hinge_joint_get_flag(a, P::HINGE_JOINT_FLAG_USE_LIMIT)); },
         "Condition \"!joint\" is true. Returned: false"},
        {"generic_6dof_joint_set_flag",
         [&] { ps->generic_6dof_joint_set_flag(a, Vector3::AXIS_X, P::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true); },
         "Condition \"!joint\" is true."},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        c.call();
        ASSERT_EQ(reports.count(), 1) << c.name;
        EXPECT_EQ(reports.last().function, c.name);
        EXPECT_EQ(reports.last().error, c.error) << c.name;
    }
}

TEST_F(PhysicsServerSWJointsTest, SolverPriorityIsStoredAsGiven) {
    const RID a = body_at(Vector3());
    const RID pin = ps->joint_create_pin(a, Vector3(), RID(), Vector3());
    EXPECT_EQ(ps->joint_get_solver_priority(pin), 1);
    for (int priority : {0, -5, 1000000000}) {
        ps->joint_set_solver_priority(pin, priority);
        EXPECT_EQ(ps->joint_get_solver_priority(pin), priority);
    }
    // A huge priority still solves a bounded number of passes: the step returns.
    set_linear(a, Vector3(1, 0, 0));
    run(3);
    EXPECT_LT(xform(a).origin.length(), 0.05f);
}

TEST_F(PhysicsServerSWJointsTest, CollisionsBetweenJoinedBodiesUntilDisabled) {
    const RID a = body_at(Vector3());
    const RID b = body_at(Vector3(0.5f, 0, 0)); // overlapping
    const RID pin = ps->joint_create_pin(a, Vector3(), b, Vector3(-0.5f, 0, 0));
    // The flag starts true, but creation alone adds no exception: the two still collide.
    EXPECT_TRUE(ps->joint_is_disabled_collisions_between_bodies(pin));
    List<RID> exceptions;
    ps->body_get_collision_exceptions(a, &exceptions);
    EXPECT_EQ(exceptions.size(), 0);

    ps->joint_disable_collisions_between_bodies(pin, true);
    exceptions.clear();
    ps->body_get_collision_exceptions(a, &exceptions);
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions.front()->get(), b);
    exceptions.clear();
    ps->body_get_collision_exceptions(b, &exceptions);
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions.front()->get(), a);

    ps->joint_disable_collisions_between_bodies(pin, false);
    EXPECT_FALSE(ps->joint_is_disabled_collisions_between_bodies(pin));
    exceptions.clear();
    ps->body_get_collision_exceptions(a, &exceptions);
    ps->body_get_collision_exceptions(b, &exceptions);
    EXPECT_EQ(exceptions.size(), 0);

    // Freeing one of the bodies takes it out of the other's exceptions: a freed body's RID left
    // there would be ordered against the others by reading the freed record.
    ps->joint_disable_collisions_between_bodies(pin, true);
    const RID c = body_at(Vector3(-0.5f, 0, 0));
    ps->body_add_collision_exception(a, c);
    ps->free(b);
    exceptions.clear();
    ps->body_get_collision_exceptions(a, &exceptions);
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions.front()->get(), c);
    run(2);
}

// Freeing a body frees every joint naming it first: a joint keeps plain pointers to its bodies,
// and a later step, or the joint's own free, would touch the freed body.
TEST_F(PhysicsServerSWJointsTest, FreeingABodyFreesItsJoints) {
    const RID a = body_at(Vector3());
    const RID b = body_at(Vector3(0, -2, 0));
    const RID hinge =
        ps->joint_create_hinge(a, Transform(Basis(), Vector3(0, -1, 0)), b, Transform(Basis(), Vector3(0, 1, 0)));
    const RID pin = ps->joint_create_pin(b, Vector3(), RID(), Vector3(0, -2, 0));
    ASSERT_TRUE(hinge.is_valid());
    ASSERT_TRUE(pin.is_valid());
    EXPECT_EQ(body_sw(b)->get_constraint_map().size(), 2);

    ps->free(a);
    {
        ReportCounter reports;
        EXPECT_EQ(ps->joint_get_solver_priority(hinge), 0); // the hinge went with A
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(ps->joint_get_solver_priority(pin), 1); // B's pin to the world stays
    EXPECT_EQ(body_sw(b)->get_constraint_map().size(), 1);
    set_linear(b, Vector3(1, 0, 0));
    run(10);
    EXPECT_LT((xform(b).origin - Vector3(0, -2, 0)).length(), 0.05f);
    ps->free(b);
    ReportCounter reports;
    ps->free(hinge); // long gone: only reported
    ps->free(pin);
    EXPECT_EQ(reports.count(), 2);
}

// Freeing a space frees its static body, the body B of every joint tying a body to the world:
// those joints go with it, and the body, now in no space, can be freed safely later.
TEST_F(PhysicsServerSWJointsTest, FreeingASpaceFreesTheJointsToItsWorld) {
    const RID a = body_at(Vector3());
    const RID pin = ps->joint_create_pin(a, Vector3(), RID(), Vector3());
    const RID hinge = ps->joint_create_hinge(a, Transform(), RID(), Transform());
    ASSERT_TRUE(hinge.is_valid());
    ps->free(space);
    EXPECT_TRUE(body_sw(a)->get_constraint_map().empty());
    ReportCounter reports;
    EXPECT_EQ(ps->joint_get_type(pin), P::JOINT_PIN);
    EXPECT_EQ(ps->joint_get_type(hinge), P::JOINT_PIN);
    EXPECT_EQ(reports.count(), 2);
    ps->free(a);
    space = ps->space_create(); // for TearDown's sake
}

// A joint keeps its bodies across body_set_space: moved together into another space it still
// holds them; with one left behind it is not solved (and neither body is moved by the other space).
TEST_F(PhysicsServerSWJointsTest, JointsStayAcrossASpaceChange) {
    const RID other = ps->space_create();
    ps->space_set_active(other, true);
    ps->area_set_param(other, P::AREA_PARAM_GRAVITY, 0.0f);
    ps->area_set_param(other, P::AREA_PARAM_LINEAR_DAMP, 0.0f);
    const RID a = body_at(Vector3());
    const RID b = body_at(Vector3(2, 0, 0));
    const RID pin = ps->joint_create_pin(a, Vector3(1, 0, 0), b, Vector3(-1, 0, 0));
    ps->body_set_space(a, other);
    ps->body_set_space(b, other);
    EXPECT_EQ(body_sw(a)->get_constraint_map().size(), 1);
    set_linear(a, Vector3(0, 1, 0));
    run(60);
    // Held together: the pivots meet and both move (the pin shares A's push with B).
    EXPECT_LT((xform(a).xform(Vector3(1, 0, 0)) - xform(b).xform(Vector3(-1, 0, 0))).length(), 0.05f);
    EXPECT_GT(linear(b).y, 0.1f);

    ps->body_set_space(b, space);
    const Vector3 b_velocity = linear(b);
    set_linear(a, Vector3(0, 0, 1));
    run(30);
    EXPECT_EQ(linear(b), b_velocity); // in another space: not pushed by the pin
    EXPECT_NEAR(linear(a).z, 1.0f, 1e-5f);
    EXPECT_EQ(ps->joint_get_type(pin), P::JOINT_PIN);
    ps->free(other);
}

// Nothing to solve: a joint whose bodies are both static or kinematic, and any joint in a step of
// zero length (the terms divide by the step). No velocity may pick up an infinity or a NaN.
TEST_F(PhysicsServerSWJointsTest, NothingIsSolvedWithoutMassOrTime) {
    const RID moving = body(P::BODY_MODE_KINEMATIC, Transform());
    const RID fixed = body(P::BODY_MODE_STATIC, Transform(Basis(), Vector3(3, 0, 0)), Vector3());
    const RID joints[] = {
        ps->joint_create_pin(moving, Vector3(), fixed, Vector3()),
        ps->joint_create_hinge(moving, Transform(), fixed, Transform()),
        ps->joint_create_slider(moving, Transform(), fixed, Transform()),
        ps->joint_create_cone_twist(moving, Transform(), fixed, Transform()),
        ps->joint_create_generic_6dof(moving, Transform(), fixed, Transform()),
    };
    for (const RID &j : joints) {
        EXPECT_FALSE(ps->get_joint(j)->setup(STEP)) << ps->joint_get_type(j);
    }
    // A dynamic body touching the kinematic one would spread whatever landed in its velocity.
    const RID touching = body_at(Vector3(0, 0.9f, 0));
    ps->body_set_state(moving, P::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 0.1f, 0)));
    run(5);
    EXPECT_TRUE(finite(linear(moving)));
    EXPECT_TRUE(finite(angular(moving)));
    EXPECT_TRUE(finite(linear(touching)));
    EXPECT_TRUE(finite(angular(touching)));

    // A zero step: joints are set up for nothing and bodies keep their velocities and places.
    const RID a = body_at(Vector3(0, 5, 0));
    const RID b = body_at(Vector3(3, 5, 0));
    const RID apart[] = {
        ps->joint_create_pin(a, Vector3(), b, Vector3()),
        ps->joint_create_hinge(a, Transform(), b, Transform()),
        ps->joint_create_slider(a, Transform(), b, Transform()),
        ps->joint_create_cone_twist(a, Transform(), b, Transform()),
        ps->joint_create_generic_6dof(a, Transform(), b, Transform()),
    };
    for (const RID &j : apart) {
        EXPECT_FALSE(ps->get_joint(j)->setup(0.0f)) << ps->joint_get_type(j);
        EXPECT_FALSE(ps->get_joint(j)->setup(-STEP)) << ps->joint_get_type(j);
    }
    set_linear(a, Vector3(1, 2, 3));
    for (int i = 0; i < 5; i++) {
        ps->flush_queries();
        ps->step(0.0f);
    }
    EXPECT_EQ(linear(a), Vector3(1, 2, 3));
    EXPECT_EQ(linear(b), Vector3());
    EXPECT_EQ(xform(a).origin, Vector3(0, 5, 0));
    EXPECT_EQ(xform(b).origin, Vector3(3, 5, 0));
}

TEST_F(PhysicsServerSWJointsTest, SoftBodiesAreAcceptedAndInert) {
    ReportCounter reports;
    const RID soft = ps->soft_body_create(false);
    EXPECT_FALSE(soft.is_valid());
    const RID a = body_at(Vector3());
    ps->soft_body_set_space(a, space);
    ps->soft_body_set_total_mass(a, 5);
    ps->soft_body_move_point(a, 3, Vector3(1, 2, 3));
    ps->soft_body_pin_point(a, 0, true);
    EXPECT_EQ(ps->soft_body_get_space(a), RID());
    EXPECT_EQ(ps->soft_body_get_total_mass(a), 0);
    EXPECT_EQ(ps->soft_body_get_point_global_position(a, 3), Vector3());
    EXPECT_FALSE(ps->soft_body_is_point_pinned(a, 0));
    EXPECT_EQ(ps->soft_body_get_state(a, P::BODY_STATE_TRANSFORM), Variant());
    List<RID> exceptions;
    ps->soft_body_get_collision_exceptions(a, &exceptions);
    EXPECT_EQ(exceptions.size(), 0);
    EXPECT_EQ(reports.count(), 0);
    // The body itself is untouched.
    EXPECT_EQ(ps->body_get_space(a), space);
}

// Scripts see the joint methods and their constants (as plain integers), but not the operations
// left unbound, nor the 6DOF spring values.
TEST_F(PhysicsServerSWJointsTest, JointMethodsAndConstantsForScripts) {
    for (const char *method :
         {"joint_create_pin", "pin_joint_get_local_b", "joint_create_hinge", "hinge_joint_get_flag",
          "joint_create_slider", "joint_create_cone_twist", "joint_get_type", "joint_set_solver_priority",
          "joint_create_generic_6dof", "generic_6dof_joint_get_flag"}) {
        EXPECT_TRUE(ClassDB::has_method("PhysicsServer", method)) << method;
    }
    for (const char *method : {"joint_create_hinge_simple", "joint_disable_collisions_between_bodies",
                               "joint_is_disabled_collisions_between_bodies", "soft_body_create"}) {
        EXPECT_FALSE(ClassDB::has_method("PhysicsServer", method)) << method;
    }
    struct Constant {
        const char *name;
        int value;
    };
    const Constant constants[] = {
        {"JOINT_6DOF", 4},
        {"PIN_JOINT_IMPULSE_CLAMP", 2},
        {"HINGE_JOINT_MOTOR_MAX_IMPULSE", 7},
        {"HINGE_JOINT_FLAG_ENABLE_MOTOR", 1},
        {"SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING", 21},
        {"SLIDER_JOINT_MAX", 22},
        {"CONE_TWIST_JOINT_RELAXATION", 4},
        {"G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT", 6},
        {"G6DOF_JOINT_ANGULAR_LOWER_LIMIT", 10},
        {"G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT", 18},
        {"G6DOF_JOINT_FLAG_ENABLE_MOTOR", 4},
        {"G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR", 5},
    };
    for (const Constant &c : constants) {
        bool valid = false;
        EXPECT_EQ(ClassDB::get_integer_constant("PhysicsServer", c.name, &valid), c.value) << c.name;
        EXPECT_TRUE(valid) << c.name;
        EXPECT_EQ(ClassDB::get_integer_constant_enum("PhysicsServer", c.name), StringName()) << c.name;
    }
    for (const char *name : {"G6DOF_JOINT_LINEAR_SPRING_STIFFNESS", "G6DOF_JOINT_ANGULAR_SPRING_EQUILIBRIUM_POINT",
                             "G6DOF_JOINT_FLAG_ENABLE_ANGULAR_SPRING", "G6DOF_JOINT_FLAG_ENABLE_LINEAR_SPRING"}) {
        bool valid = true;
        (void)ClassDB::get_integer_constant("PhysicsServer", name, &valid);
        EXPECT_FALSE(valid) << name;
    }
}

} // namespace
