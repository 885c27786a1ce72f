#include "scene/gui/spin_box.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/gui/popup_menu.h"
#include "core/os/keyboard.h"
#include "main/input_default.h"
#include "scene/main/timer.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

// The default theme: the line edit measures 106 x 24 at least and the "updown" icon is 16 wide,
// so a new spin box is at least 122 x 24.
class SpinBoxTest : public SceneTreeTest {
protected:
    SignalLog *log = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
    }
    void TearDown() override {
        memdelete(log);
        SceneTreeTest::TearDown();
    }

    SpinBox *spin_box(double p_value = 5) {
        SpinBox *s = memnew(SpinBox);
        root()->add_child(s);
        s->set_value(p_value);
        log->listen(s, "value_changed");
        return s;
    }
    static std::string shown(SpinBox *p_spin) { return text(p_spin->get_line_edit()->get_text()); }
    static void flush() { MessageQueue::get_singleton()->flush(); }
    static Ref<InputEventMouseButton> press(int p_button, float p_y, bool p_pressed = true) {
        Ref<InputEventMouseButton> b;
        b.instance();
        b->set_button_index(p_button);
        b->set_pressed(p_pressed);
        b->set_factor(1);
        b->set_position(Vector2(50, p_y));
        return b;
    }
    static Ref<InputEventKey> key(uint32_t p_scancode, uint32_t p_unicode = 0) {
        Ref<InputEventKey> k;
        k.instance();
        k->set_scancode(p_scancode);
        k->set_unicode(p_unicode);
        k->set_pressed(true);
        return k;
    }
};

TEST_F(SpinBoxTest, TextShowsTheStepsDecimals) {
    const struct {
        double step;
        double value;
        const char *text;
    } cases[] = {
        {1, 5, "5"},          {0.05, 1.23, "1.25"}, // snapped to the step, two decimals
        {0.5, 2.4, "2.5"},    {2.5, 7.4, "7.5"},
        {0, 1.0 / 3, "0.3333333333333333"}, // no step: sixteen decimals
    };
    for (const auto &c : cases) {
        SpinBox *s = spin_box(0);
        s->set_step(c.step);
        s->set_value(c.value);
        EXPECT_EQ(shown(s), c.text) << c.step;
    }
}

TEST_F(SpinBoxTest, EnteredTextIsEvaluatedBetweenPrefixAndSuffix) {
    SpinBox *s = spin_box(5);
    s->set_prefix("$");
    s->set_suffix("USD");
    EXPECT_EQ(shown(s), "$ 5 USD");
    const struct {
        const char *entered;
        double value;
        const char *text;
    } cases[] = {
        {"$ 2*4 USD", 8, "$ 8 USD"},
        {"2*4", 8, "$ 8 USD"},
        {"2*", 5, "2*"},           // does not parse: the typed text stays
        {"", 5, ""},               // neither does an empty text
        {"$5", 5, "$ 5 USD"},      // no space after the prefix: handed over whole, as input 5, which is missing
        {"null", 5, "$ 5 USD"},    // nil: the value stays, the text shows it again
        {"1/0", 5, "$ 5 USD"},     // fails when evaluated: nil too
        {"true", 1, "$ 1 USD"},
        {"500", 100, "$ 100 USD"}, // clamped to the maximum
    };
    for (const auto &c : cases) {
        s->set_value(5);
        s->get_line_edit()->set_text(c.entered);
        s->apply();
        EXPECT_EQ(s->get_value(), c.value) << c.entered;
        EXPECT_EQ(shown(s), c.text) << c.entered;
    }
}

TEST_F(SpinBoxTest, EnterAndFocusLossApplyTheTypedText) {
    SpinBox *s = spin_box(5);
    LineEdit *le = s->get_line_edit();
    le->grab_focus();
    le->select_all();
    le->_gui_input(key('7', '7'));
    le->_gui_input(key(KEY_ENTER));
    EXPECT_EQ(s->get_value(), 5); // deferred to the next flush
    flush();
    EXPECT_EQ(s->get_value(), 7);

    le->select_all();
    le->_gui_input(key('2', '2'));
    le->_gui_input(key('*', '*'));
    le->_gui_input(key('6', '6'));
    le->release_focus();
    flush();
    EXPECT_EQ(s->get_value(), 12);
    EXPECT_EQ(shown(s), "12");
    EXPECT_EQ(log->entries, (Strings{"value_changed(7)", "value_changed(12)"}));
}

