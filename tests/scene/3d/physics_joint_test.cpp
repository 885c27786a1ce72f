/*
 * Checks the joint nodes from two sides: what a node stores and reports by itself, and what the
 * physics server holds once the node has built a joint there. The first tests use bare nodes
 * outside a scene tree and read properties, registered constants and error reports. The others use
 * a fixture with two bodies under one parent that starts outside the tree. A joint node keeps its
 * settings until that parent is added to the root, which makes it resolve its two body paths and
 * create the server joint. From then on the tests compare the server's values, collision
 * exceptions and signal connections with the node's.
 */
#include "scene/3d/physics_joint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/scene/class_defaults_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using PS = PhysicsServer;

PhysicsServer *ps() {
    return PhysicsServer::get_singleton();
}

// Extents are half sizes, so (0.5, 1, 0.05) gives a box of 1 x 2 x 0.1.
Ref<Shape> box(const Vector3 &p_extents) {
    Ref<BoxShape> shape;
    shape.instance();
    shape->set_extents(p_extents);
    return shape;
}

// A joint whose configure step fails, to show what the base does then.
class FailingJoint : public Joint {
    VXCLASS(FailingJoint, Joint);

protected:
    static void _bind_methods() {}
    // An empty RID is how a configure step signals failure. The base then reports it from
    // _update_joint and keeps no joint, connection or collision exception, as
    // AFailedConfigureIsReportedAndLeavesNoJoint expects.
    RID _configure_joint(PhysicsBody *, PhysicsBody *) override { return RID(); }
};

// Under one parent: a static frame at (0, 0, 2) and a door (a 1 x 2 x 0.1 rigid box) centred at the
// origin, ready for a joint between "Door" (A) and "Frame" (B).
class JointTest : public SceneTreeTest {
protected:
    // The only node that TearDown deletes directly. Whatever is still its child goes with it, so a
    // test that removes a child must add it back or delete it itself.
    Spatial *world = nullptr;
    StaticBody *frame_body = nullptr;
    RigidBody *door = nullptr;

    // World is deliberately not added to the root here. Each test does that at the point it needs,
    // so that it can first place bodies and set joint values while no server joint exists.
    void SetUp() override {
        SceneTreeTest::SetUp();
        world = memnew(Spatial);
        world->set_name("World");
        frame_body = memnew(StaticBody);
        frame_body->set_name("Frame");
        frame_body->set_translation(Vector3(0, 0, 2));
        frame_body->add_child(shape_node(box(Vector3(0.1f, 0.1f, 0.1f))));
        door = memnew(RigidBody);
        door->set_name("Door");
        // Keeps the door simulated for as long as a test steps physics, even when it moves very
        // slowly.
        door->set_can_sleep(false);
        door->add_child(shape_node(box(Vector3(0.5f, 1, 0.05f))));
        world->add_child(frame_body);
        world->add_child(door);
    }
    // World is deleted explicitly because a test may leave it outside the tree, as the one that
    // removes it from the root does. It goes before the base's teardown, in the reverse order of
    // SetUp.
    void TearDown() override {
        memdelete(world);
        SceneTreeTest::TearDown();
    }
    // Makes a joint node of type T under World, which then owns it. The paths are relative to the
    // joint node, hence the "../" to reach its siblings, and an empty string names no body. Both
    // paths are set before add_child: if World is already in the tree, that call makes the joint
    // enter and build at once, and it must find its bodies then. If World is still outside, the
    // node just waits.
    template <class T> T *joint(const char *p_a = "../Door", const char *p_b = "../Frame") {
        T *j = memnew(T);
        j->set_node_a(NodePath(p_a));
        j->set_node_b(NodePath(p_b));
        world->add_child(j);
        return j;
    }
    // Asks the server for the exceptions of p_body and looks for p_other among them. This covers
    // one direction only, so tests that care about the pair call it twice with the bodies swapped.
    static bool excepts(PhysicsBody *p_body, PhysicsBody *p_other) {
        List<RID> exceptions;
        ps()->body_get_collision_exceptions(p_body->get_rid(), &exceptions);
        for (const List<RID>::Element *e = exceptions.front(); e; e = e->next()) {
            if (e->get() == p_other->get_rid()) {
                return true;
            }
        }
        return false;
    }
    // Tells whether the server still knows p_rid as a joint. The type itself is thrown away; what
    // counts is that asking for it with an unknown RID raises a report. Freed RIDs are handed out
    // again, so call this right after the free, before another joint is created.
    static bool names_a_joint(const RID &p_rid) {
        ReportCounter reports;
        (void)ps()->joint_get_type(p_rid);
        return reports.count() == 0;
    }
};

