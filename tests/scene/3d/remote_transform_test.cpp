#include "scene/3d/remote_transform.h"

#include <gtest/gtest.h>

#include "core/math/math_defs.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

constexpr float EPS = 1e-4f;

void expect_vector(const Vector3 &p_actual, const Vector3 &p_expected) {
    EXPECT_NEAR(p_actual.x, p_expected.x, EPS) << "x";
    EXPECT_NEAR(p_actual.y, p_expected.y, EPS) << "y";
    EXPECT_NEAR(p_actual.z, p_expected.z, EPS) << "z";
}

// root ─ Holder (at (10, 0, 0), turned 90° about +y) ─ Remote (local (0, 0, -2): global (8, 0, 0))
//      └ Target (at (0, 5, 0), scale 3, not turned)
class RemoteTransformTest : public SceneTreeTest {
protected:
    Spatial *holder = nullptr;
    RemoteTransform *remote = nullptr;
    Spatial *target = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        holder = memnew(Spatial);
        holder->set_name("Holder");
        holder->set_translation(Vector3(10, 0, 0));
        holder->set_rotation(Vector3(0, Math_PI / 2, 0));
        remote = memnew(RemoteTransform);
        remote->set_name("Remote");
        remote->set_translation(Vector3(0, 0, -2));
        holder->add_child(remote);
        root()->add_child(holder);
        target = memnew(Spatial);
        target->set_name("Target");
        target->set_translation(Vector3(0, 5, 0));
        target->set_scale(Vector3(3, 3, 3));
        root()->add_child(target);
        frame();
    }
};

TEST_F(RemoteTransformTest, ByDefaultTheTargetTakesTheWholeGlobalTransformOnEachMove) {
    expect_vector(target->get_global_transform().origin, Vector3(0, 5, 0)); // no path yet
    remote->set_remote_node(NodePath("../../Target"));
    Transform target_global = target->get_global_transform();
    expect_vector(target_global.origin, Vector3(8, 0, 0));
    expect_vector(target_global.basis.get_axis(0), Vector3(0, 0, -1)); // +x turned 90° about +y
    expect_vector(target->get_scale(), Vector3(1, 1, 1));

    remote->set_translation(Vector3(0, 0, -4));
    frame(); // the tree's transform flush tells the remote node it moved
    expect_vector(target->get_global_transform().origin, Vector3(6, 0, 0));
}

TEST_F(RemoteTransformTest, GlobalPositionOnlyKeepsTheTargetsRotationAndScale) {
    remote->set_update_rotation(false);
    remote->set_update_scale(false);
    remote->set_remote_node(NodePath("../../Target"));
    expect_vector(target->get_global_transform().origin, Vector3(8, 0, 0));
    expect_vector(target->get_rotation(), Vector3(0, 0, 0));
    expect_vector(target->get_scale(), Vector3(3, 3, 3));
}

TEST_F(RemoteTransformTest, GlobalRotationAndScaleAreWrittenAsTheTargetsLocalOnes) {
    // Target under a parent at (0, 0, 1) turned 90° about +x: its local rotation differs from
    // its global one, so the copy shows which one is written.
    Spatial *target_parent = memnew(Spatial);
    target_parent->set_name("TargetParent");
    target_parent->set_translation(Vector3(0, 0, 1));
    target_parent->set_rotation(Vector3(Math_PI / 2, 0, 0));
    root()->add_child(target_parent);
    root()->remove_child(target);
    target_parent->add_child(target);
    remote->set_scale(Vector3(2, 2, 2));
    remote->set_update_position(false);
    remote->set_update_scale(false);
    remote->set_remote_node(NodePath("../../TargetParent/Target"));
    ASSERT_EQ(target->get_parent(), target_parent);
    expect_vector(target->get_rotation(), Vector3(0, Math_PI / 2, 0)); // the holder's turn
    expect_vector(target->get_scale(), Vector3(3, 3, 3));
    expect_vector(target->get_translation(), Vector3(0, 5, 0));

    remote->set_update_scale(true); // pushes at once
    expect_vector(target->get_scale(), Vector3(2, 2, 2));
    expect_vector(target->get_translation(), Vector3(0, 5, 0));
}

