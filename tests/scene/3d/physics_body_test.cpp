#include "scene/3d/physics_body.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

PhysicsServer *ps() {
    return PhysicsServer::get_singleton();
}

Ref<Shape> box(const Vector3 &p_extents) {
    Ref<BoxShape> shape;
    shape.instance();
    shape->set_extents(p_extents);
    return shape;
}

Ref<Shape> ball(float p_radius) {
    Ref<SphereShape> shape;
    shape.instance();
    shape->set_radius(p_radius);
    return shape;
}

// A direct body state a test fills by hand: what the server would hand the body in a step.
class FakeBodyState : public PhysicsDirectBodyState {
public:
    struct Contact {
        RID rid;
        ObjectID id = 0;
        int local_shape = 0;
        int collider_shape = 0;
    };
    Transform transform;
    Vector3 linear_velocity, angular_velocity;
    bool sleeping = false;
    Vector<Contact> contacts;
    int repeat_first_contact = 0; // when above 0, the first contact this many times

    Vector3 get_total_gravity() const override { return Vector3(); }
    float get_total_angular_damp() const override { return 0; }
    float get_total_linear_damp() const override { return 0; }
    Vector3 get_center_of_mass() const override { return Vector3(); }
    Basis get_principal_inertia_axes() const override { return Basis(); }
    float get_inverse_mass() const override { return 1; }
    Vector3 get_inverse_inertia() const override { return Vector3(); }
    Basis get_inverse_inertia_tensor() const override { return Basis().scaled(Vector3(2, 2, 2)); }
    void set_linear_velocity(const Vector3 &p_velocity) override { linear_velocity = p_velocity; }
    Vector3 get_linear_velocity() const override { return linear_velocity; }
    void set_angular_velocity(const Vector3 &p_velocity) override { angular_velocity = p_velocity; }
    Vector3 get_angular_velocity() const override { return angular_velocity; }
    void set_transform(const Transform &p_transform) override { transform = p_transform; }
    Transform get_transform() const override { return transform; }
    Vector3 get_velocity_at_local_position(const Vector3 &) const override { return linear_velocity; }
    void add_central_force(const Vector3 &) override {}
    void add_force(const Vector3 &, const Vector3 &) override {}
    void add_torque(const Vector3 &) override {}
    void apply_central_impulse(const Vector3 &) override {}
    void apply_impulse(const Vector3 &, const Vector3 &) override {}
    void apply_torque_impulse(const Vector3 &) override {}
    void set_sleep_state(bool p_sleep) override { sleeping = p_sleep; }
    bool is_sleeping() const override { return sleeping; }
    int get_contact_count() const override { return repeat_first_contact > 0 ? repeat_first_contact : contacts.size(); }
    const Contact &contact(int p_index) const { return contacts[repeat_first_contact > 0 ? 0 : p_index]; }
    Vector3 get_contact_local_position(int) const override { return Vector3(); }
    Vector3 get_contact_local_normal(int) const override { return Vector3(); }
    float get_contact_impulse(int) const override { return 0; }
    int get_contact_local_shape(int p_index) const override { return contact(p_index).local_shape; }
    RID get_contact_collider(int p_index) const override { return contact(p_index).rid; }
    Vector3 get_contact_collider_position(int) const override { return Vector3(); }
    ObjectID get_contact_collider_id(int p_index) const override { return contact(p_index).id; }
    int get_contact_collider_shape(int p_index) const override { return contact(p_index).collider_shape; }
    Vector3 get_contact_collider_velocity_at_position(int) const override { return Vector3(); }
    float get_step() const override { return 1.0f / 60; }
    PhysicsDirectSpaceState *get_space_state() override { return nullptr; }

    void touch(CollisionObject *p_body, int p_collider_shape, int p_local_shape) {
        Contact c;
        c.rid = p_body->get_rid();
        c.id = p_body->get_instance_id();
        c.collider_shape = p_collider_shape;
        c.local_shape = p_local_shape;
        contacts.push_back(c);
    }
};