// Compares default property values class by class, first through the property names a scene file
// uses, then through the typed getters of nodes built on the stack.
TEST(JointDefaultsTest, ConstructionDefaultsAsScenesReadThem) {
    const float half_pi = 1.5707964f;
    std::vector<DefaultCase> cases;
    // These four properties come from the shared base, so they are expected with the same defaults
    // on each concrete joint type.
    for (const char *type : {"PinJoint", "HingeJoint", "SliderJoint", "ConeTwistJoint", "Generic6DOFJoint"}) {
        cases.push_back({type, "nodes/node_a", NodePath()});
        cases.push_back({type, "nodes/node_b", NodePath()});
        cases.push_back({type, "solver/priority", 1});
        cases.push_back({type, "collision/exclude_nodes", true});
    }
    // Angles appear here in the degrees that the properties show, such as 90 for the hinge's upper
    // limit; the getters further down return the same limits in radians. The six-degrees joint is
    // sampled over different axes instead of being listed three times.
    const std::vector<DefaultCase> own = {
        {"PinJoint", "params/bias", 0.3f},
        {"PinJoint", "params/damping", 1.0f},
        {"PinJoint", "params/impulse_clamp", 0.0f},
        {"HingeJoint", "params/bias", 0.3f},
        {"HingeJoint", "angular_limit/enable", false},
        {"HingeJoint", "angular_limit/upper", 90.0f},
        {"HingeJoint", "angular_limit/lower", -90.0f},
        {"HingeJoint", "angular_limit/bias", 0.3f},
        {"HingeJoint", "angular_limit/softness", 0.9f},
        {"HingeJoint", "angular_limit/relaxation", 1.0f},
        {"HingeJoint", "motor/enable", false},
        {"HingeJoint", "motor/target_velocity", 1.0f},
        {"HingeJoint", "motor/max_impulse", 1.0f},
        {"SliderJoint", "linear_limit/upper_distance", 1.0f},
        {"SliderJoint", "linear_limit/lower_distance", -1.0f},
        {"SliderJoint", "linear_limit/softness", 1.0f},
        {"SliderJoint", "linear_limit/restitution", 0.7f},
        {"SliderJoint", "linear_limit/damping", 1.0f},
        {"SliderJoint", "linear_motion/softness", 1.0f},
        {"SliderJoint", "linear_motion/restitution", 0.7f},
        {"SliderJoint", "linear_motion/damping", 0.0f},
        {"SliderJoint", "linear_ortho/softness", 1.0f},
        {"SliderJoint", "linear_ortho/restitution", 0.7f},
        {"SliderJoint", "linear_ortho/damping", 1.0f},
        {"SliderJoint", "angular_limit/upper_angle", 0.0f},
        {"SliderJoint", "angular_limit/lower_angle", 0.0f},
        {"SliderJoint", "angular_limit/softness", 1.0f},
        {"SliderJoint", "angular_limit/restitution", 0.7f},
        {"SliderJoint", "angular_limit/damping", 0.0f},
        {"SliderJoint", "angular_motion/softness", 1.0f},
        {"SliderJoint", "angular_motion/restitution", 0.7f},
        {"SliderJoint", "angular_motion/damping", 1.0f},
        {"SliderJoint", "angular_ortho/softness", 1.0f},
        {"SliderJoint", "angular_ortho/restitution", 0.7f},
        {"SliderJoint", "angular_ortho/damping", 1.0f},
        {"ConeTwistJoint", "swing_span", 45.0f},
        {"ConeTwistJoint", "twist_span", 180.0f},
        {"ConeTwistJoint", "bias", 0.3f},
        {"ConeTwistJoint", "softness", 0.8f},
        {"ConeTwistJoint", "relaxation", 1.0f},
        {"Generic6DOFJoint", "linear_limit_x/enabled", true},
        {"Generic6DOFJoint", "linear_limit_y/upper_distance", 0.0f},
        {"Generic6DOFJoint", "linear_limit_z/softness", 0.7f},
        {"Generic6DOFJoint", "linear_limit_x/restitution", 0.5f},
        {"Generic6DOFJoint", "linear_limit_x/damping", 1.0f},
        {"Generic6DOFJoint", "linear_motor_y/enabled", false},
        {"Generic6DOFJoint", "linear_spring_z/stiffness", 0.01f},
        {"Generic6DOFJoint", "linear_spring_z/damping", 0.01f},
        {"Generic6DOFJoint", "angular_limit_y/enabled", true},
        {"Generic6DOFJoint", "angular_limit_z/upper_angle", 0.0f},
        {"Generic6DOFJoint", "angular_limit_x/softness", 0.5f},
        {"Generic6DOFJoint", "angular_limit_x/restitution", 0.0f},
        {"Generic6DOFJoint", "angular_limit_x/damping", 1.0f},
        {"Generic6DOFJoint", "angular_limit_y/erp", 0.5f},
        {"Generic6DOFJoint", "angular_motor_z/enabled", false},
        {"Generic6DOFJoint", "angular_motor_y/force_limit", 300.0f},
        {"Generic6DOFJoint", "angular_spring_x/enabled", false},
        {"Generic6DOFJoint", "angular_spring_x/stiffness", 0.0f},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    // Brings the rows of one class together while keeping their order, so the shared rows stay
    // ahead of the class's own. Building a std::string makes the comparison go by text; two plain
    // character pointers would be compared by address.
    std::stable_sort(cases.begin(), cases.end(),
                     [](const DefaultCase &a, const DefaultCase &b) { return std::string(a.type) < b.type; });
    expect_defaults(cases);

    // Exact comparison is intended: the stored default must be the very float nearest to a quarter
    // turn, not a value rounded from 90 degrees in some other way.
    HingeJoint hinge;
    EXPECT_EQ(hinge.get_param(HingeJoint::PARAM_LIMIT_UPPER), half_pi);
    EXPECT_EQ(hinge.get_param(HingeJoint::PARAM_LIMIT_LOWER), -half_pi);
    // A node that has never entered a tree has no server joint, so its RID is empty.
    EXPECT_FALSE(hinge.get_joint().is_valid());
    ConeTwistJoint cone;
    // The radian forms of the 45 and 180 degrees in the table above.
    EXPECT_EQ(cone.get_param(ConeTwistJoint::PARAM_SWING_SPAN), 0.7853982f);
    EXPECT_EQ(cone.get_param(ConeTwistJoint::PARAM_TWIST_SPAN), 3.1415927f);
    Generic6DOFJoint g6dof;
    EXPECT_TRUE(g6dof.get_flag_x(Generic6DOFJoint::FLAG_ENABLE_LINEAR_LIMIT));
    EXPECT_FALSE(g6dof.get_flag_z(Generic6DOFJoint::FLAG_ENABLE_MOTOR));
    EXPECT_EQ(g6dof.get_param_y(Generic6DOFJoint::PARAM_ANGULAR_MOTOR_FORCE_LIMIT), 300.0f);
}

// Pins what scripts and saved scenes depend on: class names, parents, constant values and the type
// names of enumeration arguments.
TEST(JointDefaultsTest, RegistrationIdentityAndConstants) {
    EXPECT_TRUE(ClassDB::class_exists("Joint"));
    // The base is registered so that it can be looked up and inherited from, but it cannot be
    // created by name; only the concrete kinds can.
    EXPECT_FALSE(ClassDB::can_instance("Joint"));
    for (const char *type : {"PinJoint", "HingeJoint", "SliderJoint", "ConeTwistJoint", "Generic6DOFJoint"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ClassDB::get_parent_class(type), StringName("Joint"));
        EXPECT_TRUE(ClassDB::can_instance(type));
    }
    EXPECT_EQ(ClassDB::get_parent_class("Joint"), StringName("Spatial"));

    struct Constant {
        const char *type;
        const char *name;
        int value;
    };
    // The numbers matter beyond scripts: the forwarding test casts one index to both the node's
    // enumeration and the server's and expects the same setting. Note the places where the order
    // is easy to get wrong, such as angular damping (13) before angular restitution (14), and the
    // angular spring flag (2) before the linear one (3).
    for (const Constant &c : {Constant{"PinJoint", "PARAM_IMPULSE_CLAMP", 2}, Constant{"HingeJoint", "PARAM_MAX", 8},
                              Constant{"HingeJoint", "FLAG_ENABLE_MOTOR", 1}, Constant{"HingeJoint", "FLAG_MAX", 2},
                              Constant{"SliderJoint", "PARAM_ANGULAR_LIMIT_UPPER", 11},
                              Constant{"SliderJoint", "PARAM_MAX", 22}, Constant{"ConeTwistJoint", "PARAM_MAX", 5},
                              Constant{"Generic6DOFJoint", "PARAM_ANGULAR_DAMPING", 13},
                              Constant{"Generic6DOFJoint", "PARAM_ANGULAR_RESTITUTION", 14},
                              Constant{"Generic6DOFJoint", "FLAG_ENABLE_ANGULAR_SPRING", 2},
                              Constant{"Generic6DOFJoint", "FLAG_ENABLE_LINEAR_SPRING", 3},
                              Constant{"Generic6DOFJoint", "FLAG_MAX", 6}}) {
        SCOPED_TRACE(std::string(c.type) + "." + c.name);
        // Starts false so that the check below passes only if the lookup itself sets it.
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant(c.type, c.name, &found), c.value);
        EXPECT_TRUE(found);
    }
    // Starts true, the opposite of the loop above, so that the lookup has to clear it for the
    // check to pass.
    bool found = true;
    (void)ClassDB::get_integer_constant("PinJoint", "PARAM_MAX", &found);
    EXPECT_FALSE(found); // the pin joint's size is a literal

    // Enumeration arguments carry their qualified names.
    MethodBind *set_flag = ClassDB::get_method("HingeJoint", "set_flag");
    // Stops the test here if the method is not registered, since the pointer is used on the next
    // line.
    ASSERT_NE(set_flag, nullptr);
    const PropertyInfo flag_arg = set_flag->get_argument_info(0);
    EXPECT_EQ(flag_arg.class_name, StringName("HingeJoint.Flag"));
    EXPECT_EQ(flag_arg.usage, 0x40007u);
    MethodBind *set_param = ClassDB::get_method("Generic6DOFJoint", "set_param_z");
    ASSERT_NE(set_param, nullptr);
    EXPECT_EQ(set_param->get_argument_info(0).class_name, StringName("Generic6DOFJoint.Param"));
}

