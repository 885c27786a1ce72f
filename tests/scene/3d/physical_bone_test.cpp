// PhysicalBone: its defaults and checked setters, the link to its bone, the joint to the nearest
// physical bone above it with its settings, and the skeleton's simulation switch.
#include "scene/3d/physics_body.h"

#include <gtest/gtest.h>

#include "scene/3d/skeleton.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

PhysicsServer *ps() {
    return PhysicsServer::get_singleton();
}

Transform moved(float p_x, float p_y, float p_z) {
    return Transform(Basis(), Vector3(p_x, p_y, p_z));
}

// A skeleton of four bones: root (0) with the chain upper (1) - lower (2), and other (3) beside it.
class PhysicalBoneTest : public SceneTreeTest {
protected:
    Skeleton *skeleton = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        skeleton = memnew(Skeleton);
        skeleton->set_name("Skeleton");
        const char *names[] = {"root", "upper", "lower", "other"};
        const int parents[] = {-1, 0, 1, 0};
        for (int i = 0; i < 4; i++) {
            skeleton->add_bone(names[i]);
            skeleton->set_bone_parent(i, parents[i]);
            skeleton->set_bone_rest(i, moved(0, 1, 0));
        }
        root()->add_child(skeleton);
    }

    // A physical bone named after its bone, with a small ball, added below p_parent.
    PhysicalBone *physical(const char *p_bone, Node *p_parent = nullptr, PhysicalBone::JointType p_joint =
                                                                                  PhysicalBone::JOINT_TYPE_NONE) {
        PhysicalBone *bone = memnew(PhysicalBone);
        bone->set_name(p_bone);
        bone->set("bone_name", p_bone);
        bone->set_joint_type(p_joint);
        Ref<SphereShape> ball;
        ball.instance();
        ball->set_radius(0.2f);
        bone->add_child(shape_node(ball));
        (p_parent ? p_parent : skeleton)->add_child(bone);
        return bone;
    }
};

TEST(PhysicalBoneDefaultsTest, ANewBoneAndItsCheckedSetters) {
    PhysicalBone *bone = memnew(PhysicalBone);
    EXPECT_EQ(bone->get_joint_type(), PhysicalBone::JOINT_TYPE_NONE);
    EXPECT_EQ(bone->get_bone_id(), -1);
    EXPECT_FALSE(bone->is_static_body());
    EXPECT_FALSE(bone->is_simulating_physics());
    EXPECT_TRUE(bone->is_set_as_toplevel());
    EXPECT_EQ(ps()->body_get_mode(bone->get_rid()), PhysicsServer::BODY_MODE_STATIC);

    bone->set_weight(9.8f);
    EXPECT_FLOAT_EQ(bone->get_mass(), 1.0f);
    EXPECT_FLOAT_EQ(bone->get_weight(), 9.8f);
    bone->set_mass(2.5f);
    EXPECT_FLOAT_EQ(ps()->body_get_param(bone->get_rid(), PhysicsServer::BODY_PARAM_MASS), 2.5f);
    bone->set_friction(1.0f);
    bone->set_bounce(0.0f);
    bone->set_gravity_scale(25.0f); // beyond the editor's range, still taken
    EXPECT_FLOAT_EQ(bone->get_gravity_scale(), 25.0f);
    {
        ReportCounter reports;
        bone->set_weight(0);
        bone->set_friction(1.0001f);
        bone->set_bounce(-0.0001f);
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.reports()[0].function, "set_mass");
        EXPECT_EQ(reports.reports()[0].error, "Condition \"p_mass <= 0\" is true.");
        EXPECT_EQ(reports.reports()[1].error, "Condition \"p_friction < 0 || p_friction > 1\" is true.");
        EXPECT_EQ(reports.reports()[2].error, "Condition \"p_bounce < 0 || p_bounce > 1\" is true.");
    }
    EXPECT_FLOAT_EQ(bone->get_mass(), 2.5f);
    EXPECT_FLOAT_EQ(bone->get_friction(), 1.0f);
    EXPECT_FLOAT_EQ(bone->get_bounce(), 0.0f);

    // Outside a skeleton the joint offset is kept whole, and a late callback does nothing.
    bone->set_joint_offset(moved(3, 3, 3));
    EXPECT_EQ(bone->get_joint_offset(), moved(3, 3, 3));
    ReportCounter reports;
    bone->_direct_state_changed(nullptr);
    EXPECT_EQ(reports.count(), 0);
    memdelete(bone);
}

