/*
 * Exercises how a Spatial derives global from local placement, when it sends its notifications,
 * and how it blends physics ticks for drawing. Probe nodes write notifications into a shared event
 * log, which tests clear after setup so that whole sequences can be compared. Deferred transform
 * notifications arrive when the tree flushes them, while local-transform and visibility ones are
 * logged at once. The interpolation tests also work on the engine singleton: a tick records the
 * node's placement, and a request at some fraction blends the last two records.
 */
#include "scene/3d/spatial.h"

#include <gtest/gtest.h>

#include "core/config/engine.h"
#include "scene/main/scene_tree.h"

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A Spatial that logs its transform, world and visibility notifications ("name:2000").
class ProbeSpatial : public Spatial {
    VXCLASS(ProbeSpatial, Spatial);

protected:
    void _notification(int p_what) {
        switch (p_what) {
            case NOTIFICATION_TRANSFORM_CHANGED:
            case NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
            case NOTIFICATION_ENTER_WORLD:
            case NOTIFICATION_EXIT_WORLD:
            case NOTIFICATION_VISIBILITY_CHANGED:
                // The raw number is logged, so the expected strings below read 41 for entering a
                // world, 42 for leaving it, 43 for visibility, 44 for the local transform and 2000
                // for the global one.
                event_log().add(text(String(get_name())) + ":" + std::to_string(p_what));
                break;
            default:
                break;
        }
    }
};

class SpatialTest : public SceneTreeTest {
protected:
    // The name is set before the node is added, because entering the world is already logged under
    // it. The parent owns the node afterwards, so tests don't delete it.
    ProbeSpatial *spatial(const char *p_name, Node *p_parent) {
        ProbeSpatial *s = memnew(ProbeSpatial);
        s->set_name(p_name);
        p_parent->add_child(s);
        return s;
    }
};

// A quarter turn about Z with exact entries: columns are the local axes.
const Basis QUARTER_Z(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));

TEST_F(SpatialTest, GlobalTransformComposesParentFirstWithExactValues) {
    Spatial *parent = spatial("Parent", root());
    Spatial *child = spatial("Child", parent);
    // A scale of 2 and a shift of 1 show the order: the child's origin is 2 * (0, 1, 0) + (1, 0,
    // 0) = (1, 2, 0). Shifting before scaling would give (2, 2, 0) instead.
    parent->set_transform(Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3(1, 0, 0)));
    child->set_translation(Vector3(0, 1, 0));
    EXPECT_EQ(child->get_global_transform().origin, Vector3(1, 2, 0));
    EXPECT_EQ(child->to_global(Vector3(1, 1, 1)), Vector3(3, 4, 2));
    EXPECT_EQ(child->to_local(Vector3(3, 4, 2)), Vector3(1, 1, 1));

    // Replacing the parent's transform must invalidate the child's global one, which was read just
    // before; a stale cached value would fail the next check.
    parent->set_transform(Transform(QUARTER_Z, Vector3(0, 0, 5)));
    // The child's local +Y becomes the parent's -X.
    EXPECT_EQ(child->get_global_transform(), Transform(QUARTER_Z, Vector3(-1, 0, 5)));
    // In the parent's space the point is (1, 1, 0); the quarter turn takes it to (-1, 1, 0) and
    // the shift adds 5 in z.
    EXPECT_EQ(child->to_global(Vector3(1, 0, 0)), Vector3(-1, 1, 5));

    // The local transform is the parent's inverse applied to the request. Taking off the shift
    // leaves (10, 20, 25), and the turn back maps (x, y) to (y, -x), giving (20, -10, 25).
    child->set_global_transform(Transform(Basis(), Vector3(10, 20, 30)));
    EXPECT_EQ(child->get_transform(), Transform(QUARTER_Z.transposed(), Vector3(20, -10, 25)));
    EXPECT_EQ(child->get_global_transform().origin, Vector3(10, 20, 30));

    // Under a plain Node a Spatial is a root: global is local.
    Node *plain = memnew(Node);
    root()->add_child(plain);
    Spatial *orphan = spatial("Orphan", plain);
    orphan->set_translation(Vector3(4, 5, 6));
    EXPECT_EQ(orphan->get_parent_spatial(), nullptr);
    EXPECT_EQ(orphan->get_global_transform(), Transform(Basis(), Vector3(4, 5, 6)));
}