// Calls setters and getters with the index just past the end and with -1, and expects one report
// with an exact text each time. A rejected getter gives back 0 or false.
TEST(JointDefaultsTest, OutOfRangeIndexesAreReportedAndChangeNothing) {
    PinJoint pin;
    HingeJoint hinge;
    SliderJoint slider;
    ConeTwistJoint cone;
    Generic6DOFJoint g6dof;
    // The call is stored, not made, so that the loop can set up its report counter first and see
    // only what this one call reports.
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *function;
        const char *error;
    };
    // The lambdas hold references to the nodes above, so those must outlive this list. The texts
    // quote the bound as it is written in the node's check: the pin joint has no PARAM_MAX and
    // shows "3 = 3", while the hinge shows "PARAM_MAX = 8". With 8 parameters the valid indexes
    // are 0 to 7, so 8 is the first to be refused.
    const std::vector<Case> cases = {
        {"pin 3", [&] { pin.set_param(PinJoint::Param(3), 5); }, "set_param",
         "Index p_param = 3 is out of bounds (3 = 3)."},
        {"pin -1", [&] { pin.set_param(PinJoint::Param(-1), 5); }, "set_param",
         "Index p_param = -1 is out of bounds (3 = 3)."},
        {"pin get 3", [&] { EXPECT_EQ(pin.get_param(PinJoint::Param(3)), 0.0f); }, "get_param",
         "Index p_param = 3 is out of bounds (3 = 3)."},
        {"hinge 8", [&] { hinge.set_param(HingeJoint::Param(8), 5); }, "set_param",
         "Index p_param = 8 is out of bounds (PARAM_MAX = 8)."},
        {"hinge -1", [&] { hinge.set_param(HingeJoint::Param(-1), 5); }, "set_param",
         "Index p_param = -1 is out of bounds (PARAM_MAX = 8)."},
        {"hinge flag 2", [&] { hinge.set_flag(HingeJoint::Flag(2), true); }, "set_flag",
         "Index p_flag = 2 is out of bounds (FLAG_MAX = 2)."},
        {"hinge get flag 2", [&] { EXPECT_FALSE(hinge.get_flag(HingeJoint::Flag(2))); }, "get_flag",
         "Index p_flag = 2 is out of bounds (FLAG_MAX = 2)."},
        {"slider 22", [&] { slider.set_param(SliderJoint::Param(22), 5); }, "set_param",
         "Index p_param = 22 is out of bounds (PARAM_MAX = 22)."},
        {"slider get 22", [&] { EXPECT_EQ(slider.get_param(SliderJoint::Param(22)), 0.0f); }, "get_param",
         "Index p_param = 22 is out of bounds (PARAM_MAX = 22)."},
        {"cone 5", [&] { cone.set_param(ConeTwistJoint::Param(5), 5); }, "set_param",
         "Index p_param = 5 is out of bounds (PARAM_MAX = 5)."},
        {"cone -1", [&] { cone.set_param(ConeTwistJoint::Param(-1), 5); }, "set_param",
         "Index p_param = -1 is out of bounds (PARAM_MAX = 5)."},
        {"6dof get x 22", [&] { EXPECT_EQ(g6dof.get_param_x(Generic6DOFJoint::Param(22)), 0.0f); }, "get_param_x",
         "Index p_param = 22 is out of bounds (PARAM_MAX = 22)."},
        {"6dof z -1", [&] { g6dof.set_param_z(Generic6DOFJoint::Param(-1), 5); }, "set_param_z",
         "Index p_param = -1 is out of bounds (PARAM_MAX = 22)."},
        {"6dof flag y 6", [&] { g6dof.set_flag_y(Generic6DOFJoint::Flag(6), false); }, "set_flag_y",
         "Index p_flag = 6 is out of bounds (FLAG_MAX = 6)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportCounter reports;
        c.call();
        // Exactly one report is required before last() is read; with none there would be nothing
        // to look at.
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, c.function);
        EXPECT_EQ(reports.last().error, c.error);
    }
    // Nothing was stored anywhere.
    EXPECT_EQ(pin.get_param(PinJoint::PARAM_BIAS), 0.3f);
    // Impulse clamp has index 2, next to the refused 3, so a write that slipped through to the
    // nearest slot would show here as 5 instead of 0.
    EXPECT_EQ(pin.get_param(PinJoint::PARAM_IMPULSE_CLAMP), 0.0f);
    EXPECT_EQ(hinge.get_param(HingeJoint::PARAM_MOTOR_MAX_IMPULSE), 1.0f);
    EXPECT_FALSE(hinge.get_flag(HingeJoint::FLAG_ENABLE_MOTOR));
    EXPECT_EQ(slider.get_param(SliderJoint::PARAM_ANGULAR_ORTHOGONAL_DAMPING), 1.0f);
    EXPECT_EQ(cone.get_param(ConeTwistJoint::PARAM_RELAXATION), 1.0f);
    // The refused call passed false while the default is true, so an accidental write to this flag
    // would be visible.
    EXPECT_TRUE(g6dof.get_flag_y(Generic6DOFJoint::FLAG_ENABLE_ANGULAR_LIMIT));
}

