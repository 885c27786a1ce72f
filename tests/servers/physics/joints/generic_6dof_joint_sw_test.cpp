#include "servers/physics/joints/generic_6dof_joint_sw.h"

#include "tests/servers/physics/joints/joint_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A box B held to a static body A without shapes; both frames at the origin, unturned.
class Generic6DOFJointTest : public JointTest {
protected:
    RID a;
    RID b;
    RID joint_rid;

    void make(const Vector3 &p_b_origin = Vector3()) {
        a = anchor();
        b = body_at(p_b_origin);
        joint_rid = ps->joint_create_generic_6dof(a, Transform(), b, Transform());
        ASSERT_TRUE(joint_rid.is_valid());
    }
    void set(Vector3::Axis p_axis, P::G6DOFJointAxisParam p_param, float p_value) {
        ps->generic_6dof_joint_set_param(joint_rid, p_axis, p_param, p_value);
    }
    void flag(Vector3::Axis p_axis, P::G6DOFJointAxisFlag p_flag, bool p_on) {
        ps->generic_6dof_joint_set_flag(joint_rid, p_axis, p_flag, p_on);
    }
};

TEST_F(Generic6DOFJointTest, DefaultsLockTranslationAndLeaveRotationFree) {
    make();
    set_linear(b, Vector3(1, 1, 1));
    set_angular(b, Vector3(0, 1, 0));
    run(60);
    EXPECT_LT(xform(b).origin.length(), 0.05f);
    // The linear rows act at B's centre (A has no inverse mass), so they never turn it.
    EXPECT_NEAR(angular(b).y, 1.0f, 0.01f);
    EXPECT_NEAR(yaw(xform(b)), 1.0f, 0.02f);
}

TEST_F(Generic6DOFJointTest, LinearLimitsAlongX) {
    struct Case {
        const char *name;
        float lower, upper;
        float start_x;
        float min_x, max_x; // where B ends
    };
    const Case cases[] = {
        {"default: locked at 0", 0, 0, 0.3f, -0.02f, 0.02f},
        // Equal non-zero limits drive the offset to 0, not to 0.5.
        {"equal limits 0.5", 0.5f, 0.5f, 0.3f, -0.02f, 0.02f},
        {"inside 0..1: free", 0, 1, 0.3f, 0.3f, 0.3f},
        // Pushed back inside, then left to move within the range.
        {"past 0..0.2", 0, 0.2f, 0.3f, -0.05f, 0.25f},
        {"lower above upper: free", 1, -1, 0.3f, 0.3f, 0.3f},
    };
    for (const Case &c : cases) {
        make(Vector3(c.start_x, 0, 0));
        set(Vector3::AXIS_X, P::G6DOF_JOINT_LINEAR_LOWER_LIMIT, c.lower);
        set(Vector3::AXIS_X, P::G6DOF_JOINT_LINEAR_UPPER_LIMIT, c.upper);
        run(120);
        EXPECT_GE(xform(b).origin.x, c.min_x - 1e-4f) << c.name;
        EXPECT_LE(xform(b).origin.x, c.max_x + 1e-4f) << c.name;
        EXPECT_NEAR(xform(b).origin.y, 0, 0.01f) << c.name;
        ps->free(a);
        ps->free(b);
    }
}

TEST_F(Generic6DOFJointTest, AngularLimitHoldsTheTurn) {
    make();
    flag(Vector3::AXIS_Y, P::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT, true);
    set(Vector3::AXIS_Y, P::G6DOF_JOINT_ANGULAR_LOWER_LIMIT, 0);
    set(Vector3::AXIS_Y, P::G6DOF_JOINT_ANGULAR_UPPER_LIMIT, 0);
    set_angular(b, Vector3(0, 1, 0));
    float widest = 0;
    for (int i = 0; i < 60; i++) {
        run(1);
        widest = MAX(widest, Math::abs(yaw(xform(b))));
    }
    EXPECT_LT(widest, 0.1f);
    EXPECT_LT(Math::abs(angular(b).y), 0.1f);
}

// The motor of an axis runs only while that axis's angular limit flag is set; it drives A's turn
// relative to B (about Y here) to the target, so B, against the static A, turns at -target. (Read
// while the turn is small: the Y row's axis is the cross product of the frames' axes, which
// shortens as B turns.)
TEST_F(Generic6DOFJointTest, MotorNeedsTheLimitFlag) {
    make();
    flag(Vector3::AXIS_Y, P::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true);
    set(Vector3::AXIS_Y, P::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY, 2);
    set(Vector3::AXIS_Y, P::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT, 100);
    run(30);
    EXPECT_NEAR(angular(b).y, 0.0f, 1e-4f);
    flag(Vector3::AXIS_Y, P::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT, true); // limits +-1e30: free
    run(5);
    EXPECT_NEAR(angular(b).y, -2.0f, 0.1f);
}

