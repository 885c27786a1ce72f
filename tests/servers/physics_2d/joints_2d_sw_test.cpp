#include "servers/physics_2d/joints_2d_sw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/servers/physics_2d/physics_2d_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

using P = Physics2DServer;

class Joints2DSWTest : public Physics2DFixture {
protected:
    // A rigid ball of mass p_mass that nothing slows down but the joints.
    RID ball(const Vector2 &p_position, real_t p_mass = 1) {
        const RID b = body(P::BODY_MODE_RIGID, circle_shape(0.1f), p_position);
        ps->body_set_param(b, P::BODY_PARAM_MASS, p_mass);
        ps->body_set_param(b, P::BODY_PARAM_LINEAR_DAMP, 0);
        ps->body_set_param(b, P::BODY_PARAM_ANGULAR_DAMP, 0);
        // The default sleep threshold is in pixels per second: these worlds are in metres.
        ps->body_set_state(b, P::BODY_STATE_CAN_SLEEP, false);
        return b;
    }
    Vector2 velocity(RID p_body) { return ps->body_get_state(p_body, P::BODY_STATE_LINEAR_VELOCITY); }
    Body2DSW *body_ptr(RID p_body) { return static_cast<Body2DSW *>(ps->get_collision_object(p_body)); }
};

constexpr float MAX_FLOAT_PARAM = 3.40282e+38f;

