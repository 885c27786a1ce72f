/*
 * Checks how InputMap stores actions and their events, matches events against them, and reports
 * misuse. Each test gets a newly made map from the fixture, fills it by hand, from the built-in ui
 * actions or from the project settings, and then queries it. Failures are observed through a
 * ReportCounter, whose last entry is compared with the exact error and message text, so rewording
 * a check or renaming its variable in InputMap breaks these tests. The fixture's map is also the
 * InputMap singleton while a test runs, which the joypad check and the last test depend on.
 */
#include "core/os/input_map.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    // The temporary made by utf8() lives until the returned std::string has copied its characters,
    // so no pointer into it escapes.
    return p_string.utf8().get_data();
}

// Every call makes a separate object, so two calls with equal arguments give events that are equal
// in content but not in identity. That is how the tests below produce duplicates.
Ref<InputEventKey> key(uint32_t p_scancode, bool p_pressed = false, bool p_shift = false) {
    Ref<InputEventKey> event;
    event.instance();
    event->set_scancode(p_scancode);
    event->set_pressed(p_pressed);
    event->set_shift(p_shift);
    return event;
}

class InputMapTest : public testing::Test {
protected:
    InputMap *map = nullptr;
    void SetUp() override { map = memnew(InputMap); }
    void TearDown() override { memdelete(map); }

    std::string names() const {
        std::string out;
        const List<StringName> actions = map->get_actions();
        for (const List<StringName>::Element *E = actions.front(); E; E = E->next()) {
            out += (out.empty() ? "" : " ") + text(E->get());
        }
        return out;
    }
};

