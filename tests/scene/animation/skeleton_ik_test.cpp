#include "scene/animation/skeleton_ik.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/message_queue.h"
#include "scene/3d/skeleton.h"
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

} // namespace