TEST_F(RemoteTransformTest, LocalCoordinatesApplyFromTheNextChange) {
    remote->set_remote_node(NodePath("../../Target"));
    remote->set_use_global_coordinates(false); // stores only
    expect_vector(target->get_global_transform().origin, Vector3(8, 0, 0));

    remote->set_translation(Vector3(0, 0, -3));
    frame();
    expect_vector(target->get_translation(), Vector3(0, 0, -3));
    expect_vector(target->get_rotation(), Vector3(0, 0, 0)); // the remote's own rotation is none

    // Position only, locally: the target keeps the scale set on it directly. (Each flag setter
    // pushes at once, so the scale is set after them.)
    remote->set_update_rotation(false);
    remote->set_update_scale(false);
    target->set_scale(Vector3(3, 3, 3));
    remote->set_translation(Vector3(1, 2, 3));
    frame();
    expect_vector(target->get_translation(), Vector3(1, 2, 3));
    expect_vector(target->get_scale(), Vector3(3, 3, 3));

    // All three off: nothing is written.
    remote->set_update_position(false);
    remote->set_translation(Vector3(7, 7, 7));
    frame();
    expect_vector(target->get_translation(), Vector3(1, 2, 3));
}

TEST_F(RemoteTransformTest, ThisNodeItsAncestorsAndItsDescendantsAreNeverFollowers) {
    // A followed child would take the remote's global transform and lose its own offset.
    Spatial *child = memnew(Spatial);
    child->set_name("Child");
    child->set_translation(Vector3(0, 1, 0));
    remote->add_child(child);
    for (const char *path : {".", "..", "Child"}) {
        SCOPED_TRACE(path);
        remote->set_remote_node(NodePath(path));
        remote->set_translation(Vector3(0, 0, -5));
        frame();
        expect_vector(holder->get_translation(), Vector3(10, 0, 0));
        expect_vector(child->get_translation(), Vector3(0, 1, 0));
        remote->set_translation(Vector3(0, 0, -2));
        frame();
    }
}

TEST_F(RemoteTransformTest, AFreedOrNonSpatialTargetIsSkippedSilently) {
    Node *plain = memnew(Node);
    plain->set_name("Plain");
    root()->add_child(plain);
    ReportCounter reports;
    remote->set_remote_node(NodePath("../../Plain")); // resolved, but not a Spatial: never written
    remote->set_translation(Vector3(0, 0, -6));
    frame();
    remote->set_remote_node(NodePath("../../Target"));
    expect_vector(target->get_global_transform().origin, Vector3(4, 0, 0));
    memdelete(target);
    remote->set_translation(Vector3(0, 0, -7));
    frame();
    remote->set_update_position(true);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(RemoteTransformTest, TheCacheIsResolvedOnEnteringTheTreeAndOnRequest) {
    RemoteTransform *loose = memnew(RemoteTransform);
    loose->set_remote_node(NodePath("../Target")); // outside the tree: stored, not resolved
    EXPECT_EQ(loose->get_remote_node(), NodePath("../Target"));
    root()->add_child(loose); // resolves, copies nothing yet
    expect_vector(target->get_translation(), Vector3(0, 5, 0));
    loose->set_translation(Vector3(4, 0, 0));
    frame();
    expect_vector(target->get_translation(), Vector3(4, 0, 0));

    // A target renamed away is still followed by id until the cache is refreshed.
    target->set_name("Moved");
    loose->set_translation(Vector3(5, 0, 0));
    frame();
    expect_vector(target->get_translation(), Vector3(5, 0, 0));
    loose->force_update_cache();
    loose->set_translation(Vector3(6, 0, 0));
    frame();
    expect_vector(target->get_translation(), Vector3(5, 0, 0));
}

} // namespace
