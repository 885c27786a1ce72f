/*
 * Exercises pin, hinge, slider, cone twist and six-degree joints through the Bullet physics
 * server, joining two bodies or one body and the world. Some tests read parameters back; others
 * step the simulation with run() and measure where the bodies end up, since a stored value does
 * not prove that the constraint acts. Bodies, shapes, the space and the server come from the base
 * fixture, and an empty RID as body B means the world. Refusals are checked with a ReportCounter
 * whose scope is kept around the calls in question, so moving a call into or out of that scope
 * changes the expected count.
 */
#include "modules/bullet/joint_bullet.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/modules/bullet/bullet_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using PS = PhysicsServer;

class BulletJointTest : public BulletPhysicsServerTest {
protected:
    // A sphere of radius 0.25 with a shape of its own. On a surface at y = 0 its origin therefore
    // rests at y = 0.25.
    RID ball(const Vector3 &p_origin) {
        return body(PS::BODY_MODE_RIGID, shape(PS::SHAPE_SPHERE, 0.25f), p_origin);
    }
    // The body's turn about the world Z axis, from where its X axis points.
    float angle_about_z(RID p_body) {
        const Basis b = ((Transform)ps->body_get_state(p_body, PS::BODY_STATE_TRANSFORM)).basis;
        // An unturned body has its X axis at (1, 0), which gives 0. A body hanging out to the
        // right that swings down by 0.3 radians has it near (0.96, -0.30), which gives -0.3. The
        // result stays within -pi to pi.
        return std::atan2(b.get_axis(0).y, b.get_axis(0).x);
    }
};

TEST_F(BulletJointTest, PinnedPendulumKeepsItsDistanceToTheAnchor) {
    // Pivot one unit left of the body: the world anchor is (0, 5, 0), the swing radius 1.
    const RID bob = ball(Vector3(1, 5, 0));
    // The pivot is in the body's own space, and the anchor follows from it: (1, 5, 0) + (-1, 0,
    // 0). The zero vector passed for the missing body B does not move the anchor to the origin.
    const RID pin = ps->joint_create_pin(bob, Vector3(-1, 0, 0), RID(), Vector3());
    ASSERT_TRUE(pin.is_valid());
    EXPECT_EQ(ps->joint_get_type(pin), PS::JOINT_PIN);
    float lowest = 5.0f;
    // 90 steps of 1/60 are 1.5 seconds. The distance is checked after each of them, because a
    // check at the end would miss a pin that gives way during the swing.
    for (int i = 0; i < 90; i++) {
        run(1.0f / 60.0f);
        const Vector3 at = origin_of(bob);
        // Bullet's pin corrects its drift a fraction per step: at the fastest point of the swing
        // the ball (sphere inertia) lags a few hundredths outward.
        EXPECT_NEAR(at.distance_to(Vector3(0, 5, 0)), 1.0f, 0.03f) << "step " << i;
        lowest = MIN(lowest, at.y);
    }
    // With radius 1 the lowest possible point is near y = 4, so 4.2 asks for most of the drop.
    EXPECT_LT(lowest, 4.2f); // it did swing down, not just hang where it started
}

