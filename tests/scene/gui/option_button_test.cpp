// OptionButton: the selection kept in step with its menu's radio items, the signals of a choice
// made in the menu, the stored "items" form, and the opening of the menu below the button.
#include "scene/gui/option_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "main/input_default.h"
#include "scene/resources/texture.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/popup_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

// A button at (50, 40), 120 x 24, whose log hears only the button and not its menu. An entry
// therefore shows what the button itself reported, even when the menu set it off.
class OptionButtonTest : public PopupTreeTest {
protected:
    SignalLog *log = nullptr;
    OptionButton *option = nullptr;

    void SetUp() override {
        PopupTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
        option = memnew(OptionButton);
        root()->add_child(option);
        option->set_position(Point2(50, 40));
        option->set_size(Size2(120, 24));
        log->listen(option, "item_selected");
        log->listen(option, "item_focused");
        log->listen(option, "toggled");
    }
    void TearDown() override {
        memdelete(log);
        PopupTreeTest::TearDown();
    }
    // Empties the log as it returns the entries, so two checks in a row never see the same signal
    // twice.
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    // The check state of each menu item in order. At most one should be true, at the selected
    // index.
    std::vector<bool> checks() const {
        std::vector<bool> out;
        for (int i = 0; i < option->get_popup()->get_item_count(); i++) {
            out.push_back(option->get_popup()->is_item_checked(i));
        }
        return out;
    }
    // A whole click, press and release. The button toggles on the press, so the release leaves it
    // down and the menu open.
    void click() {
        option->_gui_input(mouse(Vector2(5, 5), true));
        option->_gui_input(mouse(Vector2(5, 5), false));
    }
};

TEST_F(OptionButtonTest, ANewButtonSelectsNothingAndHidesAnEmptyMenu) {
    EXPECT_TRUE(option->is_toggle_mode());
    EXPECT_EQ(option->get_text_align(), Button::ALIGN_LEFT);
    EXPECT_EQ(option->get_action_mode(), BaseButton::ACTION_MODE_BUTTON_PRESS);
    EXPECT_EQ(option->get_selected(), -1);
    EXPECT_EQ(option->get_selected_id(), -1);
    EXPECT_EQ(option->get_selected_metadata().get_type(), Variant::NIL);
    // An index of -1 answers with id -1 and no error, which matches get_selected_id() when nothing
    // is selected.
    EXPECT_EQ(option->get_item_id(-1), -1);
    ASSERT_NE(option->get_popup(), nullptr);
    EXPECT_EQ(option->get_popup()->get_parent(), option);
    EXPECT_FALSE(option->get_popup()->is_visible());
    EXPECT_EQ(option->get_item_count(), 0);
    EXPECT_EQ(ClassDB::get_parent_class("OptionButton"), "Button");
}

TEST_F(OptionButtonTest, TheFirstItemIsSelectedQuietly) {
    const Ref<Texture> a_icon = blank_texture(4, 4);
    // Goes into an empty button, so it becomes the selection at once and gives the button its text
    // and icon. The later items leave that alone.
    option->add_icon_item(a_icon, "A");
    option->add_item("B");
    option->add_item("C", 9);
    EXPECT_EQ(option->get_selected(), 0);
    EXPECT_EQ(option->get_text(), "A");
    EXPECT_EQ(option->get_button_icon(), a_icon);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
    // "B" was added without an id and gets its index, 1, as its id.
    EXPECT_EQ(option->get_item_id(1), 1);
    EXPECT_EQ(option->get_item_index(1), 1);
    // Looked up by id: 9 belongs to "C", the third item. An id that no item has, such as 4 below,
    // gives -1.
    EXPECT_EQ(option->get_item_index(9), 2);
    EXPECT_EQ(option->get_item_index(4), -1);
    EXPECT_TRUE(option->get_popup()->is_item_radio_checkable(2));
    EXPECT_TRUE(take().empty());
}

