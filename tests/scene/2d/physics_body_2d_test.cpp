/*
 * Checks rigid, static and kinematic bodies at two levels. Most tests build bodies with real
 * shapes, run whole physics frames and compare positions with values worked out from the geometry.
 * The contact tests skip the solver: they hand a scripted state straight to _direct_state_changed
 * and compare the logged signals. There the contact list is edited between calls, so a contact
 * begins when it appears in the list and ends when it is gone. Kinematic motion runs inside
 * physics_frame's callback wherever its speed depends on the step time.
 */
#include "scene/2d/physics_body_2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/config/project_settings.h"
#include "tests/scene/2d/physics_2d_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Physics2DServer *ps() {
    return Physics2DServer::get_singleton();
}

// A direct state whose contacts a test lists: drives a rigid body's contact processing without
// the solver.
class ScriptedBodyState : public Physics2DDirectBodyState {
    VXCLASS(ScriptedBodyState, Physics2DDirectBodyState);

public:
    // The contact tests name the touched node by collider_id and leave collider empty, so a plain
    // Node2D without a physics body can serve as the other side.
    struct Contact {
        RID collider;
        ObjectID collider_id = 0;
        int local_shape = 0;
        int collider_shape = 0;
    };
    // The index taken by the contact getters is a position in this list, so it has to stay below
    // get_contact_count().
    Vector<Contact> contacts;
    Transform2D transform;
    Vector2 velocity;

    // Gravity, damping and forces are neutral, so the scripted state adds no motion of its own.
    Vector2 get_total_gravity() const override { return Vector2(); }
    float get_total_linear_damp() const override { return 0; }
    float get_total_angular_damp() const override { return 0; }
    float get_inverse_mass() const override { return 1; }
    float get_inverse_inertia() const override { return 1; }
    // Linear velocity and transform are stored and read back, so what the body writes to the state
    // is what it later sees.
    void set_linear_velocity(const Vector2 &p_velocity) override { velocity = p_velocity; }
    Vector2 get_linear_velocity() const override { return velocity; }
    void set_angular_velocity(float) override {}
    float get_angular_velocity() const override { return 0; }
    void set_transform(const Transform2D &p_transform) override { transform = p_transform; }
    Transform2D get_transform() const override { return transform; }
    Vector2 get_velocity_at_local_position(const Vector2 &) const override { return velocity; }
    void add_central_force(const Vector2 &) override {}
    void add_force(const Vector2 &, const Vector2 &) override {}
    void add_torque(float) override {}
    void apply_central_impulse(const Vector2 &) override {}
    void apply_torque_impulse(float) override {}
    void apply_impulse(const Vector2 &, const Vector2 &) override {}
    void set_sleep_state(bool) override {}
    bool is_sleeping() const override { return false; }
    int get_contact_count() const override { return contacts.size(); }
    Vector2 get_contact_local_position(int) const override { return Vector2(); }
    Vector2 get_contact_local_normal(int) const override { return Vector2(); }
    int get_contact_local_shape(int i) const override { return contacts[i].local_shape; }
    RID get_contact_collider(int i) const override { return contacts[i].collider; }
    Vector2 get_contact_collider_position(int) const override { return Vector2(); }
    ObjectID get_contact_collider_id(int i) const override { return contacts[i].collider_id; }
    int get_contact_collider_shape(int i) const override { return contacts[i].collider_shape; }
    Variant get_contact_collider_shape_metadata(int) const override { return Variant(); }
    Vector2 get_contact_collider_velocity_at_position(int) const override { return Vector2(); }
    float get_step() const override { return 1.0f / 60; }
    Physics2DDirectSpaceState *get_space_state() override { return nullptr; }
};