class RigidBodyTest : public SceneTreeTest {
protected:
    RigidBody *body = nullptr;
    StaticBody *a = nullptr;
    StaticBody *b = nullptr;
    ContactLog *log = nullptr;
    FakeBodyState state;

    void SetUp() override {
        SceneTreeTest::SetUp();
        body = memnew(RigidBody);
        body->set_name("Body");
        a = memnew(StaticBody);
        a->set_name("A");
        b = memnew(StaticBody);
        b->set_name("B");
        root()->add_child(body);
        root()->add_child(a);
        root()->add_child(b);
        log = memnew(ContactLog);
        log->watch(body);
        event_log().clear();
    }
    void TearDown() override {
        memdelete(log);
        SceneTreeTest::TearDown();
    }
};

TEST_F(RigidBodyTest, FallsOntoAStaticBodyAndFollowsTheServer) {
    StaticBody *floor = memnew(StaticBody);
    floor->add_child(shape_node(box(Vector3(10, 1, 10))));
    floor->set_translation(Vector3(0, -1, 0));
    root()->add_child(floor);
    body->add_child(shape_node(ball(0.5)));
    body->set_translation(Vector3(0, 3, 0));

    physics_frame(tree);
    physics_frame(tree);
    ps()->flush_queries(); // the state of the last step reaches the node
    const Transform server = ps()->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM);
    EXPECT_EQ(body->get_global_transform(), server);
    EXPECT_LT(server.origin.y, 3.0f);
    EXPECT_EQ(Variant(body->get_linear_velocity()),
              ps()->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY));
    EXPECT_LT(body->get_linear_velocity().y, 0.0f);

    for (int i = 0; i < 240; i++) {
        physics_frame(tree);
    }
    // At rest on the floor's top (y = 0), the ball's centre half a unit above it.
    EXPECT_NEAR(body->get_global_transform().origin.y, 0.5f, 0.05f);
    EXPECT_NEAR(body->get_linear_velocity().length(), 0.0f, 0.05f);
}

TEST_F(RigidBodyTest, StateCallbackCopiesTheStepAndChecksItsArgument) {
    {
        ReportCounter reports;
        body->_direct_state_changed(a);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].message,
                  "Method '_direct_state_changed' must receive a valid PhysicsDirectBodyState object as argument");
    }
    state.transform.origin = Vector3(1, 2, 3);
    state.linear_velocity = Vector3(0, -1, 0);
    state.angular_velocity = Vector3(0, 0, 2);
    state.sleeping = true;
    SignalLogger *sleep_log = memnew(SignalLogger);
    sleep_log->watch(body, "sleeping_state_changed", "sleeping");
    body->set_notify_transform(true);
    body->_direct_state_changed(&state);
    body->_direct_state_changed(&state); // no change of sleep: no signal
    memdelete(sleep_log);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"sleeping"}));
    EXPECT_EQ(body->get_global_transform().origin, Vector3(1, 2, 3));
    EXPECT_EQ(body->get_linear_velocity(), Vector3(0, -1, 0));
    EXPECT_EQ(body->get_angular_velocity(), Vector3(0, 0, 2));
    EXPECT_EQ(body->get_inverse_inertia_tensor(), Basis().scaled(Vector3(2, 2, 2)));
    EXPECT_TRUE(body->is_sleeping());
}

TEST_F(RigidBodyTest, ContactSignalsRemovalsBeforeAdditions) {
    body->set_contact_monitor(true);
    state.touch(a, 0, 0);
    body->_direct_state_changed(&state);
    body->_direct_state_changed(&state); // the contact lasts: nothing new
    state.contacts.clear();
    state.touch(b, 1, 0);
    body->_direct_state_changed(&state);
    EXPECT_EQ(event_log().events,
              (std::vector<std::string>{"body_entered(A)", "body_shape_entered(A,0,0)", "body_exited(A)",
                                        "body_shape_exited(A,0,0)", "body_entered(B)", "body_shape_entered(B,1,0)"}));
    const Array colliding = body->get_colliding_bodies();
    ASSERT_EQ(colliding.size(), 1);
    EXPECT_EQ(Object::cast_to<Node>(colliding[0].operator Object *()), b);

    // A monitored body leaving the tree is told at once, and again when it comes back.
    event_log().clear();
    root()->remove_child(b);
    root()->add_child(b);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_exited(B)", "body_shape_exited(B,1,0)",
                                                            "body_entered(B)", "body_shape_entered(B,1,0)"}));
}

