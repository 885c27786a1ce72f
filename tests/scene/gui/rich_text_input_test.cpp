// RichTextLabel's input: hit tests through the line caches, links clicked and hovered, mouse
// selection and its text, the wheel and keys on the scroll bar, the follow mode, and the settings
// whose setters do more than store.
#include "scene/gui/rich_text_label.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/scroll_bar.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

class RichTextInputTest : public SpriteTreeTest {
protected:
    RichTextLabel *label = nullptr;
    std::vector<std::string> signals;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        const Ref<TextTestFont> font = text_test_font();
        label = memnew(RichTextLabel);
        root()->add_child(label);
        label->add_font_override("normal_font", font);
        label->set_size(Size2(100, 100));
        for (const char *name : {"meta_clicked", "meta_hover_started", "meta_hover_ended"}) {
            Vector<Variant> binds;
            binds.push_back(String(name));
            ASSERT_EQ(label->connect(name, logger, "on1", binds), OK);
        }
        event_log().clear();
    }
    // Draws once, so the caches are valid as input expects.
    void settle() {
        label->update();
        MessageQueue::get_singleton()->flush();
    }
    void send(const Ref<InputEvent> &p_event) {
        (void)label->call("_gui_input", Variant(static_cast<const Object *>(p_event.ptr())));
    }
    void press(Vector2 p_pos, bool p_pressed, bool p_double = false, int p_button = BUTTON_LEFT, float p_factor = 1) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_button);
        mb->set_pressed(p_pressed);
        mb->set_doubleclick(p_double);
        mb->set_position(p_pos);
        mb->set_factor(p_factor);
        send(mb);
    }
    void move(Vector2 p_pos) {
        Ref<InputEventMouseMotion> mm;
        mm.instance();
        mm->set_position(p_pos);
        send(mm);
    }
    void key(uint32_t p_scancode, bool p_command = false) {
        Ref<InputEventKey> k;
        k.instance();
        k->set_scancode(p_scancode);
        k->set_pressed(true);
        k->set_command(p_command);
        send(k);
    }
    std::vector<std::string> take() {
        std::vector<std::string> out = event_log().events;
        event_log().clear();
        return out;
    }
};

using Events = std::vector<std::string>;
using Strings = Events;

TEST_F(RichTextInputTest, LinksAreClickedOnReleaseAndHoveredInTurn) {
    ASSERT_EQ(label->parse_bbcode("ab [url=one]cd[/url] [url=two]ef[/url]"), OK);
    settle();
    press(Vector2(35, 5), true);
    EXPECT_TRUE(take().empty()); // not on the press
    press(Vector2(35, 5), false);
    EXPECT_EQ(take(), (Events{"meta_clicked(one)"}));
    press(Vector2(5, 5), true); // plain text: no link
    press(Vector2(5, 5), false);
    EXPECT_TRUE(take().empty());

    move(Vector2(35, 5));
    move(Vector2(38, 5)); // the same link: nothing new
    move(Vector2(65, 5));
    move(Vector2(5, 5));
    EXPECT_EQ(take(), (Events{"meta_hover_started(one)", "meta_hover_ended(one)", "meta_hover_started(two)",
                              "meta_hover_ended(two)"}));
    move(Vector2(65, 5));
    label->notification(Control::NOTIFICATION_MOUSE_EXIT);
    EXPECT_EQ(take(), (Events{"meta_hover_started(two)", "meta_hover_ended(two)"}));
    EXPECT_EQ(label->get_cursor_shape(Vector2(65, 5)), Control::CURSOR_POINTING_HAND);
    EXPECT_EQ(label->get_cursor_shape(Vector2(5, 5)), Control::CURSOR_ARROW);
}

TEST_F(RichTextInputTest, AHoverHandlerThatClearsTheContentEndsTheHover) {
    ASSERT_EQ(label->parse_bbcode("[url=one]ab[/url][url=two]cd[/url]"), OK);
    settle();
    move(Vector2(5, 5));
    ASSERT_EQ(take(), Strings{"meta_hover_started(one)"});
    if (!ClassDB::class_exists("SignalLog")) {
        ClassDB::register_class<SignalLog>();
    }
    SignalLog *clearing = memnew(SignalLog);
    clearing->on_delivery = [this]() { label->clear(); }; // frees the link about to be hovered
    clearing->listen(label, "meta_hover_ended");
    move(Vector2(25, 5));
    EXPECT_EQ(take(), Strings{"meta_hover_ended(one)"}); // no start for a freed link
    EXPECT_EQ(label->get_text(), "");
    memdelete(clearing);
}

