/*
 * Feeds hand-made input events and notifications to buttons and compares the signals they emit, in
 * order, with expected lists. Events go straight to _gui_input or _unhandled_input, so no viewport
 * routing takes part and a test controls each step of a press. The fixture connects every button
 * it makes to one shared log, and take() empties that log, so each expectation covers only what
 * was emitted since the previous take(). Pressed state, draw mode, focus mode and tooltip are
 * checked between the steps.
 */
#include "scene/gui/base_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/input_map.h"
#include "scene/gui/button.h"
#include "scene/main/viewport.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

// Buttons of 100 x 40 at the root's top left; every signal of interest lands in one log, labelled
// with the button's name ("A.pressed", "group.pressed", ...).
class BaseButtonTest : public SceneTreeTest {
protected:
    // Shared by all buttons of a test. It must exist before button() or listen() is called, since
    // both connect to it.
    SignalLog *log = nullptr;
    // Set only when the fixture had to create the singleton itself. A map that was there already
    // is left alone in TearDown.
    InputMap *own_input_map = nullptr;

    void SetUp() override {
        // The map is made before the scene tree and deleted after it, so the tree never runs
        // without one.
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        SceneTreeTest::SetUp();
        // Class registration outlasts a single test, so the check keeps the next test from
        // registering the class again.
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
    }
    // Undoes SetUp in reverse: the log, then the tree with the buttons still in it, then the input
    // map if this fixture owns it.
    void TearDown() override {
        memdelete(log);
        SceneTreeTest::TearDown();
        if (own_input_map) {
            memdelete(own_input_map);
        }
    }

    // Binds the label as an extra argument of the connection, which is how one "record" method can
    // tell sources apart: listen(b, "A", "pressed") yields the entry "A.pressed()". A failed
    // assertion here ends only this helper, not the calling test.
    void listen(Object *p_source, const char *p_name, const char *p_signal) {
        Vector<Variant> binds;
        binds.push_back(String(p_name) + "." + p_signal);
        ASSERT_EQ(p_source->connect(p_signal, log, "record", binds), OK);
    }

    // The root owns the button after add_child, so a test that removes one must delete it itself.
    // Signals are connected last, so nothing emitted while entering the tree reaches the log.
    Button *button(const char *p_name) {
        Button *b = memnew(Button);
        b->set_name(p_name);
        b->set_size(Size2(100, 40));
        root()->add_child(b);
        for (const char *signal : {"button_down", "button_up", "pressed", "toggled"}) {
            listen(b, p_name, signal);
        }
        return b;
    }

    // The defaults describe a left button event at (10, 10), inside the 100 x 40 button.
    static Ref<InputEvent> mouse(bool p_pressed, Vector2 p_pos = Vector2(10, 10), int p_index = BUTTON_LEFT) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_index);
        mb->set_pressed(p_pressed);
        mb->set_position(p_pos);
        return mb;
    }
    // During a press, a move is what tells the button that the pointer has left it or come back.
    static Ref<InputEvent> motion(Vector2 p_pos) {
        Ref<InputEventMouseMotion> mm;
        mm.instance();
        mm->set_position(p_pos);
        return mm;
    }
    // Presses and releases at the same inside point, with no move between. The signals stay in the
    // log until take() is called.
    static void click(BaseButton *p_button) {
        p_button->_gui_input(mouse(true));
        p_button->_gui_input(mouse(false));
    }
    // Returns the entries and clears the log. Tests also call it just to discard the signals of
    // their preparation.
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
};