TEST_F(BulletJointTest, PinPivotsFollowTheBodiesScale) {
    const RID a = ball(Vector3(0, 5, 0));
    const RID b = ball(Vector3(2, 5, 0));
    const Transform doubled(Basis().scaled(Vector3(2, 2, 2)), Vector3(0, 5, 0));
    // Both bodies are scaled before the joint is made, because the scale is worked into the pivots
    // at creation.
    ps->body_set_state(a, PS::BODY_STATE_TRANSFORM, doubled);
    ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Transform(doubled.basis, Vector3(2, 5, 0)));
    const RID two = ps->joint_create_pin(a, Vector3(0.5f, 0, 0), b, Vector3(-0.5f, 0, 0));
    // 0.5 * 2 = 1, on both sides.
    EXPECT_EQ(ps->pin_joint_get_local_a(two), Vector3(1, 0, 0));
    EXPECT_EQ(ps->pin_joint_get_local_b(two), Vector3(-1, 0, 0));
    // The same scaled body joined to the world: here the pivot is kept at 0.5 and the scale is not
    // applied.
    const RID one = ps->joint_create_pin(a, Vector3(0.5f, 0, 0), RID(), Vector3());
    EXPECT_EQ(ps->pin_joint_get_local_a(one), Vector3(0.5f, 0, 0));

    ps->pin_joint_set_local_b(two, Vector3(0, 3, 0)); // stored as given, no scaling
    EXPECT_EQ(ps->pin_joint_get_local_b(two), Vector3(0, 3, 0));

    struct Case {
        PS::PinJointParam param;
        float fresh; // Bullet's own default
    } cases[] = {{PS::PIN_JOINT_BIAS, 0.3f}, {PS::PIN_JOINT_DAMPING, 1.0f}, {PS::PIN_JOINT_IMPULSE_CLAMP, 0.0f}};
    // The default is read before the write. 0.75 differs from all three defaults, so a write that
    // did nothing would be noticed.
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(ps->pin_joint_get_param(two, c.param), c.fresh) << c.param;
        ps->pin_joint_set_param(two, c.param, 0.75f);
        EXPECT_FLOAT_EQ(ps->pin_joint_get_param(two, c.param), 0.75f) << c.param;
    }
    ReportCounter reports;
    ps->pin_joint_set_param(two, PS::PinJointParam(3), 5.0f); // nothing to set, nothing said
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(BulletJointTest, HingeLimitStopsTheSwingAndAFreeHingeDoesNot) {
    // Hinge axis: the frame's Z, at the world point (0, 5, 0); the body hangs out to the right.
    const RID limited = ball(Vector3(1, 5, 0));
    // Ten units away along the hinge axis, so the two bodies swing alike without touching each
    // other.
    const RID free = ball(Vector3(1, 5, 10));
    // An identity basis keeps the hinge axis on world Z, and the offset puts the hinge one unit
    // left of the body, at x = 0.
    const Transform frame(Basis(), Vector3(-1, 0, 0));
    const RID hinge = ps->joint_create_hinge(limited, frame, RID(), Transform());
    const RID free_hinge = ps->joint_create_hinge(free, frame, RID(), Transform());
    ps->hinge_joint_set_param(hinge, PS::HINGE_JOINT_LIMIT_LOWER, -0.3f);
    ps->hinge_joint_set_param(hinge, PS::HINGE_JOINT_LIMIT_UPPER, 0.3f);
    EXPECT_NEAR(ps->hinge_joint_get_param(hinge, PS::HINGE_JOINT_LIMIT_LOWER), -0.3f, 1e-5f);
    EXPECT_NEAR(ps->hinge_joint_get_param(hinge, PS::HINGE_JOINT_LIMIT_UPPER), 0.3f, 1e-5f);
    ps->hinge_joint_set_param(free_hinge, PS::HINGE_JOINT_LIMIT_LOWER, -0.3f);
    ps->hinge_joint_set_param(free_hinge, PS::HINGE_JOINT_LIMIT_UPPER, 0.3f);
    // The free hinge gets the same limits first and loses them here. As the getter cannot tell the
    // two hinges apart, the difference has to be shown by the swing below.
    ps->hinge_joint_set_flag(free_hinge, PS::HINGE_JOINT_FLAG_USE_LIMIT, false);
    EXPECT_TRUE(ps->hinge_joint_get_flag(free_hinge, PS::HINGE_JOINT_FLAG_USE_LIMIT)); // always answers true

    // Swinging down from the right turns the bodies clockwise, so the angles go negative and the
    // minimum is the deepest turn reached.
    float lowest_limited = 0, lowest_free = 0;
    for (int i = 0; i < 120; i++) {
        run(1.0f / 60.0f);
        lowest_limited = MIN(lowest_limited, angle_about_z(limited));
        lowest_free = MIN(lowest_free, angle_about_z(free));
    }
    // The deepest angle over all steps: the body may overshoot the limit of -0.3 a little when it
    // hits it, but by less than 0.06.
    EXPECT_GT(lowest_limited, -0.36f);
    EXPECT_NEAR(angle_about_z(limited), -0.3f, 0.05f); // resting on the lower limit
    // Straight down is about -1.57, so -1.2 lies far past the limit the other hinge obeys.
    EXPECT_LT(lowest_free, -1.2f);
    EXPECT_NEAR(origin_of(limited).distance_to(Vector3(0, 5, 0)), 1.0f, 0.02f);
}

