/*
 * Checks the slider joint in two ways. The limit state tests place B, call setup() directly and
 * read what it found, with no solve, so the result depends on the pose and the limits alone. The
 * motion tests give B a velocity and step the whole server, then look at where B went. Both joint
 * frames are identity, so B's own position and turn are its offset from A.
 */
#include "servers/physics/joints/slider_joint_sw.h"

#include "tests/servers/physics/joints/joint_test_fixture.h"

namespace {

// Body B, a box, slides along world X relative to a static body A without shapes; both frames
// start at the origin.
class SliderJointTest : public JointTest {
protected:
    RID a;
    RID b;
    RID slider;

    // Overwrites the three handles, so a test that calls it in a loop frees both bodies at the end
    // of each pass; the slider goes with them.
    void make(const Transform &p_b_xform = Transform()) {
        a = anchor();
        b = body(P::BODY_MODE_RIGID, p_b_xform);
        slider = ps->joint_create_slider(a, Transform(), b, Transform());
        ASSERT_TRUE(slider.is_valid());
    }
    // The cast holds because make() creates nothing but a slider under this handle. The pointer is
    // fetched anew at each call, since it dies with the joint.
    SliderJointSW *joint() { return static_cast<SliderJointSW *>(ps->get_joint(slider)); }
};

TEST_F(SliderJointTest, DefaultsSlideFreelyAndHoldTheCrossDirections) {
    make();
    set_linear(b, Vector3(1, 1, 0.5f));
    set_angular(b, Vector3(0.5f, 0.3f, 0.2f));
    run(60);
    // No impulse along the axis (its motion damping is 0): one second at 1 is 1 along X.
    EXPECT_NEAR(xform(b).origin.x, 1.0f, 0.03f);
    EXPECT_NEAR(xform(b).origin.y, 0.0f, 0.05f);
    EXPECT_NEAR(xform(b).origin.z, 0.0f, 0.05f);
    EXPECT_NEAR(linear(b).x, 1.0f, 0.03f);
    // Turns about the cross axes are held, and so is any turn about the axis (angular limits
    // 0 and 0).
    EXPECT_LT(angular(b).length(), 0.05f);
    // 0.995 is the cosine of about 0.1 radians, the most B's Y axis may have tilted.
    EXPECT_GT(xform(b).basis.get_axis(1).dot(Vector3(0, 1, 0)), 0.995f);
}

// The depth is signed and measured from the limit that was passed: 1.5 - 1 = 0.5 above, -0.25 - 0
// = -0.25 below, and 0 inside.
TEST_F(SliderJointTest, LimitStateAlongTheAxis) {
    struct Case {
        const char *name;
        float position;
        bool solved;
        float depth;
    };
    // Linear limits 0 and 1.
    const Case cases[] = {
        {"past the upper limit", 1.5f, true, 0.5f},
        {"inside", 0.5f, false, 0},
        {"below the lower limit", -0.25f, true, -0.25f},
    };
    for (const Case &c : cases) {
        make(Transform(Basis(), Vector3(c.position, 0, 0)));
        ps->slider_joint_set_param(slider, P::SLIDER_JOINT_LINEAR_LIMIT_LOWER, 0);
        ps->slider_joint_set_param(slider, P::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 1);
        // The limits must be set before this call, which compares them with B's position.
        ASSERT_TRUE(joint()->setup(STEP)) << c.name;
        EXPECT_EQ(joint()->is_linear_limit_solved(), c.solved) << c.name;
        EXPECT_NEAR(joint()->get_linear_depth(), c.depth, 1e-5f) << c.name;
        ps->free(a);
        ps->free(b);
    }
}

// Equal limits count as solved only when the turn differs from them: 0.2 against 0..0 is solved, 0
// is not. The hinge differs, keeping equal limits active even when straight.
TEST_F(SliderJointTest, AngularLimitStateAboutTheAxis) {
    struct Case {
        const char *name;
        float turn; // about X
        float lower, upper;
        bool solved;
    };
    const Case cases[] = {
        {"defaults hold any turn", 0.2f, 0, 0, true},
        {"defaults, not turned", 0, 0, 0, false},
        {"inside -0.5..0.5", 0.2f, -0.5f, 0.5f, false},
        {"lower above upper: no limit", 0.2f, 1, -1, false},
    };
    for (const Case &c : cases) {
        make(Transform(Basis(Vector3(1, 0, 0), c.turn), Vector3()));
        ps->slider_joint_set_param(slider, P::SLIDER_JOINT_ANGULAR_LIMIT_LOWER, c.lower);
        ps->slider_joint_set_param(slider, P::SLIDER_JOINT_ANGULAR_LIMIT_UPPER, c.upper);
        ASSERT_TRUE(joint()->setup(STEP)) << c.name;
        EXPECT_EQ(joint()->is_angular_limit_solved(), c.solved) << c.name;
        ps->free(a);
        ps->free(b);
    }
}

TEST_F(SliderJointTest, LinearLimitsStopTheSlide) {
    make();
    ps->slider_joint_set_param(slider, P::SLIDER_JOINT_LINEAR_LIMIT_LOWER, 0);
    ps->slider_joint_set_param(slider, P::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 0.5f);
    EXPECT_FLOAT_EQ(ps->slider_joint_get_param(slider, P::SLIDER_JOINT_LINEAR_LIMIT_UPPER), 0.5f);
    set_linear(b, Vector3(1, 0, 0));
    // The farthest point is tracked at every step because the end position alone would hide an
    // overshoot. Unlimited, B would pass 0.5 after 30 steps and reach 2 after all 120.
    float farthest = 0;
    for (int i = 0; i < 120; i++) {
        run(1);
        farthest = MAX(farthest, xform(b).origin.x);
    }
    // The lower bound shows that B really reached the limit instead of being held near its start.
    EXPECT_GT(farthest, 0.45f);
    EXPECT_LT(farthest, 0.6f);
    EXPECT_GT(xform(b).origin.x, -0.1f);
}

} // namespace