// Sets angles through the properties, which take degrees, and reads them through the getters,
// which return radians. 45 degrees becomes 45 * pi / 180 = 0.7853982, and reading the property
// turns it back to 45.
TEST(JointDefaultsTest, AnglesAreShownInDegreesAndStoredInRadians) {
    HingeJoint hinge;
    hinge.set("angular_limit/upper", 45.0f);
    EXPECT_FLOAT_EQ(hinge.get_param(HingeJoint::PARAM_LIMIT_UPPER), 0.7853982f);
    EXPECT_EQ(float(hinge.get("angular_limit/upper")), 45.0f);
    // -270 degrees is stored as -4.712389 radians, neither clamped nor wrapped round to +90.
    hinge.set("angular_limit/lower", -270.0f); // beyond the editor's range: kept
    EXPECT_FLOAT_EQ(hinge.get_param(HingeJoint::PARAM_LIMIT_LOWER), -4.712389f);
    EXPECT_EQ(float(hinge.get("angular_limit/lower")), -270.0f);

    SliderJoint slider;
    slider.set("angular_limit/upper_angle", 30.0f);
    EXPECT_FLOAT_EQ(slider.get_param(SliderJoint::PARAM_ANGULAR_LIMIT_UPPER), 0.5235988f);
    // 30 degrees is stored as about 0.5235988, and multiplying back rounds up to 30.000002. The
    // exact comparison fails if either conversion is moved to double precision or rearranged.
    EXPECT_EQ(float(slider.get("angular_limit/upper_angle")), 30.000002f); // both products in single precision

    ConeTwistJoint cone;
    // Two full turns stay two full turns: 720 degrees is 4 * pi, or 12.566371, and is not reduced
    // to 0.
    cone.set("twist_span", 720.0f);
    EXPECT_FLOAT_EQ(cone.get_param(ConeTwistJoint::PARAM_TWIST_SPAN), 12.566371f);
    EXPECT_EQ(float(cone.get("twist_span")), 720.0f);
    cone.set("swing_span", 200.0f);
    EXPECT_FLOAT_EQ(cone.get_param(ConeTwistJoint::PARAM_SWING_SPAN), 3.4906585f);

    Generic6DOFJoint g6dof;
    g6dof.set("angular_limit_z/upper_angle", 90.0f);
    // The property name carries the axis, so "angular_limit_z" has to reach the z getter and leave
    // x at its default.
    EXPECT_EQ(g6dof.get_param_z(Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT), 1.5707964f);
    EXPECT_EQ(g6dof.get_param_x(Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT), 0.0f); // its own axis only
    EXPECT_EQ(float(g6dof.get("angular_limit_z/upper_angle")), 90.0f);
    g6dof.set("angular_limit_y/lower_angle", -45.0f);
    EXPECT_FLOAT_EQ(g6dof.get_param_y(Generic6DOFJoint::PARAM_ANGULAR_LOWER_LIMIT), -0.7853982f);
}