TEST_F(OptionButtonTest, AChoiceInTheMenuIsReportedOnceAndReleasesTheButton) {
    const Ref<Texture> b_icon = blank_texture(4, 4);
    option->add_item("A");
    option->add_icon_item(b_icon, "B");
    click();
    PopupMenu *menu = option->get_popup();
    EXPECT_TRUE(menu->is_visible());
    EXPECT_TRUE(option->is_pressed());
    EXPECT_EQ(take(), (Strings{"toggled(True)"}));

    // Stands for the user's choice. The selection is reported before the menu closes, and that
    // closing releases the button, hence the order of the two signals.
    menu->activate_item(1);
    EXPECT_EQ(take(), (Strings{"item_selected(1)", "toggled(False)"})); // the menu closed
    EXPECT_FALSE(menu->is_visible());
    EXPECT_FALSE(option->is_pressed());
    EXPECT_EQ(option->get_text(), "B");
    EXPECT_EQ(option->get_button_icon(), b_icon);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true}));

    click();
    // Drops the "toggled(True)" of this click, so that the next check sees only what the second
    // choice causes.
    take();
    menu->activate_item(1); // already selected: nothing
    EXPECT_EQ(take(), (Strings{"toggled(False)"}));

    (void)menu->emit_signal("id_focused", 7);
    // No item has the id 7: the button passes on the number it got from the menu without looking
    // it up.
    EXPECT_EQ(take(), (Strings{"item_focused(7)"}));
}

TEST_F(OptionButtonTest, SelectionByCodeKeepsTextIconAndChecksInStepWithoutSignals) {
    const Ref<Texture> icon = blank_texture(4, 4);
    option->add_item("A");
    option->add_item("B");
    option->add_icon_item(icon, "C");
    // Metadata stays with its item, and get_selected_metadata() reads it through the selected
    // index.
    option->set_item_metadata(2, "third");

    option->select(2);
    EXPECT_EQ(option->get_text(), "C");
    EXPECT_EQ(option->get_selected_id(), 2);
    EXPECT_EQ(option->get_selected_metadata(), Variant("third"));
    // The button shows a copy of the selected item's text, so changing that item must refresh the
    // button as well.
    option->set_item_text(2, "Sea");
    EXPECT_EQ(option->get_text(), "Sea");
    option->set_item_text(0, "Ay"); // not the selected one
    EXPECT_EQ(option->get_text(), "Sea");
    option->set_item_icon(2, Ref<Texture>());
    EXPECT_EQ(option->get_button_icon(), Ref<Texture>());
    // Restored so that the later checks for an empty icon have something to clear.
    option->set_item_icon(2, icon);

    {
        ReportCounter reports;
        // With three items the last valid index is 2. The call is reported and leaves the
        // selection where it was.
        option->select(5);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Index p_which = 5 is out of bounds (popup->get_item_count() = 3).");
        EXPECT_EQ(reports.last().function, "_select");
        EXPECT_EQ(option->get_selected(), 2);
    }

    // Removing another item keeps the index, even though it now names another item.
    option->remove_item(0);
    // The menu now holds "B" and "Sea", at 0 and 1, so the index 2 points past the end while the
    // button goes on showing "Sea".
    EXPECT_EQ(option->get_selected(), 2);
    EXPECT_EQ(option->get_text(), "Sea");
    option->remove_item(1); // "Sea", now at 1, is not the index held
    EXPECT_EQ(option->get_selected(), 2);
    option->add_item("D");
    option->add_item("E");
    // After the two additions the menu is "B", "D", "E", and the index 2 still held now names "E".
    // Removing exactly that index is what clears the selection, the text and the icon.
    option->remove_item(2);
    EXPECT_EQ(option->get_selected(), -1);
    EXPECT_EQ(option->get_text(), "");
    EXPECT_EQ(option->get_button_icon(), Ref<Texture>());

    option->select(1);
    // -1 is a valid argument that deselects: the text goes and "D" loses its check.
    option->select(-1);
    EXPECT_EQ(option->get_selected(), -1);
    EXPECT_EQ(option->get_text(), "");
    EXPECT_EQ(checks(), (std::vector<bool>{false, false})); // "B" and "D" are left

    option->select(0);
    // Set on the button itself, not on an item, to tell what clear() touches: the items, the text
    // and the selection go.
    option->set_button_icon(icon);
    option->clear(); // the icon stays
    EXPECT_EQ(option->get_item_count(), 0);
    EXPECT_EQ(option->get_text(), "");
    EXPECT_EQ(option->get_selected(), -1);
    EXPECT_EQ(option->get_button_icon(), icon);
    // One check for the whole test: no selection, edit or removal made by code has emitted a
    // signal.
    EXPECT_TRUE(take().empty());
}