TEST_F(PhysicalBoneTest, LinksToItsBoneAndARefusedSecondLinkTouchesNothing) {
    PhysicalBone *first = physical("upper");
    EXPECT_EQ(first->get_bone_id(), 1);
    EXPECT_EQ(skeleton->get_physical_bone(1), first);
    // Placed where the bone is: the bone 2 up from the skeleton's origin.
    EXPECT_EQ(first->get_global_transform(), moved(0, 2, 0));

    PhysicalBone *second = nullptr;
    {
        ReportCounter reports;
        second = physical("upper");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"bones[p_bone].physical_bone\" is true.");
        EXPECT_EQ(reports.last().function, "bind_physical_bone_to_bone");
    }
    EXPECT_EQ(second->get_bone_id(), -1);
    skeleton->remove_child(second); // must not untie the first one's bone
    EXPECT_EQ(skeleton->get_physical_bone(1), first);
    memdelete(second);

    // Renamed, it moves to the other bone; leaving the tree unties it.
    first->set("bone_name", "other");
    EXPECT_EQ(first->get_bone_id(), 3);
    EXPECT_EQ(skeleton->get_physical_bone(1), nullptr);
    EXPECT_EQ(skeleton->get_physical_bone(3), first);
    EXPECT_EQ(first->get("bone_name"), Variant("other"));
    skeleton->remove_child(first);
    EXPECT_EQ(first->get_bone_id(), -1);
    EXPECT_EQ(skeleton->get_physical_bone(3), nullptr);
    memdelete(first);
}

TEST_F(PhysicalBoneTest, TheBoneNameListsTheNearestSkeletonsBones) {
    Spatial *group = memnew(Spatial);
    skeleton->add_child(group);
    PhysicalBone *nested = physical("lower", group);
    EXPECT_EQ(nested->get_bone_id(), 2);
    PhysicalBone *loose = memnew(PhysicalBone);
    root()->add_child(loose);
    loose->set("bone_name", "lower");
    EXPECT_EQ(loose->get_bone_id(), -1);

    for (PhysicalBone *bone : {nested, loose}) {
        List<PropertyInfo> list;
        bone->get_property_list(&list);
        const PropertyInfo *info = nullptr;
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == "bone_name") {
                info = &E->get();
            }
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->usage, PROPERTY_USAGE_DEFAULT);
        if (bone == nested) {
            EXPECT_EQ(info->hint, PROPERTY_HINT_ENUM);
            EXPECT_EQ(info->hint_string, "root,upper,lower,other");
        } else {
            EXPECT_EQ(info->hint, PROPERTY_HINT_NONE);
        }
    }
}

TEST_F(PhysicalBoneTest, JointsJoinTheNearestPhysicalBoneAbove) {
    PhysicalBone *top = physical("root");
    PhysicalBone *lower = physical("lower", nullptr, PhysicalBone::JOINT_TYPE_PIN);
    EXPECT_EQ(skeleton->get_physical_bone_parent(2), top);
    const RID first_joint = lower->get_joint();
    ASSERT_TRUE(first_joint.is_valid());
    EXPECT_EQ(ps()->joint_get_type(first_joint), PhysicsServer::JOINT_PIN);
    // Anchored at the lower bone (3 up), seen from the root's body (1 up), whatever the node's
    // place before it entered.
    EXPECT_EQ(ps()->pin_joint_get_local_a(first_joint), Vector3(0, 2, 0));
    EXPECT_EQ(ps()->pin_joint_get_local_b(first_joint), Vector3());

    // A physical bone on the middle bone takes over; only the bone below it is told.
    PhysicalBone *upper = physical("upper");
    EXPECT_EQ(skeleton->get_physical_bone_parent(2), upper);
    EXPECT_EQ(skeleton->get_physical_bone_parent(1), top);
    ASSERT_TRUE(lower->get_joint().is_valid());
    EXPECT_EQ(ps()->pin_joint_get_local_a(lower->get_joint()), Vector3(0, 1, 0)); // from 2 up to 3 up

    // Leaving the tree frees the joint; entering again builds a new one.
    skeleton->remove_child(lower);
    EXPECT_FALSE(lower->get_joint().is_valid());
    skeleton->add_child(lower);
    EXPECT_TRUE(lower->get_joint().is_valid());

    // Inside a skeleton only the joint offset's basis is kept: it stays at the bone's origin.
    lower->set_body_offset(moved(0, 0.5f, 0));
    const Basis turned(Vector3(0, 1, 0), 1.0f);
    lower->set_joint_offset(Transform(turned, Vector3(3, 3, 3)));
    EXPECT_EQ(lower->get_joint_offset(), Transform(turned, Vector3(0, -0.5f, 0)));
    EXPECT_EQ(lower->get_global_transform(), moved(0, 3.5f, 0));
}