// Follows settings along both routes to the server: values set early are sent in one go when the
// joint is built, later ones are sent as they are set. One joint of each kind is made on the same
// two bodies.
TEST_F(JointTest, EveryKindSendsItsSettingsToANewJointAndForwardsLaterChanges) {
    // Values set before the tree wait in the node; entering sends them.
    PinJoint *pin = joint<PinJoint>();
    pin->set_param(PinJoint::PARAM_DAMPING, 20.0f); // above the editor's 8: kept
    HingeJoint *hinge = joint<HingeJoint>();
    hinge->set_param(HingeJoint::PARAM_LIMIT_SOFTNESS, 0.25f);
    // The limit flag is switched on and the motor flag left off, so that the checks below can tell
    // the two apart on the server.
    hinge->set_flag(HingeJoint::FLAG_USE_LIMIT, true);
    SliderJoint *slider = joint<SliderJoint>();
    slider->set("linear_limit/upper_distance", 5000.0f);
    ConeTwistJoint *cone = joint<ConeTwistJoint>();
    cone->set("softness", 0.5f);
    Generic6DOFJoint *g6dof = joint<Generic6DOFJoint>();
    g6dof->set("angular_limit_y/erp", 0.25f);
    g6dof->set("angular_limit_z/enabled", false);
    // World is still outside the tree, so adding the joints to it has built nothing yet.
    for (Joint *j : std::initializer_list<Joint *>{pin, hinge, slider, cone, g6dof}) {
        EXPECT_FALSE(j->get_joint().is_valid());
    }
    pin->set_solver_priority(100); // any integer is taken
    // This is where all five joints enter the tree, find their bodies and are created on the
    // server.
    root()->add_child(world);

    const RID p = pin->get_joint(), h = hinge->get_joint(), s = slider->get_joint(), c = cone->get_joint(),
              g = g6dof->get_joint();
    // The rest of the test hands these RIDs to the server, so it stops here if one of them is
    // empty.
    ASSERT_TRUE(p.is_valid() && h.is_valid() && s.is_valid() && c.is_valid() && g.is_valid());
    EXPECT_EQ(ps()->joint_get_type(p), PS::JOINT_PIN);
    EXPECT_EQ(ps()->joint_get_type(h), PS::JOINT_HINGE);
    EXPECT_EQ(ps()->joint_get_type(s), PS::JOINT_SLIDER);
    EXPECT_EQ(ps()->joint_get_type(c), PS::JOINT_CONE_TWIST);
    EXPECT_EQ(ps()->joint_get_type(g), PS::JOINT_6DOF);
    EXPECT_EQ(ps()->joint_get_solver_priority(p), 100);
    // The hinge's priority was not touched, so the default of 1 must have been sent, and the pin's
    // 100 must not have leaked into it.
    EXPECT_EQ(ps()->joint_get_solver_priority(h), 1);
    EXPECT_TRUE(ps()->joint_is_disabled_collisions_between_bodies(h));

    // The count is a literal because the pin joint registers no PARAM_MAX. The same i is cast to
    // the server's and the node's enumeration, so this also fails if their orders drift apart.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ps()->pin_joint_get_param(p, PS::PinJointParam(i)), pin->get_param(PinJoint::Param(i))) << i;
    }
    // The loop only shows that node and server agree. Checking against the literal shows that they
    // agree on the value set above and not on a default.
    EXPECT_EQ(ps()->pin_joint_get_param(p, PS::PIN_JOINT_DAMPING), 20.0f);
    for (int i = 0; i < HingeJoint::PARAM_MAX; i++) {
        EXPECT_EQ(ps()->hinge_joint_get_param(h, PS::HingeJointParam(i)), hinge->get_param(HingeJoint::Param(i)))
                << i;
    }
    EXPECT_EQ(ps()->hinge_joint_get_param(h, PS::HINGE_JOINT_LIMIT_SOFTNESS), 0.25f);
    EXPECT_TRUE(ps()->hinge_joint_get_flag(h, PS::HINGE_JOINT_FLAG_USE_LIMIT));
    EXPECT_FALSE(ps()->hinge_joint_get_flag(h, PS::HINGE_JOINT_FLAG_ENABLE_MOTOR));
    for (int i = 0; i < SliderJoint::PARAM_MAX; i++) {
        EXPECT_EQ(ps()->slider_joint_get_param(s, PS::SliderJointParam(i)), slider->get_param(SliderJoint::Param(i)))
                << i;
    }
    EXPECT_EQ(ps()->slider_joint_get_param(s, PS::SLIDER_JOINT_LINEAR_LIMIT_UPPER), 5000.0f);
    for (int i = 0; i < ConeTwistJoint::PARAM_MAX; i++) {
        EXPECT_EQ(ps()->cone_twist_joint_get_param(c, PS::ConeTwistJointParam(i)),
                  cone->get_param(ConeTwistJoint::Param(i)))
                << i;
    }
    EXPECT_EQ(ps()->cone_twist_joint_get_param(c, PS::CONE_TWIST_JOINT_SOFTNESS), 0.5f);
    // The built-in server keeps only some of the six-degrees settings; those it keeps, per axis.
    EXPECT_EQ(ps()->generic_6dof_joint_get_param(g, Vector3::AXIS_Y, PS::G6DOF_JOINT_ANGULAR_ERP), 0.25f);
    // Only the y axis was given 0.25; x still has the default 0.5, which shows that the axes are
    // sent separately.
    EXPECT_EQ(ps()->generic_6dof_joint_get_param(g, Vector3::AXIS_X, PS::G6DOF_JOINT_ANGULAR_ERP), 0.5f);
    EXPECT_EQ(ps()->generic_6dof_joint_get_param(g, Vector3::AXIS_Z, PS::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT),
              300.0f);
    EXPECT_EQ(ps()->generic_6dof_joint_get_param(g, Vector3::AXIS_X, PS::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS), 0.7f);
    // Set to false before the tree was entered, while y below keeps its default of true.
    EXPECT_FALSE(ps()->generic_6dof_joint_get_flag(g, Vector3::AXIS_Z, PS::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT));
    EXPECT_TRUE(ps()->generic_6dof_joint_get_flag(g, Vector3::AXIS_Y, PS::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT));

    // While the joints exist every change goes straight to them, angles in radians.
    pin->set_param(PinJoint::PARAM_BIAS, 0.5f);
    EXPECT_EQ(ps()->pin_joint_get_param(p, PS::PIN_JOINT_BIAS), 0.5f);
    hinge->set("angular_limit/upper", 45.0f);
    // The property takes 45 degrees, but what arrives at the server is 0.7853982 radians.
    EXPECT_FLOAT_EQ(ps()->hinge_joint_get_param(h, PS::HINGE_JOINT_LIMIT_UPPER), 0.7853982f);
    hinge->set("motor/enable", true);
    EXPECT_TRUE(ps()->hinge_joint_get_flag(h, PS::HINGE_JOINT_FLAG_ENABLE_MOTOR));
    slider->set("angular_limit/upper_angle", 30.0f);
    EXPECT_FLOAT_EQ(ps()->slider_joint_get_param(s, PS::SLIDER_JOINT_ANGULAR_LIMIT_UPPER), 0.5235988f);
    cone->set("twist_span", 720.0f);
    EXPECT_FLOAT_EQ(ps()->cone_twist_joint_get_param(c, PS::CONE_TWIST_JOINT_TWIST_SPAN), 12.566371f);
    g6dof->set("angular_limit_z/upper_angle", 90.0f);
    EXPECT_EQ(ps()->generic_6dof_joint_get_param(g, Vector3::AXIS_Z, PS::G6DOF_JOINT_ANGULAR_UPPER_LIMIT), 1.5707964f);
    g6dof->set_flag_x(Generic6DOFJoint::FLAG_ENABLE_MOTOR, true);
    EXPECT_TRUE(ps()->generic_6dof_joint_get_flag(g, Vector3::AXIS_X, PS::G6DOF_JOINT_FLAG_ENABLE_MOTOR));
    // Priority takes the direct route too, and 0 is passed on like any other number.
    hinge->set_solver_priority(0);
    EXPECT_EQ(ps()->joint_get_solver_priority(h), 0);
    // None of this rebuilt a joint.
    EXPECT_EQ(pin->get_joint(), p);
    EXPECT_EQ(hinge->get_joint(), h);
    EXPECT_EQ(g6dof->get_joint(), g);
}

