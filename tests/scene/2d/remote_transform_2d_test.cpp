/*
 * Checks a node that copies its own transform onto another node named by a path. The fixture
 * builds two branches under the root, with the copying node in one and the target in the other,
 * and gives their parents different transforms so that a global copy and a local copy cannot look
 * alike. Setting the path copies at once, while later moves are queued and arrive when a frame
 * flushes them. The tests therefore call frame() after a move and before reading the target.
 */
#include "scene/2d/remote_transform_2d.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

constexpr float EPS = 1e-4f;

// Compares the two basis columns and the origin, elements[2], with a tolerance, because a global
// copy is converted through the target's parent and picks up rounding.
void expect_transform_near(const Transform2D &p_actual, const Transform2D &p_expected) {
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(p_actual.elements[i].x, p_expected.elements[i].x, EPS) << "column " << i;
        EXPECT_NEAR(p_actual.elements[i].y, p_expected.elements[i].y, EPS) << "column " << i;
    }
}

class RemoteTransform2DTest : public SceneTreeTest {
protected:
    Node2D *mover_parent = nullptr;
    RemoteTransform2D *mover = nullptr;
    Node2D *remote_parent = nullptr;
    Node2D *remote = nullptr;

    // Root ─ MoverParent (100, 0) ─ Mover (10, 20), rotation 0.5, scale (2, 2)
    //      └ RemoteParent (0, 100), rotation 0.25 ─ Remote (5, 5), rotation 1, scale (3, 3)
    void SetUp() override {
        SceneTreeTest::SetUp();
        mover_parent = memnew(Node2D);
        // The names matter: the paths used in the tests are resolved by them.
        mover_parent->set_name("MoverParent");
        mover_parent->set_position(Vector2(100, 0));
        root()->add_child(mover_parent);
        mover = memnew(RemoteTransform2D);
        mover->set_name("Mover");
        mover->set_position(Vector2(10, 20));
        mover->set_rotation(0.5);
        mover->set_scale(Vector2(2, 2));
        mover_parent->add_child(mover);

        remote_parent = memnew(Node2D);
        remote_parent->set_name("RemoteParent");
        remote_parent->set_position(Vector2(0, 100));
        remote_parent->set_rotation(0.25);
        root()->add_child(remote_parent);
        remote = memnew(Node2D);
        remote->set_name("Remote");
        remote->set_position(Vector2(5, 5));
        remote->set_rotation(1);
        remote->set_scale(Vector2(3, 3));
        remote_parent->add_child(remote);
    }

    // The path starts at the mover itself: the first ".." is MoverParent, the second is the root,
    // and from there it goes down the other branch.
    void aim_at_remote() { mover->set_remote_node(NodePath("../../RemoteParent/Remote")); }
};

