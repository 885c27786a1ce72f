#include "scene/animation/skeleton_ik.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/message_queue.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using FIK = FabrikInverseKinematic;

class FabrikTest : public SceneTreeTest {
protected:
    Skeleton *skeleton = nullptr;

    // A straight chain up the y axis: bone i sits 1 above bone i - 1 (times p_scale, the scale of
    // bone 0's rest), bone 0 at the origin.
    void make_chain(int p_bones, real_t p_scale = 1) {
        skeleton = memnew(Skeleton);
        for (int i = 0; i < p_bones; i++) {
            skeleton->add_bone("bone" + itos(i));
            skeleton->set_bone_parent(i, i - 1);
            Basis basis;
            if (i == 0) {
                basis.scale(Vector3(p_scale, p_scale, p_scale));
            }
            skeleton->set_bone_rest(i, Transform(basis, Vector3(0, i == 0 ? 0 : 1, 0)));
        }
        root()->add_child(skeleton);
        MessageQueue::get_singleton()->flush();
    }
};

void expect_pose(const Transform &p_actual, const Basis &p_basis, const Vector3 &p_origin) {
    EXPECT_TRUE(p_actual.origin.is_equal_approx(p_origin))
            << String(p_actual.origin).utf8().get_data() << " vs " << String(p_origin).utf8().get_data();
    for (int axis = 0; axis < 3; axis++) {
        Vector3 unit;
        unit[axis] = 1;
        EXPECT_TRUE(p_actual.basis.xform(unit).is_equal_approx(p_basis.xform(unit)))
                << "axis " << axis << ": " << String(p_actual.basis.xform(unit)).utf8().get_data() << " vs "
                << String(p_basis.xform(unit)).utf8().get_data();
    }
}

// Basis from its three columns (the images of the x, y and z axes).
Basis columns(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z) {
    return Basis(p_x.x, p_y.x, p_z.x, p_x.y, p_y.y, p_z.y, p_x.z, p_y.z, p_z.z);
}

TEST_F(FabrikTest, TheChainIsRootThenTheTipsAncestorsAboveIt) {
    make_chain(4);
    FIK::Task *task = FIK::create_task(skeleton, 0, 3, Transform());
    ASSERT_NE(task, nullptr);
    // Root, bone 1, bone 2 (the middle of three steps: 3 * 0.5 -> 1, counted from the tip), bone 3.
    const FIK::ChainJoint *joint = &task->chain.root;
    for (int bone = 0; bone < 4; bone++) {
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->bone, bone);
        EXPECT_FLOAT_EQ(joint->length, bone == 0 ? 0 : 1);
        EXPECT_EQ(joint->position, Vector3(0, bone, 0));
        EXPECT_EQ(joint->parent == nullptr, bone == 0);
        joint = joint->children.size() ? &joint->children[0] : nullptr;
    }
    EXPECT_EQ(joint, nullptr);
    ASSERT_NE(task->chain.middle, nullptr);
    EXPECT_EQ(task->chain.middle->bone, 2);
    EXPECT_EQ(task->chain.tips[0].joint->bone, 3);
    EXPECT_EQ(task->chain.tips[0].end_effector, &task->end_effectors[0]);
    FIK::destroy_task(task);

    // A tip right below the root: no middle joint.
    task = FIK::create_task(skeleton, 2, 3, Transform());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->chain.middle, nullptr);
    EXPECT_EQ(task->chain.root.children.size(), 1);
    FIK::destroy_task(task);
    FIK::destroy_task(nullptr);
}