TEST_F(Joints2DSWTest, NewJointsHaveTheirDefaultsAndParametersRoundTrip) {
    const RID a = ball(Vector2(0, 0));
    const RID b = ball(Vector2(3, 4));
    const RID pin = ps->pin_joint_create(Vector2(1, 1), a, b);
    const RID groove = ps->groove_joint_create(Vector2(-1, 0), Vector2(1, 0), Vector2(3, 4), a, b);
    // The rest length is the distance of the world anchors, whatever the bodies' transforms.
    const RID spring = ps->damped_spring_joint_create(Vector2(0, 0), Vector2(3, 4), a, b);
    ASSERT_TRUE(pin.is_valid() && groove.is_valid() && spring.is_valid());

    EXPECT_EQ(ps->joint_get_type(pin), P::JOINT_PIN);
    EXPECT_EQ(ps->joint_get_type(groove), P::JOINT_GROOVE);
    EXPECT_EQ(ps->joint_get_type(spring), P::JOINT_DAMPED_SPRING);
    for (RID j : {pin, groove, spring}) {
        EXPECT_EQ(ps->joint_get_param(j, P::JOINT_PARAM_BIAS), 0.0f);
        EXPECT_EQ(ps->joint_get_param(j, P::JOINT_PARAM_MAX_BIAS), MAX_FLOAT_PARAM);
        EXPECT_EQ(ps->joint_get_param(j, P::JOINT_PARAM_MAX_FORCE), MAX_FLOAT_PARAM);
        EXPECT_TRUE(ps->joint_is_disabled_collisions_between_bodies(j));
    }
    EXPECT_EQ(ps->pin_joint_get_param(pin, P::PIN_JOINT_SOFTNESS), 0.0f);
    EXPECT_FLOAT_EQ(ps->damped_string_joint_get_param(spring, P::DAMPED_STRING_REST_LENGTH), 5.0f);
    EXPECT_FLOAT_EQ(ps->damped_string_joint_get_param(spring, P::DAMPED_STRING_DAMPING), 1.5f);
    EXPECT_FLOAT_EQ(ps->damped_string_joint_get_param(spring, P::DAMPED_STRING_STIFFNESS), 20.0f);

    ps->joint_set_param(groove, P::JOINT_PARAM_BIAS, 0.5f);
    ps->joint_set_param(groove, P::JOINT_PARAM_MAX_BIAS, 7);
    ps->joint_set_param(groove, P::JOINT_PARAM_MAX_FORCE, 9);
    ps->pin_joint_set_param(pin, P::PIN_JOINT_SOFTNESS, 0.25f);
    ps->damped_string_joint_set_param(spring, P::DAMPED_STRING_REST_LENGTH, 2);
    ps->damped_string_joint_set_param(spring, P::DAMPED_STRING_STIFFNESS, 30);
    ps->damped_string_joint_set_param(spring, P::DAMPED_STRING_DAMPING, 0.5f);
    EXPECT_EQ(ps->joint_get_param(groove, P::JOINT_PARAM_BIAS), 0.5f);
    EXPECT_EQ(ps->joint_get_param(groove, P::JOINT_PARAM_MAX_BIAS), 7.0f);
    EXPECT_EQ(ps->joint_get_param(groove, P::JOINT_PARAM_MAX_FORCE), 9.0f);
    EXPECT_EQ(ps->pin_joint_get_param(pin, P::PIN_JOINT_SOFTNESS), 0.25f);
    EXPECT_EQ(ps->damped_string_joint_get_param(spring, P::DAMPED_STRING_REST_LENGTH), 2.0f);
    EXPECT_EQ(ps->damped_string_joint_get_param(spring, P::DAMPED_STRING_STIFFNESS), 30.0f);
    EXPECT_EQ(ps->damped_string_joint_get_param(spring, P::DAMPED_STRING_DAMPING), 0.5f);

    // Out-of-range parameters: the common ones are ignored silently, the spring's report on read.
    ReportCounter reports;
    ps->joint_set_param(pin, P::JointParam(3), 1);
    EXPECT_EQ(ps->joint_get_param(pin, P::JointParam(3)), 0.0f);
    ps->damped_string_joint_set_param(spring, P::DampedStringParam(3), 1);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(ps->damped_string_joint_get_param(spring, P::DampedStringParam(3)), 0.0f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: 0");
    EXPECT_EQ(reports.last().function, "get_param");
}

TEST_F(Joints2DSWTest, BadCallsAreRefusedWithTheirReports) {
    const RID a = ball(Vector2(0, 0));
    const RID b = ball(Vector2(0, 1));
    const RID pin = ps->pin_joint_create(Vector2(), a, b);
    const RID spring = ps->damped_spring_joint_create(Vector2(), Vector2(0, 1), a, b);
    const RID not_a_joint = a;

    struct Case {
        const char *what;
        std::function<void()> call;
        const char *error;
    };
    const std::vector<Case> cases = {
        {"pin without A", [&] { EXPECT_FALSE(ps->pin_joint_create(Vector2(), RID(), b).is_valid()); },
         "Condition \"!A\" is true. Returned: RID()"},
        {"groove without B", [&] { EXPECT_FALSE(ps->groove_joint_create(Vector2(), Vector2(1, 0), Vector2(), a, RID()).is_valid()); },
         "Condition \"!B\" is true. Returned: RID()"},
        {"spring with a shape as A", [&] { EXPECT_FALSE(ps->damped_spring_joint_create(Vector2(), Vector2(), circle_shape(1), b).is_valid()); },
         "Condition \"!A\" is true. Returned: RID()"},
        {"groove of one point", [&] { EXPECT_FALSE(ps->groove_joint_create(Vector2(2, 2), Vector2(2, 2), Vector2(), a, b).is_valid()); },
         "Condition \"p_a_groove1 == p_a_groove2\" is true. Returned: RID()"},
        {"get_param of no joint", [&] { EXPECT_EQ(ps->joint_get_param(not_a_joint, P::JOINT_PARAM_BIAS), -1.0f); },
         "Condition \"!joint\" is true. Returned: -1"},
        {"set_param of no joint", [&] { ps->joint_set_param(RID(), P::JOINT_PARAM_BIAS, 1); },
         "Condition \"!joint\" is true."},
        {"type of no joint", [&] { EXPECT_EQ(ps->joint_get_type(not_a_joint), P::JOINT_PIN); },
         "Condition \"!joint\" is true. Returned: JOINT_PIN"},
        {"disabled flag of no joint", [&] { EXPECT_TRUE(ps->joint_is_disabled_collisions_between_bodies(RID())); },
         "Condition \"!joint\" is true. Returned: true"},
        {"pin softness on a spring", [&] { ps->pin_joint_set_param(spring, P::PIN_JOINT_SOFTNESS, 1); },
         "Condition \"j->get_type() != JOINT_PIN\" is true."},
        {"spring parameter of a pin", [&] { EXPECT_EQ(ps->damped_string_joint_get_param(pin, P::DAMPED_STRING_STIFFNESS), 0.0f); },
         "Condition \"j->get_type() != JOINT_DAMPED_SPRING\" is true. Returned: 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportCounter reports;
        c.call();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(reports.last().file, "servers/physics_2d/physics_2d_server_sw.cpp");
    }
    EXPECT_EQ(ps->damped_string_joint_get_param(spring, P::DAMPED_STRING_STIFFNESS), 20.0f); // unchanged
}

TEST_F(Joints2DSWTest, DisablingCollisionsMakesTheBodiesExceptionsOfEachOther) {
    const RID a = ball(Vector2(0, 0));
    const RID b = ball(Vector2(0, 1));
    const RID j = ps->pin_joint_create(Vector2(), a, b);
    List<RID> exceptions;
    ps->body_get_collision_exceptions(a, &exceptions);
    EXPECT_EQ(exceptions.size(), 0); // creating adds none

    ps->joint_disable_collisions_between_bodies(j, true);
    exceptions.clear();
    ps->body_get_collision_exceptions(a, &exceptions);
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions.front()->get(), b);
    exceptions.clear();
    ps->body_get_collision_exceptions(b, &exceptions);
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions.front()->get(), a);

    ps->joint_disable_collisions_between_bodies(j, false);
    EXPECT_FALSE(ps->joint_is_disabled_collisions_between_bodies(j));
    exceptions.clear();
    ps->body_get_collision_exceptions(a, &exceptions);
    ps->body_get_collision_exceptions(b, &exceptions);
    EXPECT_EQ(exceptions.size(), 0);

    // A pin to the world has one body: only the flag changes.
    const RID world_pin = ps->pin_joint_create(Vector2(5, 5), a);
    ASSERT_TRUE(world_pin.is_valid());
    ps->joint_disable_collisions_between_bodies(world_pin, true);
    exceptions.clear();
    ps->body_get_collision_exceptions(a, &exceptions);
    EXPECT_EQ(exceptions.size(), 0);
}