// The node stays outside the tree throughout, since local transform, rotation and scale don't need
// one. Nothing owns it, so the test deletes it itself.
TEST_F(SpatialTest, RotationAndScaleAreDerivedOnDemandAndEditedApart) {
    Spatial *node = memnew(Spatial);
    node->set_transform(Transform(QUARTER_Z.scaled(Vector3(1, 1, 3)), Vector3(7, 0, 0)));
    EXPECT_EQ(node->get_rotation(), Vector3(0, 0, Math_PI / 2));
    EXPECT_FLOAT_EQ(node->get_rotation_degrees().z, 90.0f);
    EXPECT_EQ(node->get_scale(), Vector3(1, 1, 3));

    node->set_scale(Vector3(2, 2, 2)); // keeps the rotation
    // The quarter turn has -1 and 1 in these two cells, so a uniform scale of 2 gives -2 and 2.
    // The tolerance covers rounding when the basis is put together again from rotation and scale.
    EXPECT_NEAR(node->get_transform().basis[0][1], -2.0f, 1e-6);
    EXPECT_NEAR(node->get_transform().basis[1][0], 2.0f, 1e-6);
    EXPECT_EQ(node->get_translation(), Vector3(7, 0, 0));

    // A pending rotation edit is discarded by a whole transform.
    node->set_rotation(Vector3(0.5, 0.25, 0));
    const Transform t(QUARTER_Z, Vector3(1, 2, 3));
    node->set_transform(t);
    EXPECT_EQ(node->get_transform(), t);

    // A mirrored basis reads as negative scales on every axis.
    node->set_transform(Transform(Basis().scaled(Vector3(-1, -1, -1))));
    // The determinant gives one sign for the whole basis, not one per axis. Mirroring all three
    // axes is therefore the case that comes back as it was set, with no rotation added.
    EXPECT_EQ(node->get_scale(), Vector3(-1, -1, -1));
    EXPECT_EQ(node->get_rotation(), Vector3());
    memdelete(node);
}

TEST_F(SpatialTest, TransformNotificationsAreCoalescedAndParentsComeFirst) {
    ProbeSpatial *parent = spatial("Parent", root());
    ProbeSpatial *child = spatial("Child", parent);
    // Transform notifications have to be asked for on each node. The parent asks just for the
    // global kind, which is why no "Parent:44" appears below.
    parent->set_notify_transform(true);
    child->set_notify_transform(true);
    child->set_notify_local_transform(true);
    // Runs a frame so that notifications still pending from the setup are delivered now and then
    // cleared from the log.
    frame();
    event_log().clear();

    parent->set_translation(Vector3(1, 0, 0));
    child->set_translation(Vector3(0, 1, 0)); // 44 at once, 2000 deferred
    // The parent has now changed twice, and the child both by itself and through its parent, yet
    // the flush sends one 2000 to each.
    parent->set_scale(Vector3(2, 2, 2));
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Child:44"}));
    tree->flush_transform_notifications();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Child:44", "Parent:2000", "Child:2000"}));

    event_log().clear();
    // The child still moves with its parent while this is set, but its notification is suppressed.
    child->set_ignore_transform_notification(true);
    parent->set_translation(Vector3(2, 0, 0));
    tree->flush_transform_notifications();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Parent:2000"}));

    // force_update_transform sends a pending notification at once.
    event_log().clear();
    parent->set_translation(Vector3(3, 0, 0));
    parent->force_update_transform();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Parent:2000"}));
    // The forced update also took the node off the pending list, so this flush must not send a
    // second notification.
    tree->flush_transform_notifications();
    EXPECT_EQ(event_log().events.size(), 1u);
}

TEST_F(SpatialTest, TopLevelKeepsItsWorldPlacement) {
    ProbeSpatial *parent = spatial("Parent", root());
    parent->set_translation(Vector3(5, 0, 0));
    ProbeSpatial *child = spatial("Child", parent);
    child->set_translation(Vector3(0, 1, 0));
    child->set_notify_transform(true);
    // Detaching rewrites the local transform with the current global one, (5, 0, 0) + (0, 1, 0),
    // so the node does not jump.
    child->set_as_toplevel(true);
    EXPECT_EQ(child->get_transform().origin, Vector3(5, 1, 0));
    frame();
    event_log().clear();
    parent->set_translation(Vector3(9, 0, 0));
    tree->flush_transform_notifications();
    // The child asked for notifications, so an empty log shows that a top-level node is skipped
    // when its parent moves.
    EXPECT_TRUE(event_log().filtered("Child").empty());
    EXPECT_EQ(child->get_global_transform().origin, Vector3(5, 1, 0));

    // Going back does the reverse: the world position stays and the local one is worked out
    // against the parent's present place, 5 - 9 = -4 in x.
    child->set_as_toplevel(false);
    EXPECT_EQ(child->get_global_transform().origin, Vector3(5, 1, 0));
    EXPECT_EQ(child->get_transform().origin, Vector3(-4, 1, 0));

    // Requested outside the tree, top-level takes effect on entry.
    Spatial *late = memnew(Spatial);
    late->set_translation(Vector3(0, 0, 1));
    late->set_as_toplevel(true);
    // On entry the local (0, 0, 1) is first placed under the parent at x = 9, and the result
    // becomes the node's own world placement. Later moves of the parent no longer matter.
    parent->add_child(late);
    EXPECT_EQ(late->get_global_transform().origin, Vector3(9, 0, 1));
    parent->set_translation(Vector3(0, 0, 0));
    EXPECT_EQ(late->get_global_transform().origin, Vector3(9, 0, 1));
}