TEST_F(FabrikTest, ChainsThatCannotBeBuiltAreReported) {
    make_chain(3);
    struct Case {
        int root, tip;
        const char *error;
    } cases[] = {
            {-1, -1, "Condition \"-1 == p_task->root_bone\" is true. Returned: false"},
            {1, 1, "Condition \"p_task->root_bone >= ee->tip_bone\" is true. Returned: false"},
            {0, -1, "Condition \"p_task->root_bone >= ee->tip_bone\" is true. Returned: false"},
            {0, 5, "Index ee->tip_bone = 5 is out of bounds (p_task->skeleton->get_bone_count() = 3)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.root) + " -> " + std::to_string(c.tip));
        ReportCounter reports;
        EXPECT_EQ(FIK::create_task(skeleton, c.root, c.tip, Transform()), nullptr);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        EXPECT_EQ(reports.last().function, "build_chain");
        EXPECT_EQ(reports.last().file, "scene/animation/skeleton_ik.cpp");
    }
}

TEST_F(FabrikTest, AParentLoopMadeDuringTheBuildEndsTheWalkWithAReport) {
    make_chain(4);
    // The build's first pose read runs the pending update; its signal then makes 3 -> 2 -> 3.
    skeleton->set_bone_rest(0, Transform());
    Vector<Variant> binds;
    ASSERT_FALSE(binds.push_back(2));
    ASSERT_FALSE(binds.push_back(3));
    ASSERT_EQ(skeleton->connect("skeleton_updated", skeleton, "set_bone_parent", binds, Object::CONNECT_ONESHOT),
              OK);
    ReportCounter reports;
    EXPECT_EQ(FIK::create_task(skeleton, 0, 3, Transform()), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"sub_chain_size >= bone_count\" is true. Returned: false");
    EXPECT_EQ(reports.last().message, "The parents of bone 3 loop back on themselves.");
    EXPECT_EQ(reports.last().function, "build_chain");
}

// Two bones of length 1 up the y axis, the tip sent to a goal at distance 1 from bone 1: one pass
// pair reaches it exactly, bone 1 turning its (0, 1, 0) onto the goal direction d by a quarter turn
// about (0, 1, 0) x d. Each axis lies in the xz plane, so has a zero y component.
TEST_F(FabrikTest, TwoBonesReachAGoalAndTheMiddleBoneTurnsAboutAnyAxis) {
    struct Case {
        const char *name;
        real_t scale;       // uniform scale of the whole chain
        Vector3 direction;  // from bone 1 to the goal, unit
        Basis bone1;        // expected orientation of bone 1 (before the scale)
    } cases[] = {
            // About (0, 0, -1): x -> (0, -1, 0), y -> (1, 0, 0).
            {"about -z", 1, Vector3(1, 0, 0), columns(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1))},
            // About a = (0.8, 0, -0.6): v -> a (a.v) + a x v.
            {"about (0.8, 0, -0.6)", 1, Vector3(0.6, 0, 0.8),
             columns(Vector3(0.64, -0.6, -0.48), Vector3(0.6, 0, 0.8), Vector3(-0.48, -0.8, 0.36))},
            {"scaled by 2", 2, Vector3(1, 0, 0), columns(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make_chain(3, c.scale);
        const Vector3 bone1_origin(0, c.scale, 0);
        const Vector3 goal_origin = bone1_origin + c.direction * c.scale;
        const Basis goal_basis(Vector3(1, 0, 0), Math_PI / 2);
        FIK::Task *task = FIK::create_task(skeleton, 0, 2, Transform(goal_basis, goal_origin));
        ASSERT_NE(task, nullptr);
        EXPECT_FLOAT_EQ(task->chain.root.children[0].length, c.scale);

        FIK::solve(task, 1.0, true, false, Vector3());
        const FIK::ChainJoint &joint1 = task->chain.root.children[0];
        EXPECT_TRUE(joint1.position.is_equal_approx(bone1_origin));
        EXPECT_TRUE(joint1.direction.is_equal_approx(c.direction));
        EXPECT_TRUE(joint1.children[0].position.is_equal_approx(goal_origin));

        const Basis scale(Vector3(c.scale, 0, 0), Vector3(0, c.scale, 0), Vector3(0, 0, c.scale));
        expect_pose(skeleton->get_bone_global_pose(0), scale, Vector3());
        expect_pose(skeleton->get_bone_global_pose(1), c.bone1 * scale, bone1_origin);
        // The tip takes the goal's basis when told to.
        expect_pose(skeleton->get_bone_global_pose(2), goal_basis * scale, goal_origin);

        // Blending 0 hands the bones back to their animation.
        FIK::solve(task, 0.0, true, false, Vector3());
        expect_pose(skeleton->get_bone_global_pose(1), scale, bone1_origin);
        expect_pose(skeleton->get_bone_global_pose(2), scale, Vector3(0, 2 * c.scale, 0));
        FIK::destroy_task(task);
        root()->remove_child(skeleton);
        memdelete(skeleton);
    }
}

TEST_F(FabrikTest, AGoalOutOfReachStretchesTheChainTowardsIt) {
    make_chain(3);
    FIK::Task *task = FIK::create_task(skeleton, 0, 2, Transform(Basis(), Vector3(4, 0, 0)));
    ASSERT_NE(task, nullptr);
    FIK::solve(task, 1.0, false, false, Vector3());
    // Worked through: pass pair 1 leaves the tip near (1.9965, 0.0532), 2.0043 from the goal; pair 2
    // near (2.0000, 0.0059), 0.0042 closer, which ends the loop. The bone lengths hold throughout.
    const Vector3 middle = task->chain.root.children[0].position;
    const Vector3 tip = task->chain.tips[0].joint->position;
    EXPECT_NEAR(middle.length(), 1, 1e-5);
    EXPECT_NEAR(middle.distance_to(tip), 1, 1e-5);
    EXPECT_NEAR(tip.x, 2.0, 1e-3);
    EXPECT_NEAR(tip.y, 0.0059, 5e-4);
    EXPECT_NEAR(skeleton->get_bone_global_pose(2).origin.distance_to(tip), 0, 1e-5);
    FIK::destroy_task(task);
}

// The node over a chain of three bones up the y axis (bone i at (0, i, 0)), chain bone0 -> bone2.
// A goal at (1, 1, 0) is one bone length from bone 1, so one pass pair reaches it exactly: bone 1
// stays, turns its (0, 1, 0) onto (1, 0, 0) by a quarter turn about -z, and the tip lands on the goal.
class SkeletonIKTest : public FabrikTest {
protected:
    SkeletonIK *ik = nullptr;

    void make_ik(bool p_with_bones = true) {
        make_chain(3);
        ik = memnew(SkeletonIK);
        if (p_with_bones) {
            ik->set_root_bone("bone0");
            ik->set_tip_bone("bone2");
        }
        skeleton->add_child(ik);
    }
    Vector3 tip() const { return skeleton->get_bone_global_pose(2).origin; }
};

const Vector3 REACHED(1, 1, 0);
const Vector3 AT_REST(0, 2, 0);

TEST_F(SkeletonIKTest, EnteringWithTheDefaultBoneNamesBuildsNoTask) {
    make_chain(3);
    ik = memnew(SkeletonIK);
    ReportCounter reports;
    skeleton->add_child(ik);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"-1 == p_task->root_bone\" is true. Returned: false");
    EXPECT_EQ(ik->get_task(), nullptr);
    EXPECT_EQ(ik->get_parent_skeleton(), skeleton);
    ik->start(true); // nothing to solve
    EXPECT_EQ(tip(), AT_REST);

    // A later rebuild that resolves makes the task, with the node's limits copied in.
    ik->set_max_iterations(3);
    ik->set_min_distance(0.5);
    ik->set_root_bone("bone0");
    EXPECT_EQ(reports.count(), 2); // the tip still does not resolve
    ik->set_tip_bone("bone2");
    ASSERT_NE(ik->get_task(), nullptr);
    EXPECT_EQ(ik->get_task()->max_iterations, 3);
    EXPECT_FLOAT_EQ(ik->get_task()->min_distance, 0.5);
    // Changed limits wait for the next build.
    ik->set_max_iterations(7);
    EXPECT_EQ(ik->get_task()->max_iterations, 3);
    ik->set_tip_bone("bone2");
    EXPECT_EQ(ik->get_task()->max_iterations, 7);
}

TEST_F(SkeletonIKTest, OneTimeStartSolvesOnceAndStopClearsTheOverrides) {
    make_ik();
    ik->set_target_transform(Transform(Basis(), REACHED));
    ik->start(true);
    EXPECT_FALSE(ik->is_running());
    expect_pose(skeleton->get_bone_global_pose(1),
                columns(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)), Vector3(0, 1, 0));
    expect_pose(skeleton->get_bone_global_pose(2), Basis(), REACHED);

    // Not running: frames leave the pose alone even when the goal moves.
    ik->set_target_transform(Transform(Basis(), Vector3(-1, 1, 0)));
    frame();
    EXPECT_TRUE(tip().is_equal_approx(REACHED));

    ik->stop();
    EXPECT_EQ(tip(), AT_REST);

    // Interpolation at 0.01 hands the chain back to the animation (amount 0) instead of solving.
    ik->set_interpolation(0.01);
    ik->start(true);
    EXPECT_EQ(tip(), AT_REST);
}