// Checks how the node's position is turned into one anchor point per body when the joint is built.
// Subtract the body's origin from the node's, then undo the body's rotation.
TEST_F(JointTest, PinPointIsTheNodeOriginInEachBodysSpace) {
    door->set_translation(Vector3(1, 0, 0));
    door->set_rotation(Vector3(0, Math_PI / 2, 0)); // its local +x points to world -z
    PinJoint *both = joint<PinJoint>();
    both->set_translation(Vector3(1, 0, 1));
    both->set_rotation(Vector3(0.3f, 0.2f, 0.1f)); // turning and scaling the node plays no part
    both->set_scale(Vector3(2, 2, 2));
    PinJoint *only_b = joint<PinJoint>("", "../Frame");
    // One unit above the frame's origin, so the point differs between the frame's own space, (0,
    // 1, 0), and world space, (0, 1, 2).
    only_b->set_translation(Vector3(0, 1, 2));
    root()->add_child(world);

    ASSERT_TRUE(both->get_joint().is_valid());
    // World (1, 0, 1) lies one unit along world +z from the door, which is its local -x.
    const Vector3 a = ps()->pin_joint_get_local_a(both->get_joint());
    // The comparison is approximate because the door's quarter turn goes through sines and
    // cosines, which leave tiny remainders.
    EXPECT_TRUE(a.is_equal_approx(Vector3(-1, 0, 0))) << text(String(a));
    const Vector3 b = ps()->pin_joint_get_local_b(both->get_joint());
    EXPECT_TRUE(b.is_equal_approx(Vector3(1, 0, -1))) << text(String(b)); // the frame sits at (0, 0, 2)

    // Without body A, body B is the joint's first body and the second point is in world space.
    ASSERT_TRUE(only_b->get_joint().is_valid());
    EXPECT_TRUE(ps()->pin_joint_get_local_a(only_b->get_joint()).is_equal_approx(Vector3(0, 1, 0)));
    EXPECT_TRUE(ps()->pin_joint_get_local_b(only_b->get_joint()).is_equal_approx(Vector3(0, 1, 2)));

    // Moving the node later does not move the pin.
    both->set_translation(Vector3(5, 5, 5));
    // The anchors are worked out once, when the joint is built. Until something rebuilds it, the
    // server keeps the old point.
    EXPECT_TRUE(ps()->pin_joint_get_local_a(both->get_joint()).is_equal_approx(Vector3(-1, 0, 0)));
}

