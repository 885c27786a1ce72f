#include "servers/physics/joints/hinge_joint_sw.h"

#include "tests/servers/physics/joints/joint_test_fixture.h"

namespace {

// A door, 1 wide, 2 high and 0.1 thick, its centre at the origin, hinged to the world along its
// left edge (x = -0.5) about world Y.
class HingeJointTest : public JointTest {
protected:
    RID door;
    RID hinge;
    const Vector3 pivot = Vector3(-0.5f, 0, 0);

    void make_door(P::BodyMode p_mode = P::BODY_MODE_RIGID, float p_yaw = 0) {
        door = body(p_mode, Transform(Basis(Vector3(0, 1, 0), p_yaw), Vector3()), Vector3(0.5f, 1, 0.05f));
        hinge = ps->joint_create_hinge(door, y_axis_frame(pivot), RID(), y_axis_frame(pivot));
        ASSERT_TRUE(hinge.is_valid());
    }
    // Turning about the hinge at p_rate: the centre, 0.5 from the axis, moves along -Z.
    void swing(float p_rate) {
        set_angular(door, Vector3(0, p_rate, 0));
        set_linear(door, Vector3(0, p_rate, 0).cross(-pivot));
    }
    HingeJointSW *joint() { return static_cast<HingeJointSW *>(ps->get_joint(hinge)); }
};

TEST_F(HingeJointTest, TurnsAboutItsAxisOnly) {
    make_door();
    swing(2);
    // Turns off the hinge axis, and a push along it, are taken out.
    set_angular(door, Vector3(0.8f, 2, 0.5f));
    set_linear(door, linear(door) + Vector3(0, 1, 0));
    float worst_pivot = 0;
    for (int i = 0; i < 60; i++) {
        run(1);
        worst_pivot = MAX(worst_pivot, (xform(door).xform(Vector3(-0.5f, 0, 0)) - pivot).length());
    }
    EXPECT_LT(worst_pivot, 0.05f);
    EXPECT_GT(xform(door).basis.get_axis(1).dot(Vector3(0, 1, 0)), 0.998f);
    EXPECT_NEAR(angular(door).x, 0.0f, 0.02f);
    EXPECT_NEAR(angular(door).z, 0.0f, 0.02f);
    EXPECT_GT(angular(door).y, 1.0f); // still turning about the hinge
    EXPECT_GT(Math::abs(yaw(xform(door))), 0.5f);
}

TEST_F(HingeJointTest, LimitStateAtEachSide) {
    struct Case {
        const char *name;
        float yaw;
        float lower, upper;
        bool solved;
        float sign;
    };
    const Case cases[] = {
        // Equal limits: active on every step, +1 at or below, -1 above.
        {"turned +0.3 against 0..0", 0.3f, 0, 0, true, -1},
        {"turned -0.3 against 0..0", -0.3f, 0, 0, true, 1},
        {"straight against 0..0", 0, 0, 0, true, 1},
        {"inside -0.5..0.5", 0.3f, -0.5f, 0.5f, false, 0},
        // The defaults (lower pi above upper -pi) mean no limit even with use_limit.
        {"default limits", 2.5f, Math_PI, -Math_PI, false, 0},
    };
    for (const Case &c : cases) {
        make_door(P::BODY_MODE_RIGID, c.yaw);
        ps->hinge_joint_set_flag(hinge, P::HINGE_JOINT_FLAG_USE_LIMIT, true);
        ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_LOWER, c.lower);
        ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_UPPER, c.upper);
        ASSERT_TRUE(joint()->setup(STEP)) << c.name;
        EXPECT_EQ(joint()->is_limit_solved(), c.solved) << c.name;
        EXPECT_EQ(joint()->get_limit_sign(), c.sign) << c.name;
        ps->free(door);
    }
}

TEST_F(HingeJointTest, LimitStopsTheSwing) {
    make_door();
    ps->hinge_joint_set_flag(hinge, P::HINGE_JOINT_FLAG_USE_LIMIT, true);
    ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_LOWER, -0.5f);
    ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_UPPER, 0.5f);
    swing(2); // free, it would turn 2 radians in the second
    float widest = 0;
    for (int i = 0; i < 60; i++) {
        run(1);
        widest = MAX(widest, yaw(xform(door)));
    }
    EXPECT_GT(widest, 0.4f);
    EXPECT_LT(widest, 0.6f);
    // Changing the softness, which the solver does not use, changes nothing.
    ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_SOFTNESS, 16);
    EXPECT_FLOAT_EQ(ps->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_SOFTNESS), 16);
}