TEST_F(SkeletonIKTest, RunningFollowsTheTargetNodeWhileItIsInTheTree) {
    make_ik();
    Spatial *target = memnew(Spatial);
    target->set_name("Target");
    root()->add_child(target);
    target->set_transform(Transform(Basis(), REACHED));
    ik->set_target_node(ik->get_path_to(target));
    ik->set_target_transform(Transform(Basis(), Vector3(-1, 1, 0)));
    ik->start();
    EXPECT_TRUE(ik->is_running());
    frame();
    EXPECT_TRUE(tip().is_equal_approx(REACHED)) << text(String(tip()));

    target->set_transform(Transform(Basis(), Vector3(0, 1, 1)));
    frame();
    EXPECT_TRUE(tip().is_equal_approx(Vector3(0, 1, 1))) << text(String(tip()));

    // Out of the tree the target is no longer followed: the goal is `target`.
    root()->remove_child(target);
    frame();
    EXPECT_TRUE(tip().is_equal_approx(Vector3(-1, 1, 0))) << text(String(tip()));
    memdelete(target);
    ik->stop();
    EXPECT_FALSE(ik->is_running());
}

// The node keeps its skeleton and target by id: either may be freed while it lives.
TEST_F(SkeletonIKTest, AFreedTargetOrSkeletonIsNeverTouched) {
    make_ik();
    Spatial *target = memnew(Spatial);
    root()->add_child(target);
    target->set_transform(Transform(Basis(), REACHED));
    ik->set_target_node(ik->get_path_to(target));
    ik->set_target_transform(Transform(Basis(), Vector3(0, 1, 1)));
    ik->start();
    frame();
    EXPECT_TRUE(tip().is_equal_approx(REACHED));

    memdelete(target); // still cached
    {
        ReportCounter reports;
        frame();
        EXPECT_EQ(reports.count(), 0); // not looked for again while processing
    }
    EXPECT_TRUE(tip().is_equal_approx(Vector3(0, 1, 1))) << text(String(tip()));
    ik->stop();
    EXPECT_EQ(tip(), AT_REST);

    // Out of the skeleton, which is then freed: the task built on leaving points into it.
    skeleton->remove_child(ik);
    EXPECT_NE(ik->get_task(), nullptr);
    memdelete(skeleton);
    skeleton = nullptr;
    ReportCounter reports;
    ik->start(true);
    ik->stop();
    EXPECT_EQ(ik->get_parent_skeleton(), nullptr);
    EXPECT_EQ(ik->get_task(), nullptr);
    EXPECT_EQ(reports.count(), 0);
    memdelete(ik);
}

