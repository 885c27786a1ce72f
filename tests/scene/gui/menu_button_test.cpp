// MenuButton: the flat toggle that shows pressed while its menu is open, the menu placed below
// it, the item shortcuts it runs from unhandled key input, and the "items" it passes through.
#include "scene/gui/menu_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/input_default.h"
#include "tests/scene/gui/popup_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

// A button at (30, 10), 60 x 20, in a popup test tree, with one log listening to both the button
// and its menu. An entry holds the signal's name and arguments but not its sender, so
// "about_to_show()" reads the same from either.
class MenuButtonTest : public PopupTreeTest {
protected:
    SignalLog *log = nullptr;
    MenuButton *button = nullptr;

    void SetUp() override {
        PopupTreeTest::SetUp();
        // The class registry outlasts a single test, so the class is registered only when an
        // earlier test has not done it.
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
        button = memnew(MenuButton);
        root()->add_child(button);
        button->set_position(Point2(30, 10));
        button->set_size(Size2(60, 20));
        log->listen(button, "about_to_show");
        log->listen(button, "toggled");
        log->listen(button->get_popup(), "about_to_show");
        log->listen(button->get_popup(), "id_pressed");
    }
    void TearDown() override {
        // The log is not a node of the tree, so the fixture deletes it itself, ahead of the base
        // teardown.
        memdelete(log);
        PopupTreeTest::TearDown();
    }
    // Returns the entries and empties the log, so each check covers only what happened since the
    // last call.
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    // A press without a release is enough, since this button acts on the press.
    void click() { button->_gui_input(mouse(Vector2(5, 5), true)); }
    static Ref<ShortCut> shortcut(const Ref<InputEvent> &p_event) {
        Ref<ShortCut> sc;
        sc.instance();
        sc->set_shortcut(p_event);
        return sc;
    }
    // A key event with Ctrl held. p_echo marks it as a repeat from a key kept down.
    static Ref<InputEventKey> ctrl_key(uint32_t p_scancode, bool p_echo = false) {
        Ref<InputEventKey> k = key(p_scancode);
        k->set_control(true);
        k->set_echo(p_echo);
        return k;
    }
};

TEST_F(MenuButtonTest, ANewButtonIsAFlatToggleWithoutFocus) {
    EXPECT_TRUE(button->is_flat());
    EXPECT_TRUE(button->is_toggle_mode());
    EXPECT_EQ(button->get_focus_mode(), Control::FOCUS_NONE);
    // Kept apart from the current focus mode: the button takes no focus now, yet holds FOCUS_ALL
    // as the mode for when focus is enabled.
    EXPECT_EQ(button->get_enabled_focus_mode(), Control::FOCUS_ALL);
    EXPECT_EQ(button->get_action_mode(), BaseButton::ACTION_MODE_BUTTON_PRESS);
    EXPECT_EQ(button->get_text(), "");
    // The item shortcuts come in by this route, so it has to be on from the start.
    EXPECT_TRUE(button->is_processing_unhandled_key_input());
    EXPECT_FALSE(button->is_switch_on_hover());
    ASSERT_NE(button->get_popup(), nullptr);
    EXPECT_EQ(button->get_popup()->get_parent(), button);
    EXPECT_FALSE(button->get_popup()->is_visible());
    EXPECT_EQ(button->get_popup()->get_item_count(), 0);
    EXPECT_EQ(ClassDB::get_parent_class("MenuButton"), "Button");
}