TEST_F(RigidBodyTest, TreeHandlersInsideAReportKeepItLocked) {
    body->set_contact_monitor(true);
    state.touch(a, 0, 0);
    body->_direct_state_changed(&state);
    // In the next step B comes in; its handler takes A out of the tree (a tree handler runs
    // inside the report) and then tries to switch monitoring off.
    log->hook = [this](const std::string &p_event) {
        if (p_event == "body_entered(B)") {
            root()->remove_child(a);
            body->set_contact_monitor(false);
        }
    };
    state.touch(b, 0, 0);
    ReportCounter reports;
    body->_direct_state_changed(&state);
    log->hook = nullptr;
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "Can't disable contact monitoring during in/out callback. Use "
                                            "call_deferred(\"set_contact_monitor\", false) instead.");
    EXPECT_TRUE(body->is_contact_monitor_enabled());
    EXPECT_EQ(event_log().filtered("body_shape_entered(B"), (std::vector<std::string>{"body_shape_entered(B,0,0)"}));
    root()->add_child(a);
    body->set_contact_monitor(false); // outside a report: allowed
    EXPECT_FALSE(body->is_contact_monitor_enabled());
}

TEST_F(RigidBodyTest, ABodyFreedByATreeHandlerSignalsNothingMore) {
    // Touching A while A is out of the tree; its return is told, and that handler frees the body.
    body->set_contact_monitor(true);
    root()->remove_child(a);
    state.touch(a, 0, 0);
    state.touch(a, 1, 0);
    body->_direct_state_changed(&state);
    log->hook = [this](const std::string &p_event) {
        if (p_event == "body_entered(A)") {
            memdelete(body);
            body = nullptr;
        }
    };
    event_log().clear();
    ReportCounter reports;
    root()->add_child(a);
    log->hook = nullptr;
    EXPECT_EQ(reports.count(), 1); // freed while emitting
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_entered(A)"}));
    root()->remove_child(a); // A's connections went with the body
    root()->add_child(a);
    EXPECT_EQ(event_log().events.size(), 1u);
}

TEST_F(RigidBodyTest, AStepWithAMillionContactsNeedsNoStackRoom) {
    body->set_contact_monitor(true);
    FakeBodyState::Contact nobody;
    nobody.id = 0; // names no object: tracked without signals
    state.contacts.push_back(nobody);
    state.repeat_first_contact = 1000000;
    body->_direct_state_changed(&state);
    body->_direct_state_changed(&state);
    EXPECT_TRUE(event_log().events.empty());
    EXPECT_EQ(body->get_colliding_bodies().size(), 0);
}

TEST_F(RigidBodyTest, MassAndWeightStayFiniteAndPositive) {
    ReportCounter reports;
    body->set_mass(0);
    body->set_mass(NAN);
    body->set_mass(INFINITY);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_mass <= 0\" is true.");
    EXPECT_EQ(body->get_mass(), 1.0f);

    body->set_weight(19.6f);
    EXPECT_FLOAT_EQ(body->get_mass(), 2.0f);
    EXPECT_FLOAT_EQ(body->get_weight(), 19.6f);
    ProjectSettings *settings = ProjectSettings::get_singleton();
    const Variant gravity = settings->get_setting("physics/3d/default_gravity");
    settings->set_setting("physics/3d/default_gravity", 0);
    body->set_weight(10);
    settings->set_setting("physics/3d/default_gravity", gravity);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_FLOAT_EQ(body->get_mass(), 2.0f);
    EXPECT_EQ(ps()->body_get_param(body->get_rid(), PhysicsServer::BODY_PARAM_MASS), 2.0f);
}