TEST_F(SpinBoxTest, PressesStepJumpAndWheel) {
    SpinBox *s = spin_box(5);
    s->set_size(Size2(122, 24));
    // The line edit's 12 spaces of 4 (the built-in font) and margins of 5, beside the 16-pixel arrows.
    EXPECT_EQ(s->get_minimum_size(), Size2(74, 24));
    s->_gui_input(press(BUTTON_LEFT, 5)); // upper half
    s->_gui_input(press(BUTTON_LEFT, 5, false));
    EXPECT_EQ(s->get_value(), 6);
    EXPECT_TRUE(s->get_line_edit()->has_focus());
    s->_gui_input(press(BUTTON_LEFT, 12)); // the middle counts as the lower half
    s->_gui_input(press(BUTTON_LEFT, 12, false));
    EXPECT_EQ(s->get_value(), 5);
    s->_gui_input(press(BUTTON_WHEEL_UP, 12));
    EXPECT_EQ(s->get_value(), 6);
    s->_gui_input(press(BUTTON_RIGHT, 3));
    EXPECT_EQ(s->get_value(), 100);
    s->_gui_input(press(BUTTON_RIGHT, 20));
    EXPECT_EQ(s->get_value(), 0);

    s->get_line_edit()->release_focus();
    flush();
    s->_gui_input(press(BUTTON_WHEEL_UP, 12)); // the wheel needs the focus
    EXPECT_EQ(s->get_value(), 0);

    s->set_editable(false); // input ignored; values still set
    s->_gui_input(press(BUTTON_LEFT, 5));
    EXPECT_EQ(s->get_value(), 0);
    s->get_line_edit()->set_text("3");
    s->apply();
    EXPECT_EQ(s->get_value(), 3);
}

TEST_F(SpinBoxTest, AlignFollowsTheLineEdit) {
    SpinBox *s = spin_box();
    s->set_align(LineEdit::ALIGN_RIGHT);
    EXPECT_EQ(s->get_line_edit()->get_align(), LineEdit::ALIGN_RIGHT);
    ReportCounter reports;
    s->set_align(LineEdit::Align(4));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Index (int)p_align = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(s->get_align(), LineEdit::ALIGN_RIGHT);
}

TEST_F(SpinBoxTest, FocusLossToTheOpenMenuKeepsTheTypedText) {
    SpinBox *s = spin_box(5);
    LineEdit *le = s->get_line_edit();
    le->grab_focus();
    le->set_text("9");
    le->get_menu()->popup();
    le->release_focus();
    flush();
    EXPECT_EQ(s->get_value(), 5);
    EXPECT_EQ(shown(s), "9");
    le->get_menu()->hide();
    le->grab_focus();
    le->release_focus();
    flush();
    EXPECT_EQ(s->get_value(), 9);
}

TEST_F(SpinBoxTest, HeldPressRepeatsAndAVerticalDragChangesTheValue) {
    InputDefault *input = memnew(InputDefault);
    SpinBox *s = spin_box(5);
    s->set_size(Size2(122, 24));
    Timer *repeat = Object::cast_to<Timer>(s->get_child(1));
    ASSERT_NE(repeat, nullptr);
    s->_gui_input(press(BUTTON_LEFT, 5));
    EXPECT_EQ(s->get_value(), 6);
    EXPECT_FLOAT_EQ(repeat->get_wait_time(), 0.6f);
    EXPECT_TRUE(repeat->is_one_shot());

    // The button held in the input singleton, the pointer far below: each timeout steps down.
    Ref<InputEventMouseButton> held = press(BUTTON_LEFT, 500);
    held->set_position(Vector2(900, 500));
    held->set_global_position(Vector2(900, 500));
    input->parse_input_event(held);
    input->flush_buffered_events();
    s->_range_click_timeout();
    EXPECT_EQ(s->get_value(), 5);
    EXPECT_FLOAT_EQ(repeat->get_wait_time(), 0.075f);
    EXPECT_FALSE(repeat->is_one_shot());
    s->_range_click_timeout();
    EXPECT_EQ(s->get_value(), 4);

    // A drag starts past 2 pixels from the press; up raises the value by step x 0.01 x travel^1.8.
    const auto motion = [](float p_y, float p_relative_y) {
        Ref<InputEventMouseMotion> m;
        m.instance();
        m->set_button_mask(BUTTON_MASK_LEFT);
        m->set_position(Vector2(50, p_y));
        m->set_relative(Vector2(0, p_relative_y));
        return m;
    };
    s->_gui_input(motion(7, 2)); // 2 pixels: nothing yet
    s->_gui_input(motion(7, -10));
    EXPECT_EQ(s->get_value(), 4);
    s->_gui_input(motion(8, 3)); // starts the drag from 4
    s->_gui_input(motion(-2, -10)); // 0.01 x 10^1.8 = 0.63: rounds to 5
    EXPECT_EQ(s->get_value(), 5);
    s->_gui_input(motion(-22, -20)); // 0.01 x 30^1.8 = 4.56: rounds to 9
    EXPECT_EQ(s->get_value(), 9);
    s->_range_click_timeout(); // no step while a drag is on; the timer stops
    EXPECT_EQ(s->get_value(), 9);
    EXPECT_TRUE(repeat->is_stopped());
    s->_gui_input(press(BUTTON_LEFT, 5, false));
    s->_gui_input(motion(30, 40)); // released: no drag any more
    EXPECT_EQ(s->get_value(), 9);
    memdelete(input);
}

} // namespace