TEST_F(InputMapTest, MissingActionsAreReportedWithASuggestion) {
    ReportCounter reports;
    map->erase_action("jump");
    // An ASSERT, because last() is read next and needs at least one report to exist.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "erase_action");
    EXPECT_EQ(reports.last().error, "Condition \"!input_map.has(p_action)\" is true.");
    EXPECT_EQ(reports.last().message, "The InputMap action \"jump\" doesn't exist.");

    map->add_action("ui_accept");
    map->add_action("ab");
    map->add_action("ba");
    // Clearing first ensures that last() describes the call below and not an earlier report.
    reports.clear();
    EXPECT_EQ(map->action_get_deadzone("ui_acept"), 0.0f);
    EXPECT_EQ(reports.last().error, "Condition \"!input_map.has(p_action)\" is true. Returned: 0.0f");
    EXPECT_EQ(reports.last().message, "The InputMap action \"ui_acept\" doesn't exist. Did you mean \"ui_accept\"?");

    // One character never gets a suggestion.
    EXPECT_EQ(text(map->missing_action_message("u")), "The InputMap action \"u\" doesn't exist.");
    // On a tie the name earlier in table order wins: "aba" is as similar to "ab" as to "ba".
    const List<StringName> order = map->get_actions();
    // The expected name is found by walking the map's own order, so the test does not assume that
    // "ab", which was added first, is also listed first.
    String first;
    for (const List<StringName>::Element *E = order.front(); E; E = E->next()) {
        if (E->get() == StringName("ab") || E->get() == StringName("ba")) {
            first = E->get();
            break;
        }
    }
    EXPECT_EQ(text(map->missing_action_message("aba")),
              "The InputMap action \"aba\" doesn't exist. Did you mean \"" + text(first) + "\"?");

    reports.clear();
    Variant::CallError error;
    // This lookup fails on a different condition from the ones above, "!E", and the caller gets
    // false together with the report.
    EXPECT_FALSE(map->event_get_action_status(key(KEY_A), "nope"));
    EXPECT_EQ(reports.last().error, "Condition \"!E\" is true. Returned: false");
    // get_action_list of a missing action is quiet.
    reports.clear();
    EXPECT_EQ(map->get_action_list("nope"), nullptr);
    // Through call() the result is read as an Array, and a missing action must then show up as one
    // without elements.
    EXPECT_EQ(Array(map->call("get_action_list", "nope")).size(), 0);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(InputMapTest, EditingKeepsEventsUniqueAndDeadzones) {
    ReportCounter reports;
    map->add_action("jump", 0.25f);
    map->action_add_event("jump", key(KEY_SPACE));
    // Adding an existing name is refused as a whole: the deadzone stays 0.25 instead of becoming
    // 0.9, and the event added before is kept.
    map->add_action("jump", 0.9f);
    EXPECT_EQ(reports.last().message, "InputMap already has action \"jump\".");
    EXPECT_EQ(map->action_get_deadzone("jump"), 0.25f);
    EXPECT_EQ(map->get_action_list("jump")->size(), 1);

    map->action_add_event("jump", key(KEY_SPACE)); // an exact duplicate
    // Shift is part of what makes an event distinct, so the list grows from 1 to 2 here, while the
    // duplicate above left it at 1.
    map->action_add_event("jump", key(KEY_SPACE, false, true));
    EXPECT_EQ(map->get_action_list("jump")->size(), 2);
    EXPECT_TRUE(map->action_has_event("jump", key(KEY_SPACE, false, true)));

    reports.clear();
    map->action_add_event("jump", Ref<InputEvent>());
    EXPECT_EQ(reports.last().error, "Condition \"p_event.is_null()\" is true.");
    EXPECT_EQ(reports.last().message, "It's not a reference to a valid InputEvent object.");
    // Asking about a null event answers false but also reports. The reported return value is
    // nullptr although this call gives a bool, so the check sits in a lookup beneath it.
    EXPECT_FALSE(map->action_has_event("jump", Ref<InputEvent>()));
    EXPECT_EQ(reports.last().error, "Condition \"!p_event.is_valid()\" is true. Returned: nullptr");

    // A stored event for every device blocks duplicates from any device.
    Ref<InputEventKey> any = key(KEY_X);
    any->set_device(-1);
    map->action_add_event("jump", any);
    Ref<InputEventKey> device_3 = key(KEY_X);
    device_3->set_device(3);
    map->action_add_event("jump", device_3);
    // Three events remain: Space, Shift+Space and X for device -1. The X of device 3 is already
    // covered by the last of these.
    EXPECT_EQ(map->get_action_list("jump")->size(), 3);

    // Erasing matches as strictly as adding does: only plain Space goes, and Shift+Space stays
    // with X.
    map->action_erase_event("jump", key(KEY_SPACE));
    EXPECT_EQ(map->get_action_list("jump")->size(), 2);
    // This empties the list but keeps the action, so the list pointer below is still valid to
    // dereference and the deadzone can still be set.
    map->action_erase_events("jump");
    EXPECT_EQ(map->get_action_list("jump")->size(), 0);
    map->action_set_deadzone("jump", 0.75f);
    EXPECT_EQ((float)map->call("action_get_deadzone", "jump"), 0.75f);
    map->erase_action("jump");
    EXPECT_FALSE(map->has_action("jump"));
}

TEST_F(InputMapTest, ActionEventsAnswerByName) {
    map->add_action("jump");
    map->action_add_event("jump", key(KEY_SPACE));
    Ref<InputEventAction> event;
    event.instance();
    event->set_action("jump");
    // The outputs start at values the call should not produce for a released event, so a changed
    // value proves a write and an unchanged one proves that there was none.
    bool pressed = true;
    float strength = -1.0f;
    float raw = -1.0f;
    // The action holds only a Space key, yet the event matches because it carries the name "jump".
    // Being released, it gives pressed false and strength 0.
    EXPECT_TRUE(map->event_get_action_status(event, "jump", true, &pressed, &strength, &raw));
    EXPECT_FALSE(pressed);
    EXPECT_EQ(strength, 0.0f);
    EXPECT_EQ(raw, -1.0f); // not written for action events
    event->set_pressed(true);
    event->set_strength(0.3f);
    EXPECT_TRUE(map->event_get_action_status(event, "jump", false, &pressed, &strength));
    EXPECT_FLOAT_EQ(strength, 0.3f);
    EXPECT_TRUE(map->call("event_is_action", Variant(event.ptr()), "jump").booleanize());
}

TEST_F(InputMapTest, DefaultUiActions) {
    map->add_default_ui_actions();
    EXPECT_EQ(map->get_actions().size(), 13);
    const List<Ref<InputEvent>> *accept = map->get_action_list("ui_accept");
    ASSERT_NE(accept, nullptr);
    ASSERT_EQ(accept->size(), 3);
    // The order matters as well as the content: i advances together with E, and the size check
    // above keeps it within these three entries.
    const uint32_t expected[] = {KEY_ENTER, KEY_KP_ENTER, KEY_SPACE};
    int i = 0;
    for (const List<Ref<InputEvent>>::Element *E = accept->front(); E; E = E->next(), i++) {
        Ref<InputEventKey> k = E->get();
        ASSERT_TRUE(k.is_valid());
        EXPECT_EQ(k->get_scancode(), expected[i]);
        EXPECT_EQ(k->get_device(), 0);
    }
    EXPECT_TRUE(map->event_is_action(key(KEY_TAB, true, true), "ui_focus_prev"));
    // Without Shift the same Tab key must not match, which keeps moving the focus backwards apart
    // from a plain Tab.
    EXPECT_FALSE(map->event_is_action(key(KEY_TAB, true), "ui_focus_prev"));

    // A second call keeps the actions and adds no duplicates.
    ReportCounter reports;
    map->add_default_ui_actions();
    // One report for each of the 13 actions that already exist. The counter is created after the
    // first call, so it sees only the second.
    EXPECT_EQ(reports.count(), 13);
    EXPECT_EQ(map->get_action_list("ui_accept")->size(), 3);
}

TEST_F(InputMapTest, LoadsActionsFromTheProjectSettings) {
    // Stays null when the settings singleton already exists. It records whether this test owns the
    // object and has to delete it at the end.
    ProjectSettings *created = nullptr;
    {
        // Takes in whatever is reported while the settings are constructed, and goes out of scope
        // before the checks start.
        ReportCounter quiet;
        if (!ProjectSettings::get_singleton()) {
            created = memnew(ProjectSettings);
        }
    }
    ProjectSettings *settings = ProjectSettings::get_singleton();
    ASSERT_NE(settings, nullptr);
    // Loading replaces the table instead of merging into it, so this action must be gone
    // afterwards.
    map->add_action("runtime_only");

    Dictionary jump;
    jump["deadzone"] = 0.2;
    Array events;
    (void)events.push_back(Variant(key(KEY_W).ptr()));
    (void)events.push_back(3);                         // not an event: skipped
    (void)events.push_back(Variant(key(KEY_W).ptr())); // duplicate: dropped
    jump["events"] = events;
    settings->set_setting("input/jump", jump);
    // A setting that is not a dictionary still creates its action, with the deadzone 0.5 and no
    // events.
    settings->set_setting("input/plain", 5);
    // Only the leading "input/" is removed, so the rest, including its slash, becomes the action
    // name "a/b".
    settings->set_setting("input/a/b", Dictionary());

    map->load_from_globals();
    EXPECT_FALSE(map->has_action("runtime_only"));
    // Compared with a tolerance because 0.2 is stored as a double and has no exact binary form,
    // unlike the 0.5 checked below.
    EXPECT_FLOAT_EQ(map->action_get_deadzone("jump"), 0.2f);
    EXPECT_EQ(map->get_action_list("jump")->size(), 1);
    EXPECT_EQ(map->action_get_deadzone("plain"), 0.5f);
    EXPECT_EQ(map->get_action_list("plain")->size(), 0);
    EXPECT_TRUE(map->has_action("a/b"));

    // The built-in ui actions come with real events: keys, and joypad buttons.
    const List<Ref<InputEvent>> *accept = map->get_action_list("ui_accept");
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->size(), 4);
    Ref<InputEventJoypadButton> pad_a;
    pad_a.instance();
    pad_a->set_pressed(true);
    // No map is passed here, so the event asks the InputMap singleton, which is the fixture's map.
    EXPECT_TRUE(pad_a->is_action_pressed("ui_accept"));
    EXPECT_TRUE(map->event_is_action(key(KEY_TAB, true, true), "ui_focus_prev"));

    // The settings may outlive this test, so its entries are reset to nil. This has to come before
    // the deletion below, as settings and created can be the same object.
    settings->set_setting("input/jump", Variant());
    settings->set_setting("input/plain", Variant());
    settings->set_setting("input/a/b", Variant());
    if (created) {
        memdelete(created);
    }
}

TEST_F(InputMapTest, OnlyTheFirstMapIsTheSingleton) {
    EXPECT_EQ(InputMap::get_singleton(), map);
    ReportCounter reports;
    // Construction is reported but not aborted: the second map works with a table of its own, as
    // adding "x" to it shows.
    InputMap *second = memnew(InputMap);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "InputMap");
    EXPECT_EQ(reports.last().error, "Condition \"singleton\" is true.");
    EXPECT_EQ(reports.last().message, "Singleton in InputMap already exist.");
    second->add_action("x");
    EXPECT_FALSE(map->has_action("x"));
    // Deleting a map that is not the singleton must leave the singleton pointer alone.
    memdelete(second);
    EXPECT_EQ(InputMap::get_singleton(), map);
}

} // namespace