TEST_F(SpatialTest, VisibilityPropagatesThroughVisibleChildrenOnly) {
    ProbeSpatial *a = spatial("A", root());
    ProbeSpatial *b = spatial("B", a);
    ProbeSpatial *c = spatial("C", a);
    ProbeSpatial *d = spatial("D", c);
    c->hide();
    event_log().clear();
    a->hide();
    // C is hidden already, so nothing changes for it or for D below it, and neither is told.
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"A:43", "B:43"}));
    EXPECT_FALSE(b->is_visible_in_tree());
    // The node's own flag is untouched by a hidden ancestor; is_visible_in_tree is the one that
    // takes the ancestors into account.
    EXPECT_TRUE(b->is_visible());
    event_log().clear();
    a->hide(); // the same value: nothing
    EXPECT_TRUE(event_log().events.empty());
    a->show();
    // A is shown again, but C still hides D.
    EXPECT_FALSE(d->is_visible_in_tree());
    c->show();
    EXPECT_TRUE(d->is_visible_in_tree());
}

TEST_F(SpatialTest, WorldMembershipFollowsTheTree) {
    ProbeSpatial *node = memnew(ProbeSpatial);
    node->set_name("N");
    {
        // The counter lives in its own block, so it covers just the two calls that are meant to
        // report.
        ReportCounter reports;
        // Outside the tree there is no chain of parents to compose, so the call reports and falls
        // back to the identity.
        EXPECT_EQ(node->get_global_transform(), Transform());
        EXPECT_TRUE(node->get_world().is_null());
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true. Returned: Transform()");
        EXPECT_EQ(reports.error(1), "Condition \"!is_inside_world()\" is true. Returned: Ref<World>()");
    }
    event_log().clear();
    root()->add_child(node);
    EXPECT_TRUE(node->is_inside_world());
    EXPECT_EQ(node->get_world(), root()->get_world());
    root()->remove_child(node);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"N:41", "N:42"}));
    EXPECT_FALSE(node->is_inside_world());
    // Removing the node handed it back to the test, so the test must delete it.
    memdelete(node);
}

// -- Client-side physics interpolation --------------------------------------------------------------

// root ─ Mover (a Spatial at the origin), with the tree interpolating physics.
class ClientInterpolationTest : public SceneTreeTest {
protected:
    Spatial *mover = nullptr;
    Engine *own_engine = nullptr; // when the binary runs without one

    // The base fixture goes first because it provides the tree and the root used here. The mover
    // belongs to the root once added.
    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        tree->set_physics_interpolation_enabled(true);
        mover = memnew(Spatial);
        root()->add_child(mover);
    }
    void TearDown() override {
        // An engine that the binary already had outlives this test, so the fraction and the
        // in-physics flag are put back for the tests that follow. An engine made here goes last,
        // after the tree.
        Engine::get_singleton()->set_physics_interpolation_fraction(0);
        Engine::get_singleton()->_set_in_physics_frame(false);
        SceneTreeTest::TearDown();
        if (own_engine) {
            memdelete(own_engine);
        }
    }
    // One physics tick as the main loop counts it: the engine's frame count, then the tree's step.
    void tick() {
        Engine::get_singleton()->_advance_physics_frames();
        (void)tree->iteration(1.0f / 60);
    }
    // Asking has a side effect: it starts interpolation for the mover, or renews it for a further
    // stretch of ticks.
    float asked_x(float p_fraction) {
        Engine::get_singleton()->set_physics_interpolation_fraction(p_fraction);
        return mover->get_global_transform_interpolated().origin.x;
    }
    // Only looks at the tree's list, so unlike asked_x it does not count as a request.
    bool listed() { return tree->get_client_physics_interpolation_list().first() != nullptr; }
};