TEST_F(MenuButtonTest, PressedExactlyWhileTheMenuIsOpen) {
    PopupMenu *menu = button->get_popup();
    menu->add_item("New");
    click();
    EXPECT_TRUE(menu->is_visible());
    EXPECT_TRUE(button->is_pressed());
    // The toggle comes first, as it is what opens the menu; then the button and the menu each
    // announce the opening.
    EXPECT_EQ(take(), (Strings{"toggled(True)", "about_to_show()", "about_to_show()"}));
    EXPECT_EQ(menu->get_global_position(), Point2(30, 30)); // under the bottom-left corner
    // At least as wide as the button; longer items may make the menu wider.
    EXPECT_GE(menu->get_size().width, 60);
    EXPECT_EQ(menu->get_current_index(), -1); // opened by the mouse: untouched
    menu->hide();
    EXPECT_FALSE(button->is_pressed());
    // Nobody touched the button here: the closing of the menu released it, with a single signal.
    EXPECT_EQ(take(), (Strings{"toggled(False)"}));

    // Scaled like the button; placed below its scaled height.
    button->set_scale(Vector2(2, 2));
    click();
    // The top is 10 + 20 x 2 = 50, while the left edge stays at 30.
    EXPECT_EQ(menu->get_global_position(), Point2(30, 50));
    EXPECT_EQ(menu->get_scale(), Vector2(2, 2));
    menu->hide();

    // Hiding the button closes its open menu.
    button->set_scale(Vector2(1, 1));
    click();
    ASSERT_TRUE(menu->is_visible());
    button->hide();
    EXPECT_FALSE(menu->is_visible());
    EXPECT_FALSE(button->is_pressed());
}

TEST_F(MenuButtonTest, TheKeyboardOpensAtTheFirstItemOnlyWhenThereIsOne) {
    // Never handed to the button: creating it makes it the input singleton, where the button finds
    // "ui_accept" held and takes the next click for a keyboard opening.
    InputDefault *input = memnew(InputDefault);
    input->action_press("ui_accept");
    PopupMenu *menu = button->get_popup();
    click();
    EXPECT_EQ(menu->get_current_index(), -1); // no items
    menu->hide();
    menu->add_item("A");
    menu->add_item("B");
    // Starts from the second item, so the 0 after the click cannot be a leftover.
    menu->set_current_index(1);
    menu->hide();
    click();
    EXPECT_EQ(menu->get_current_index(), 0);
    menu->hide();
    // Deleted within the test, so that "ui_accept" does not stay held for later ones.
    memdelete(input);
}

TEST_F(MenuButtonTest, ItemShortcutsRunWhileTheButtonCanTakeThem) {
    PopupMenu *menu = button->get_popup();
    menu->add_shortcut(shortcut(ctrl_key(KEY_S)), 5);
    button->_unhandled_key_input(ctrl_key(KEY_S));
    // The signal carries the item's id, 5, and not its index, which is 0.
    EXPECT_EQ(take(), (Strings{"id_pressed(5)"}));

    // Five events that must do nothing: an echo, a release, and a press while the button is
    // disabled, has shortcuts turned off, or is hidden. Each state is undone before the next is
    // tried, so that one cannot mask another, and a single check at the end covers them all.
    button->_unhandled_key_input(ctrl_key(KEY_S, true)); // an echo
    Ref<InputEventKey> released = ctrl_key(KEY_S);
    released->set_pressed(false);
    button->_unhandled_key_input(released);
    button->set_disabled(true);
    button->_unhandled_key_input(ctrl_key(KEY_S));
    button->set_disabled(false);
    button->set_disable_shortcuts(true);
    button->_unhandled_key_input(ctrl_key(KEY_S));
    button->set_disable_shortcuts(false);
    button->hide();
    button->_unhandled_key_input(ctrl_key(KEY_S));
    button->show();
    EXPECT_TRUE(take().empty());

    // Under an unrelated modal popup only global shortcuts count.
    Popup *other = memnew(Popup);
    root()->add_child(other);
    other->popup();
    button->_unhandled_key_input(ctrl_key(KEY_S));
    EXPECT_TRUE(take().empty());
    // The last argument makes the shortcut global. The popup is still open, so this differs from
    // the refused Ctrl+S only in that flag and its key.
    menu->add_shortcut(shortcut(ctrl_key(KEY_G)), 6, true);
    button->_unhandled_key_input(ctrl_key(KEY_G));
    EXPECT_EQ(take(), (Strings{"id_pressed(6)"}));
    other->hide();

    ReportCounter reports;
    // A null event is reported once and goes no further.
    button->_unhandled_key_input(Ref<InputEvent>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_event.is_null()\" is true.");

    // Without a parent it ignores shortcuts too.
    root()->remove_child(button);
    button->_unhandled_key_input(ctrl_key(KEY_S));
    EXPECT_TRUE(take().empty());
    // Put back so that the tree owns the button again, since the fixture does not delete it.
    root()->add_child(button);
}