TEST_F(PhysicalBoneTest, TheCacheIsRebuiltParentsFirstWhateverTheIndices) {
    // A chain listed child first: c (0) hangs from b (1), b from a (2).
    Skeleton *reversed = memnew(Skeleton);
    for (const char *name : {"c", "b", "a"}) {
        reversed->add_bone(name);
    }
    reversed->set_bone_parent(0, 1);
    reversed->set_bone_parent(1, 2);
    root()->add_child(reversed);
    PhysicalBone *top = physical("a", reversed);
    physical("c", reversed);
    EXPECT_EQ(reversed->get_physical_bone_parent(0), top);
    // Once the top leaves, no bone may still name it.
    reversed->remove_child(top);
    memdelete(top);
    EXPECT_EQ(reversed->get_physical_bone_parent(0), nullptr);
    EXPECT_EQ(reversed->get_physical_bone_parent(1), nullptr);
}

TEST(PhysicalBoneJointDataTest, SettingsByJointType) {
    PhysicalBone *bone = memnew(PhysicalBone);
    bool valid = false;
    bone->set("joint_constraints/bias", 0.5f, &valid);
    EXPECT_FALSE(valid); // no joint data yet

    bone->set_joint_type(PhysicalBone::JOINT_TYPE_HINGE);
    EXPECT_EQ(bone->get("joint_constraints/angular_limit_enabled"), Variant(false));
    EXPECT_NEAR(float(bone->get("joint_constraints/angular_limit_upper")), 90.0f, 1e-4);
    EXPECT_NEAR(float(bone->get("joint_constraints/angular_limit_lower")), -90.0f, 1e-4);

    bone->set_joint_type(PhysicalBone::JOINT_TYPE_CONE);
    EXPECT_NEAR(float(bone->get("joint_constraints/swing_span")), 45.0f, 1e-4);
    EXPECT_NEAR(float(bone->get("joint_constraints/twist_span")), 180.0f, 1e-4);
    bone->set("joint_constraints/swing_span", 90, &valid); // stored without a joint, handled
    EXPECT_TRUE(valid);
    EXPECT_NEAR(float(bone->get("joint_constraints/swing_span")), 90.0f, 1e-4);
    bone->set_joint_type(PhysicalBone::JOINT_TYPE_CONE); // the same type keeps the settings
    EXPECT_NEAR(float(bone->get("joint_constraints/swing_span")), 90.0f, 1e-4);

    bone->set_joint_type(PhysicalBone::JOINT_TYPE_6DOF);
    List<PropertyInfo> list;
    bone->get_property_list(&list);
    int joint_properties = 0;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        joint_properties += String(E->get().name).begins_with("joint_constraints/") ? 1 : 0;
    }
    EXPECT_EQ(joint_properties, 63);
    const struct {
        const char *name;
        bool handled;
    } names[] = {
            {"joint_constraints/z/erp", true},
            {"joint_constraints/w/erp", false},
            {"joint_constraints/x/nothing", false},
            {"joint_constraints/erp", false},
            {"joints/x/erp", false},
    };
    for (const auto &c : names) {
        bone->set(c.name, 0.9f, &valid);
        EXPECT_EQ(valid, c.handled) << c.name;
    }
    EXPECT_FLOAT_EQ(float(bone->get("joint_constraints/z/erp")), 0.9f);
    EXPECT_FLOAT_EQ(float(bone->get("joint_constraints/x/erp")), 0.5f);
    EXPECT_EQ(bone->get("joint_constraints/y/linear_limit_enabled"), Variant(true));

    bone->set_joint_type(PhysicalBone::JointType(9)); // outside the enumeration: no joint data
    EXPECT_EQ(bone->get_joint_type(), PhysicalBone::JOINT_TYPE_NONE);
    memdelete(bone);
}

TEST_F(PhysicalBoneTest, SettingsReachALiveJointAndANewOne) {
    physical("root");
    PhysicalBone *lower = physical("upper", nullptr, PhysicalBone::JOINT_TYPE_SLIDER);
    const RID joint = lower->get_joint();
    ASSERT_TRUE(joint.is_valid());
    EXPECT_FLOAT_EQ(ps()->slider_joint_get_param(joint, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION), 0.7f);
    lower->set("joint_constraints/linear_limit_damping", 0.25f);
    lower->set("joint_constraints/angular_limit_restitution", 0.125f);
    EXPECT_FLOAT_EQ(ps()->slider_joint_get_param(joint, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING), 0.25f);
    EXPECT_FLOAT_EQ(ps()->slider_joint_get_param(joint, PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION),
                    0.125f);

    // A new type starts from its defaults and sends them all; out of range values go unchanged.
    lower->set_joint_type(PhysicalBone::JOINT_TYPE_PIN);
    lower->set("joint_constraints/bias", 2.0f);
    EXPECT_FLOAT_EQ(ps()->pin_joint_get_param(lower->get_joint(), PhysicsServer::PIN_JOINT_BIAS), 2.0f);
    EXPECT_FLOAT_EQ(ps()->pin_joint_get_param(lower->get_joint(), PhysicsServer::PIN_JOINT_DAMPING), 1.0f);
    lower->set_joint_type(PhysicalBone::JOINT_TYPE_HINGE);
    EXPECT_FLOAT_EQ(ps()->hinge_joint_get_param(lower->get_joint(), PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS), 0.9f);
    EXPECT_FALSE(ps()->hinge_joint_get_flag(lower->get_joint(), PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT));
    lower->set_joint_type(PhysicalBone::JOINT_TYPE_NONE);
    EXPECT_FALSE(lower->get_joint().is_valid());
}

