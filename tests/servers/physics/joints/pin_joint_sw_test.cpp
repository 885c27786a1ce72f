#include "servers/physics/joints/pin_joint_sw.h"

#include "tests/servers/physics/joints/joint_test_fixture.h"

namespace {

using PinJointTest = JointTest;

// One solve of a pin whose pivot is the centre of a box of mass 1 held to the world: no arm, so
// each axis's impulse is the velocity change it makes (m_Adiag = 1).
TEST_F(PinJointTest, OneSolveFollowsBiasDampingAndClamp) {
    struct Case {
        const char *name;
        float offset_x; // body A's distance from the world pivot along X
        float velocity_x;
        float bias, damping, clamp;
        float expected_velocity_x;
    };
    const Case cases[] = {
        // impulse = depth * bias / step - damping * v
        {"damping removes the velocity", 0, 10, 0.3f, 1, 0, 0},
        {"clamped to 0.5", 0, 10, 0.3f, 1, 0.5f, 9.5f},
        {"a negative clamp clamps nothing", 0, 10, 0.3f, 1, -1, 0},
        {"no damping, no depth: nothing", 0, 10, 0.3f, 0, 0, 10},
        // depth = -0.1: -0.1 * 0.3 * 60
        {"bias alone corrects the position", 0.1f, 0, 0.3f, 0, 0, -1.8f},
        {"bias 0 corrects nothing", 0.1f, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const RID a = body_at(Vector3(c.offset_x, 0, 0));
        const RID pin = ps->joint_create_pin(a, Vector3(), RID(), Vector3());
        ps->pin_joint_set_param(pin, P::PIN_JOINT_BIAS, c.bias);
        ps->pin_joint_set_param(pin, P::PIN_JOINT_DAMPING, c.damping);
        ps->pin_joint_set_param(pin, P::PIN_JOINT_IMPULSE_CLAMP, c.clamp);
        set_linear(a, Vector3(c.velocity_x, 0, 0));
        JointSW *joint = ps->get_joint(pin);
        ASSERT_TRUE(joint->setup(STEP)) << c.name;
        joint->solve(STEP);
        EXPECT_NEAR(linear(a).x, c.expected_velocity_x, 1e-4f) << c.name;
        EXPECT_NEAR(linear(a).y, 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(linear(a).z, 0.0f, 1e-6f) << c.name;
        ps->free(a);
    }
}

// A box hung by a point of its top edge from a world point, under gravity, starting level and
// turned: wherever it swings, the pinned point stays at the world point (the axes are the world
// axes whatever the body's orientation).
TEST_F(PinJointTest, KeepsTheAnchorWhileTheBodySwings) {
    set_gravity(9.8f);
    for (float turn : {0.0f, 0.7f}) {
        const Basis basis(Vector3(0, 0, 1), turn);
        const Vector3 local_pivot(0, 1, 0);
        const Vector3 origin(0, -1, 0);
        const Vector3 world_pivot = origin + basis.xform(local_pivot);
        const RID a = body(P::BODY_MODE_RIGID, Transform(basis, origin), Vector3(0.1f, 1, 0.1f));
        const RID pin = ps->joint_create_pin(a, local_pivot, RID(), world_pivot);
        ASSERT_TRUE(pin.is_valid());
        float worst = 0;
        for (int i = 0; i < 120; i++) {
            run(1);
            worst = MAX(worst, (xform(a).xform(local_pivot) - world_pivot).length());
        }
        EXPECT_LT(worst, 0.05f) << turn;
        if (turn == 0.0f) {
            // Hanging straight below its pivot, it does not move.
            EXPECT_LT((xform(a).origin - origin).length(), 0.05f);
        } else {
            // Turned, it swings: its centre left its first place.
            EXPECT_GT((xform(a).origin - origin).length(), 0.1f);
        }
        ps->free(a);
    }
}

TEST_F(PinJointTest, PivotsChangedBetweenStepsTakeEffect) {
    const RID a = body_at(Vector3());
    const RID pin = ps->joint_create_pin(a, Vector3(), RID(), Vector3());
    ps->pin_joint_set_local_b(pin, Vector3(0, 0.5f, 0));
    EXPECT_EQ(ps->pin_joint_get_local_b(pin), Vector3(0, 0.5f, 0));
    run(120);
    EXPECT_NEAR(xform(a).origin.y, 0.5f, 0.02f);
}

} // namespace
