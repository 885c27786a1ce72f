#include "scene/2d/joints_2d.h"

#include <gtest/gtest.h>

#include "tests/scene/2d/physics_2d_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using P = Physics2DServer;

Physics2DServer *ps() {
    return Physics2DServer::get_singleton();
}

// A static anchor at the origin and a rigid ball 50 to its right, under one parent, ready for a
// joint at the origin between "Ball" (A) and "Anchor" (B).
class Joints2DTest : public Physics2DTreeTest {
protected:
    Node2D *world = nullptr;
    StaticBody2D *anchor = nullptr;
    RigidBody2D *ball = nullptr;

    void SetUp() override {
        Physics2DTreeTest::SetUp();
        world = memnew(Node2D);
        anchor = with_circle(memnew(StaticBody2D), 5, Vector2(0, 0));
        anchor->set_name("Anchor");
        ball = with_circle(memnew(RigidBody2D), 5, Vector2(50, 0));
        ball->set_name("Ball");
        world->add_child(anchor);
        world->add_child(ball);
    }
    void TearDown() override {
        memdelete(world);
        Physics2DTreeTest::TearDown();
    }
    template <class T> T *joint(const char *p_a = "../Ball", const char *p_b = "../Anchor") {
        T *j = memnew(T);
        j->set_node_a(NodePath(p_a));
        j->set_node_b(NodePath(p_b));
        world->add_child(j);
        return j;
    }
    bool excepts(PhysicsBody2D *p_body, PhysicsBody2D *p_other) {
        List<RID> exceptions;
        ps()->body_get_collision_exceptions(p_body->get_rid(), &exceptions);
        for (const List<RID>::Element *e = exceptions.front(); e; e = e->next()) {
            if (e->get() == p_other->get_rid()) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(Joints2DTest, PinJointNodeHoldsItsBodyFromWhenItEntersTheTree) {
    PinJoint2D *pin = joint<PinJoint2D>();
    root()->add_child(world);
    ASSERT_TRUE(pin->get_joint_rid().is_valid());
    EXPECT_EQ(ps()->joint_get_type(pin->get_joint_rid()), P::JOINT_PIN);
    EXPECT_TRUE(excepts(ball, anchor) && excepts(anchor, ball)); // disable_collision is on by default
    float lowest = 0;
    for (int i = 0; i < 120; i++) { // from level it passes the bottom after about 1.3 s
        physics_frame();
        ASSERT_NEAR(ball->get_global_position().length(), 50.0f, 1.0f);
        lowest = MAX(lowest, ball->get_global_position().y); // y points down in the scene
    }
    EXPECT_GT(lowest, 45.0f); // it swung down on the pin

    // Leaving the tree frees the server joint and lets the bodies collide again.
    const RID old = pin->get_joint_rid();
    root()->remove_child(world);
    EXPECT_FALSE(pin->get_joint_rid().is_valid());
    EXPECT_FALSE(excepts(ball, anchor));
    ReportCounter reports;
    (void)ps()->joint_get_type(old);
    EXPECT_EQ(reports.count(), 1); // the old RID names nothing
}

TEST_F(Joints2DTest, NothingIsBuiltForMissingWrongOrIdenticalBodies) {
    struct Case {
        const char *a;
        const char *b;
    };
    for (const Case &c : {Case{"../Ball", ""}, Case{"", "../Anchor"}, Case{"../Ball", "../Ball"},
                          Case{"../Ball", "../Nobody"}, Case{"..", "../Ball"}}) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        ReportCounter reports;
        PinJoint2D *pin = joint<PinJoint2D>(c.a, c.b);
        if (!world->is_inside_tree()) {
            root()->add_child(world);
        }
        EXPECT_FALSE(pin->get_joint_rid().is_valid());
        EXPECT_EQ(reports.count(), 0);
        world->remove_child(pin);
        memdelete(pin);
    }
}

TEST_F(Joints2DTest, DefaultsAndPropertiesReachTheServerJoint) {
    GrooveJoint2D *groove = joint<GrooveJoint2D>();
    DampedSpringJoint2D *spring = joint<DampedSpringJoint2D>();
    EXPECT_EQ(groove->get_length(), 50.0f);
    EXPECT_EQ(groove->get_initial_offset(), 25.0f);
    EXPECT_EQ(spring->get_stiffness(), 20.0f);
    EXPECT_EQ(spring->get_damping(), 1.0f);
    EXPECT_EQ(spring->get_rest_length(), 0.0f);
    EXPECT_EQ(spring->get_length(), 50.0f);
    EXPECT_EQ(spring->get_bias(), 0.0f);
    EXPECT_TRUE(spring->get_exclude_nodes_from_collision());
    spring->set_bias(0.3f); // waits in the field until the joint is built
    root()->add_child(world);

    const RID g = groove->get_joint_rid();
    const RID s = spring->get_joint_rid();
    ASSERT_TRUE(g.is_valid() && s.is_valid());
    EXPECT_EQ(ps()->joint_get_type(g), P::JOINT_GROOVE);
    // Rest length 0 keeps the anchors' distance: 50 along the joint's +y.
    EXPECT_FLOAT_EQ(ps()->damped_string_joint_get_param(s, P::DAMPED_STRING_REST_LENGTH), 50.0f);
    EXPECT_FLOAT_EQ(ps()->damped_string_joint_get_param(s, P::DAMPED_STRING_DAMPING), 1.0f);
    EXPECT_FLOAT_EQ(ps()->joint_get_param(s, P::JOINT_PARAM_BIAS), 0.3f);

    spring->set_length(80); // changes nothing on the live joint
    spring->set_rest_length(30);
    EXPECT_FLOAT_EQ(ps()->damped_string_joint_get_param(s, P::DAMPED_STRING_REST_LENGTH), 30.0f);
    spring->set_rest_length(0);
    EXPECT_FLOAT_EQ(ps()->damped_string_joint_get_param(s, P::DAMPED_STRING_REST_LENGTH), 80.0f);
    spring->set_stiffness(5);
    spring->set_damping(0.5f);
    EXPECT_FLOAT_EQ(ps()->damped_string_joint_get_param(s, P::DAMPED_STRING_STIFFNESS), 5.0f);
    EXPECT_FLOAT_EQ(ps()->damped_string_joint_get_param(s, P::DAMPED_STRING_DAMPING), 0.5f);

    PinJoint2D *pin = joint<PinJoint2D>();
    pin->set_softness(0.5f);
    EXPECT_FLOAT_EQ(ps()->pin_joint_get_param(pin->get_joint_rid(), P::PIN_JOINT_SOFTNESS), 0.5f);

    // Scripts reach the same through the properties.
    EXPECT_EQ(float(spring->get("stiffness")), 5.0f);
    EXPECT_EQ(NodePath(spring->get("node_a")), NodePath("../Ball"));
    EXPECT_TRUE(bool(spring->get("disable_collision")));
}

TEST_F(Joints2DTest, TurningCollisionsBackOnRebuildsTheJoint) {
    PinJoint2D *pin = joint<PinJoint2D>();
    root()->add_child(world);
    ASSERT_TRUE(excepts(ball, anchor));
    pin->set_exclude_nodes_from_collision(false);
    ASSERT_TRUE(pin->get_joint_rid().is_valid());
    EXPECT_FALSE(excepts(ball, anchor) || excepts(anchor, ball));
    EXPECT_FALSE(ps()->joint_is_disabled_collisions_between_bodies(pin->get_joint_rid()));

    // The same path again neither frees nor rebuilds: a rebuilt pin would take the node's softness.
    ps()->pin_joint_set_param(pin->get_joint_rid(), P::PIN_JOINT_SOFTNESS, 0.7f);
    pin->set_node_a(NodePath("../Ball"));
    EXPECT_FLOAT_EQ(ps()->pin_joint_get_param(pin->get_joint_rid(), P::PIN_JOINT_SOFTNESS), 0.7f);
    pin->set_node_a(NodePath("../Anchor"));
    pin->set_node_a(NodePath("../Ball"));
    EXPECT_FLOAT_EQ(ps()->pin_joint_get_param(pin->get_joint_rid(), P::PIN_JOINT_SOFTNESS), 0.0f);
}

TEST_F(Joints2DTest, BodyLeavingTheTreeFreesTheJointOnceAndForGood) {
    PinJoint2D *pin = joint<PinJoint2D>();
    root()->add_child(world);
    ASSERT_TRUE(pin->get_joint_rid().is_valid());
    world->remove_child(ball);
    EXPECT_FALSE(pin->get_joint_rid().is_valid());
    world->add_child(ball);
    EXPECT_FALSE(pin->get_joint_rid().is_valid()); // not rebuilt by the body's return
    pin->set_node_b(NodePath("../Ball"));
    pin->set_node_b(NodePath("../Anchor")); // a changed path builds it again
    EXPECT_TRUE(pin->get_joint_rid().is_valid());
}

} // namespace