// Runs the simulation for 120 frames and checks at each one that the hinge removes every freedom
// but the swing about its own axis.
TEST_F(JointTest, HingeNodeLetsTheDoorTurnAboutItsAxisOnly) {
    // The hinge on the door's left edge, its Z (the hinge axis) turned onto the vertical; with no
    // body B it holds the door to the world against gravity.
    HingeJoint *hinge = joint<HingeJoint>("../Door", "");
    // Turning by -90 degrees about X carries the node's Z axis (0, 0, 1) to (0, 1, 0). The door is
    // 1 wide and centred at the origin, so x = -0.5 is its edge.
    hinge->set_transform(Transform(Basis(Vector3(1, 0, 0), -Math_PI / 2), Vector3(-0.5f, 0, 0)));
    root()->add_child(world);
    ASSERT_TRUE(hinge->get_joint().is_valid());
    physics_frame(tree);
    door->apply_torque_impulse(Vector3(0.3f, 0.3f, 0.3f)); // a push about every axis: only Y's part may turn it
    float turned = 0;
    for (int i = 0; i < 120; i++) {
        physics_frame(tree);
        const Transform t = door->get_global_transform();
        // The centre stays 0.5 from the hinge line, at its height; the door stays upright.
        ASSERT_NEAR(Vector2(t.origin.x + 0.5f, t.origin.z).length(), 0.5f, 0.02f) << i;
        ASSERT_NEAR(t.origin.y, 0.0f, 0.02f) << i;
        // The dot product of the door's up axis with the world's is the cosine of its tilt, so a
        // tolerance of 0.01 allows a lean of about 8 degrees.
        ASSERT_NEAR(t.basis.get_axis(1).dot(Vector3(0, 1, 0)), 1.0f, 0.01f) << i;
        // A turn by an angle t about +Y takes the door's x axis to (cos t, 0, -sin t), so
        // atan2(-z, x) gives t back. It is overwritten each frame, and only the final angle is
        // tested after the loop.
        turned = Math::atan2(-t.basis.get_axis(0).z, t.basis.get_axis(0).x);
    }
    EXPECT_GT(turned, 0.2f); // it swung open about +Y
}

// The node is moved before each change, so its z works as a marker: the frame is at z = 2, and a
// joint built with the node at z = 1 has its second point at 1 - 2 = -1 in the frame's space.
// Moving alone changes nothing on the server; the setter that follows triggers the rebuild.
TEST_F(JointTest, PathAndExclusionChangesRebuildTheServerJoint) {
    // A pin at (0, 0, 1): each rebuild shows in where the server's second point lies. (Freed RIDs
    // are handed out again, so the RIDs themselves cannot tell the joints apart.)
    PinJoint *pin = joint<PinJoint>();
    pin->set_translation(Vector3(0, 0, 1));
    root()->add_child(world);
    ASSERT_TRUE(pin->get_joint().is_valid());
    EXPECT_TRUE(ps()->pin_joint_get_local_b(pin->get_joint()).is_equal_approx(Vector3(0, 0, -1))); // in the frame
    // The exclusion is entered on both bodies, so either one ignores the other.
    EXPECT_TRUE(excepts(door, frame_body) && excepts(frame_body, door));
    // These connections let the joint learn that one of its bodies is about to leave the tree.
    EXPECT_TRUE(door->is_connected("tree_exiting", pin, "_body_exit_tree"));
    EXPECT_TRUE(frame_body->is_connected("tree_exiting", pin, "_body_exit_tree"));

    {
        // The same path again: nothing happens, not even a rebuild from the node's new place.
        ReportCounter reports;
        // Had the next call rebuilt the joint, the second point would become 3 - 2 = 1 instead of
        // staying at -1.
        pin->set_translation(Vector3(0, 0, 3));
        pin->set_node_a(NodePath("../Door"));
        EXPECT_TRUE(ps()->pin_joint_get_local_b(pin->get_joint()).is_equal_approx(Vector3(0, 0, -1)));
        EXPECT_EQ(reports.count(), 0);
    }

    // A new path frees the old joint and its exceptions, then builds a joint to the world.
    pin->set_node_b(NodePath());
    ASSERT_TRUE(pin->get_joint().is_valid());
    EXPECT_TRUE(ps()->pin_joint_get_local_b(pin->get_joint()).is_equal_approx(Vector3(0, 0, 3))); // world
    EXPECT_FALSE(excepts(door, frame_body) || excepts(frame_body, door));
    // The frame no longer belongs to the joint, so it must not be able to tear the joint down by
    // leaving the tree. The door, still in use, stays connected.
    EXPECT_FALSE(frame_body->is_connected("tree_exiting", pin, "_body_exit_tree"));
    EXPECT_TRUE(door->is_connected("tree_exiting", pin, "_body_exit_tree"));

    pin->set_translation(Vector3(0, 0, 1));
    // Naming the frame again brings back the two-body joint, with the point in the frame's space
    // and the exceptions in place.
    pin->set_node_b(NodePath("../Frame"));
    ASSERT_TRUE(pin->get_joint().is_valid());
    EXPECT_TRUE(ps()->pin_joint_get_local_b(pin->get_joint()).is_equal_approx(Vector3(0, 0, -1)));
    EXPECT_TRUE(excepts(door, frame_body));

    // Switching the exclusion off rebuilds too; the new joint lets the bodies collide.
    pin->set_translation(Vector3(0, 0, 2));
    pin->set_exclude_nodes_from_collision(false);
    ASSERT_TRUE(pin->get_joint().is_valid());
    EXPECT_TRUE(ps()->pin_joint_get_local_b(pin->get_joint()).is_equal_approx(Vector3(0, 0, 0)));
    EXPECT_FALSE(ps()->joint_is_disabled_collisions_between_bodies(pin->get_joint()));
    EXPECT_FALSE(excepts(door, frame_body) || excepts(frame_body, door));
    EXPECT_TRUE(door->is_connected("tree_exiting", pin, "_body_exit_tree")); // connected once again
    EXPECT_FALSE(pin->get_exclude_nodes_from_collision());
}