// A pendulum of length 1 let go horizontally: the pin keeps it at length 1 while it swings
// through the bottom and up the other side.
TEST_F(Joints2DSWTest, PinHoldsItsAnchorWhileABodySwings) {
    const RID anchor = body(P::BODY_MODE_STATIC, circle_shape(0.1f), Vector2(0, 0));
    const RID bob = ball(Vector2(1, 0));
    const RID world_bob = ball(Vector2(11, 0));
    ASSERT_TRUE(ps->pin_joint_create(Vector2(0, 0), bob, anchor).is_valid());
    ASSERT_TRUE(ps->pin_joint_create(Vector2(10, 0), world_bob).is_valid());

    float min_x = 1, min_y = 0, world_min_x = 11;
    for (int i = 0; i < 120; i++) {
        frame();
        SCOPED_TRACE(i);
        ASSERT_NEAR(position(bob).length(), 1.0f, 0.03f);
        ASSERT_NEAR((position(world_bob) - Vector2(10, 0)).length(), 1.0f, 0.03f);
        min_x = MIN(min_x, position(bob).x);
        min_y = MIN(min_y, position(bob).y);
        world_min_x = MIN(world_min_x, position(world_bob).x);
    }
    EXPECT_LT(min_y, -0.95f); // through the bottom
    EXPECT_LT(min_x, -0.5f);  // and well up the other side
    EXPECT_LT(world_min_x, 9.5f);
}

// A chain of 20 balls (radius 0.1, 0.5 apart) hung by pins at the space's default bias from a
// static anchor, each pinned at the centre of the one above: built in place, it must hang still.
// After 5 s every pin's two points stay within 0.01 of each other and every ball is slower than
// 0.05 a second. A bias put into the balls' real velocities used to shake it apart: pins half a
// unit apart and more.
TEST_F(Joints2DSWTest, AChainOfPinsAtTheDefaultBiasHangsStill) {
    const int links = 20;
    const RID anchor = body(P::BODY_MODE_STATIC, circle_shape(0.1f), Vector2(0, 0));
    std::vector<RID> chain;
    RID above = anchor;
    for (int i = 0; i < links; i++) {
        const RID link = ball(Vector2(0, -0.5f * (i + 1)));
        ASSERT_TRUE(ps->pin_joint_create(position(above), link, above).is_valid());
        chain.push_back(link);
        above = link;
    }
    for (int i = 0; i < 300; i++) {
        frame();
    }
    Vector2 pin = position(anchor);
    for (int i = 0; i < links; i++) {
        SCOPED_TRACE(i);
        // The link's own point of its pin: 0.5 above its centre, turned with it.
        const Transform2D at = ps->body_get_state(chain[i], P::BODY_STATE_TRANSFORM);
        EXPECT_LT(at.xform(Vector2(0, 0.5f)).distance_to(pin), 0.01f);
        EXPECT_LT(velocity(chain[i]).length(), 0.05f);
        pin = at.get_origin();
    }
}