// Each row is one press, move and release on a new button. In "toggle release outside", the press
// emits button_down, the move to x = 150 leaves the 100 wide button, and the release emits
// button_up alone, so the toggle state stays false.
TEST_F(BaseButtonTest, SignalsOfOneClickByModeAndPlace) {
    const struct {
        const char *name;
        bool toggle;
        BaseButton::ActionMode mode;
        bool release_outside;
        Strings on_press;
        Strings on_release;
        bool pressed_after;
    } cases[] = {
        {"release", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, false, {"A.button_down()"},
         {"A.pressed()", "A.button_up()"}, false},
        {"release outside", false, BaseButton::ACTION_MODE_BUTTON_RELEASE, true, {"A.button_down()"},
         {"A.button_up()"}, false},
        {"press", false, BaseButton::ACTION_MODE_BUTTON_PRESS, false, {"A.button_down()", "A.pressed()"},
         {"A.button_up()"}, false},
        {"toggle release", true, BaseButton::ACTION_MODE_BUTTON_RELEASE, false, {"A.button_down()"},
         {"A.toggled(True)", "A.pressed()", "A.button_up()"}, true},
        {"toggle release outside", true, BaseButton::ACTION_MODE_BUTTON_RELEASE, true, {"A.button_down()"},
         {"A.button_up()"}, false},
        {"toggle press", true, BaseButton::ACTION_MODE_BUTTON_PRESS, false,
         {"A.button_down()", "A.toggled(True)", "A.pressed()"}, {"A.button_up()"}, true},
        // Any other mode never activates, but still reports down and up.
        {"unknown mode", false, BaseButton::ActionMode(7), false, {"A.button_down()"}, {"A.button_up()"}, false},
    };
    for (const auto &c : cases) {
        // A new button per row keeps a toggle state left on by one row out of the next.
        Button *b = button("A");
        b->set_toggle_mode(c.toggle);
        b->set_action_mode(c.mode);
        b->_gui_input(mouse(true));
        EXPECT_EQ(take(), c.on_press) << c.name;
        // Between press and release: the press attempt, or the toggle state in toggle mode.
        EXPECT_EQ(b->is_pressed(), c.toggle ? c.mode == BaseButton::ACTION_MODE_BUTTON_PRESS : true) << c.name;
        const Vector2 at = c.release_outside ? Vector2(150, 10) : Vector2(10, 10);
        // The move comes before the release so that the button already knows where the pointer is.
        // It must emit nothing itself.
        b->_gui_input(motion(at));
        EXPECT_TRUE(take().empty()) << c.name;
        b->_gui_input(mouse(false, at));
        EXPECT_EQ(take(), c.on_release) << c.name;
        EXPECT_EQ(b->is_pressed(), c.pressed_after) << c.name;
        root()->remove_child(b);
        memdelete(b);
    }
}

// The first click turns the toggle on and its signals are discarded. The second turns it off, yet
// still emits pressed, which reports an activation and not the new state.
TEST_F(BaseButtonTest, SecondToggleClickUnpresses) {
    Button *b = button("A");
    b->set_toggle_mode(true);
    click(b);
    take();
    click(b);
    EXPECT_EQ(take(), (Strings{"A.button_down()", "A.toggled(False)", "A.pressed()", "A.button_up()"}));
    EXPECT_FALSE(b->is_pressed());
}

TEST_F(BaseButtonTest, MaskDecidesWhichMouseButtonsCount) {
    Button *b = button("A");
    // The default mask leaves out the right button, so neither event has any effect.
    b->_gui_input(mouse(true, Vector2(10, 10), BUTTON_RIGHT));
    b->_gui_input(mouse(false, Vector2(10, 10), BUTTON_RIGHT));
    EXPECT_TRUE(take().empty());
    b->set_button_mask(BUTTON_MASK_LEFT | BUTTON_MASK_RIGHT);
    b->_gui_input(mouse(true, Vector2(10, 10), BUTTON_RIGHT));
    b->_gui_input(mouse(false, Vector2(10, 10), BUTTON_RIGHT));
    EXPECT_EQ(take(), (Strings{"A.button_down()", "A.pressed()", "A.button_up()"}));
    b->set_button_mask(-1); // every bit: indices past 31 still never count
    b->_gui_input(mouse(true, Vector2(10, 10), 32));
    EXPECT_TRUE(take().empty());
}