// Receives a rigid body's signals and may act from inside them.
class BodyWatcher : public Object {
    VXCLASS(BodyWatcher, Object);

protected:
    static void _bind_methods() {
        // The signals are connected by method name, so the handlers have to be bound here to be
        // found.
        ClassDB::bind_method("on_entered", &BodyWatcher::on_entered);
        ClassDB::bind_method("on_exited", &BodyWatcher::on_exited);
        ClassDB::bind_method("on_shape", &BodyWatcher::on_shape);
    }

public:
    // Needs to be set before disable_monitor is used, which calls into this body.
    RigidBody2D *body = nullptr;
    Node *remove_on_enter = nullptr; // taken out of the tree from inside body_entered
    // Tries to switch the body's contact monitoring off from inside body_entered, after the
    // removal above has run.
    bool disable_monitor = false;
    Node *free_on_enter = nullptr; // freed from inside body_entered
    Node *free_on_exit = nullptr;  // freed from inside body_exited
    void on_entered(Object *p_body) {
        // The name is logged before anything else, because the steps below may free this very
        // node.
        event_log().add("entered " + text(String(Object::cast_to<Node>(p_body)->get_name())));
        if (remove_on_enter) {
            remove_on_enter->get_parent()->remove_child(remove_on_enter);
        }
        if (disable_monitor) {
            body->set_contact_monitor(false);
        }
        if (free_on_enter) {
            // Freeing comes last, since the freed node may be the body whose signal is being
            // handled, and nothing here may touch it afterwards.
            memdelete(free_on_enter);
        }
    }
    void on_exited(Object *p_body) {
        event_log().add("exited " + text(String(Object::cast_to<Node>(p_body)->get_name())));
        if (free_on_exit) {
            memdelete(free_on_exit);
        }
    }
    // Serves both body_shape_entered and body_shape_exited, so the log does not say which one
    // came; a test tells them apart by what it changed before the call. The touched node's shape
    // is written first: "shape Other 1/0" is its shape 1 against local shape 0.
    void on_shape(const RID &, Object *p_body, int p_body_shape, int p_local_shape) {
        event_log().add("shape " + text(String(Object::cast_to<Node>(p_body)->get_name())) + " " +
                        std::to_string(p_body_shape) + "/" + std::to_string(p_local_shape));
    }
};

class PhysicsBody2DTest : public Physics2DTreeTest {
protected:
    void SetUp() override {
        Physics2DTreeTest::SetUp();
        // SetUp runs before every test, but a class may be registered once, so the check looks at
        // what is already there. The virtual base has to be known before the class derived from
        // it.
        if (!ClassDB::class_exists("ScriptedBodyState")) {
            if (!ClassDB::class_exists("Physics2DDirectBodyState")) {
                ClassDB::register_virtual_class<Physics2DDirectBodyState>();
            }
            ClassDB::register_class<ScriptedBodyState>();
            ClassDB::register_class<BodyWatcher>();
        }
    }
    StaticBody2D *floor_at(float p_top) {
        // The rectangle reaches 10 above and below its centre, so the centre goes 10 below the
        // wanted top. floor_at(100) is centred at y = 110 and covers 100 to 120.
        StaticBody2D *floor = with_rectangle(memnew(StaticBody2D), Vector2(1000, 10), Vector2(0, p_top + 10));
        floor->set_name("Floor");
        root()->add_child(floor);
        return floor;
    }
};

TEST_F(PhysicsBody2DTest, BodiesJoinAndLeaveTheWorldSpaceWithTheTree) {
    RigidBody2D *body = with_circle(memnew(RigidBody2D), 5, Vector2(3, 4));
    EXPECT_FALSE(body->is_pickable()); // bodies start unpickable
    EXPECT_FALSE(ps()->body_get_space(body->get_rid()).is_valid());
    EXPECT_EQ(ps()->body_get_shape_count(body->get_rid()), 1); // shapes arrive before the tree
    root()->add_child(body);
    EXPECT_EQ(ps()->body_get_space(body->get_rid()), root()->find_world_2d()->get_space());
    const Transform2D sent = ps()->body_get_state(body->get_rid(), Physics2DServer::BODY_STATE_TRANSFORM);
    EXPECT_EQ(sent.elements[2], Vector2(3, 4));
    root()->remove_child(body);
    EXPECT_FALSE(ps()->body_get_space(body->get_rid()).is_valid());
    EXPECT_EQ(ps()->body_get_shape_count(body->get_rid()), 1); // kept
    // The body is outside the tree by now, so nothing else would free it.
    memdelete(body);
}