// A hinge made through the server alone has the node's motor settings (target 1, at most 1 per
// solve): switching the motor on turns the door at 1 radian per second.
TEST_F(HingeJointTest, MotorStartsFromTheNodeDefaults) {
    make_door();
    EXPECT_FLOAT_EQ(ps->hinge_joint_get_param(hinge, P::HINGE_JOINT_MOTOR_TARGET_VELOCITY), 1.0f);
    EXPECT_FLOAT_EQ(ps->hinge_joint_get_param(hinge, P::HINGE_JOINT_MOTOR_MAX_IMPULSE), 1.0f);
    ps->hinge_joint_set_flag(hinge, P::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
    run(60);
    EXPECT_NEAR(angular(door).y, 1.0f, 0.05f);
    // A small impulse limit holds the motor back: the same door gains little in one step.
    ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_MOTOR_TARGET_VELOCITY, 10);
    ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_MOTOR_MAX_IMPULSE, 0.001f);
    const float before = angular(door).y;
    run(1);
    EXPECT_GT(angular(door).y, before);
    EXPECT_LT(angular(door).y, before + 0.5f);
}

// A body that cannot turn (a character: no inverse inertia) gives the limit a zero effective-mass
// denominator; the limit is left out instead of pushing an infinite impulse into its velocity.
TEST_F(HingeJointTest, BodyThatCannotTurnGetsNoLimitImpulse) {
    make_door(P::BODY_MODE_CHARACTER, 0.3f);
    ps->hinge_joint_set_flag(hinge, P::HINGE_JOINT_FLAG_USE_LIMIT, true);
    ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_LOWER, 0);
    ps->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_UPPER, 0);
    ps->hinge_joint_set_flag(hinge, P::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
    run(10);
    EXPECT_TRUE(finite(linear(door))) << String(linear(door)).utf8().get_data();
    EXPECT_TRUE(finite(angular(door))) << String(angular(door)).utf8().get_data();
    EXPECT_TRUE(finite(xform(door).origin));
}

TEST_F(HingeJointTest, PivotsAndAxesForm) {
    const RID a = body_at(Vector3());
    const RID b = body_at(Vector3(3, 0, 0));
    struct Case {
        const char *name;
        Vector3 axis_a, axis_b;
        Vector3 column0, column1; // of frame A
        Vector3 b_column0;        // of frame B
    };
    const Case cases[] = {
        // Along A's X axis: -Z and Y of A's basis.
        {"along X", Vector3(1, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(0, 0, -1)},
        // Opposite axes: B's first column is A's turned half about Y.
        {"opposite", Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0)},
    };
    for (const Case &c : cases) {
        const RID j = ps->joint_create_hinge_simple(a, Vector3(1, 0, 0), c.axis_a, b, Vector3(-1, 0, 0), c.axis_b);
        const HingeJointSW *h = static_cast<HingeJointSW *>(ps->get_joint(j));
        EXPECT_TRUE(h->get_frame_a().basis.get_axis(0).is_equal_approx(c.column0)) << c.name;
        EXPECT_TRUE(h->get_frame_a().basis.get_axis(1).is_equal_approx(c.column1)) << c.name;
        EXPECT_TRUE(h->get_frame_a().basis.get_axis(2).is_equal_approx(c.axis_a)) << c.name;
        EXPECT_TRUE(h->get_frame_b().basis.get_axis(0).is_equal_approx(c.b_column0)) << c.name;
        EXPECT_TRUE(h->get_frame_b().basis.get_axis(2).is_equal_approx(-c.axis_b)) << c.name;
        EXPECT_EQ(h->get_frame_a().origin, Vector3(1, 0, 0));
        EXPECT_EQ(h->get_frame_b().origin, Vector3(-1, 0, 0));
        ps->free(j);
    }
}

} // namespace
