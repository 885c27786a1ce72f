#include "scene/gui/button_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/scene/scene_test_utils.h"

namespace {

// Stands in for a toggle button: all the group asks of a member is is_pressed().
class FakeToggle : public Object {
    VXCLASS(FakeToggle, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("is_pressed", &FakeToggle::is_pressed); }

public:
    bool pressed = false;
    bool is_pressed() const { return pressed; }
};

TEST(ButtonGroupTest, ANewGroupIsLocalToTheSceneAndEmpty) {
    Object *made = ClassDB::instance("ButtonGroup");
    ASSERT_NE(made, nullptr);
    // The Ref takes ownership of the raw instance, so there is no memdelete at the end.
    Ref<ButtonGroup> group(Object::cast_to<ButtonGroup>(made));
    ASSERT_TRUE(group.is_valid());
    EXPECT_TRUE(bool(group->get("resource_local_to_scene")));
    EXPECT_EQ(group->get_buttons().size(), 0);
    EXPECT_EQ(group->get_pressed_button(), nullptr);
    EXPECT_TRUE(ClassDB::has_signal("ButtonGroup", "pressed"));
}

TEST(ButtonGroupTest, MembersInAddressOrderAndTheFirstPressedOne) {
    ClassDB::register_class<FakeToggle>();
    FakeToggle *toggles[3] = {memnew(FakeToggle), memnew(FakeToggle), memnew(FakeToggle)};
    std::sort(std::begin(toggles), std::end(toggles)); // the order the group keeps
    Ref<ButtonGroup> group;
    group.instance();
    // Added as 2, 0, 1, 0, so neither insertion order nor a duplicate entry could pass the checks
    // below.
    group->_add_button(toggles[2]);
    group->_add_button(toggles[0]);
    group->_add_button(toggles[1]);
    group->_add_button(toggles[0]); // once only
    const Array members = group->get_buttons();
    ASSERT_EQ(members.size(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Object::cast_to<FakeToggle>(members[i]), toggles[i]) << i;
    }
    EXPECT_EQ(group->get_pressed_button(), nullptr);
    // The member at the higher address is pressed first, yet the lookup returns toggles[1]:
    // address order decides, not the order of pressing.
    toggles[2]->pressed = true;
    toggles[1]->pressed = true;
    EXPECT_EQ(group->get_pressed_button(), toggles[1]);
    group->_remove_button(toggles[1]);
    EXPECT_EQ(group->get_pressed_button(), toggles[2]);
    EXPECT_EQ(group->get_buttons().size(), 2);
    EXPECT_EQ(group->call("get_pressed_button"), Variant(toggles[2])); // as scripts see it
    for (FakeToggle *toggle : toggles) {
        memdelete(toggle);
    }
}

} // namespace