TEST_F(BulletJointTest, HingeParametersFlagsAndTheUnmappedBias) {
    // The simple form takes a pivot and an axis in place of a whole frame. With no body B, its
    // last two vectors can stay zero.
    const RID hinge = ps->joint_create_hinge_simple(ball(Vector3(0, 5, 0)), Vector3(), Vector3(0, 0, 1), RID(),
                                                    Vector3(), Vector3());
    ASSERT_TRUE(hinge.is_valid());
    struct Case {
        PS::HingeJointParam param;
        float value;
    } cases[] = {{PS::HINGE_JOINT_LIMIT_BIAS, 0.5f},
                 {PS::HINGE_JOINT_LIMIT_SOFTNESS, 0.7f},
                 {PS::HINGE_JOINT_LIMIT_RELAXATION, 0.8f},
                 {PS::HINGE_JOINT_MOTOR_TARGET_VELOCITY, 2.0f},
                 {PS::HINGE_JOINT_MOTOR_MAX_IMPULSE, 3.0f}};
    // The values all differ, so a getter that answered with another parameter's value would be
    // caught.
    for (const Case &c : cases) {
        ps->hinge_joint_set_param(hinge, c.param, c.value);
        EXPECT_FLOAT_EQ(ps->hinge_joint_get_param(hinge, c.param), c.value) << c.param;
    }
    // The loop above has set the motor's velocity and impulse, and that alone does not switch the
    // motor on.
    EXPECT_FALSE(ps->hinge_joint_get_flag(hinge, PS::HINGE_JOINT_FLAG_ENABLE_MOTOR));
    ps->hinge_joint_set_flag(hinge, PS::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
    EXPECT_TRUE(ps->hinge_joint_get_flag(hinge, PS::HINGE_JOINT_FLAG_ENABLE_MOTOR));

    // The bias has no Bullet value: a warning the first time in the run (this test is its only
    // caller), never again, and it reads 0 without one.
    ReportCounter reports;
    ps->hinge_joint_set_param(hinge, PS::HINGE_JOINT_BIAS, 0.4f);
    ps->hinge_joint_set_param(hinge, PS::HINGE_JOINT_BIAS, 0.4f);
    // At most one, not exactly one: if the test is repeated in the same process, the warning has
    // already been given and the count is 0.
    EXPECT_LE(reports.count(), 1);
    if (reports.count() == 1) {
        EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
        EXPECT_EQ(reports.last().error, "This method has been deprecated and will be removed in the future.");
        EXPECT_EQ(reports.last().message, "The HingeJoint parameter 0 is deprecated.");
        EXPECT_EQ(reports.last().function, "set_param");
    }
    // Cleared so that the count below covers the read alone, which does not warn.
    reports.clear();
    EXPECT_EQ(ps->hinge_joint_get_param(hinge, PS::HINGE_JOINT_BIAS), 0.0f);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(BulletJointTest, SliderKeepsItsBodyOnTheAxisWithinTheLinearLimits) {
    // The frame's X axis (the slider's) turned to point up: the body slides vertically only.
    const RID slid = ball(Vector3(3, 5, 1));
    // A quarter turn about Z takes the X axis (1, 0, 0) to (0, 1, 0). The limits below are
    // therefore heights relative to the starting point.
    const RID slider =
            ps->joint_create_slider(slid, Transform(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3()), RID(), Transform());
    ASSERT_TRUE(slider.is_valid());
    ps->slider_joint_set_param(slider, PS::SLIDER_JOINT_LINEAR_LIMIT_LOWER, -0.5f);
    ps->slider_joint_set_param(slider, PS::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 0.5f);
    ps->body_apply_central_impulse(slid, Vector3(2, 0, 2)); // sideways: the slider refuses it
    // Long enough to fall to the lower limit and settle there: 5 - 0.5 = 4.5.
    run(2.0f);
    const Vector3 at = origin_of(slid);
    EXPECT_NEAR(at.y, 4.5f, 0.03f);
    // X and Z still have their starting values although the impulse pushed along both.
    EXPECT_NEAR(at.x, 3.0f, 0.03f);
    EXPECT_NEAR(at.z, 1.0f, 0.03f);
}

TEST_F(BulletJointTest, SliderParametersReadBackAndRefuseOtherKinds) {
    const RID slider = ps->joint_create_slider(ball(Vector3(0, 5, 0)), Transform(), RID(), Transform());
    // Goes through the parameters by number, so a new one below SLIDER_JOINT_MAX is covered
    // without a change here. The two angular limits are left out because they are wrapped: 0.25 +
    // p passes pi once p reaches 3.
    for (int p = 0; p < PS::SLIDER_JOINT_MAX; p++) {
        if (p == PS::SLIDER_JOINT_ANGULAR_LIMIT_UPPER || p == PS::SLIDER_JOINT_ANGULAR_LIMIT_LOWER) {
            continue;
        }
        ps->slider_joint_set_param(slider, PS::SliderJointParam(p), 0.25f + p);
        EXPECT_FLOAT_EQ(ps->slider_joint_get_param(slider, PS::SliderJointParam(p)), 0.25f + p) << p;
    }
    // Angular limits are kept in [-pi, pi].
    ps->slider_joint_set_param(slider, PS::SLIDER_JOINT_ANGULAR_LIMIT_UPPER, 4.0f);
    // 4.0 is greater than pi, so one full turn is taken off: 4.0 - 6.283 = -2.283. The -0.5 below
    // is already in range and comes back as it went in.
    EXPECT_NEAR(ps->slider_joint_get_param(slider, PS::SLIDER_JOINT_ANGULAR_LIMIT_UPPER), 4.0f - 2 * Math_PI, 1e-5f);
    ps->slider_joint_set_param(slider, PS::SLIDER_JOINT_ANGULAR_LIMIT_LOWER, -0.5f);
    EXPECT_FLOAT_EQ(ps->slider_joint_get_param(slider, PS::SLIDER_JOINT_ANGULAR_LIMIT_LOWER), -0.5f);

    ReportCounter reports;
    // Numbers on either side of the valid range read 0 and are ignored when set, without a report.
    EXPECT_EQ(ps->slider_joint_get_param(slider, PS::SLIDER_JOINT_MAX), 0.0f);
    EXPECT_EQ(ps->slider_joint_get_param(slider, PS::SliderJointParam(-1)), 0.0f);
    ps->slider_joint_set_param(slider, PS::SLIDER_JOINT_MAX, 1.0f);
    EXPECT_EQ(reports.count(), 0);

    // A joint of the wrong kind is treated differently from an unknown parameter: it also reads 0,
    // but with a report.
    const RID hinge = ps->joint_create_hinge(ball(Vector3(5, 5, 0)), Transform(), RID(), Transform());
    EXPECT_EQ(ps->slider_joint_get_param(hinge, PS::SLIDER_JOINT_LINEAR_LIMIT_UPPER), 0.0f);
    // An ASSERT, because the next lines read the first and last report and need one to be there.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"joint->get_type() != JOINT_SLIDER\" is true. Returned: 0");
    EXPECT_EQ(reports.last().function, "slider_joint_get_param");
}

TEST_F(BulletJointTest, ConeTwistParametersReadBack) {
    const RID cone = ps->joint_create_cone_twist(ball(Vector3(0, 5, 0)), Transform(), RID(), Transform());
    ASSERT_TRUE(cone.is_valid());
    EXPECT_EQ(ps->joint_get_type(cone), PS::JOINT_CONE_TWIST);
    struct Case {
        PS::ConeTwistJointParam param;
        float value;
    } cases[] = {{PS::CONE_TWIST_JOINT_SWING_SPAN, 0.6f},
                 {PS::CONE_TWIST_JOINT_TWIST_SPAN, 0.4f},
                 {PS::CONE_TWIST_JOINT_BIAS, 0.2f},
                 {PS::CONE_TWIST_JOINT_SOFTNESS, 0.9f},
                 {PS::CONE_TWIST_JOINT_RELAXATION, 0.7f}};
    // All five are written before any is read, so that a write which resets another parameter is
    // noticed.
    for (const Case &c : cases) {
        ps->cone_twist_joint_set_param(cone, c.param, c.value);
    }
    // Set last, the relaxation keeps every earlier value.
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(ps->cone_twist_joint_get_param(cone, c.param), c.value) << c.param;
    }
}

TEST_F(BulletJointTest, SixDofLimitsApplyOnlyWhileTheirFlagIsSet) {
    const RID held = ball(Vector3(0, 5, 0));
    const RID freed = ball(Vector3(3, 5, 0));
    // Both joints tie a body to the world with identity frames, so each body's starting position
    // is the zero point of its limits.
    const RID limited = ps->joint_create_generic_6dof(held, Transform(), RID(), Transform());
    const RID unlimited = ps->joint_create_generic_6dof(freed, Transform(), RID(), Transform());
    ASSERT_TRUE(limited.is_valid() && unlimited.is_valid());
    // All 18 combinations of axis and flag read false on a new joint. This does not mean that its
    // axes are free, as the next step shows.
    for (int axis = 0; axis < 3; axis++) {
        for (int flag = 0; flag < 6; flag++) {
            EXPECT_FALSE(ps->generic_6dof_joint_get_flag(limited, Vector3::Axis(axis), PS::G6DOFJointAxisFlag(flag)));
        }
    }
    run(0.5f);
    EXPECT_NEAR(origin_of(held).y, 5.0f, 0.02f); // a new joint holds its body in place
    EXPECT_NEAR(origin_of(freed).y, 5.0f, 0.02f);

    // The same limits on both, the flag set on one only: the other's axis is free.
    ps->generic_6dof_joint_set_flag(limited, Vector3::AXIS_Y, PS::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT, true);
    // From here the Y flag is the one difference between the two joints.
    EXPECT_TRUE(ps->generic_6dof_joint_get_flag(limited, Vector3::AXIS_Y, PS::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT));
    // Writing a limit also puts the flag's state into effect. On the joint without the flag this
    // releases Y, which had been held until now.
    for (RID joint : {limited, unlimited}) {
        ps->generic_6dof_joint_set_param(joint, Vector3::AXIS_Y, PS::G6DOF_JOINT_LINEAR_LOWER_LIMIT, -0.5f);
        ps->generic_6dof_joint_set_param(joint, Vector3::AXIS_Y, PS::G6DOF_JOINT_LINEAR_UPPER_LIMIT, 0.5f);
    }
    // The limits are stored and read back even where the flag keeps them from acting.
    EXPECT_EQ(ps->generic_6dof_joint_get_param(unlimited, Vector3::AXIS_Y, PS::G6DOF_JOINT_LINEAR_LOWER_LIMIT), -0.5f);
    EXPECT_EQ(ps->generic_6dof_joint_get_param(unlimited, Vector3::AXIS_Y, PS::G6DOF_JOINT_LINEAR_UPPER_LIMIT), 0.5f);
    run(1.5f);
    EXPECT_NEAR(origin_of(held).y, 4.5f, 0.03f); // down to the lower limit
    // Without a limit the body falls freely for 1.5 seconds, far past the 4.5 where the other one
    // stops.
    EXPECT_LT(origin_of(freed).y, 0.0f);
    // X was not written to on this joint, so it keeps the hold of a new joint although its flag
    // reads false as well.
    EXPECT_NEAR(origin_of(freed).x, 3.0f, 0.02f); // X stays locked

    ps->generic_6dof_joint_set_param(limited, Vector3::AXIS_X, PS::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY, 1.5f);
    EXPECT_EQ(ps->generic_6dof_joint_get_param(limited, Vector3::AXIS_X, PS::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY),
              1.5f);

    ReportCounter reports;
    // Axis 3 is one past Z. The setter, the getter and the flag setter each refuse it with a
    // report of their own, which makes three, and the getter answers 0.
    ps->generic_6dof_joint_set_param(limited, Vector3::Axis(3), PS::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 1.0f);
    EXPECT_EQ(ps->generic_6dof_joint_get_param(limited, Vector3::Axis(3), PS::G6DOF_JOINT_LINEAR_LOWER_LIMIT), 0.0f);
    ps->generic_6dof_joint_set_flag(limited, Vector3::Axis(3), PS::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_axis = 3 is out of bounds (3 = 3).");
    // The refused writes left the valid axis as it was.
    EXPECT_EQ(ps->generic_6dof_joint_get_param(limited, Vector3::AXIS_Y, PS::G6DOF_JOINT_LINEAR_LOWER_LIMIT), -0.5f);
}

TEST_F(BulletJointTest, BodiesOfAJointCollideOnlyWhenAllowed) {
    // The box has a half height of 0.5 and its centre at -0.5, so its top is at y = 0 and its
    // bottom at y = -1.
    const RID floor = body(PS::BODY_MODE_STATIC, shape(PS::SHAPE_BOX, Vector3(5, 0.5f, 5)), Vector3(0, -0.5f, 0));
    const RID falling = ball(Vector3(0, 2, 0));
    const RID sixdof = ps->joint_create_generic_6dof(floor, Transform(), falling, Transform());
    ASSERT_TRUE(sixdof.is_valid());
    // The flags read false on a new joint already, but its axes are still held. Writing them is
    // what releases the ball, which could not fall otherwise.
    for (int axis = 0; axis < 3; axis++) {
        ps->generic_6dof_joint_set_flag(sixdof, Vector3::Axis(axis), PS::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT, false);
    }
    // A joint made without further arguments turns off collisions between its two bodies, so the
    // ball would fall through the box if this were left as it is.
    EXPECT_TRUE(ps->joint_is_disabled_collisions_between_bodies(sixdof));
    ps->joint_disable_collisions_between_bodies(sixdof, false);
    EXPECT_FALSE(ps->joint_is_disabled_collisions_between_bodies(sixdof));
    run(2.0f);
    // The top of the box plus the radius of the ball.
    EXPECT_NEAR(origin_of(falling).y, 0.25f, 0.03f); // resting on the box

    // Switched while the two are touching: the change has to reach a contact that already exists,
    // not just later ones.
    ps->joint_disable_collisions_between_bodies(sixdof, true);
    run(1.0f);
    // Lower than the bottom of the box, so the ball has gone all the way through and is not merely
    // sinking in.
    EXPECT_LT(origin_of(falling).y, -1.0f); // through it
}

TEST_F(BulletJointTest, CreationRefusesBadBodiesAndZeroScaledFrames) {
    const RID in_space = ball(Vector3(0, 5, 0));
    // This body is valid in itself but lives in a second space. The one called outside is not
    // given a space at all.
    const RID other_space_body = ps->body_create(PS::BODY_MODE_RIGID, false);
    const RID other_space = ps->space_create();
    ps->body_set_space(other_space_body, other_space);
    const RID outside = ps->body_create(PS::BODY_MODE_RIGID, false);
    const RID a_shape = shape(PS::SHAPE_SPHERE, 1.0f);
    // A scale of 0 on Y alone: one flat axis is enough for the frame to be refused.
    const Transform flat(Basis().scaled(Vector3(1, 0, 1)), Vector3());

    // Each case breaks one rule and keeps the others, so exactly one report is expected and it
    // names that rule. An empty body A is an error, while an empty body B stands for the world, as
    // in the last case.
    struct Case {
        const char *name;
        RID a, b;
        Transform frame_a;
        std::string error;
        std::string message;
    } cases[] = {
            {"no body A", RID(), in_space, Transform(), "Condition \"!body_A\" is true. Returned: RID()", ""},
            {"a shape as body A", a_shape, RID(), Transform(), "Condition \"!body_A\" is true. Returned: RID()", ""},
            {"body A outside", outside, in_space, Transform(), "Condition \"!body_A->get_space()\" is true. Returned: RID()",
             "Before create a joint the BodyA must be added to a space!"},
            {"body B outside", in_space, outside, Transform(), "Condition \"!body_B->get_space()\" is true. Returned: RID()",
             "Before create a joint the BodyB must be added to a space!"},
            {"other spaces", in_space, other_space_body, Transform(),
             "Condition \"body_A->get_space() != body_B->get_space()\" is true. Returned: RID()",
             "In order to create a joint the Body_A and Body_B must be in the same space!"},
            {"same body", in_space, in_space, Transform(), "Condition \"body_A == body_B\" is true. Returned: RID()", ""},
            {"flat frame", in_space, RID(), flat,
             "Condition \"frame_A_has_zero_scale\" is true. Returned: RID()",
             "The frame of body A has a zero scale."},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        // Cone twist stands in for the joints that take frames. Body B's frame is the identity
        // throughout, so the flat frame can be blamed on A.
        EXPECT_FALSE(ps->joint_create_cone_twist(c.a, c.frame_a, c.b, Transform()).is_valid()) << c.name;
        ASSERT_EQ(reports.count(), 1) << c.name;
        EXPECT_EQ(reports.error(0), c.error) << c.name;
        EXPECT_EQ(reports.last().message, c.message) << c.name;
    }
    // A body scaled flat refuses frames as well; a pin has no frame and is made.
    ps->body_set_state(in_space, PS::BODY_STATE_TRANSFORM, Transform(flat.basis, Vector3(0, 5, 0)));
    // A fresh counter, since the one in the loop ended with its last case. The frame passed here
    // is a plain identity, so the refusal comes from the body's own scale.
    ReportCounter reports;
    EXPECT_FALSE(ps->joint_create_hinge(in_space, Transform(), RID(), Transform()).is_valid());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_TRUE(ps->joint_create_pin(in_space, Vector3(), RID(), Vector3()).is_valid());
}

TEST_F(BulletJointTest, JointsBreakWhenABodyOrTheSpaceGoes) {
    const RID a = ball(Vector3(0, 5, 0));
    const RID b = ball(Vector3(1, 5, 0));
    const RID c = ball(Vector3(2, 5, 0));
    // The joints form a chain: A to B, B to C, and C to the world. Removing B breaks the first two
    // and leaves C's hinge for the space to break later.
    const RID ab = ps->joint_create_pin(a, Vector3(0.5f, 0, 0), b, Vector3(-0.5f, 0, 0));
    const RID bc = ps->joint_create_pin(b, Vector3(0.5f, 0, 0), c, Vector3(-0.5f, 0, 0));
    const RID c_world = ps->joint_create_hinge(c, Transform(), RID(), Transform());
    ASSERT_TRUE(ab.is_valid() && bc.is_valid() && c_world.is_valid());

    {
        // B carries two joints: one report as it goes, and both joints break.
        ReportCounter reports;
        // The report is made per body and not per joint, hence one for two broken joints.
        ps->free(b);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "A body connected to joints was removed.");
        EXPECT_EQ(reports.last().function, "remove_rigid_body_constraints");
    }
    {
        ReportCounter reports;
        // The RIDs of the broken joints still exist, but using one is refused with a report. The
        // getter returns a zero vector rather than the pivot it was created with.
        ps->pin_joint_set_param(ab, PS::PIN_JOINT_BIAS, 0.5f);
        EXPECT_EQ(ps->pin_joint_get_local_a(bc), Vector3());
        EXPECT_EQ(reports.count(), 2);
    }
    run(0.5f); // the world no longer holds the broken constraints

    // The space goes with C and its joint to the world still in it: C stays, the joint breaks.
    ps->free(space);
    // Freeing the space takes the body out of it but does not free the body, which is why C is
    // still freed by hand below.
    EXPECT_EQ(ps->body_get_space(c), RID());
    {
        ReportCounter reports;
        // The same as for the pins above: the hinge's RID outlives its constraint, reads 0 and
        // reports once.
        EXPECT_EQ(ps->hinge_joint_get_param(c_world, PS::HINGE_JOINT_LIMIT_UPPER), 0.0f);
        EXPECT_EQ(reports.count(), 1);
    }
    ReportCounter reports;
    // Breaking a joint does not release its RID, so each one is still freed here. That is silent,
    // and so is freeing A and C, because no working joint is attached to them any more.
    ps->free(ab);
    ps->free(bc);
    ps->free(c_world);
    ps->free(a);
    ps->free(c);
    EXPECT_EQ(reports.count(), 0);
    ps->free(ab); // a stale RID is refused without being read
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Invalid ID.");
    space = ps->space_create(); // for TearDown's bookkeeping
}

} // namespace