TEST_F(BaseButtonTest, UiAcceptCountsButItsEchoDoesNot) {
    Button *b = button("A");
    InputMap *map = InputMap::get_singleton();
    // Remembered for the cleanup, because the input map may outlive this test.
    const bool had_accept = map->has_action("ui_accept");
    if (!had_accept) {
        map->add_action("ui_accept");
    }
    Ref<InputEventKey> enter;
    enter.instance();
    enter->set_scancode(KEY_ENTER);
    map->action_add_event("ui_accept", enter);

    // One event object is reused for the echo, the press and the release, with only its flags
    // changed. It matches the action although the registered event was never marked as pressed.
    Ref<InputEventKey> held;
    held.instance();
    held->set_scancode(KEY_ENTER);
    held->set_pressed(true);
    held->set_echo(true);
    b->_gui_input(held);
    EXPECT_TRUE(take().empty());
    held->set_echo(false);
    b->_gui_input(held);
    EXPECT_EQ(take(), (Strings{"A.button_down()"}));
    held->set_pressed(false);
    b->_gui_input(held);
    EXPECT_EQ(take(), (Strings{"A.pressed()", "A.button_up()"}));

    // An action event names the action directly, so it needs no key match and gives the same
    // signals as a click.
    Ref<InputEventAction> accept;
    accept.instance();
    accept->set_action("ui_accept");
    accept->set_pressed(true);
    b->_gui_input(accept);
    accept->set_pressed(false);
    b->_gui_input(accept);
    EXPECT_EQ(take(), (Strings{"A.button_down()", "A.pressed()", "A.button_up()"}));
    // Takes back only what the test added: the key if the action existed before, otherwise the
    // whole action.
    if (had_accept) {
        map->action_erase_event("ui_accept", enter);
    } else {
        map->erase_action("ui_accept");
    }
}

TEST_F(BaseButtonTest, CancelledAndUnmatchedPresses) {
    Button *b = button("A");
    b->_gui_input(mouse(false)); // a release with no press before it
    EXPECT_EQ(take(), (Strings{"A.button_up()"}));

    b->_gui_input(mouse(true));
    // Losing focus cancels the press attempt, so the release that follows reports button_up but no
    // activation.
    b->notification(Control::NOTIFICATION_FOCUS_EXIT);
    EXPECT_FALSE(b->is_pressed());
    b->_gui_input(mouse(false));
    EXPECT_EQ(take(), (Strings{"A.button_down()", "A.button_up()"}));

    b->_gui_input(mouse(true));
    // Disabling in the middle of a press drops the attempt. The later release and press are both
    // ignored, which leaves the first button_down as the only entry.
    b->set_disabled(true);
    EXPECT_FALSE(b->is_pressed());
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_DISABLED);
    b->_gui_input(mouse(false));
    b->_gui_input(mouse(true));
    EXPECT_EQ(take(), (Strings{"A.button_down()"}));
    b->set_disabled(false);
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
}

TEST_F(BaseButtonTest, NullEventsAreReported) {
    Button *b = button("A");
    ReportCounter reports;
    b->_gui_input(Ref<InputEvent>());
    b->_unhandled_input(Ref<InputEvent>());
    // Fatal on a mismatch, because the lines below index the first two reports.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_event.is_null()\" is true.");
    EXPECT_EQ(reports.reports()[0].function, "_gui_input");
    EXPECT_EQ(reports.reports()[1].function, "_unhandled_input");
    EXPECT_TRUE(take().empty());
}

TEST_F(BaseButtonTest, DrawModes) {
    Button *b = button("A");
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
    b->notification(Control::NOTIFICATION_MOUSE_ENTER);
    EXPECT_TRUE(b->is_hovered());
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_HOVER);
    b->_gui_input(mouse(true));
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
    // Still held, but the pointer is outside, so the button stops drawing as pressed.
    b->_gui_input(motion(Vector2(150, 10)));
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
    // Takes effect on the press in progress, without another event.
    b->set_keep_pressed_outside(true);
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
    b->_gui_input(mouse(false, Vector2(150, 10)));
    EXPECT_FALSE(b->is_hovered()); // released outside
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);

    // A pressed toggle button draws normal while it is clicked again, and hover-pressed on hover.
    b->set_toggle_mode(true);
    b->set_pressed(true);
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
    b->_gui_input(mouse(true));
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
    // Cancels the second click before its release, so the toggle state stays on and the hover that
    // follows draws as hover-pressed.
    b->notification(Control::NOTIFICATION_FOCUS_EXIT);
    b->notification(Control::NOTIFICATION_MOUSE_ENTER);
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_HOVER_PRESSED);
}