// Calls set_axis_velocity on its body when its "kick" runs (from a signal of the state callback).
class AxisKick : public Object {
    VXCLASS(AxisKick, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("kick", &AxisKick::kick); }

public:
    RigidBody *body = nullptr;
    Vector3 axis;
    void kick() { body->set_axis_velocity(axis); }
};

// The component along the axis is replaced by the axis vector. Outside the state callback the
// server is given the axis (and replaces its own component); inside, the direct state gets the
// whole new velocity.
TEST_F(RigidBodyTest, SetAxisVelocityReplacesTheComponentAlongTheAxis) {
    const RID rid = body->get_rid();
    auto server_velocity = [&]() { return Vector3(ps()->body_get_state(rid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY)); };
    body->set_linear_velocity(Vector3(3, -2, 1));
    body->set_axis_velocity(Vector3(0, 5, 0));
    EXPECT_EQ(body->get_linear_velocity(), Vector3(3, 5, 1));
    EXPECT_EQ(server_velocity(), Vector3(3, 5, 1)); // given (3, 5, 1) itself, it would hold (6, 5, 2)
    body->set_axis_velocity(Vector3());             // no axis: nothing replaced, nothing added
    EXPECT_EQ(body->get_linear_velocity(), Vector3(3, 5, 1));
    EXPECT_EQ(server_velocity(), Vector3(3, 5, 1));
    // Along (1, 0, 1): (3, 5, 1) loses (2, 0, 2), its part along the axis, and gains (1, 0, 1).
    body->set_axis_velocity(Vector3(1, 0, 1));
    EXPECT_TRUE(body->get_linear_velocity().is_equal_approx(Vector3(2, 5, 0)));
    EXPECT_TRUE(server_velocity().is_equal_approx(Vector3(2, 5, 0)));

    if (!ClassDB::class_exists("AxisKick")) {
        ClassDB::register_class<AxisKick>();
    }
    AxisKick *kick = memnew(AxisKick);
    kick->body = body;
    kick->axis = Vector3(0, 5, 0);
    ASSERT_EQ(body->connect("sleeping_state_changed", kick, "kick"), OK);
    ps()->body_set_state(rid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(7, 7, 7));
    state.linear_velocity = Vector3(3, -2, 1);
    state.sleeping = true; // a change of sleep: the signal runs inside the callback
    body->_direct_state_changed(&state);
    EXPECT_EQ(state.linear_velocity, Vector3(3, 5, 1));
    EXPECT_EQ(body->get_linear_velocity(), Vector3(3, 5, 1));
    EXPECT_EQ(server_velocity(), Vector3(7, 7, 7)); // not asked
    body->disconnect("sleeping_state_changed", kick, "kick");
    memdelete(kick);
}

// A floor whose top is at y = 0, tilted by p_angle about Z, and a ball of radius 0.5 above it.
class KinematicBodyTest : public SceneTreeTest {
protected:
    StaticBody *floor = nullptr;
    KinematicBody *body = nullptr;

    void build(float p_angle) {
        floor = memnew(StaticBody);
        floor->set_name("Floor");
        CollisionShape *slab = shape_node(box(Vector3(20, 1, 20)));
        slab->set_translation(Vector3(0, -1, 0));
        floor->add_child(slab);
        floor->set_rotation(Vector3(0, 0, p_angle));
        root()->add_child(floor);
        body = memnew(KinematicBody);
        body->set_name("Body");
        body->add_child(shape_node(ball(0.5)));
        body->set_translation(Vector3(0, 1.5, 0));
        root()->add_child(body);
        physics_frame(tree);
    }
    // Falls until it lands (at most 20 calls).
    void land(float p_floor_max_angle = 0.7853982f) {
        for (int i = 0; i < 20 && body->get_slide_count() == 0; i++) {
            body->move_and_slide(Vector3(0, -30, 0), Vector3(0, 1, 0), false, 4, p_floor_max_angle);
        }
    }
};