// B's anchor slides along a horizontal groove of a static body while gravity pulls it down, and
// stops at the groove's end.
TEST_F(Joints2DSWTest, GrooveKeepsTheAnchorOnTheGroove) {
    const RID rail = body(P::BODY_MODE_STATIC, box_shape(Vector2(0.1f, 0.1f)), Vector2(0, 2));
    const RID slider = ball(Vector2(0, 0));
    ASSERT_TRUE(ps->groove_joint_create(Vector2(-5, 0), Vector2(5, 0), Vector2(0, 0), rail, slider).is_valid());
    ps->body_set_state(slider, P::BODY_STATE_LINEAR_VELOCITY, Vector2(4, 0));

    float max_x = 0;
    for (int i = 0; i < 180; i++) {
        frame();
        SCOPED_TRACE(i);
        ASSERT_NEAR(position(slider).y, 0.0f, 0.02f);
        // The end is found at setup, so the anchor may pass it by one step's motion (4/60) first.
        ASSERT_LE(position(slider).x, 5.09f);
        max_x = MAX(max_x, position(slider).x);
    }
    EXPECT_GT(max_x, 4.95f); // reached the end (3 s at 4 units/s would be 12 without it)
}

// Mass 2 on a spring of stiffness 20 with no damping: T = 2 pi sqrt(m / k) = 2 pi sqrt(0.1) =
// 1.987 s, about the rest length 2 (the swing is +-1 around it).
TEST_F(Joints2DSWTest, UndampedSpringOscillatesWithItsPeriodAboutItsRestLength) {
    const RID wall = body(P::BODY_MODE_STATIC, circle_shape(0.1f), Vector2(0, 0));
    const RID mass = ball(Vector2(0, -2), 2);
    ps->body_set_param(mass, P::BODY_PARAM_GRAVITY_SCALE, 0);
    const RID spring = ps->damped_spring_joint_create(Vector2(0, 0), Vector2(0, -2), wall, mass);
    ps->damped_string_joint_set_param(spring, P::DAMPED_STRING_DAMPING, 0);
    ps->body_set_state(mass, P::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, -3)));

    const float dt = 1.0f / 120.0f;
    std::vector<float> upward_crossings; // times at which y passes -2 going up
    float prev = position(mass).y, lowest = prev, highest = prev;
    for (int i = 1; i <= 120 * 6; i++) {
        frame(dt);
        const float y = position(mass).y;
        if (prev < -2 && y >= -2) {
            upward_crossings.push_back(i * dt - dt * (y + 2) / (y - prev));
        }
        lowest = MIN(lowest, y);
        highest = MAX(highest, y);
        prev = y;
    }
    ASSERT_GE(upward_crossings.size(), 3u);
    const float period = (upward_crossings.back() - upward_crossings.front()) / (upward_crossings.size() - 1);
    EXPECT_NEAR(period, 1.987f, 0.04f);
    EXPECT_NEAR((lowest + highest) / 2, -2.0f, 0.05f);
    EXPECT_NEAR(highest - lowest, 2.0f, 0.1f);
}

// With its default damping the spring comes to rest at its rest length, here set to 3.
TEST_F(Joints2DSWTest, DampedSpringSettlesAtItsRestLength) {
    const RID wall = body(P::BODY_MODE_STATIC, circle_shape(0.1f), Vector2(0, 0));
    const RID mass = ball(Vector2(1, 0));
    ps->body_set_param(mass, P::BODY_PARAM_GRAVITY_SCALE, 0);
    const RID spring = ps->damped_spring_joint_create(Vector2(0, 0), Vector2(1, 0), wall, mass);
    ps->damped_string_joint_set_param(spring, P::DAMPED_STRING_REST_LENGTH, 3);
    for (int i = 0; i < 60 * 15; i++) {
        frame();
    }
    EXPECT_NEAR(position(mass).x, 3.0f, 0.02f);
    EXPECT_NEAR(position(mass).y, 0.0f, 0.001f);
}

// Freeing a body frees its joints first: nothing is left pointing at the freed body, neither the
// partner's step nor the joint's own free. Under the sanitizer build this shows any stale use.
TEST_F(Joints2DSWTest, FreeingABodyFreesItsJoints) {
    const RID a = ball(Vector2(0, 0));
    const RID b = ball(Vector2(0, -1));
    const RID c = ball(Vector2(0, -2));
    const RID pin = ps->pin_joint_create(Vector2(0, 0), a, b);
    const RID spring = ps->damped_spring_joint_create(Vector2(0, -1), Vector2(0, -2), b, c);
    const RID groove = ps->groove_joint_create(Vector2(-1, 0), Vector2(1, 0), Vector2(0, -2), c, b);
    frame();

    ps->free(b);
    for (RID left : {a, c}) {
        const Body2DSW::ConstraintMap &links = body_ptr(left)->get_constraint_map();
        for (uint32_t i = 0; i < links.size(); i++) {
            EXPECT_FALSE(links[i].constraint->get_self().is_valid()); // contacts only, no joint
        }
    }
    for (int i = 0; i < 10; i++) {
        frame();
    }
    ReportCounter reports;
    for (RID j : {pin, spring, groove}) {
        ps->free(j);
    }
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().message, "Invalid ID.");
    EXPECT_EQ(ps->joint_get_type(pin), P::JOINT_PIN);
    EXPECT_EQ(reports.count(), 4);
}