TEST_F(BaseButtonTest, SetPressedOnlyInToggleModeAndOnlyOnChange) {
    Button *b = button("A");
    b->set_pressed(true);
    EXPECT_FALSE(b->is_pressed());
    b->set_toggle_mode(true);
    // The state is already false, so no signal is due. The earlier call outside toggle mode had no
    // effect either.
    b->set_pressed(false);
    EXPECT_TRUE(take().empty());
    b->set_pressed(true);
    b->set_pressed(true);
    EXPECT_EQ(take(), (Strings{"A.toggled(True)"})); // no activation report
    // Setting the property by name reports the change just as the setter does.
    b->set("pressed", false);
    EXPECT_EQ(take(), (Strings{"A.toggled(False)"}));

    // Leaving toggle mode keeps the state until the button is disabled, hidden or taken out.
    b->set_pressed(true);
    b->set_toggle_mode(false);
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
    EXPECT_FALSE(b->is_pressed()); // now the press attempt
    // Hiding clears the state that was kept on leaving toggle mode.
    b->hide();
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
}

TEST_F(BaseButtonTest, GroupOfThreeTogglesUnpressesTheOthers) {
    Ref<ButtonGroup> group;
    group.instance();
    Button *buttons[3] = {button("A"), button("B"), button("C")};
    for (Button *b : buttons) {
        b->set_toggle_mode(true);
        b->set_button_group(group);
    }
    listen(group.ptr(), "group", "pressed");
    // The log prints an object argument as its Variant text, so the expected text is taken from
    // the live buttons.
    const std::string b_text = String(Variant(buttons[1])).utf8().get_data();
    const std::string c_text = String(Variant(buttons[2])).utf8().get_data();

    buttons[0]->set_pressed(true);
    take();
    // The order is part of the check: the old member is unpressed first, then the group reports
    // the new one, and only then does the new one report its own toggle.
    click(buttons[1]);
    EXPECT_EQ(take(), (Strings{"B.button_down()", "A.toggled(False)", "group.pressed(" + b_text + ")",
                               "B.toggled(True)", "B.pressed()", "B.button_up()"}));
    EXPECT_EQ(group->get_pressed_button(), buttons[1]);

    // Unlike a lone toggle button, a pressed group member is not turned off by a click.
    click(buttons[1]); // stays pressed and reports again
    EXPECT_EQ(take(), (Strings{"B.button_down()", "group.pressed(" + b_text + ")", "B.toggled(True)",
                               "B.pressed()", "B.button_up()"}));
    EXPECT_TRUE(buttons[1]->is_pressed());

    // Pressing from code runs the same group handling as a click, but without the button_down,
    // pressed and button_up signals.
    buttons[2]->set_pressed(true);
    EXPECT_EQ(take(), (Strings{"B.toggled(False)", "group.pressed(" + c_text + ")", "C.toggled(True)"}));

    // Leaves A and C pressed together, which the other setters would have prevented.
    buttons[0]->set_pressed_no_signal(true); // no group handling
    EXPECT_TRUE(buttons[2]->is_pressed());
    EXPECT_TRUE(take().empty());

    // A member that leaves the tree for good leaves the group too.
    root()->remove_child(buttons[2]);
    memdelete(buttons[2]);
    EXPECT_EQ(group->get_buttons().size(), 2);
    buttons[1]->set_button_group(Ref<ButtonGroup>());
    EXPECT_EQ(group->get_buttons().size(), 1);
    EXPECT_EQ(buttons[1]->get_button_group(), Ref<ButtonGroup>());
}

// A button belongs to one group at a time: joining the second removes it from the first, and a
// null group removes it from the second.
TEST_F(BaseButtonTest, MovingToAnotherGroupLeavesTheFirst) {
    Ref<ButtonGroup> first, second;
    first.instance();
    second.instance();
    Button *a = button("A");
    a->set_button_group(first);
    a->set_button_group(second);
    EXPECT_EQ(first->get_buttons().size(), 0);
    ASSERT_EQ(second->get_buttons().size(), 1);
    EXPECT_EQ(second->get_buttons()[0], Variant(a));
    a->set_button_group(Ref<ButtonGroup>());
    EXPECT_EQ(second->get_buttons().size(), 0);
}