TEST_F(KinematicBodyTest, LandsOnAFlatFloor) {
    build(0);
    Vector3 velocity;
    for (int i = 0; i < 20 && !body->is_on_floor(); i++) {
        velocity = body->move_and_slide(Vector3(0, -30, 0), Vector3(0, 1, 0));
    }
    EXPECT_TRUE(body->is_on_floor());
    EXPECT_FALSE(body->is_on_wall());
    EXPECT_NEAR(body->get_global_transform().origin.y, 0.5f, 0.01f);
    EXPECT_NEAR(velocity.y, 0.0f, 1e-4f);
    EXPECT_NEAR(body->get_floor_normal().y, 1.0f, 1e-4f);
    // An up vector of any length gives the angle, never NaN.
    EXPECT_NEAR(body->get_floor_angle(Vector3(0, 2, 0)), 0.0f, 1e-3f);
    ASSERT_GE(body->get_slide_count(), 1);
    Ref<KinematicCollision> report(body->call("get_last_slide_collision"));
    ASSERT_TRUE(report.is_valid());
    EXPECT_EQ(report->get_collider(), floor);
    EXPECT_FALSE(Math::is_nan(report->get_angle(Vector3(0, 0.5, 0))));

    // Walking along the floor keeps it on the floor, and the velocity along it.
    velocity = body->move_and_slide(Vector3(6, -1, 0), Vector3(0, 1, 0));
    EXPECT_TRUE(body->is_on_floor());
    EXPECT_NEAR(velocity.x, 6.0f, 1e-3f);
    EXPECT_NEAR(body->get_global_transform().origin.x, 0.1f, 0.01f);
}

TEST_F(KinematicBodyTest, ASlopeIsAFloorUpToTheMaxAngle) {
    build(Math_PI / 6);
    land();
    EXPECT_TRUE(body->is_on_floor());
    EXPECT_NEAR(body->get_floor_angle(), Math_PI / 6, 1e-3f);
    // Snapped along the slope it stays on it.
    const Vector3 velocity = body->move_and_slide_with_snap(Vector3(-3, 0, 0), Vector3(0, -0.5, 0), Vector3(0, 1, 0));
    EXPECT_TRUE(body->is_on_floor());
    EXPECT_LT(velocity.x, 0.0f);

    // Steeper than the max angle: a wall.
    body->set_translation(Vector3(0, 2, 0));
    land(0.3f);
    EXPECT_FALSE(body->is_on_floor());
    EXPECT_TRUE(body->is_on_wall());
}

TEST_F(KinematicBodyTest, ContactsAreSortedByTheAngleOfTheirNormalToUp) {
    build(0);
    struct Case {
        Vector3 normal;
        Vector3 up;
        float floor_max_angle;
        bool floor, ceiling, wall;
    };
    const Case cases[] = {
            {Vector3(0, 1, 0), Vector3(0, 1, 0), 0.0f, true, false, false},         // angle 0 <= 0.01
            {Vector3(0, -1, 0), Vector3(0, 1, 0), 0.0f, false, true, false},        // opposite to up
            {Vector3(1, 0, 0), Vector3(0, 1, 0), 0.7853982f, false, false, true},   // 90 degrees, max 45
            {Vector3(0, 1, 0), Vector3(), 3.0f, false, false, true},                // no up: always a wall
            {Vector3(0.7071068f, 0.7071068f, 0), Vector3(0, 1, 0), 0.7853982f, true, false, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        body->move_and_slide(Vector3()); // clears the flags
        ASSERT_FALSE(body->is_on_floor() || body->is_on_ceiling() || body->is_on_wall());
        KinematicBody::Collision contact;
        contact.normal = c.normal;
        contact.collider_vel = Vector3(2, 0, 0);
        body->record_contact_direction(contact, c.up, c.floor_max_angle);
        EXPECT_EQ(body->is_on_floor(), c.floor) << "case " << i;
        EXPECT_EQ(body->is_on_ceiling(), c.ceiling) << "case " << i;
        EXPECT_EQ(body->is_on_wall(), c.wall) << "case " << i;
        if (c.floor) {
            EXPECT_EQ(body->get_floor_normal(), c.normal);
            EXPECT_EQ(body->get_floor_velocity(), Vector3(2, 0, 0));
        }
    }

    ReportCounter reports;
    EXPECT_EQ(body->get_floor_angle(Vector3()), 0.0f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_up_direction == Vector3()\" is true. Returned: 0");
}

TEST_F(KinematicBodyTest, SyncToPhysicsHandsMovesToTheServer) {
    build(0);
    // Asking for local notifications without sync changes nothing about moves.
    body->set_notify_local_transform(true);
    body->set_translation(Vector3(1, 1.5, 0));
    tree->flush_transform_notifications();
    EXPECT_EQ(body->get_translation(), Vector3(1, 1.5, 0));
    ps()->step(1.0f / 60); // a kinematic body takes a new transform at the server's step
    EXPECT_EQ(Transform(ps()->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM)).origin,
              Vector3(1, 1.5, 0));

    // In sync mode the move goes to the server and the node keeps the server's transform.
    body->set_sync_to_physics(true);
    root()->remove_child(body);
    root()->add_child(body); // the synced transform is taken on entry
    body->set_translation(Vector3(2, 1.5, 0));
    EXPECT_EQ(body->get_translation(), Vector3(1, 1.5, 0));
    ps()->step(1.0f / 60);
    EXPECT_EQ(Transform(ps()->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM)).origin,
              Vector3(2, 1.5, 0));
    ps()->flush_queries(); // the server's transform comes back through the state callback
    EXPECT_EQ(body->get_translation(), Vector3(2, 1.5, 0));
    body->set_sync_to_physics(false);
}

