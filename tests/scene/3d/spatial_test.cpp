#include "scene/3d/spatial.h"

#include <gtest/gtest.h>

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
                event_log().add(text(String(get_name())) + ":" + std::to_string(p_what));
                break;
            default:
                break;
        }
    }
};

class SpatialTest : public SceneTreeTest {
protected:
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
    parent->set_transform(Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3(1, 0, 0)));
    child->set_translation(Vector3(0, 1, 0));
    EXPECT_EQ(child->get_global_transform().origin, Vector3(1, 2, 0));
    EXPECT_EQ(child->to_global(Vector3(1, 1, 1)), Vector3(3, 4, 2));
    EXPECT_EQ(child->to_local(Vector3(3, 4, 2)), Vector3(1, 1, 1));

    parent->set_transform(Transform(QUARTER_Z, Vector3(0, 0, 5)));
    // The child's local +Y becomes the parent's -X.
    EXPECT_EQ(child->get_global_transform(), Transform(QUARTER_Z, Vector3(-1, 0, 5)));
    EXPECT_EQ(child->to_global(Vector3(1, 0, 0)), Vector3(-1, 1, 5));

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

TEST_F(SpatialTest, RotationAndScaleAreDerivedOnDemandAndEditedApart) {
    Spatial *node = memnew(Spatial);
    node->set_transform(Transform(QUARTER_Z.scaled(Vector3(1, 1, 3)), Vector3(7, 0, 0)));
    EXPECT_EQ(node->get_rotation(), Vector3(0, 0, Math_PI / 2));
    EXPECT_FLOAT_EQ(node->get_rotation_degrees().z, 90.0f);
    EXPECT_EQ(node->get_scale(), Vector3(1, 1, 3));

    node->set_scale(Vector3(2, 2, 2)); // keeps the rotation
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
    EXPECT_EQ(node->get_scale(), Vector3(-1, -1, -1));
    EXPECT_EQ(node->get_rotation(), Vector3());
    memdelete(node);
}

TEST_F(SpatialTest, TransformNotificationsAreCoalescedAndParentsComeFirst) {
    ProbeSpatial *parent = spatial("Parent", root());
    ProbeSpatial *child = spatial("Child", parent);
    parent->set_notify_transform(true);
    child->set_notify_transform(true);
    child->set_notify_local_transform(true);
    frame();
    event_log().clear();

    parent->set_translation(Vector3(1, 0, 0));
    child->set_translation(Vector3(0, 1, 0)); // 44 at once, 2000 deferred
    parent->set_scale(Vector3(2, 2, 2));
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Child:44"}));
    tree->flush_transform_notifications();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Child:44", "Parent:2000", "Child:2000"}));

    event_log().clear();
    child->set_ignore_transform_notification(true);
    parent->set_translation(Vector3(2, 0, 0));
    tree->flush_transform_notifications();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Parent:2000"}));

    // force_update_transform sends a pending notification at once.
    event_log().clear();
    parent->set_translation(Vector3(3, 0, 0));
    parent->force_update_transform();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Parent:2000"}));
    tree->flush_transform_notifications();
    EXPECT_EQ(event_log().events.size(), 1u);
}

TEST_F(SpatialTest, TopLevelKeepsItsWorldPlacement) {
    ProbeSpatial *parent = spatial("Parent", root());
    parent->set_translation(Vector3(5, 0, 0));
    ProbeSpatial *child = spatial("Child", parent);
    child->set_translation(Vector3(0, 1, 0));
    child->set_notify_transform(true);
    child->set_as_toplevel(true);
    EXPECT_EQ(child->get_transform().origin, Vector3(5, 1, 0));
    frame();
    event_log().clear();
    parent->set_translation(Vector3(9, 0, 0));
    tree->flush_transform_notifications();
    EXPECT_TRUE(event_log().filtered("Child").empty());
    EXPECT_EQ(child->get_global_transform().origin, Vector3(5, 1, 0));

    child->set_as_toplevel(false);
    EXPECT_EQ(child->get_global_transform().origin, Vector3(5, 1, 0));
    EXPECT_EQ(child->get_transform().origin, Vector3(-4, 1, 0));

    // Requested outside the tree, top-level takes effect on entry.
    Spatial *late = memnew(Spatial);
    late->set_translation(Vector3(0, 0, 1));
    late->set_as_toplevel(true);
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
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"A:43", "B:43"}));
    EXPECT_FALSE(b->is_visible_in_tree());
    EXPECT_TRUE(b->is_visible());
    event_log().clear();
    a->hide(); // the same value: nothing
    EXPECT_TRUE(event_log().events.empty());
    a->show();
    EXPECT_FALSE(d->is_visible_in_tree());
    c->show();
    EXPECT_TRUE(d->is_visible_in_tree());
}

TEST_F(SpatialTest, WorldMembershipFollowsTheTree) {
    ProbeSpatial *node = memnew(ProbeSpatial);
    node->set_name("N");
    {
        ReportCounter reports;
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
    memdelete(node);
}

} // namespace
