/*
 * Exercises ShortCut in two states, without an event and with one, through its validity, its text
 * and its matching. The key helper builds pressed key events. The second test also counts the
 * changed signal in the shared event log, which it clears once the logger is attached.
 */
#include "scene/gui/shortcut.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"

namespace {

Ref<InputEventKey> key(uint32_t p_scancode) {
    Ref<InputEventKey> event;
    event.instance();
    event->set_scancode(p_scancode);
    event->set_pressed(true);
    return event;
}

TEST(ShortCutTest, ANewShortcutMatchesNothingAndReadsNone) {
    // Creating the object by its class name works only if ShortCut is registered with ClassDB.
    Object *made = ClassDB::instance("ShortCut");
    ASSERT_NE(made, nullptr);
    Ref<ShortCut> shortcut(Object::cast_to<ShortCut>(made));
    ASSERT_TRUE(shortcut.is_valid());
    EXPECT_FALSE(shortcut->is_valid());
    EXPECT_TRUE(shortcut->get_shortcut().is_null());
    EXPECT_EQ(shortcut->get_as_text(), "None");
    EXPECT_FALSE(shortcut->is_shortcut(Ref<InputEvent>()));
    EXPECT_FALSE(shortcut->is_shortcut(key(KEY_A)));
}

TEST(ShortCutTest, EverySetEmitsChangedAndMatchingIsExact) {
    Ref<ShortCut> shortcut;
    shortcut.instance();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(shortcut.ptr(), "changed", "changed");
    event_log().clear();
    Ref<InputEventKey> a = key(KEY_A);
    shortcut->set_shortcut(a);
    shortcut->set_shortcut(a); // the same event again still announces itself
    EXPECT_EQ(event_log().events.size(), 2u);
    EXPECT_TRUE(shortcut->is_valid());
    // This is a new event object with the same scancode, so matching compares the contents and not
    // the reference.
    EXPECT_TRUE(shortcut->is_shortcut(key(KEY_A)));
    EXPECT_FALSE(shortcut->is_shortcut(key(KEY_B)));
    EXPECT_EQ(shortcut->get_as_text(), a->as_text());

    shortcut->set_shortcut(Ref<InputEvent>());
    EXPECT_EQ(event_log().events.size(), 3u);
    memdelete(logger);
    EXPECT_TRUE(shortcut->get_shortcut().is_null());
    EXPECT_EQ(shortcut->get_as_text(), "None");
}

} // namespace