TEST_F(BaseButtonTest, EnabledFocusModeReachesTheControlOnlyWhileEnabled) {
    Button *a = button("A");
    a->set_disabled(true);
    // While disabled, the new mode is only remembered and the control keeps FOCUS_ALL.
    a->set_enabled_focus_mode(Control::FOCUS_CLICK);
    EXPECT_EQ(a->get_enabled_focus_mode(), Control::FOCUS_CLICK);
    EXPECT_EQ(a->get_focus_mode(), Control::FOCUS_ALL);
    a->set_disabled(false);

    a->grab_focus();
    a->set_enabled_focus_mode(Control::FOCUS_NONE); // gives the focus up first
    EXPECT_FALSE(a->has_focus());
    EXPECT_EQ(a->get_focus_mode(), Control::FOCUS_NONE);

    ReportCounter reports;
    // The button's own copy takes the 5, while the control rejects it and stays at FOCUS_NONE, so
    // the two values differ afterwards.
    a->set_enabled_focus_mode(Control::FocusMode(5));
    EXPECT_EQ(int(a->get_enabled_focus_mode()), 5); // stored before the check
    EXPECT_EQ(a->get_focus_mode(), Control::FOCUS_NONE);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Index (int)p_focus_mode = 5 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.last().function, "set_focus_mode");
}

TEST_F(BaseButtonTest, ShortcutActivatesAndShowsInTheTooltip) {
    Button *b = button("A");
    // Builds a separate event on each call, so changing the flags of the typed key below leaves
    // the shortcut's own event as it was.
    auto ctrl_s = []() {
        Ref<InputEventKey> key;
        key.instance();
        key->set_scancode(KEY_S);
        key->set_control(true);
        key->set_pressed(true);
        return key;
    };
    const Ref<InputEventKey> key = ctrl_s();
    Ref<ShortCut> shortcut;
    shortcut.instance();
    shortcut->set_shortcut(key);
    shortcut->set_name("Save");
    b->set_shortcut(shortcut);
    // Setting a shortcut turns unhandled input on, and clearing it at the end turns it off again.
    EXPECT_TRUE(b->is_processing_unhandled_input());

    // Equals the shortcut's name except for case, so the tooltip does not repeat it. A different
    // text goes on a second line.
    b->set_tooltip("save");
    const String key_text = shortcut->get_as_text();
    EXPECT_EQ(b->get_tooltip(), "Save (" + key_text + ")");
    b->set_tooltip("Writes the file");
    EXPECT_EQ(b->get_tooltip(), "Save (" + key_text + ")\nWrites the file");
    b->set_shortcut_in_tooltip(false);
    EXPECT_EQ(b->get_tooltip(), "Writes the file");

    Ref<InputEventKey> typed = ctrl_s();
    b->_unhandled_input(typed);
    typed->set_pressed(false);
    b->_unhandled_input(typed);
    EXPECT_EQ(take(), (Strings{"A.button_down()", "A.pressed()", "A.button_up()"}));
    // A repeat from a held key must not activate the button again.
    typed->set_pressed(true);
    typed->set_echo(true);
    b->_unhandled_input(typed);
    EXPECT_TRUE(take().empty());

    b->set_shortcut(Ref<ShortCut>());
    EXPECT_FALSE(b->is_processing_unhandled_input());
}

TEST_F(BaseButtonTest, RegisteredVirtualWithItsSignals) {
    // The class is known to ClassDB, as the signal lookups show, but cannot be instanced by name.
    EXPECT_EQ(ClassDB::instance("BaseButton"), nullptr);
    for (const char *signal : {"pressed", "button_up", "button_down", "toggled"}) {
        EXPECT_TRUE(ClassDB::has_signal("BaseButton", signal)) << signal;
    }
    // These are the numbers that scripts get for the constants, so reordering either enumeration
    // would show up here.
    EXPECT_EQ(ClassDB::get_integer_constant("BaseButton", "DRAW_HOVER_PRESSED"), 4);
    EXPECT_EQ(ClassDB::get_integer_constant("BaseButton", "ACTION_MODE_BUTTON_RELEASE"), 1);
}

} // namespace
