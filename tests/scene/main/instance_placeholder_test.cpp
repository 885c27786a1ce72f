/*
 * Checks that a placeholder in a live tree stores values for properties it lacks, gives its index
 * to a node built from a scene, and keeps its instance path when duplicated. The fixture puts it
 * third among five children, so both the index it hands over and the shift of its siblings can be
 * measured. The tests share no state beyond what SetUp rebuilds.
 */
#include "scene/main/instance_placeholder.h"

#include <gtest/gtest.h>

#include "scene/main/timer.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class InstancePlaceholderTest : public SceneTreeTest {
protected:
    Node *parent = nullptr;
    InstancePlaceholder *placeholder = nullptr;
    Ref<PackedScene> scene;

    void SetUp() override {
        SceneTreeTest::SetUp();
        scene = make_fake_scene();
        parent = memnew(Node);
        root()->add_child(parent);
        for (int i = 0; i < 5; i++) {
            // Index 2 leaves siblings on both sides, so an instance put first or last by mistake
            // would fail the index checks.
            Node *child = i == 2 ? (placeholder = memnew(InstancePlaceholder)) : memnew(Node);
            parent->add_child(child);
        }
        placeholder->set_name("Slot");
    }
};

TEST_F(InstancePlaceholderTest, StoredValuesKeepTheirOrder) {
    placeholder->set("process_priority_like", Vector2(1, 1));
    placeholder->set("process_priority_like", Vector2(2, 2));
    placeholder->set("name", "Renamed"); // a Node property: applied, not stored
    EXPECT_EQ(String(placeholder->get_name()), "Renamed");
    EXPECT_EQ(Vector2(placeholder->get("process_priority_like")), Vector2(1, 1)); // the first entry
    Dictionary values = placeholder->get_stored_values();
    // Both writes count: one key holds the later (2, 2), while ".order" lists two names, one for
    // each write.
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(Vector2(values["process_priority_like"]), Vector2(2, 2));
    Dictionary ordered = placeholder->get_stored_values(true);
    EXPECT_EQ(PoolStringArray(ordered[".order"]).size(), 2);

    InstancePlaceholder *empty = memnew(InstancePlaceholder);
    Dictionary only_order = empty->get_stored_values(true);
    EXPECT_EQ(only_order.size(), 1);
    EXPECT_EQ(PoolStringArray(only_order[".order"]).size(), 0);
    memdelete(empty);
}

TEST_F(InstancePlaceholderTest, CreateInstanceTakesThePlaceholdersIndex) {
    placeholder->set("process_priority", 4); // a Node property: the placeholder's own
    placeholder->set("wait_time", 3.0);
    Node *made = placeholder->create_instance(false, scene);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_index(), 2);
    EXPECT_EQ(placeholder->get_index(), 3);
    EXPECT_NE(String(made->get_name()), "Slot"); // made unique beside the placeholder
    EXPECT_FLOAT_EQ(Object::cast_to<Timer>(made)->get_wait_time(), 3.0f);
    // The 4 went to the placeholder's own priority, so the instance still has the default 0,
    // whereas the stored wait_time reached it.
    EXPECT_EQ(made->get_process_priority(), 0);

    const ObjectID id = placeholder->get_instance_id();
    Node *replacing = placeholder->create_instance(true, scene);
    ASSERT_NE(replacing, nullptr);
    EXPECT_EQ(String(replacing->get_name()), "Slot");
    // The first instance still sits at 2 and pushed the placeholder to 3, so the second takes over
    // index 3.
    EXPECT_EQ(replacing->get_index(), 3);
    EXPECT_EQ(placeholder->get_parent(), nullptr);
    frame();
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr); // freed by the deletion queue
}

TEST_F(InstancePlaceholderTest, NothingToInstanceChangesNothing) {
    ReportCounter reports;
    placeholder->set_instance_path("res://missing.tscn");
    EXPECT_EQ(placeholder->create_instance(), nullptr);
    EXPECT_EQ(placeholder->get_parent(), parent);

    parent->remove_child(placeholder);
    // Drops whatever the missing path reported, so the count below covers just the call made
    // outside the tree.
    reports.clear();
    EXPECT_EQ(placeholder->create_instance(false, scene), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true. Returned: nullptr");
    // Detached from the parent, it is no longer freed along with it.
    memdelete(placeholder);
}

TEST_F(InstancePlaceholderTest, DuplicatesKeepTheInstancePath) {
    placeholder->set_instance_path("res://sub.tscn");
    Node *copy = placeholder->duplicate();
    InstancePlaceholder *copy_placeholder = Object::cast_to<InstancePlaceholder>(copy);
    ASSERT_NE(copy_placeholder, nullptr);
    EXPECT_EQ(copy_placeholder->get_instance_path(), "res://sub.tscn");
    memdelete(copy);
}

} // namespace