TEST_F(OptionButtonTest, TheSelectedPropertyIgnoresIndicesOutOfRange) {
    option->add_item("A");
    option->add_item("B");
    ReportCounter reports;
    // One past the last index, then one below -1. Unlike select(5) in the test above, the property
    // drops both without a report, and the selection stays at 0, where adding "A" put it.
    option->set("selected", 2);
    option->set("selected", -2);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(option->get("selected"), Variant(0));
    option->set("selected", 1);
    EXPECT_EQ(option->get_text(), "B");
    // -1 is within the property's range and deselects.
    option->set("selected", -1);
    EXPECT_EQ(option->get_selected(), -1);
    EXPECT_TRUE(take().empty());
}

TEST_F(OptionButtonTest, TheItemsFormRecreatesTheOptions) {
    const Ref<Texture> icon = blank_texture(4, 4);
    option->add_icon_item(icon, "A", 7);
    option->add_item("B");
    option->set_item_disabled(1, true);
    option->set_item_metadata(1, 42);
    const Array form = option->get("items");
    // Five entries an item: text, icon, disabled, id and metadata, so the second item starts at 5.
    ASSERT_EQ(form.size(), 10);
    EXPECT_EQ(form[0], Variant("A"));
    EXPECT_EQ(form[1].operator Object *(), icon.ptr());
    EXPECT_EQ(form[2], Variant(false));
    EXPECT_EQ(form[3], Variant(7));
    EXPECT_EQ(form[5], Variant("B"));
    EXPECT_EQ(form[6].operator Object *(), nullptr);
    EXPECT_EQ(form[7], Variant(true));
    // The id "B" got from its index, as none was given.
    EXPECT_EQ(form[8], Variant(1));
    EXPECT_EQ(form[9], Variant(42));

    OptionButton *copy = memnew(OptionButton);
    root()->add_child(copy);
    // The same log also listens to the copy, so the check for silence below covers the loading.
    log->listen(copy, "item_selected");
    // Must be gone after loading: the array replaces the items and does not add to them.
    copy->add_item("old");
    ReportCounter reports;
    copy->set("items", form);
    EXPECT_EQ(reports.count(), 0); // "B" has no icon: stored as null, loaded as none
    EXPECT_EQ(copy->get_item_icon(1), Ref<Texture>());
    EXPECT_EQ(copy->get_item_count(), 2);
    // The array holds no selection. The first item is selected because it goes into an emptied
    // menu, as with add_item().
    EXPECT_EQ(copy->get_selected(), 0);
    EXPECT_EQ(copy->get_text(), "A");
    EXPECT_EQ(copy->get_button_icon(), icon);
    EXPECT_EQ(copy->get_item_id(0), 7);
    EXPECT_TRUE(copy->is_item_disabled(1));
    EXPECT_EQ(copy->get_item_metadata(1), Variant(42));
    EXPECT_TRUE(take().empty());

    // A duplicate, because plain copies of an Array share their contents and the pops would
    // shorten "form" too. Seven entries leave a remainder of 2 when divided by 5.
    Array seven = form.duplicate();
    for (int i = 0; i < 3; i++) {
        seven.pop_back();
    }
    copy->set("items", seven);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_items.size() % 5\" is true.");
    // The size is checked before anything is cleared, so a refused array leaves the two items and
    // the selection as they were.
    EXPECT_EQ(copy->get_item_count(), 2);
    EXPECT_EQ(copy->get_selected(), 0);
}