TEST_F(PhysicalBoneTest, SimulationOfSubtreesAndItsStop) {
    PhysicalBone *bones[4];
    const char *names[] = {"root", "upper", "lower", "other"};
    for (int i = 0; i < 4; i++) {
        bones[i] = physical(names[i], nullptr, i == 0 ? PhysicalBone::JOINT_TYPE_NONE : PhysicalBone::JOINT_TYPE_PIN);
        bones[i]->set_collision_layer(5);
    }
    const struct {
        Array names;
        bool simulated[4];
    } cases[] = {
            {Array(), {true, true, true, true}},
            {[] {
                 Array a;
                 (void)a.push_back("upper");
                 return a;
             }(),
             {false, true, true, false}},
            {[] {
                 Array a;
                 (void)a.push_back(2);
                 (void)a.push_back("nobody");
                 return a;
             }(),
             {false, false, false, false}},
    };
    for (const auto &c : cases) {
        ReportCounter reports;
        skeleton->physical_bones_start_simulation(c.names);
        EXPECT_EQ(reports.count(), 0);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(names[i]);
            EXPECT_TRUE(bones[i]->get_simulate_physics());
            EXPECT_EQ(bones[i]->is_simulating_physics(), c.simulated[i]);
            EXPECT_EQ(bones[i]->is_static_body(), !c.simulated[i]);
            EXPECT_EQ(bones[i]->is_set_as_toplevel(), c.simulated[i]);
            EXPECT_EQ(ps()->body_get_mode(bones[i]->get_rid()),
                      c.simulated[i] ? PhysicsServer::BODY_MODE_RIGID : PhysicsServer::BODY_MODE_STATIC);
            // Static ones ride on their bone as bound children.
            EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(i).size(), c.simulated[i] ? 0 : 1);
        }
        skeleton->physical_bones_stop_simulation();
    }

    // Simulated, a body writes its pose back into its bone every step; stopped, it lets go.
    skeleton->physical_bones_start_simulation(Array());
    EXPECT_EQ(ps()->body_get_collision_layer(bones[2]->get_rid()), 5u);
    for (int i = 0; i < 30; i++) {
        physics_frame(tree);
    }
    ps()->flush_queries();
    const Transform body = bones[2]->get_global_transform();
    EXPECT_LT(body.origin.y, 3.0f); // fallen from its bone's place
    const Transform pose = skeleton->get_bone_global_pose(2);
    EXPECT_TRUE(pose.is_equal_approx(body)) << String(pose).utf8().get_data();
    skeleton->physical_bones_stop_simulation();
    for (PhysicalBone *bone : bones) {
        EXPECT_FALSE(bone->is_simulating_physics());
        EXPECT_EQ(ps()->body_get_mode(bone->get_rid()), PhysicsServer::BODY_MODE_STATIC);
        EXPECT_EQ(ps()->body_get_collision_layer(bone->get_rid()), 0u);
        EXPECT_EQ(ps()->body_get_collision_mask(bone->get_rid()), 0u);
    }
    EXPECT_EQ(skeleton->get_bone_global_pose(2), moved(0, 3, 0));
}

TEST_F(PhysicalBoneTest, CollisionExceptionsReachEveryCollisionObjectBelow) {
    Spatial *group = memnew(Spatial);
    skeleton->add_child(group);
    PhysicalBone *nested = physical("lower", group);
    StaticBody *prop = memnew(StaticBody);
    group->add_child(prop);
    StaticBody *outside = memnew(StaticBody);
    root()->add_child(outside);

    skeleton->physical_bones_add_collision_exception(outside->get_rid());
    for (CollisionObject *object : {static_cast<CollisionObject *>(nested), static_cast<CollisionObject *>(prop)}) {
        List<RID> exceptions;
        ps()->body_get_collision_exceptions(object->get_rid(), &exceptions);
        ASSERT_EQ(exceptions.size(), 1);
        EXPECT_EQ(exceptions.front()->get(), outside->get_rid());
    }
    skeleton->physical_bones_remove_collision_exception(outside->get_rid());
    List<RID> exceptions;
    ps()->body_get_collision_exceptions(prop->get_rid(), &exceptions);
    EXPECT_EQ(exceptions.size(), 0);
}

} // namespace