TEST_F(SkeletonIKTest, ATargetPathThatFindsNoSpatialFallsBackToTheTransform) {
    make_ik();
    Node *plain = memnew(Node);
    plain->set_name("Plain");
    root()->add_child(plain);
    ik->set_target_transform(Transform(Basis(), REACHED));
    ik->set_target_node(ik->get_path_to(plain)); // not a Spatial: silently not cached
    ik->start(true);
    EXPECT_TRUE(tip().is_equal_approx(REACHED));

    ReportCounter reports;
    ik->set_target_node(NodePath("Missing"));
    EXPECT_EQ(reports.count(), 1); // the node lookup's own report
    ik->start(true);
    EXPECT_TRUE(tip().is_equal_approx(REACHED));
}

TEST_F(SkeletonIKTest, BoneNamePropertiesOfferTheSkeletonsBones) {
    auto hint_of = [](Object *p_object, const char *p_name) {
        List<PropertyInfo> list;
        p_object->get_property_list(&list);
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == p_name) {
                return std::make_pair(int(E->get().hint), text(E->get().hint_string));
            }
        }
        return std::make_pair(-1, std::string());
    };
    SkeletonIK *loose = memnew(SkeletonIK);
    EXPECT_EQ(hint_of(loose, "root_bone"), std::make_pair(int(PROPERTY_HINT_NONE), std::string()));
    memdelete(loose);

    make_ik();
    for (const char *name : {"root_bone", "tip_bone"}) {
        EXPECT_EQ(hint_of(ik, name), std::make_pair(int(PROPERTY_HINT_ENUM), std::string("--,bone0,bone1,bone2")));
    }
    EXPECT_EQ(hint_of(ik, "interpolation"), std::make_pair(int(PROPERTY_HINT_RANGE), std::string("0,1,0.001")));
}

} // namespace