TEST_F(PhysicsBody2DTest, RigidBodyFollowsTheSimulation) {
    RigidBody2D *body = with_circle(memnew(RigidBody2D), 5, Vector2(0, 0));
    // Damping would bend the closed formula used below.
    body->set_linear_damp(0);
    root()->add_child(body);
    physics_frames(11); // the node has seen ten steps at the eleventh flush
    // Read before the next frame, so this is the state after eleven steps, the same one the next
    // flush hands to the node.
    const Transform2D server = ps()->body_get_state(body->get_rid(), Physics2DServer::BODY_STATE_TRANSFORM);
    physics_frame(); // the flush copies the state of the last step
    // The first step integrates no force; then v = k g dt after k + 1 steps.
    const float g = 98;
    // After eleven steps the speed is 10 × 98 / 60, about 16.3. The position adds up the speeds of
    // the steps, 0 + 1 + ... + 10 = 55 times g dt², about 1.5.
    EXPECT_NEAR(body->get_linear_velocity().y, 10 * g * STEP, 1e-3);
    EXPECT_NEAR(body->get_position().y, g * STEP * STEP * (10 * 11 / 2), 1e-3);
    EXPECT_GE(body->get_position().y, server.elements[2].y);
    EXPECT_EQ(body->get_position().x, 0);
    memdelete(body);
}

TEST_F(PhysicsBody2DTest, MassWeightAndDampChecks) {
    RigidBody2D *body = memnew(RigidBody2D);
    ReportCounter reports;
    body->set_mass(0);
    body->set_mass(NAN); // passes "p_mass <= 0": refused by its own check
    body->set_linear_damp(-1.5f);
    // One report for the zero mass, one for NaN and one for the damping of -1.5.
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_mass <= 0\" is true.");
    EXPECT_EQ(body->get_mass(), 1);
    // The default gravity of 98 gives a weight of 9.8 per unit of mass, so 19.6 / 9.8 = 2.
    body->set_weight(19.6f);
    EXPECT_NEAR(body->get_mass(), 2, 1e-5);
    EXPECT_NEAR(body->get_weight(), 19.6f, 1e-4);

    ProjectSettings *settings = ProjectSettings::get_singleton();
    // The setting is shared with other tests, so its value is kept and put back. The checks in
    // between use EXPECT, which does not return early, so the restoring line is reached even when
    // one fails.
    const Variant gravity = settings->get("physics/2d/default_gravity");
    settings->set("physics/2d/default_gravity", 0); // a weight would make an infinite mass
    reports.clear();
    body->set_weight(10);
    EXPECT_EQ(reports.count(), 1);
    // The refused weight leaves the mass of 2 from before.
    EXPECT_NEAR(body->get_mass(), 2, 1e-5);
    settings->set("physics/2d/default_gravity", gravity);
    memdelete(body);
}

TEST_F(PhysicsBody2DTest, ContactSignalsComeInOrderAndRemovalsFirst) {
    RigidBody2D *body = memnew(RigidBody2D);
    Node2D *other = memnew(Node2D);
    other->set_name("Other");
    root()->add_child(body);
    root()->add_child(other);
    // Monitoring has to be on before the first state arrives, as contacts are recorded for a
    // monitoring body.
    body->set_contact_monitor(true);
    BodyWatcher *watcher = memnew(BodyWatcher);
    watcher->body = body;
    (void)body->connect("body_entered", watcher, "on_entered");
    (void)body->connect("body_shape_entered", watcher, "on_shape");
    (void)body->connect("body_exited", watcher, "on_exited");
    (void)body->connect("body_shape_exited", watcher, "on_shape");

    ScriptedBodyState *state = memnew(ScriptedBodyState);
    ScriptedBodyState::Contact c;
    c.collider_id = other->get_instance_id();
    // Two contacts with the same node but different shapes, the higher shape first, so that the
    // expected log can tell list order from sorted order.
    c.collider_shape = 1;
    state->contacts.push_back(c);
    c.collider_shape = 0;
    state->contacts.push_back(c);
    event_log().clear();
    (void)body->call("_direct_state_changed", state);
    // The node is announced once, ahead of its shape pairs, and the pairs follow in the order of
    // the contact list.
    EXPECT_EQ(event_log().events,
              (std::vector<std::string>{"entered Other", "shape Other 1/0", "shape Other 0/0"}));
    // Two shape pairs still make one touching node.
    EXPECT_EQ(body->get_colliding_bodies().size(), 1);

    state->contacts.remove(0); // pair 1/0 lost
    event_log().clear();
    (void)body->call("_direct_state_changed", state);
    // One pair with Other remains, so the shape signal comes alone and the node has not exited.
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"shape Other 1/0"}));
    state->contacts.clear();
    event_log().clear();
    (void)body->call("_direct_state_changed", state);
    // Losing the last pair ends the contact with the node: body_exited comes first, then the
    // signal for the pair.
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"exited Other", "shape Other 0/0"}));
    memdelete(state);
    memdelete(watcher);
    memdelete(body);
    memdelete(other);
}