// Freeing the space takes the bodies out of it but keeps them and their joint: moved into a new
// space, the pin still holds them; freeing the bodies later frees it.
TEST_F(Joints2DSWTest, JointsKeepTheirBodiesAcrossAChangeOfSpace) {
    const RID a = body(P::BODY_MODE_STATIC, circle_shape(0.1f), Vector2(0, 0));
    const RID b = ball(Vector2(1, 0));
    const RID pin = ps->pin_joint_create(Vector2(0, 0), b, a);
    frame();
    ps->free(space);
    EXPECT_FALSE(ps->body_get_space(b).is_valid());
    frame();

    space = ps->space_create();
    ps->space_set_active(space, true);
    ps->body_set_space(a, space);
    ps->body_set_space(b, space);
    float lowest = 0;
    for (int i = 0; i < 60; i++) {
        frame();
        ASSERT_NEAR(position(b).length(), 1.0f, 0.03f);
        lowest = MIN(lowest, position(b).y);
    }
    EXPECT_LT(lowest, -0.95f); // it swung down on its pin

    ps->free(a);
    ReportCounter reports;
    ps->free(pin);
    EXPECT_EQ(reports.count(), 1); // already gone with its body
}

// A joint whose partner is in no space: the partner is not stepped, nothing breaks.
TEST_F(Joints2DSWTest, JointToABodyInNoSpaceIsSafe) {
    const RID in_space = ball(Vector2(0, 0));
    const RID outside = ps->body_create();
    ps->body_add_shape(outside, circle_shape(0.1f));
    ASSERT_TRUE(ps->damped_spring_joint_create(Vector2(0, 0), Vector2(0, 1), in_space, outside).is_valid());
    ASSERT_TRUE(ps->pin_joint_create(Vector2(0, 0), in_space, outside).is_valid());
    for (int i = 0; i < 30; i++) {
        frame();
    }
    EXPECT_TRUE(std::isfinite(position(in_space).y));

    // A groove whose body A is in no space reads no space's bias: it is refused each step.
    const RID rail = ps->body_create();
    ps->body_add_shape(rail, circle_shape(0.1f));
    const RID slider = ball(Vector2(5, 0));
    ASSERT_TRUE(ps->groove_joint_create(Vector2(4, 0), Vector2(6, 0), Vector2(5, 0), rail, slider).is_valid());
    ReportCounter reports;
    frame();
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!space\" is true. Returned: false");
    EXPECT_EQ(reports.last().function, "setup");
}

// The terms divide by the step: a step of 0 (a time scale of 0) or less sets nothing up.
TEST_F(Joints2DSWTest, SetupRefusesAStepThatIsNotPositive) {
    const RID ra = ball(Vector2(0, 0));
    const RID rb = ball(Vector2(0, -1.5f));
    Body2DSW *a = body_ptr(ra);
    Body2DSW *b = body_ptr(rb);
    PinJoint2DSW pin(Vector2(0, -1), a, b);
    GrooveJoint2DSW groove(Vector2(-1, 0), Vector2(1, 0), Vector2(0, -1.5f), a, b);
    DampedSpringJoint2DSW spring(Vector2(0, 0), Vector2(0, -1), a, b);
    for (Joint2DSW *j : std::vector<Joint2DSW *>{&pin, &groove, &spring}) {
        SCOPED_TRACE(j->get_type());
        EXPECT_FALSE(j->setup(0));
        EXPECT_FALSE(j->setup(-1.0f / 60));
        EXPECT_TRUE(j->setup(1.0f / 60));
    }

    // Through the server: a zero step leaves velocities finite and the bodies where they were.
    ps->pin_joint_create(Vector2(0, -1), ra, rb);
    ps->step(0);
    EXPECT_TRUE(std::isfinite(velocity(ra).x) && std::isfinite(velocity(rb).y));
    EXPECT_EQ(position(rb), Vector2(0, -1.5f));
}

} // namespace