TEST_F(MenuButtonTest, ItemsAreTheMenusOwn) {
    PopupMenu *source = memnew(PopupMenu);
    root()->add_child(source);
    source->add_item("Open", 3);
    source->add_check_item("Wrap");
    // Goes through the property system, as loading a scene would, and the button hands the array
    // to its menu.
    button->set("items", source->get("items"));
    PopupMenu *menu = button->get_popup();
    ASSERT_EQ(menu->get_item_count(), 2);
    EXPECT_EQ(menu->get_item_text(0), "Open");
    EXPECT_EQ(menu->get_item_id(0), 3);
    EXPECT_TRUE(menu->is_item_checkable(1));
    // Added straight to the menu after the array was set, so the read below shows that "items" is
    // taken from the menu as it is now.
    menu->add_item("Quit");
    const Variant items = button->get("items");
    EXPECT_EQ(items.get_type(), Variant::ARRAY);
    // Three items of ten entries each: the two copied ones and "Quit".
    EXPECT_EQ(items.operator Array().size(), 30); // ten entries an item
    EXPECT_TRUE(items == menu->get("items"));
}

TEST_F(MenuButtonTest, HoveringAnotherMenuButtonOfTheBarMovesTheOpenMenu) {
    // The fixture's button reaches from (30, 10) to (90, 30) and would overlap the bar, which
    // covers the top 20.
    button->hide();
    Control *bar = memnew(Control);
    root()->add_child(bar);
    bar->set_size(Size2(300, 20));
    MenuButton *file = memnew(MenuButton);
    MenuButton *edit = memnew(MenuButton);
    bar->add_child(file);
    bar->add_child(edit);
    file->set_size(Size2(60, 20));
    edit->set_position(Point2(70, 0));
    edit->set_size(Size2(60, 20));
    file->get_popup()->add_item("Open");
    edit->get_popup()->add_item("Undo");
    struct Case {
        bool file_switches, edit_switches, edit_disabled;
        bool moved;
    };
    // The menu moves only when both buttons switch on hover and the one under the mouse is
    // enabled. Each of the other rows breaks just one of these conditions.
    const Case cases[] = {
        {true, true, false, true},
        {true, false, false, false},
        {false, true, false, false},
        {true, true, true, false},
    };
    for (const Case &c : cases) {
        file->set_switch_on_hover(c.file_switches);
        edit->set_switch_on_hover(c.edit_switches);
        edit->set_disabled(c.edit_disabled);
        file->_gui_input(mouse(Vector2(5, 5), true));
        ASSERT_TRUE(file->get_popup()->is_visible());
        // (100, 10) lies within "edit", which spans x from 70 to 130 and y from 0 to 20.
        deliver(motion(Vector2(100, 10), Vector2(5, 0)));
        // Moving means that one menu closes as the other opens, and each button's pressed state
        // must follow its own menu.
        EXPECT_EQ(file->get_popup()->is_visible(), !c.moved) << c.file_switches << c.edit_switches << c.edit_disabled;
        EXPECT_EQ(file->is_pressed(), !c.moved);
        EXPECT_EQ(edit->get_popup()->is_visible(), c.moved);
        EXPECT_EQ(edit->is_pressed(), c.moved);
        // Both are hidden, whichever was open, so the next row starts with both buttons released.
        file->get_popup()->hide();
        edit->get_popup()->hide();
    }
}

} // namespace