TEST_F(PhysicsBody2DTest, TreeHandlerInsideContactProcessingKeepsTheLock) {
    // A handler that takes the contacted node out of the tree runs _body_exit_tree inside the
    // processing; the record stays locked, so switching monitoring off is still refused.
    RigidBody2D *body = memnew(RigidBody2D);
    Node2D *other = memnew(Node2D);
    other->set_name("Other");
    root()->add_child(body);
    root()->add_child(other);
    body->set_contact_monitor(true);
    BodyWatcher *watcher = memnew(BodyWatcher);
    watcher->body = body;
    watcher->remove_on_enter = other;
    // The watcher removes the node first and asks for the switch afterwards. If the removal
    // released the lock on its way out, the switch would go through and the check for a report
    // would fail.
    watcher->disable_monitor = true;
    (void)body->connect("body_entered", watcher, "on_entered");

    ScriptedBodyState *state = memnew(ScriptedBodyState);
    ScriptedBodyState::Contact c;
    c.collider_id = other->get_instance_id();
    state->contacts.push_back(c);
    ReportCounter reports;
    (void)body->call("_direct_state_changed", state);
    // last() needs at least one report, so the test stops here if the refusal did not come.
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"contact_monitor->locked\" is true.");
    EXPECT_TRUE(body->is_contact_monitor_enabled());
    // Outside the processing it works.
    watcher->disable_monitor = false;
    // The same call succeeds now that no contact processing is running, which shows the lock was
    // released at the end.
    body->set_contact_monitor(false);
    EXPECT_FALSE(body->is_contact_monitor_enabled());
    memdelete(state);
    memdelete(watcher);
    memdelete(body);
    memdelete(other);
}