// Goes through the three ways in and out: a body leaving, the joint node entering again, and the
// whole World leaving.
TEST_F(JointTest, LeavingTheTreeFreesTheJointAndABodyComingBackDoesNotRebuildIt) {
    ConeTwistJoint *cone = joint<ConeTwistJoint>();
    root()->add_child(world);
    const RID first = cone->get_joint();
    ASSERT_TRUE(first.is_valid());

    // Body A leaves: the joint goes, exceptions first.
    world->remove_child(door);
    EXPECT_FALSE(cone->get_joint().is_valid());
    // Checked while nothing new has been created on the server, since a later joint could be given
    // the same RID.
    EXPECT_FALSE(names_a_joint(first));
    EXPECT_FALSE(excepts(frame_body, door));
    // The body that stayed behind is disconnected as well; otherwise the next build would connect
    // to it a second time.
    EXPECT_FALSE(frame_body->is_connected("tree_exiting", cone, "_body_exit_tree"));
    // The joint hears of bodies leaving, not of them arriving, so the door's return goes
    // unnoticed.
    world->add_child(door);
    EXPECT_FALSE(cone->get_joint().is_valid());

    // The joint node's own next entry builds it again.
    world->remove_child(cone);
    world->add_child(cone);
    // Not compared with the first RID, because the server may hand out the same one again.
    const RID second = cone->get_joint();
    ASSERT_TRUE(second.is_valid());

    // And its exit frees it.
    root()->remove_child(world);
    EXPECT_FALSE(cone->get_joint().is_valid());
    EXPECT_FALSE(names_a_joint(second));
    EXPECT_FALSE(door->is_connected("tree_exiting", cone, "_body_exit_tree"));
}

// Covers pairs of paths that give no usable joint. They are treated as a normal unfinished setup:
// no server joint, no report and no extra configuration warning.
TEST_F(JointTest, MissingWrongOrIdenticalBodiesBuildNothingAndReportNothing) {
    struct Case {
        const char *a;
        const char *b;
    };
    root()->add_child(world);
    // The pairs are: both empty, the same body twice, both unresolved, and ".." on either side.
    // ".." resolves to World, which is a Spatial and not a body, and that prevents the joint even
    // though the other path names a proper body.
    for (const Case &c : {Case{"", ""}, Case{"../Door", "../Door"}, Case{"../Nobody", "../Nothing"},
                          Case{"..", "../Door"}, Case{"../Door", ".."}}) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Created before the joint, because World is already in the tree and the joint tries to
        // build while being added.
        ReportCounter reports;
        SliderJoint *slider = joint<SliderJoint>(c.a, c.b);
        EXPECT_FALSE(slider->get_joint().is_valid());
        // The qualified call skips any override and gives Node's own warning, so equality means
        // that the joint adds nothing to it.
        EXPECT_EQ(slider->get_configuration_warning(), slider->Node::get_configuration_warning());
        EXPECT_EQ(reports.count(), 0);
        // Taken out and deleted by hand so that the sliders of earlier cases do not pile up under
        // World.
        world->remove_child(slider);
        memdelete(slider);
    }
    // One body named and the other missing is a joint to the world.
    SliderJoint *to_world = joint<SliderJoint>("../Door", "../Nobody");
    EXPECT_TRUE(to_world->get_joint().is_valid());
    EXPECT_EQ(to_world->get_configuration_warning(), String());
}

TEST_F(JointTest, AFailedConfigureIsReportedAndLeavesNoJoint) {
    // Class registration lasts for the whole process, so the static flag keeps a repeated run of
    // this test from registering the class twice.
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<FailingJoint>();
        registered = true;
    }
    FailingJoint *failing = joint<FailingJoint>();
    ReportCounter reports;
    root()->add_child(world);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "_update_joint");
    // The text quotes the failing condition as it is written in _update_joint, so rewording that
    // condition or renaming its variable changes what is expected here.
    EXPECT_EQ(reports.last().error, "Condition \"!joint.is_valid()\" is true.");
    EXPECT_EQ(reports.last().message, "Failed to configure the joint.");
    EXPECT_FALSE(failing->get_joint().is_valid());
    // A failed build must leave no trace on the bodies, neither a signal connection nor a
    // collision exception.
    EXPECT_FALSE(door->is_connected("tree_exiting", failing, "_body_exit_tree"));
    EXPECT_FALSE(excepts(door, frame_body));
}

TEST_F(JointTest, JointsMadeOnTheServerAloneStartWithTheNodesMotorAndSoftness) {
    // A hinge or cone-twist joint made by a script straight on the server, without the node's
    // pushes, starts from the node's motor and softness values.
    root()->add_child(world);
    // The empty RID in place of the second body attaches the door to the world.
    const RID hinge = ps()->joint_create_hinge(door->get_rid(), Transform(), RID(), Transform());
    const RID cone = ps()->joint_create_cone_twist(door->get_rid(), Transform(), RID(), Transform());
    // These nodes never enter a tree and serve only as a source of defaults. Comparing with them
    // instead of with literals makes the test fail when one side's default is changed without the
    // other.
    HingeJoint hinge_node;
    ConeTwistJoint cone_node;
    EXPECT_EQ(ps()->hinge_joint_get_param(hinge, PS::HINGE_JOINT_MOTOR_TARGET_VELOCITY),
              hinge_node.get_param(HingeJoint::PARAM_MOTOR_TARGET_VELOCITY));
    EXPECT_EQ(ps()->hinge_joint_get_param(hinge, PS::HINGE_JOINT_MOTOR_MAX_IMPULSE),
              hinge_node.get_param(HingeJoint::PARAM_MOTOR_MAX_IMPULSE));
    EXPECT_EQ(ps()->cone_twist_joint_get_param(cone, PS::CONE_TWIST_JOINT_SOFTNESS),
              cone_node.get_param(ConeTwistJoint::PARAM_SOFTNESS));
    // No node owns these two joints, so the test frees them itself, while the door they refer to
    // still exists.
    ps()->free(hinge);
    ps()->free(cone);
}

} // namespace
