/*
 * Checks that a bone attachment directly under a skeleton takes over its bone's transform and
 * registers with that bone, and that it stays inert elsewhere. The fixture puts a skeleton with
 * two bones in the tree first, so an attachment binds as soon as it is added. The tests then
 * compare its transform and the skeleton's lists of bound nodes.
 */
#include "scene/3d/bone_attachment.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/3d/skeleton.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Transform moved(float p_x, float p_y, float p_z) {
    return Transform(Basis(), Vector3(p_x, p_y, p_z));
}

// Two root bones: "hand" 1 up and "foot" 2 up.
class BoneAttachmentTest : public SceneTreeTest {
protected:
    Skeleton *skeleton = nullptr;
    void SetUp() override {
        SceneTreeTest::SetUp();
        skeleton = memnew(Skeleton);
        skeleton->add_bone("hand");
        skeleton->add_bone("foot");
        skeleton->set_bone_rest(0, moved(0, 1, 0));
        skeleton->set_bone_rest(1, moved(0, 2, 0));
        root()->add_child(skeleton);
    }
    // The bone name is set before the node is added, so it is known when the node enters the tree.
    BoneAttachment *attachment(const char *p_bone, Node *p_parent) {
        BoneAttachment *node = memnew(BoneAttachment);
        node->set_bone_name(p_bone);
        p_parent->add_child(node);
        return node;
    }
};

TEST_F(BoneAttachmentTest, FollowsItsBoneFromEntryToExit) {
    BoneAttachment *node = attachment("hand", skeleton);
    EXPECT_EQ(node->get_transform(), moved(0, 1, 0));
    skeleton->set_bone_pose(0, moved(3, 0, 0));
    // The pose change reaches the attachment through the message queue. Pose and rest then add up:
    // (3, 0, 0) + (0, 1, 0) = (3, 1, 0).
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(node->get_transform(), moved(3, 1, 0));

    // A new name moves the registration and snaps to the new bone.
    node->set_bone_name("foot");
    EXPECT_EQ(node->get_transform(), moved(0, 2, 0));
    EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(0).size(), 0);
    EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(1).size(), 1);
    // No bone has this name, so the old registration is dropped and no new one is made.
    node->set_bone_name("tail");
    EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(1).size(), 0);
    node->set_bone_name("foot");

    skeleton->remove_child(node);
    EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(1).size(), 0);
    skeleton->add_child(node);
    EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(1).size(), 1);
}

TEST_F(BoneAttachmentTest, WithoutASkeletonParentOrABoneItDoesNothing) {
    Spatial *group = memnew(Spatial);
    skeleton->add_child(group);
    BoneAttachment *nested = memnew(BoneAttachment);
    // Following "hand" would move the node to (0, 1, 0), so an unchanged 5 proves it is not bound.
    nested->set_translation(Vector3(5, 0, 0));
    nested->set_bone_name("hand");
    group->add_child(nested);
    BoneAttachment *unnamed = attachment("tail", skeleton);
    EXPECT_EQ(nested->get_transform(), moved(5, 0, 0));
    EXPECT_EQ(unnamed->get_transform(), Transform());
    EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(0).size(), 0);

    const struct {
        BoneAttachment *node;
        PropertyHint hint;
        const char *names;
    } cases[] = {{unnamed, PROPERTY_HINT_ENUM, "hand,foot"}, {nested, PROPERTY_HINT_NONE, ""}};
    for (const auto &c : cases) {
        List<PropertyInfo> list;
        c.node->get_property_list(&list);
        // Without this flag a missing property would pass, as the loop would compare nothing.
        bool found = false;
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == "bone_name") {
                found = true;
                EXPECT_EQ(E->get().hint, c.hint);
                EXPECT_EQ(E->get().hint_string, c.names);
            }
        }
        EXPECT_TRUE(found);
    }
}

} // namespace