TEST_F(PhysicsBody2DTest, HandlersThatFreeTheBodyOrTheContactedNodeEndTheReport) {
    // A handler of body_entered or body_exited frees the monitoring body or the node it touched;
    // nothing of either may be used afterwards (the sanitizer build sees any use), and the signals
    // that would still name them are not emitted.
    enum Freed { BODY, OTHER };
    struct Case {
        const char *name;
        bool on_exit;
        Freed freed;
        std::vector<std::string> events;
    };
    // No case expects a "shape" entry: the signal for the pair would come after the handler that
    // freed one side, and it would have to name that side.
    const Case cases[] = {
        {"body freed on enter", false, BODY, {"entered Other"}},
        {"body freed on exit", true, BODY, {"exited Other"}},
        // Freeing Other takes it out of the tree first, which reports its exit at once.
        {"other freed on enter", false, OTHER, {"entered Other", "exited Other"}},
        {"other freed on exit", true, OTHER, {"exited Other"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RigidBody2D *body = memnew(RigidBody2D);
        Node2D *other = memnew(Node2D);
        other->set_name("Other");
        root()->add_child(body);
        root()->add_child(other);
        body->set_contact_monitor(true);
        BodyWatcher *watcher = memnew(BodyWatcher);
        watcher->body = body;
        (void)body->connect("body_entered", watcher, "on_entered");
        (void)body->connect("body_shape_entered", watcher, "on_shape");
        (void)body->connect("body_exited", watcher, "on_exited");
        (void)body->connect("body_shape_exited", watcher, "on_shape");
        // Taken while both nodes exist. After the call one pointer is dangling, but looking up an
        // id is still valid and gives null for a freed object.
        const ObjectID body_id = body->get_instance_id();
        const ObjectID other_id = other->get_instance_id();

        ScriptedBodyState *state = memnew(ScriptedBodyState);
        ScriptedBodyState::Contact contact;
        contact.collider_id = other_id;
        state->contacts.push_back(contact);
        // An exit needs a contact to end. This first call begins it while the watcher has nothing
        // to free, then the list is emptied so that the measured call reports the loss.
        if (c.on_exit) {
            (void)body->call("_direct_state_changed", state); // the contact begins
            state->contacts.clear();
        }
        Node *freed = c.freed == BODY ? static_cast<Node *>(body) : other;
        (c.on_exit ? watcher->free_on_exit : watcher->free_on_enter) = freed;
        // Drops the entries of the preparing call, so the log holds the measured call alone.
        event_log().clear();
        (void)body->call("_direct_state_changed", state);
        EXPECT_EQ(event_log().events, c.events);
        // Confirms that the handler really freed the node; otherwise the short event list could
        // have another cause.
        EXPECT_EQ(ObjectDB::get_instance(c.freed == BODY ? body_id : other_id), nullptr);

        if (c.freed == OTHER) {
            // The body lives on and still processes its contacts.
            state->contacts.clear();
            event_log().clear();
            (void)body->call("_direct_state_changed", state);
            // The exit was already reported when Other left the tree, so an empty contact list has
            // nothing more to announce.
            EXPECT_TRUE(event_log().events.empty());
            EXPECT_EQ(body->get_colliding_bodies().size(), 0);
            // Exactly one of the two nodes is left in each case, and freeing the other again would
            // be a double free.
            memdelete(body);
        } else {
            memdelete(other);
        }
        memdelete(state);
        memdelete(watcher);
    }
}

TEST_F(PhysicsBody2DTest, DirectStateOfAnotherClassIsRefused) {
    RigidBody2D *body = memnew(RigidBody2D);
    // A plain Node is a valid object but no direct body state, so the cast inside the handler
    // gives null and the call ends with one report.
    Node *not_a_state = memnew(Node);
    ReportCounter reports;
    (void)body->call("_direct_state_changed", not_a_state);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!state\" is true.");
    memdelete(not_a_state);
    memdelete(body);
}

TEST_F(PhysicsBody2DTest, MoveAndCollideStopsAtTheFloor) {
    floor_at(100);
    // The box reaches 10 below its centre, so it rests on a floor at 100 with its centre at 90.
    // From y = 50 that splits the motion of 100 into 40 travelled and 60 left over.
    KinematicBody2D *body = with_rectangle(memnew(KinematicBody2D), Vector2(10, 10), Vector2(0, 50));
    root()->add_child(body);
    physics_frame();
    Ref<KinematicCollision2D> hit(body->call("move_and_collide", Vector2(0, 100)));
    ASSERT_TRUE(hit.is_valid());
    EXPECT_NEAR(hit->get_normal().x, 0, 1e-4);
    // y points down, so a floor's normal is (0, -1).
    EXPECT_NEAR(hit->get_normal().y, -1, 1e-4);
    // On the floor's top at 100, within the server's safe-fraction precision (1/640 of the motion).
    EXPECT_NEAR(body->get_position().y, 90, 0.2);
    EXPECT_NEAR(hit->get_travel().y, 40, 0.2);
    EXPECT_NEAR(hit->get_remainder().y, 60, 0.2);
    EXPECT_EQ(Object::cast_to<Node>(hit->get_collider())->get_name(), StringName("Floor"));
    // A direction that is not unit length cannot give NaN.
    EXPECT_NEAR(hit->get_angle(Vector2(0, -2)), 0, 1e-6);

    // dry run: nothing moves.
    Ref<KinematicCollision2D> dry(body->call("move_and_collide", Vector2(50, 0), true, true, true));
    // The way to the side is free, so there is no collision to return.
    EXPECT_TRUE(dry.is_null());
    EXPECT_NEAR(body->get_position().x, 0, 1e-4);

    // The collision outlives the body and then resolves no local shape.
    body->get_parent()->remove_child(body);
    memdelete(body);
    // The test's own reference keeps the collision alive. It finds the body gone and returns null
    // for the shape, while plain values such as the travel are still there.
    EXPECT_EQ(hit->get_local_shape(), nullptr);
    EXPECT_NEAR(hit->get_travel().y, 40, 0.2);
}

TEST_F(PhysicsBody2DTest, MoveAndSlideClassifiesFloorAndWall) {
    floor_at(100);
    // Centred at x = 60 and 10 wide to each side, so its near face is at 50 and the body, also 10
    // wide, stops at 40.
    StaticBody2D *wall = with_rectangle(memnew(StaticBody2D), Vector2(10, 100), Vector2(60, 0));
    root()->add_child(wall);
    // The lower edge starts at 99.95, just above the floor and not inside it.
    KinematicBody2D *body = with_rectangle(memnew(KinematicBody2D), Vector2(10, 10), Vector2(0, 89.95f));
    root()->add_child(body);
    // At 120 per second a frame covers 2 units, so 30 frames allow 60, more than the 40 up to the
    // wall.
    for (int i = 0; i < 30; i++) {
        // The motion runs inside the physics frame, where the engine's flag is set, so the
        // velocity is scaled by the physics step.
        physics_frame([&] { body->move_and_slide(Vector2(120, 60), Vector2(0, -1)); });
    }
    EXPECT_TRUE(body->is_on_floor());
    EXPECT_TRUE(body->is_on_wall());
    EXPECT_FALSE(body->is_on_ceiling());
    EXPECT_NEAR(body->get_position().x, 40, 0.1); // against the wall's face at 50
    EXPECT_NEAR(body->get_floor_normal().y, -1, 1e-4);
    EXPECT_NEAR(body->get_floor_angle(), 0, 1e-3);
    EXPECT_NEAR(body->get_floor_angle(Vector2(0, -3)), 0, 1e-6); // clamped, not NaN
    EXPECT_GE(body->get_slide_count(), 1);

    // Without an up direction every contact is a wall.
    physics_frame([&] { body->move_and_slide(Vector2(0, 60)); });
    EXPECT_FALSE(body->is_on_floor());
    // The body still stands on the floor, but with no up direction that contact cannot be told
    // from a wall.
    EXPECT_TRUE(body->is_on_wall());
    ReportCounter reports;
    // There is no angle to a zero vector, so the call reports the error and returns 0.
    EXPECT_EQ(body->get_floor_angle(Vector2()), 0);
    EXPECT_EQ(reports.error(0), "Condition \"p_up_direction == Vector2()\" is true. Returned: 0");
}

TEST_F(PhysicsBody2DTest, SlideLimitOfZeroOrBelowRunsNoCollideStep) {
    KinematicBody2D *body = with_rectangle(memnew(KinematicBody2D), Vector2(10, 10), Vector2(0, 0));
    root()->add_child(body);
    physics_frame();
    // Zero is the boundary and the negative values lie beyond it; none of them may be taken as "no
    // limit".
    for (int limit : {0, -1, -4}) {
        SCOPED_TRACE(limit);
        Vector2 velocity;
        physics_frame([&] { velocity = body->move_and_slide(Vector2(60, 0), Vector2(0, -1), false, limit); });
        EXPECT_EQ(body->get_position(), Vector2(0, 0)); // free space: one collide step would move it 1 px
        // With no collide step there is nothing to record, so no collision may be left in the
        // list.
        EXPECT_EQ(body->get_slide_count(), 0);
        EXPECT_EQ(velocity, Vector2(60, 0)); // the result rule still runs: off the floor, no platform
    }
}

TEST_F(PhysicsBody2DTest, SlopesCountAsFloorUpToTheLimitAndHaltOnRequest) {
    // A 30 degree slope: a long rectangle turned about its centre.
    StaticBody2D *slope = with_rectangle(memnew(StaticBody2D), Vector2(500, 10), Vector2(0, 100));
    // The turn lifts the right side, so the upper face falls towards -x.
    slope->set_rotation_degrees(-30);
    root()->add_child(slope);
    KinematicBody2D *body = with_circle(memnew(KinematicBody2D), 5, Vector2(0, 60));
    root()->add_child(body);
    // A frame covers 200 / 60, about 3.3 units. The first frames bring the circle down to the
    // slope and the others slide it along.
    for (int i = 0; i < 60; i++) {
        physics_frame([&] { body->move_and_slide(Vector2(0, 200), Vector2(0, -1)); });
    }
    EXPECT_TRUE(body->is_on_floor());
    // 30 degrees is 0.5236 radians, which the default limit still accepts as floor.
    EXPECT_NEAR(body->get_floor_angle(), 0.5235988f, 1e-3);
    const float slid_x = body->get_position().x;
    EXPECT_LT(slid_x, -1); // slid down the slope, whose normal leans towards -x

    // With halt_on_slopes a body pushed straight down stays where it is.
    const Vector2 before = body->get_position();
    // Starts non-zero, so the zero checked below must come from the call.
    Vector2 result(1, 1);
    physics_frame([&] { result = body->move_and_slide(Vector2(0, 200), Vector2(0, -1), true); });
    EXPECT_EQ(result, Vector2());
    EXPECT_NEAR(body->get_position().x, before.x, 0.01);

    // A floor steeper than the limit is a wall.
    physics_frame([&] { body->move_and_slide(Vector2(0, 200), Vector2(0, -1), false, 4, 0.3f); });
    // The angle of 0.52 is above the limit of 0.3 passed here, so the same contact now counts as a
    // wall.
    EXPECT_FALSE(body->is_on_floor());
    EXPECT_TRUE(body->is_on_wall());
}

TEST_F(PhysicsBody2DTest, SnapKeepsTheBodyOnAStepDown) {
    // Two floors: the second 4 units lower, starting at x = 50.
    StaticBody2D *upper = with_rectangle(memnew(StaticBody2D), Vector2(50, 10), Vector2(0, 110));
    // Spans x from 50 to 250 with its top at 104. Its left end meets the upper floor's right end,
    // and the boxes, 5 high to each side, rest at y = 95 above and at 99 below.
    StaticBody2D *lower = with_rectangle(memnew(StaticBody2D), Vector2(100, 10), Vector2(150, 114));
    root()->add_child(upper);
    root()->add_child(lower);
    KinematicBody2D *snapped = with_rectangle(memnew(KinematicBody2D), Vector2(5, 5), Vector2(30, 94.95f));
    KinematicBody2D *free = with_rectangle(memnew(KinematicBody2D), Vector2(5, 5), Vector2(30, 94.95f));
    // Both bodies start at the same place, so they must not collide with each other.
    free->add_collision_exception_with(snapped);
    root()->add_child(snapped);
    root()->add_child(free);
    // Both bodies first land on the upper floor: 10 / 60 is about 0.17 and closes the gap of 0.05.
    // From there they differ in the snap alone.
    physics_frame([&] {
        snapped->move_and_slide_with_snap(Vector2(0, 10), Vector2(0, 20), Vector2(0, -1));
        free->move_and_slide(Vector2(0, 10), Vector2(0, -1));
    });
    ASSERT_TRUE(snapped->is_on_floor());
    ASSERT_TRUE(free->is_on_floor());
    for (int i = 0; i < 15; i++) { // 120 per second for a quarter second: past the step at x = 50
        physics_frame([&] {
            snapped->move_and_slide_with_snap(Vector2(120, 0), Vector2(0, 20), Vector2(0, -1));
            free->move_and_slide(Vector2(120, 0), Vector2(0, -1));
        });
    }
    // The box reaches 5 to the left, so beyond 56 it has left the upper floor, which ends at 50,
    // completely. Fifteen frames of 2 units take it from 30 to about 60.
    EXPECT_GT(snapped->get_position().x, 56);
    EXPECT_TRUE(snapped->is_on_floor());
    // The snap vector reaches 20 down, more than the drop of 4, so the lower floor is found and
    // the body is pulled onto it.
    EXPECT_NEAR(snapped->get_position().y, 99, 0.1); // on the lower floor
    EXPECT_FALSE(free->is_on_floor()); // left the upper floor without gravity to bring it down
    EXPECT_NEAR(free->get_position().y, 95, 0.1);
}

TEST_F(PhysicsBody2DTest, SlideCollisionsAreReusedUnlessAScriptHoldsThem) {
    floor_at(100);
    KinematicBody2D *body = with_rectangle(memnew(KinematicBody2D), Vector2(10, 10), Vector2(0, 89.95f));
    root()->add_child(body);
    physics_frame([&] { body->move_and_slide(Vector2(0, 60), Vector2(0, -1)); });
    ASSERT_GE(body->get_slide_count(), 1);
    // The temporary reference is gone at the end of the statement, so nothing outside the body
    // holds the object when the next call comes. The raw pointers are compared and not followed.
    const Object *first = Ref<KinematicCollision2D>(body->call("get_slide_collision", 0)).ptr();
    const Object *again = Ref<KinematicCollision2D>(body->call("get_slide_collision", 0)).ptr();
    EXPECT_EQ(first, again);
    // Kept in a variable, this reference stops the body from overwriting the object, so the next
    // call has to hand out another one with the same contents.
    Ref<KinematicCollision2D> held(body->call("get_slide_collision", 0));
    Ref<KinematicCollision2D> fresh(body->call("get_slide_collision", 0));
    EXPECT_NE(held.ptr(), fresh.ptr());
    EXPECT_EQ(held->get_normal(), fresh->get_normal());
    ReportCounter reports;
    // An index past the last collision gives a null reference and one report.
    EXPECT_TRUE(Ref<KinematicCollision2D>(body->call("get_slide_collision", 99)).is_null());
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(PhysicsBody2DTest, StaticBodyMaterialAndDeprecatedAccessors) {
    StaticBody2D *body = memnew(StaticBody2D);
    ReportCounter reports;
    // The values equal what a body without a material already has, so no material is created for
    // them.
    body->set_friction(1.0f); // the default, without a material: nothing at all
    body->set_bounce(0.0f);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(body->get_physics_material_override().is_null());

    // A value other than the default needs somewhere to be stored, so the body makes a material
    // for it.
    body->set_friction(0.5f);
    ASSERT_TRUE(body->get_physics_material_override().is_valid());
    EXPECT_NEAR(ps()->body_get_param(body->get_rid(), Physics2DServer::BODY_PARAM_FRICTION), 0.5f, 1e-6);
    // This reference keeps the material alive after the body drops it, so that changing it later
    // can show that the body no longer listens.
    Ref<PhysicsMaterial> material = body->get_physics_material_override();
    // A rough material is sent to the server as negative friction, so 0.3 arrives as -0.3.
    material->set_rough(true);
    material->set_friction(0.3f); // "changed" reaches the body
    EXPECT_NEAR(ps()->body_get_param(body->get_rid(), Physics2DServer::BODY_PARAM_FRICTION), -0.3f, 1e-6);
    body->set_physics_material_override(Ref<PhysicsMaterial>());
    // Without a material the body falls back to a friction of 1.
    EXPECT_NEAR(ps()->body_get_param(body->get_rid(), Physics2DServer::BODY_PARAM_FRICTION), 1.0f, 1e-6);
    material->set_friction(0.2f); // disconnected
    EXPECT_NEAR(ps()->body_get_param(body->get_rid(), Physics2DServer::BODY_PARAM_FRICTION), 1.0f, 1e-6);

    Area2D *area = memnew(Area2D);
    reports.clear();
    // An area is a collision object but not a physics body, so it is refused as an exception.
    body->add_collision_exception_with(area);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Collision exception only works between two objects of PhysicsBody type.");
    // The deprecated setter writes the same bits to both the layer and the mask.
    body->_set_layers(5);
    EXPECT_EQ(body->get_collision_layer(), 5u);
    EXPECT_EQ(body->get_collision_mask(), 5u);
    memdelete(area);
    memdelete(body);
}

TEST_F(PhysicsBody2DTest, BodiesRideAMovingPlatformAndKeepItsVelocityOnLeaving) {
    // The top of the platform is at 95, so the rider, 5 high to each side, rests with its centre
    // at 90 and starts 0.05 above that.
    KinematicBody2D *platform = with_rectangle(memnew(KinematicBody2D), Vector2(50, 5), Vector2(0, 100));
    platform->set_sync_to_physics(true);
    root()->add_child(platform);
    KinematicBody2D *rider = with_rectangle(memnew(KinematicBody2D), Vector2(5, 5), Vector2(0, 89.95f));
    root()->add_child(rider);
    for (int i = 0; i < 30; i++) {
        physics_frame([&] {
            // The platform has no velocity set. Its 60 per second comes from moving 1 unit in each
            // frame of 1/60 second.
            platform->set_position(platform->get_position() + Vector2(1, 0)); // 60 per second
            // The rider asks for downward motion alone, so whatever it gains in x comes from the
            // platform.
            rider->move_and_slide(Vector2(0, 10), Vector2(0, -1));
        });
    }
    EXPECT_TRUE(rider->is_on_floor());
    EXPECT_NEAR(rider->get_floor_velocity().x, 60, 1);
    EXPECT_GT(rider->get_position().x, 20); // carried along, about a frame behind the platform
    EXPECT_NEAR(rider->get_position().x, platform->get_position().x, 2);

    // Jumping off: the platform's velocity is added to the result, unless told otherwise.
    Vector2 result;
    physics_frame([&] { result = rider->move_and_slide(Vector2(0, -300), Vector2(0, -1)); });
    EXPECT_FALSE(rider->is_on_floor());
    // The jump has no x part, so the 60 is the platform's velocity, added as the rider leaves the
    // floor.
    EXPECT_NEAR(result.x, 60, 1);
    rider->set_moving_platform_apply_velocity_on_leave(KinematicBody2D::PLATFORM_VEL_ON_LEAVE_NEVER);
    // The jump lifted the rider by 300 / 60 = 5 units, so it is put back just above the platform.
    rider->set_position(Vector2(rider->get_position().x, 89.95f));
    // The rider has to stand on the moving platform again, or there would be no platform velocity
    // for the setting to hold back.
    for (int i = 0; i < 3; i++) {
        physics_frame([&] {
            platform->set_position(platform->get_position() + Vector2(1, 0));
            rider->move_and_slide(Vector2(0, 10), Vector2(0, -1));
        });
    }
    physics_frame([&] { result = rider->move_and_slide(Vector2(0, -300), Vector2(0, -1)); });
    EXPECT_EQ(result.x, 0);
}

} // namespace