TEST_F(KinematicBodyTest, MoveAndCollideReportsOutliveTheirBody) {
    build(0);
    Ref<KinematicCollision> report(body->call("move_and_collide", Vector3(0, -3, 0)));
    ASSERT_TRUE(report.is_valid());
    EXPECT_NEAR(report->get_normal().y, 1.0f, 1e-4f);
    EXPECT_NEAR(report->get_travel().y, -1.0f, 0.01f);
    EXPECT_EQ(report->get_collider(), floor);
    EXPECT_NE(report->get_local_shape(), nullptr);
    // A kept report is not overwritten by the next move.
    Ref<KinematicCollision> next(body->call("move_and_collide", Vector3(0, -3, 0)));
    ASSERT_TRUE(next.is_valid());
    EXPECT_NE(next, report);

    root()->remove_child(body);
    memdelete(body);
    EXPECT_EQ(report->get_local_shape(), nullptr);
    EXPECT_EQ(next->get_local_shape(), nullptr);
    EXPECT_EQ(report->get_collider(), floor);
}

TEST(StaticBodyTest, DeprecatedFrictionWritesAMaterialOverride) {
    StaticBody *body = memnew(StaticBody);
    ReportCounter reports;
    body->set_friction(1.0f); // the default without a material: nothing at all
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(body->get_physics_material_override().is_null());
    body->set_friction(1.5f);
    // The deprecation warning comes once in the process (none when an earlier test, or an earlier
    // repeat of this one, already called it), then the range error.
    const int warned = reports.count() - 1;
    ASSERT_TRUE(warned == 0 || warned == 1) << reports.count();
    if (warned) {
        EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
        EXPECT_EQ(reports.reports()[0].message, "The method set_friction has been deprecated and will be removed in "
                                                "the future, use physics material instead.");
    }
    EXPECT_EQ(reports.reports()[warned].message, "Friction must be between 0 and 1.");
    EXPECT_TRUE(body->get_physics_material_override().is_null());
    body->set_friction(0.5f);
    EXPECT_EQ(reports.count(), warned + 1);
    ASSERT_TRUE(body->get_physics_material_override().is_valid());
    EXPECT_EQ(ps()->body_get_param(body->get_rid(), PhysicsServer::BODY_PARAM_FRICTION), 0.5f);
    // The same material again keeps one connection: a change reloads the server once.
    body->set_physics_material_override(body->get_physics_material_override());
    body->get_physics_material_override()->set_rough(true);
    EXPECT_EQ(ps()->body_get_param(body->get_rid(), PhysicsServer::BODY_PARAM_FRICTION), -0.5f);
    memdelete(body);
}

} // namespace