TEST_F(OptionButtonTest, TheMenuOpensBelowAndTheKeyboardStartsAtTheFirstItem) {
    for (const char *label : {"A", "B", "C"}) {
        option->add_item(label);
    }
    // Selects the last item, so that the current index of 0 further down cannot come from the
    // selection.
    option->select(2);
    PopupMenu *menu = option->get_popup();
    click();
    // Below the button: 40 + 24 = 64, at the same left edge.
    EXPECT_EQ(menu->get_global_position(), Point2(50, 64));
    EXPECT_GE(menu->get_size().width, 120);
    EXPECT_EQ(menu->get_current_index(), -1); // opened by the mouse: untouched
    menu->hide();

    InputDefault *input = memnew(InputDefault);
    // While this action is held, a click counts as an opening by keyboard, which moves to the
    // first item.
    input->action_press("ui_accept");
    click();
    EXPECT_EQ(menu->get_current_index(), 0);
    menu->hide();
    memdelete(input);

    // Hiding the button closes its menu, whose closing releases the button.
    click();
    ASSERT_TRUE(menu->is_visible());
    // Drops the signals of the openings and closings so far, leaving only what hiding the button
    // causes.
    take();
    option->hide();
    EXPECT_FALSE(menu->is_visible());
    EXPECT_FALSE(option->is_pressed());
    EXPECT_EQ(take(), (Strings{"toggled(False)"}));
}

TEST_F(OptionButtonTest, TheArrowWidensTheButtonAndSitsAtItsRightEdge) {
    // Comes from the theme in use. The sums below read its size instead of assuming one, so they
    // hold for another arrow image.
    const Ref<Texture> arrow = option->get_icon("arrow");
    ASSERT_TRUE(arrow.is_valid());
    option->set_text("Option");
    // "normal" has content margins 6, 3, 9, 3; "hseparation" is 2; the text 40 x 14 by the built-in
    // font's advances (9 + 8 + 5 + 3 + 7 + 8).
    const Size2 expected(15 + 40 + arrow->get_width() + 2, 6 + MAX(14, arrow->get_height()));
    // The width adds the margins 6 + 9, the text, the arrow and the separation. The height adds 3
    // + 3 to the taller of text and arrow.
    EXPECT_EQ(option->get_minimum_size(), expected);

    // The drawing is queued, so it has to run before its commands can be read.
    MessageQueue::get_singleton()->flush();
    const RasterizerCanvas::Item::CommandRect *drawn = nullptr;
    for (const RasterizerCanvas::Item::CommandRect *rect : rect_commands(option)) {
        // Glyphs are rectangles as well, so the arrow is told apart by its texture.
        if (rect->texture == arrow->get_rid()) {
            drawn = rect;
        }
    }
    ASSERT_NE(drawn, nullptr);
    // "arrow_margin" 2; 24 high.
    EXPECT_EQ(drawn->rect.position,
              Point2(120 - arrow->get_width() - 2, int(std::fabs((24 - arrow->get_height()) * 0.5f))));
    EXPECT_EQ(drawn->modulate, Color(1, 1, 1, 1)); // "modulate_arrow" is 0

    // Now the arrow takes the font colour of the current draw mode, and the hover notification
    // below makes that "font_color_hover".
    option->add_constant_override("modulate_arrow", 1);
    option->add_color_override("font_color_hover", Color(0, 0, 1, 1));
    option->notification(Control::NOTIFICATION_MOUSE_ENTER);
    // Draws again under the new settings. The commands are then fetched afresh, as "drawn" belongs
    // to the earlier drawing.
    MessageQueue::get_singleton()->flush();
    for (const RasterizerCanvas::Item::CommandRect *rect : rect_commands(option)) {
        if (rect->texture == arrow->get_rid()) {
            EXPECT_EQ(rect->modulate, Color(0, 0, 1, 1));
        }
    }
}

} // namespace