TEST_F(RichTextInputTest, DraggingSelectsTheSameRangeEitherWay) {
    label->set_text("ab cd\nef");
    label->set_selection_enabled(true);
    EXPECT_EQ(label->get_focus_mode(), Control::FOCUS_ALL);
    settle();
    // From 'a' to 'c' (a point counts for a character once past its middle), then backwards.
    press(Vector2(5, 5), true);
    move(Vector2(37, 5));
    press(Vector2(37, 5), false);
    EXPECT_EQ(label->get_selected_text(), "ab c");
    press(Vector2(37, 5), true); // inside the selection: a drag attempt, released there deselects
    press(Vector2(37, 5), false);
    EXPECT_EQ(label->get_selected_text(), "");

    press(Vector2(16, 18), true); // 'f' on the second paragraph, back to 'b'
    move(Vector2(16, 5));
    EXPECT_EQ(label->get_selected_text(), "b cd\nef");
    press(Vector2(16, 5), false);

    press(Vector2(5, 5), true); // a click without motion selects nothing
    press(Vector2(5, 5), false);
    EXPECT_EQ(label->get_selected_text(), "");

    press(Vector2(37, 5), true, true); // a double click selects the word under it
    EXPECT_EQ(label->get_selected_text(), "cd");

    label->set_selection_enabled(false);
    EXPECT_EQ(label->get_selected_text(), "");
    EXPECT_EQ(label->get_focus_mode(), Control::FOCUS_NONE);
}

TEST_F(RichTextInputTest, CopyTakesTheSelectionAndAlwaysConsumesTheKey) {
    label->set_text("ab cd");
    label->set_selection_enabled(true);
    settle();
    OS::get_singleton()->set_clipboard("before");
    key(KEY_C, true); // nothing selected: the clipboard stays
    EXPECT_EQ(OS::get_singleton()->get_clipboard(), "before");
    press(Vector2(37, 5), true, true);
    key(KEY_C, true);
    EXPECT_EQ(OS::get_singleton()->get_clipboard(), "cd");
}

TEST_F(RichTextInputTest, ContentTallerThanTheLabelScrolls) {
    String text;
    for (int i = 0; i < 12; i++) {
        text += (i ? "\nline" : "line");
    }
    label->set_text(text);
    settle();
    VScrollBar *bar = label->get_v_scroll();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->is_visible());
    EXPECT_EQ(bar->get_max(), 12 * 13);
    EXPECT_EQ(bar->get_page(), 100);
    EXPECT_EQ(bar->get_rect().position.x, 100 - bar->get_combined_minimum_size().width);

    press(Vector2(5, 5), true, false, BUTTON_WHEEL_DOWN, 2); // an eighth of a page, rounded to the step
    EXPECT_EQ(bar->get_value(), 13);
    key(KEY_HOME);
    EXPECT_EQ(bar->get_value(), 0);
    key(KEY_DOWN);
    EXPECT_EQ(bar->get_value(), 12);
    label->scroll_to_line(3);
    EXPECT_EQ(bar->get_value(), 39);
    {
        ReportCounter reports;
        label->scroll_to_line(12);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(bar->get_value(), 39);
    }
    label->set_scroll_active(false); // no wheel while inactive
    press(Vector2(5, 5), true, false, BUTTON_WHEEL_DOWN);
    EXPECT_EQ(bar->get_value(), 39);
}

TEST_F(RichTextInputTest, FollowingKeepsTheViewAtTheBottom) {
    label->set_scroll_follow(true); // the bar is hidden: following at once
    for (int i = 0; i < 10; i++) {
        label->add_text("line");
        label->newline();
    }
    settle();
    VScrollBar *bar = label->get_v_scroll();
    EXPECT_EQ(bar->get_value(), 11 * 13 - 100);
    bar->set_value(0); // scrolled away: no longer following
    label->add_text("more");
    settle();
    EXPECT_EQ(bar->get_value(), 0);
}

TEST_F(RichTextInputTest, SettingsThatMeasureOrRefuse) {
    label->set_text("ab");
    EXPECT_EQ(label->get_minimum_size(), Size2());
    label->set_fit_content_height(true);
    EXPECT_EQ(label->get_minimum_size(), Size2(0, 13));
    EXPECT_TRUE(label->get_drag_data(Vector2()).get_type() == Variant::NIL); // no drag attempt

    Ref<RichTextEffect> effect;
    effect.instance();
    label->install_effect(Variant(static_cast<const Object *>(effect.ptr())));
    Array effects = label->get_effects();
    effects.clear(); // the label keeps its own list
    EXPECT_EQ(label->get_effects().size(), 1);
}

} // namespace