TEST_F(RemoteTransform2DTest, ANewNodeCopiesEverythingGloballyAndFollowsAtTheTransformFlush) {
    RemoteTransform2D *fresh = Object::cast_to<RemoteTransform2D>(ClassDB::instance("RemoteTransform2D"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->get_use_global_coordinates());
    EXPECT_TRUE(fresh->get_update_position());
    EXPECT_TRUE(fresh->get_update_rotation());
    EXPECT_TRUE(fresh->get_update_scale());
    EXPECT_TRUE(fresh->is_transform_notification_enabled());
    memdelete(fresh);

    aim_at_remote(); // applies at once
    expect_transform_near(remote->get_global_transform(), mover->get_global_transform());

    // This only queues a notification. The remote keeps its old place until the frame below.
    mover->set_position(Vector2(-40, 7));
    frame(); // the tree flushes the queued transform change
    expect_transform_near(remote->get_global_transform(), mover->get_global_transform());
    // MoverParent adds its offset of (100, 0) to the local (-40, 7), which gives (60, 7).
    EXPECT_NEAR(remote->get_global_position().x, 60, EPS);
    EXPECT_NEAR(remote->get_global_position().y, 7, EPS);
}

TEST_F(RemoteTransform2DTest, LeftOutPartsKeepTheRemotesOwn) {
    struct Case {
        const char *name;
        bool position, rotation, scale;
    };
    const Case cases[] = {
        {"no rotation", true, false, true},
        {"no scale", true, true, false},
        {"no position", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case has overwritten the remote, so its own values are restored before they
        // are recorded in "before".
        remote->set_position(Vector2(5, 5));
        remote->set_rotation(1);
        remote->set_scale(Vector2(3, 3));
        const Transform2D before = remote->get_global_transform();
        // The path is empty while the flags change, so the remote is first written in
        // aim_at_remote(), with all three flags in place.
        mover->set_update_position(c.position);
        mover->set_update_rotation(c.rotation);
        mover->set_update_scale(c.scale);
        aim_at_remote();

        const Transform2D ours = mover->get_global_transform();
        const Transform2D after = remote->get_global_transform();
        const Vector2 expected_origin = c.position ? ours.get_origin() : before.get_origin();
        EXPECT_NEAR(after.get_origin().x, expected_origin.x, EPS);
        EXPECT_NEAR(after.get_origin().y, expected_origin.y, EPS);
        // MoverParent is not rotated, so the mover's global rotation is its own 0.5.
        EXPECT_NEAR(after.get_rotation(), c.rotation ? 0.5f : 1.25f, EPS); // global rotation: parent 0.25 + 1
        if (c.scale) {
            // None of the parents is scaled, so the mover's global scale of 2 shows up unchanged
            // as the remote's local scale.
            EXPECT_NEAR(remote->get_scale().x, 2, EPS);
        } else {
            EXPECT_NEAR(remote->get_scale().x, 3, EPS); // its scale from before the copy
            EXPECT_NEAR(remote->get_scale().y, 3, EPS);
        }
        // Detaches the remote, so that resetting it for the next case starts without a target.
        mover->set_remote_node(NodePath());
    }
}

TEST_F(RemoteTransform2DTest, LocalModeCopiesTheLocalTransformWhateverTheParents) {
    mover->set_use_global_coordinates(false);
    aim_at_remote();
    expect_transform_near(remote->get_transform(), mover->get_transform());
    // MoverParent's 100 does not appear here, and the offset and rotation of RemoteParent are not
    // compensated for.
    EXPECT_NEAR(remote->get_position().x, 10, EPS);
    EXPECT_NEAR(remote->get_position().y, 20, EPS);
}

TEST_F(RemoteTransform2DTest, ItselfAnAncestorOrADescendantIsNeverARemote) {
    Node2D *child = memnew(Node2D);
    child->set_name("Child");
    child->set_position(Vector2(7, 7)); // made a remote, it would be put back at (0, 0)
    mover->add_child(child);
    ReportCounter reports;
    // In order: the mover itself, its parent, its child, the root, and a name that resolves to
    // nothing.
    for (const char *path : {".", "..", "Child", "../..", "Nowhere"}) {
        SCOPED_TRACE(path);
        mover->set_remote_node(NodePath(path));
        // A move is what would trigger a copy. Had the path been accepted, the parent or the child
        // would now be displaced.
        mover->set_position(Vector2(-300, -300));
        frame();
        EXPECT_EQ(mover_parent->get_position(), Vector2(100, 0));
        EXPECT_EQ(child->get_position(), Vector2(7, 7));
        // Puts the mover back, so that the next path starts from the same layout and its move is a
        // real change.
        mover->set_position(Vector2(10, 20));
        frame();
    }
    // The counter spans the whole loop, so a refused path must stay silent both when it is set and
    // when the mover moves.
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(RemoteTransform2DTest, AFreedRemoteIsSkippedSilently) {
    aim_at_remote();
    // The mover still holds the path, and whatever it resolved to, when the node goes away.
    memdelete(remote);
    remote = nullptr;
    ReportCounter reports;
    mover->set_position(Vector2(1, 2));
    frame();
    // Changing a flag is tried as well as moving, and it must be just as quiet with the target
    // gone.
    mover->set_update_scale(false);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(RemoteTransform2DTest, APathThatResolvesLaterIsPickedUpOnlyByARefresh) {
    // No such sibling exists yet, so the path resolves to nothing at this point.
    mover->set_remote_node(NodePath("../Later"));
    Node2D *later = memnew(Node2D);
    later->set_name("Later");
    mover_parent->add_child(later);
    mover->set_position(Vector2(30, 0));
    frame();
    // Neither the arrival of a node with the right name nor a move makes the mover look the path
    // up again.
    EXPECT_EQ(later->get_position(), Vector2(0, 0));

    mover->force_update_cache(); // does not apply by itself
    EXPECT_EQ(later->get_position(), Vector2(0, 0));
    mover->set_position(Vector2(40, 0));
    frame();
    // Both nodes share MoverParent, so the global copy at x = 140 comes out as a local x of 40.
    EXPECT_NEAR(later->get_position().x, 40, EPS);
}

} // namespace