TEST_F(ClientInterpolationTest, PlainTransformWhenInterpolationDoesNotApply) {
    mover->set_translation(Vector3(3, 0, 0));
    Engine::get_singleton()->set_physics_interpolation_fraction(0.5f);

    Engine::get_singleton()->_set_in_physics_frame(true); // asked during a physics step
    EXPECT_EQ(mover->get_global_transform_interpolated(), mover->get_global_transform());
    Engine::get_singleton()->_set_in_physics_frame(false);

    mover->set_physics_interpolation_mode(Node::PHYSICS_INTERPOLATION_MODE_OFF);
    EXPECT_EQ(mover->get_global_transform_interpolated(), mover->get_global_transform());
    mover->set_physics_interpolation_mode(Node::PHYSICS_INTERPOLATION_MODE_INHERIT);

    tree->set_physics_interpolation_enabled(false);
    EXPECT_EQ(mover->get_global_transform_interpolated(), mover->get_global_transform());
    // None of the three requests above reached the blending path, so the mover holds no
    // interpolation data and is not on the tree's list.
    EXPECT_FALSE(mover->is_physics_interpolated_client_side()); // nothing started
    EXPECT_FALSE(listed());

    Spatial *loose = memnew(Spatial);
    ReportCounter reports;
    EXPECT_EQ(loose->_get_global_transform_interpolated(0.5f), Transform());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Parameter \"is_inside_tree()\" is null.");
    memdelete(loose);
}

TEST_F(ClientInterpolationTest, BlendsTheLastTwoTicks) {
    EXPECT_FLOAT_EQ(asked_x(0.7f), 0); // the first request: previous and current are equal
    EXPECT_TRUE(listed());
    for (int i = 1; i <= 3; i++) {
        // The move comes before the tick because the tick records the placement. After tick 3 the
        // pair is 2 and 3, so fraction 0.5 gives 2.5.
        mover->set_translation(Vector3(i, 0, 0)); // one unit per tick
        tick();
        EXPECT_FLOAT_EQ(asked_x(0.5f), i - 0.5f) << "tick " << i;
    }
    // The fractions 0 and 1 return the two records themselves.
    EXPECT_FLOAT_EQ(asked_x(0), 2);
    EXPECT_FLOAT_EQ(asked_x(1), 3);

    // After a reset the next blend starts without motion.
    mover->notification(Node::NOTIFICATION_RESET_PHYSICS_INTERPOLATION);
    // Both records now hold 3; without the reset fraction 0 would still give 2.
    EXPECT_FLOAT_EQ(asked_x(0), 3);
    EXPECT_FLOAT_EQ(asked_x(0.5f), 3);
}

// Not asked for 256 ticks, the node leaves the tree's list; asked again after a gap it starts from
// where it is, blending nothing across the gap.
TEST_F(ClientInterpolationTest, LapsesAfterTwoHundredFiftySixTicksWithoutRequests) {
    // This request starts the count of idle ticks.
    EXPECT_FLOAT_EQ(asked_x(0.5f), 0);
    for (int i = 0; i < 255; i++) {
        tick();
    }
    EXPECT_TRUE(listed());
    tick(); // the 256th tick without a request
    EXPECT_FALSE(listed());
    tick();
    mover->set_translation(Vector3(5, 0, 0));
    // Fraction 0 reads the previous record. It would be 0 had the old data survived, so 5 shows
    // that both records were filled anew.
    EXPECT_FLOAT_EQ(asked_x(0), 5);
    EXPECT_TRUE(listed());
}

TEST_F(ClientInterpolationTest, LeavingTheTreeReleasesEverything) {
    EXPECT_FLOAT_EQ(asked_x(0.5f), 0);
    EXPECT_TRUE(mover->is_physics_interpolated_client_side());
    root()->remove_child(mover);
    EXPECT_FALSE(mover->is_physics_interpolated_client_side());
    EXPECT_FALSE(listed());
    ReportCounter reports;
    // The data went when the mover left the tree, so an update has nothing to write: it reports
    // and returns false.
    EXPECT_FALSE(mover->update_client_physics_interpolation_data());
    EXPECT_EQ(reports.last().error, "Parameter \"data.client_physics_interpolation_data\" is null.");

    mover->set_translation(Vector3(2, 0, 0));
    root()->add_child(mover);
    tick();
    // Both records start at 2. A record kept from before the removal would have given 1.
    EXPECT_FLOAT_EQ(asked_x(0.5f), 2); // afresh
}

} // namespace