TEST_F(Generic6DOFJointTest, ParametersAndFlagsByAxis) {
    make();
    // Stored unchanged; the linear motor and the springs are not built and read 0 or false.
    set(Vector3::AXIS_Z, P::G6DOF_JOINT_ANGULAR_ERP, -3);
    EXPECT_FLOAT_EQ(ps->generic_6dof_joint_get_param(joint_rid, Vector3::AXIS_Z, P::G6DOF_JOINT_ANGULAR_ERP), -3);
    EXPECT_FLOAT_EQ(ps->generic_6dof_joint_get_param(joint_rid, Vector3::AXIS_X, P::G6DOF_JOINT_ANGULAR_ERP), 0.5f);
    set(Vector3::AXIS_X, P::G6DOF_JOINT_LINEAR_SPRING_STIFFNESS, 5);
    EXPECT_FLOAT_EQ(
        ps->generic_6dof_joint_get_param(joint_rid, Vector3::AXIS_X, P::G6DOF_JOINT_LINEAR_SPRING_STIFFNESS), 0);
    EXPECT_FLOAT_EQ(ps->generic_6dof_joint_get_param(joint_rid, Vector3::AXIS_Y, P::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS),
                    0.7f);
    EXPECT_FLOAT_EQ(ps->generic_6dof_joint_get_param(joint_rid, Vector3::AXIS_Y, P::G6DOF_JOINT_ANGULAR_FORCE_LIMIT),
                    300);
    EXPECT_TRUE(ps->generic_6dof_joint_get_flag(joint_rid, Vector3::AXIS_Y, P::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT));
    EXPECT_FALSE(ps->generic_6dof_joint_get_flag(joint_rid, Vector3::AXIS_Y, P::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT));
    flag(Vector3::AXIS_Y, P::G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR, true);
    EXPECT_FALSE(ps->generic_6dof_joint_get_flag(joint_rid, Vector3::AXIS_Y, P::G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR));

    // An axis outside 0 to 2 is reported by the joint and changes nothing.
    for (int axis : {3, -1}) {
        ReportCounter reports;
        set(Vector3::Axis(axis), P::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 7);
        flag(Vector3::Axis(axis), P::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true);
        EXPECT_EQ(ps->generic_6dof_joint_get_param(joint_rid, Vector3::Axis(axis), P::G6DOF_JOINT_LINEAR_LOWER_LIMIT),
                  0);
        EXPECT_FALSE(
            ps->generic_6dof_joint_get_flag(joint_rid, Vector3::Axis(axis), P::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT));
        ASSERT_EQ(reports.count(), 4) << axis;
        const char *functions[] = {"set_param", "set_flag", "get_param", "get_flag"};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(reports.reports()[i].function, functions[i]);
            EXPECT_EQ(reports.reports()[i].error,
                      "Index p_axis = " + std::to_string(axis) + " is out of bounds (3 = 3).");
            EXPECT_EQ(reports.reports()[i].file, "servers/physics/joints/generic_6dof_joint_sw.cpp");
        }
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(
                ps->generic_6dof_joint_get_param(joint_rid, Vector3::Axis(i), P::G6DOF_JOINT_LINEAR_LOWER_LIMIT), 0);
        }
    }
}

TEST(Generic6DOFEulerTest, DecomposesIntoXYZAngles) {
    struct Case {
        const char *name;
        Basis basis;
        Vector3 angles;
    };
    const Case cases[] = {
        {"identity", Basis(), Vector3()},
        {"about X", Basis(Vector3(1, 0, 0), 0.3f), Vector3(0.3f, 0, 0)},
        {"about Y alone", Basis(Vector3(0, 1, 0), 0.5f), Vector3(0, 0.5f, 0)},
        {"about Z", Basis(Vector3(0, 0, 1), 0.4f), Vector3(0, 0, 0.4f)},
        {"a quarter turn about Y", Basis(Vector3(0, 1, 0), Math_PI / 2), Vector3(0, 1.5707964f, 0)},
        {"minus a quarter turn about Y", Basis(Vector3(0, 1, 0), -Math_PI / 2), Vector3(0, -1.5707964f, 0)},
    };
    for (const Case &c : cases) {
        const Vector3 angles = Generic6DOFJointSW::matrix_to_euler_xyz(c.basis);
        EXPECT_NEAR(angles.x, c.angles.x, 1e-5f) << c.name;
        EXPECT_NEAR(angles.y, c.angles.y, 1e-5f) << c.name;
        EXPECT_NEAR(angles.z, c.angles.z, 1e-5f) << c.name;
    }
}

} // namespace
