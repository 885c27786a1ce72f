#include "servers/physics/joints/cone_twist_joint_sw.h"

#include "tests/servers/physics/joints/joint_test_fixture.h"

namespace {

// A rod (0.2 x 1 x 0.2) hanging from a ball joint at the origin on a static body without shapes:
// the cone axis of both frames points down.
class ConeTwistJointTest : public JointTest {
protected:
    RID a;
    RID rod;
    RID joint_rid;

    static Basis down_axis(bool p_flipped = false) {
        Basis b;
        const Vector3 x = p_flipped ? Vector3(0, 1, 0) : Vector3(0, -1, 0);
        b.set_axis(0, x);
        b.set_axis(1, Vector3(1, 0, 0));
        b.set_axis(2, x.cross(Vector3(1, 0, 0)));
        return b;
    }
    void make(bool p_flipped = false) {
        a = anchor();
        rod = body(P::BODY_MODE_RIGID, Transform(Basis(), Vector3(0, -0.5f, 0)), Vector3(0.1f, 0.5f, 0.1f));
        joint_rid = ps->joint_create_cone_twist(a, Transform(down_axis(), Vector3()), rod,
                                                Transform(down_axis(p_flipped), Vector3(0, 0.5f, 0)));
        ASSERT_TRUE(joint_rid.is_valid());
    }
    ConeTwistJointSW *joint() { return static_cast<ConeTwistJointSW *>(ps->get_joint(joint_rid)); }
    float swing_angle() { return Math::acos(CLAMP(xform(rod).basis.get_axis(1).dot(Vector3(0, 1, 0)), -1.0f, 1.0f)); }
};

TEST_F(ConeTwistJointTest, SwingSpanHoldsTheRodInsideTheCone) {
    make();
    ps->cone_twist_joint_set_param(joint_rid, P::CONE_TWIST_JOINT_SWING_SPAN, 0.3f);
    // One span sets both; reading it gives the first.
    EXPECT_FLOAT_EQ(ps->cone_twist_joint_get_param(joint_rid, P::CONE_TWIST_JOINT_SWING_SPAN), 0.3f);
    // Swinging about Z through the pivot at 2 rad/s: free, it would turn 2 radians in a second.
    set_angular(rod, Vector3(0, 0, 2));
    set_linear(rod, Vector3(0, 0, 2).cross(Vector3(0, -0.5f, 0)));
    float widest = 0;
    float worst_pivot = 0;
    for (int i = 0; i < 60; i++) {
        run(1);
        widest = MAX(widest, swing_angle());
        worst_pivot = MAX(worst_pivot, xform(rod).xform(Vector3(0, 0.5f, 0)).length());
    }
    // The fast arc tangent reads 0.3 at about 0.23 radians, where the limit starts.
    EXPECT_GT(widest, 0.2f);
    EXPECT_LT(widest, 0.5f);
    EXPECT_LT(worst_pivot, 0.05f);
}

TEST_F(ConeTwistJointTest, LimitStateOfSpansAndTwist) {
    struct Case {
        const char *name;
        float swing_span, twist_span;
        Basis rod_basis;
        bool swing, twist;
    };
    const Case cases[] = {
        {"inside the cone", 0.5f, 1, Basis(Vector3(0, 0, 1), 0.3f), false, false},
        {"outside the cone", 0.2f, 1, Basis(Vector3(0, 0, 1), 0.3f), true, false},
        // Spans below 0.05 leave the swing at zero: never a swing limit.
        {"spans below 0.05", 0.01f, 1, Basis(Vector3(0, 0, 1), 0.3f), false, false},
        // A negative twist span: no twist limit whatever the twist.
        {"negative twist span", 1, -1, Basis(Vector3(0, 1, 0), 0.5f), false, false},
        // A twist span of 0.05 or less: any positive twist is past it.
        {"twist span 0", 1, 0, Basis(Vector3(0, 1, 0), 0.5f), false, true},
        {"twisted inside the span", 1, 1, Basis(Vector3(0, 1, 0), 0.5f), false, false},
    };
    for (const Case &c : cases) {
        make();
        ps->body_set_state(rod, P::BODY_STATE_TRANSFORM,
                           Transform(c.rod_basis, c.rod_basis.xform(Vector3(0, -0.5f, 0))));
        ps->cone_twist_joint_set_param(joint_rid, P::CONE_TWIST_JOINT_SWING_SPAN, c.swing_span);
        ps->cone_twist_joint_set_param(joint_rid, P::CONE_TWIST_JOINT_TWIST_SPAN, c.twist_span);
        ASSERT_TRUE(joint()->setup(STEP)) << c.name;
        EXPECT_EQ(joint()->is_swing_limit_solved(), c.swing) << c.name;
        EXPECT_EQ(joint()->is_twist_limit_solved(), c.twist) << c.name;
        ps->free(a);
        ps->free(rod);
    }
}

// Cone axes opposite (b1 = -a1) leave the swing and twist axes zero, and a span of 0 would divide
// the swing term by zero: such limits are not solved, and nothing infinite reaches the rod.
TEST_F(ConeTwistJointTest, DegenerateAxesAndSpansPushNothing) {
    struct Case {
        const char *name;
        bool flipped;
        float swing_span, twist_span;
    };
    const Case cases[] = {
        {"opposite cone axes", true, Math_PI / 4, 0},
        {"zero spans, swung", false, 0, 0},
    };
    for (const Case &c : cases) {
        make(c.flipped);
        if (!c.flipped) {
            const Basis swung(Vector3(0, 0, 1), 0.5f);
            ps->body_set_state(rod, P::BODY_STATE_TRANSFORM, Transform(swung, swung.xform(Vector3(0, -0.5f, 0))));
        }
        ps->cone_twist_joint_set_param(joint_rid, P::CONE_TWIST_JOINT_SWING_SPAN, c.swing_span);
        ps->cone_twist_joint_set_param(joint_rid, P::CONE_TWIST_JOINT_TWIST_SPAN, c.twist_span);
        run(10);
        EXPECT_TRUE(finite(linear(rod))) << c.name;
        EXPECT_TRUE(finite(angular(rod))) << c.name;
        EXPECT_LT(angular(rod).length(), 1e-3f) << c.name;
        ps->free(a);
        ps->free(rod);
    }
}

TEST_F(ConeTwistJointTest, SoftnessStartsAtTheNodeDefault) {
    make();
    EXPECT_FLOAT_EQ(ps->cone_twist_joint_get_param(joint_rid, P::CONE_TWIST_JOINT_SOFTNESS), 0.8f);
    EXPECT_FLOAT_EQ(ps->cone_twist_joint_get_param(joint_rid, P::CONE_TWIST_JOINT_BIAS), 0.3f);
    EXPECT_FLOAT_EQ(ps->cone_twist_joint_get_param(joint_rid, P::CONE_TWIST_JOINT_RELAXATION), 1.0f);
    EXPECT_FLOAT_EQ(ps->cone_twist_joint_get_param(joint_rid, P::CONE_TWIST_JOINT_TWIST_SPAN), 6.2831855f);
}

} // namespace
