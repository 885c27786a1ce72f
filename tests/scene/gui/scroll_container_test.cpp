#include "scene/gui/scroll_container.h"

#include <gtest/gtest.h>

#include "main/input_default.h"
#include "scene/gui/scroll_bar.h"
#include "tests/scene/gui/free_in_handler_test_utils.h"
#include "tests/scene/gui/range_controls_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A container 100 x 100 at the root's origin with an empty "bg" and bars 12 pixels across (no
// arrows, no minimum grabber length).
class ScrollContainerTest : public RangeControlsTest {
protected:
    ScrollContainer *scroll = nullptr;
    InputDefault *input = nullptr; // made by the touch tests

    void SetUp() override {
        RangeControlsTest::SetUp();
        build();
    }
    void build() {
        scroll = memnew(ScrollContainer);
        Ref<StyleBoxEmpty> none;
        none.instance();
        scroll->get_h_scrollbar()->add_style_override("scroll", box(2, 12, 0, 0, 0, 0));
        scroll->get_v_scrollbar()->add_style_override("scroll", box(12, 2, 0, 0, 0, 0));
        scroll->get_h_scrollbar()->add_style_override("grabber", none);
        scroll->get_v_scrollbar()->add_style_override("grabber", none);
        root()->add_child(scroll);
        scroll->set_size(Size2(100, 100));
        log->listen(scroll, "scroll_started");
        log->listen(scroll, "scroll_ended");
    }
    void TearDown() override {
        RangeControlsTest::TearDown();
        if (input) {
            memdelete(input);
        }
    }
    void touch_screen() {
        input = memnew(InputDefault);
        input->set_emulate_touch_from_mouse(true);
    }
    // Placement and bar fitting alternate through the message queue: a few rounds settle them.
    static void settle() {
        for (int i = 0; i < 4; i++) {
            flush();
        }
    }
    Control *content(const Size2 &p_min, int p_flags = Control::SIZE_FILL) {
        Control *c = memnew(Control);
        c->set_custom_minimum_size(p_min);
        c->set_h_size_flags(p_flags);
        c->set_v_size_flags(p_flags);
        scroll->add_child(c);
        settle();
        return c;
    }
    static Rect2 rect_of(const Control *p_control) { return Rect2(p_control->get_position(), p_control->get_size()); }
};

TEST_F(ScrollContainerTest, LargerContentShowsBothBarsWithoutOverlap) {
    Control *c = content(Size2(300, 200));
    HScrollBar *h = scroll->get_h_scrollbar();
    VScrollBar *v = scroll->get_v_scrollbar();
    EXPECT_EQ(scroll->get_content_min_size(), Size2(300, 200));
    EXPECT_TRUE(h->is_visible());
    EXPECT_TRUE(v->is_visible());
    EXPECT_DOUBLE_EQ(v->get_max(), 200);
    EXPECT_DOUBLE_EQ(v->get_page(), 88);
    EXPECT_DOUBLE_EQ(h->get_max(), 300);
    EXPECT_DOUBLE_EQ(h->get_page(), 88);
    EXPECT_EQ(h->get_margin(MARGIN_RIGHT), -12);
    EXPECT_EQ(v->get_margin(MARGIN_BOTTOM), -12);
    EXPECT_EQ(rect_of(h), Rect2(0, 88, 88, 12));
    EXPECT_EQ(rect_of(v), Rect2(88, 0, 12, 88));
    EXPECT_EQ(scroll->get_child(scroll->get_child_count() - 1), v); // the bars come last
    EXPECT_EQ(rect_of(c), Rect2(0, 0, 300, 200));
    EXPECT_EQ(scroll->get_minimum_size(), Size2(12, 12)); // both directions scroll: only the bars count

    scroll->set_v_scroll(50);
    scroll->set_h_scroll(1000); // clamped to 300 - 88
    settle();
    EXPECT_EQ(scroll->get_h_scroll(), 212);
    EXPECT_EQ(rect_of(c), Rect2(-212, -50, 300, 200));

    c->set_custom_minimum_size(Size2(150, 120)); // shrinking pulls the position back into range
    settle();
    EXPECT_EQ(scroll->get_h_scroll(), 62);
    EXPECT_EQ(scroll->get_v_scroll(), 32);
    EXPECT_EQ(c->get_position(), Point2(-62, -32));
}

TEST_F(ScrollContainerTest, SmallContentFillsOnlyWhenItExpands) {
    Control *expanding = content(Size2(50, 50), Control::SIZE_FILL | Control::SIZE_EXPAND);
    EXPECT_FALSE(scroll->get_h_scrollbar()->is_visible());
    EXPECT_FALSE(scroll->get_v_scrollbar()->is_visible());
    EXPECT_EQ(rect_of(expanding), Rect2(0, 0, 100, 100));
    EXPECT_EQ(scroll->get_minimum_size(), Size2());
    expanding->set_h_size_flags(Control::SIZE_FILL);
    expanding->set_v_size_flags(Control::SIZE_FILL);
    settle();
    EXPECT_EQ(rect_of(expanding), Rect2(0, 0, 50, 50));
}

TEST_F(ScrollContainerTest, DisabledDirectionTakesTheContentsSize) {
    Control *c = content(Size2(300, 200));
    scroll->set_enable_h_scroll(false);
    settle();
    // The content's width, plus the vertical bar that is still needed; the content never moves sideways.
    EXPECT_EQ(scroll->get_minimum_size(), Size2(312, 0));
    EXPECT_FALSE(scroll->get_h_scrollbar()->is_visible());
    scroll->get_h_scrollbar()->set_value(40);
    settle();
    EXPECT_EQ(c->get_position().x, 0);
}

TEST_F(ScrollContainerTest, WheelAndPanMoveTheShownBars) {
    Control *c = content(Size2(50, 300)); // only the vertical bar: page 100
    HScrollBar *h = scroll->get_h_scrollbar();
    VScrollBar *v = scroll->get_v_scrollbar();
    scroll->_gui_input(mouse(BUTTON_WHEEL_DOWN, true));
    EXPECT_DOUBLE_EQ(v->get_value(), 12.5);
    Ref<InputEventMouseButton> up = mouse(BUTTON_WHEEL_UP, true);
    up->set_factor(0.5f);
    scroll->_gui_input(up);
    EXPECT_DOUBLE_EQ(v->get_value(), 6.25);
    scroll->_gui_input(mouse(BUTTON_WHEEL_DOWN, false)); // released: nothing
    EXPECT_DOUBLE_EQ(v->get_value(), 6.25);

    c->set_custom_minimum_size(Size2(300, 300)); // both bars: pages 88
    settle();
    Ref<InputEventMouseButton> shifted = mouse(BUTTON_WHEEL_DOWN, true);
    shifted->set_shift(true);
    scroll->_gui_input(shifted);
    EXPECT_DOUBLE_EQ(h->get_value(), 11);
    EXPECT_DOUBLE_EQ(v->get_value(), 6.25);
    scroll->_gui_input(mouse(BUTTON_WHEEL_RIGHT, true));
    EXPECT_DOUBLE_EQ(h->get_value(), 22);
    scroll->_gui_input(mouse(BUTTON_WHEEL_LEFT, true));
    EXPECT_DOUBLE_EQ(h->get_value(), 11);
    Ref<InputEventPanGesture> pan;
    pan.instance();
    pan->set_delta(Vector2(-1, 2));
    scroll->_gui_input(pan);
    EXPECT_DOUBLE_EQ(h->get_value(), 0);
    EXPECT_DOUBLE_EQ(v->get_value(), 28.25);
    scroll->_gui_input(Ref<InputEvent>()); // nothing to scroll by
    EXPECT_TRUE(log->entries.empty());
}

TEST_F(ScrollContainerTest, TouchDragStartsPastTheDeadzoneAndGlides) {
    content(Size2(300, 300));
    HScrollBar *h = scroll->get_h_scrollbar();
    scroll->_gui_input(mouse(BUTTON_LEFT, true));
    scroll->_gui_input(motion(Vector2(), Vector2(-20, 0)));
    EXPECT_DOUBLE_EQ(h->get_value(), 0); // no touch screen: no drag
    EXPECT_TRUE(log->entries.empty());

    touch_screen();
    scroll->set_deadzone(10);
    scroll->_gui_input(mouse(BUTTON_LEFT, true));
    scroll->_gui_input(motion(Vector2(), Vector2(-6, 0)));
    EXPECT_DOUBLE_EQ(h->get_value(), 0);
    scroll->_gui_input(motion(Vector2(), Vector2(-6, 0))); // 12 > 10: only this motion's 6 count
    EXPECT_DOUBLE_EQ(h->get_value(), 6);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"scroll_started()"}));
    frame(); // samples 6 pixels per 1/60 s
    scroll->_gui_input(mouse(BUTTON_LEFT, false));
    frame();
    EXPECT_NEAR(h->get_value(), 12, 1e-3);
    EXPECT_EQ(log->entries.size(), 1u);
    for (int i = 0; i < 30 && scroll->is_physics_processing_internal(); i++) {
        frame(); // 360 px/s losing 1000 px/s each second: the glide ends in its 22nd step
    }
    EXPECT_FALSE(scroll->is_physics_processing_internal());
    EXPECT_GT(h->get_value(), 60);
    EXPECT_LT(h->get_value(), 90);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"scroll_started()", "scroll_ended()"}));
}

TEST_F(ScrollContainerTest, RestingFingerEndsTheDragOnRelease) {
    content(Size2(300, 300));
    touch_screen();
    scroll->_gui_input(mouse(BUTTON_LEFT, true));
    scroll->_gui_input(motion(Vector2(), Vector2(-5, 0)));
    for (int i = 0; i < 8; i++) {
        frame(); // past 0.1 s without motion the sampled speed falls to 0
    }
    const double at = scroll->get_h_scrollbar()->get_value();
    scroll->_gui_input(mouse(BUTTON_LEFT, false));
    EXPECT_EQ(log->entries, (std::vector<std::string>{"scroll_started()", "scroll_ended()"}));
    EXPECT_FALSE(scroll->is_physics_processing_internal());
    frame();
    EXPECT_DOUBLE_EQ(scroll->get_h_scrollbar()->get_value(), at);

    // Setting a position during a drag ends it the same way.
    scroll->_gui_input(mouse(BUTTON_LEFT, true));
    scroll->_gui_input(motion(Vector2(), Vector2(0, -4)));
    scroll->set_v_scroll(0);
    EXPECT_EQ(log->entries.size(), 4u);
    EXPECT_FALSE(scroll->is_physics_processing_internal());
}

TEST_F(ScrollContainerTest, EnsureControlVisibleScrollsFlushWithTheNearerEdge) {
    Control *c = content(Size2(300, 300));
    Control *low = memnew(Control);
    c->add_child(low);
    low->set_position(Point2(10, 130));
    low->set_size(Size2(20, 20));
    scroll->ensure_control_visible(low);
    EXPECT_EQ(scroll->get_v_scroll(), 62); // max(min(130, 0), 130 + 20 - 100 + 12)
    EXPECT_EQ(scroll->get_h_scroll(), 0);
    settle();
    EXPECT_EQ(low->get_global_rect(), Rect2(10, 68, 20, 20)); // ends just above the bar
    scroll->ensure_control_visible(low);
    EXPECT_EQ(scroll->get_v_scroll(), 62);

    Control *high = memnew(Control);
    c->add_child(high);
    high->set_position(Point2(10, 40));
    high->set_size(Size2(20, 20));
    scroll->ensure_control_visible(high); // at -22 on screen: flush with the top
    EXPECT_EQ(scroll->get_v_scroll(), 40);

    Control *outside = memnew(Control);
    root()->add_child(outside);
    ReportCounter reports;
    scroll->ensure_control_visible(outside);
    EXPECT_EQ(reports.count(), 1);
    scroll->ensure_control_visible(nullptr); // the walk reports the null first
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(scroll->get_v_scroll(), 40);
}

TEST_F(ScrollContainerTest, FollowFocusScrollsTheFocusedDescendantIntoView) {
    Control *c = content(Size2(300, 300));
    Control *field = memnew(Control);
    field->set_focus_mode(Control::FOCUS_ALL);
    c->add_child(field);
    field->set_position(Point2(10, 130));
    field->set_size(Size2(20, 20));
    field->grab_focus();
    EXPECT_EQ(scroll->get_v_scroll(), 0); // not following
    field->release_focus();
    scroll->set_follow_focus(true);
    field->grab_focus();
    EXPECT_EQ(scroll->get_v_scroll(), 62);
}

// The bars are ordinary children that a script can free or take: the container then drops the
// one that left, stops following it, and goes on with a fresh bar that joins its children.
TEST_F(ScrollContainerTest, ABarFreedOrTakenByAScriptIsReplaced) {
    Control *c = content(Size2(300, 200));
    VScrollBar *freed = scroll->get_v_scrollbar();
    memdelete(freed); // as a script's free() does
    VScrollBar *v = scroll->get_v_scrollbar();
    ASSERT_NE(v, freed);
    ASSERT_NE(v, nullptr);
    scroll->set_v_scroll(50); // before the new bar has joined: nothing reaches the freed one
    settle();
    EXPECT_EQ(v->get_parent(), scroll);
    EXPECT_EQ(text(String(v->get_name())), "_v_scroll");
    EXPECT_TRUE(v->is_visible());
    EXPECT_DOUBLE_EQ(v->get_max(), 200);
    EXPECT_EQ(scroll->get_v_scroll(), 50);
    EXPECT_EQ(c->get_position(), Point2(0, -50));

    HScrollBar *taken = scroll->get_h_scrollbar();
    scroll->remove_child(taken);
    settle();
    taken->set_value(30); // no longer the container's: the content stays
    settle();
    EXPECT_EQ(c->get_position(), Point2(0, -50));
    scroll->set_h_scroll(20);
    settle();
    EXPECT_EQ(scroll->get_h_scrollbar()->get_parent(), scroll);
    EXPECT_EQ(c->get_position(), Point2(-20, -50));
    memdelete(taken);

    // A script that frees the fresh bar too, before it joined, gets a third one.
    memdelete(scroll->get_v_scrollbar());
    VScrollBar *waiting = scroll->get_v_scrollbar();
    const ObjectID waiting_id = waiting->get_instance_id();
    memdelete(waiting);
    scroll->set_v_scroll(40);
    settle();
    v = scroll->get_v_scrollbar();
    EXPECT_NE(v->get_instance_id(), waiting_id);
    EXPECT_EQ(v->get_parent(), scroll);
    EXPECT_EQ(v->get_index(), 2); // the bars stay above the content, the vertical one last
    EXPECT_EQ(c->get_position(), Point2(-20, -40));

    // One that a script puts elsewhere before it joined is no longer the container's either: a
    // fresh bar with its range and value joins instead.
    memdelete(scroll->get_v_scrollbar());
    VScrollBar *moved = scroll->get_v_scrollbar();
    Control *elsewhere = memnew(Control);
    root()->add_child(elsewhere);
    elsewhere->add_child(moved);
    settle();
    v = scroll->get_v_scrollbar();
    EXPECT_NE(v, moved);
    EXPECT_EQ(v->get_parent(), scroll);
    EXPECT_EQ(v->get_value(), 40);
    moved->set_value(10);
    settle();
    EXPECT_EQ(c->get_position(), Point2(-20, -40));
    memdelete(elsewhere);

    // A container freed while its new bar still waits to join frees that bar as well.
    memdelete(scroll->get_v_scrollbar());
    memdelete(scroll);
    scroll = nullptr;
    settle();
}

} // namespace

// A handler that a setter, an input or a layout pass reaches through the bars' signals or the
// container's own can free the container. Nothing touches it afterwards (the sanitizer run shows no
// read of the freed container).
TEST_F(ScrollContainerTest, AHandlerThatFreesTheContainerEndsTheCallThatReachedIt) {
    touch_screen();
    Control *c = nullptr;
    struct Case {
        const char *name;
        std::function<void()> prepare; // before the handler is connected
        std::function<Object *()> source;
        const char *signal;
        std::function<void()> act;
    };
    const auto h = [&]() -> Object * { return scroll->get_h_scrollbar(); };
    const auto v = [&]() -> Object * { return scroll->get_v_scrollbar(); };
    const Case cases[] = {
            {"h scroll", nullptr, h, "value_changed", [&] { scroll->set_h_scroll(50); }},
            {"v scroll", nullptr, v, "value_changed", [&] { scroll->set_v_scroll(50); }},
            {"ensure visible", nullptr, h, "value_changed", [&] { scroll->ensure_control_visible(c); }},
            {"wheel", nullptr, v, "value_changed", [&] { scroll->_gui_input(mouse(BUTTON_WHEEL_DOWN, true)); }},
            {"pan", nullptr, h, "value_changed",
             [&] {
                 Ref<InputEventPanGesture> pan;
                 pan.instance();
                 pan->set_delta(Vector2(1, 1));
                 scroll->_gui_input(pan);
             }},
            {"touch drag", [&] { scroll->_gui_input(mouse(BUTTON_LEFT, true)); }, h, "value_changed",
             [&] { scroll->_gui_input(motion(Vector2(), Vector2(-20, -20))); }},
            {"drag released",
             [&] {
                 scroll->_gui_input(mouse(BUTTON_LEFT, true));
                 scroll->_gui_input(motion(Vector2(), Vector2(-20, 0)));
             },
             [&]() -> Object * { return scroll; }, "scroll_ended",
             [&] { scroll->_gui_input(mouse(BUTTON_LEFT, false)); }},
            {"bars fitted to grown content", nullptr, v, "changed",
             [&] {
                 c->set_custom_minimum_size(Size2(300, 400));
                 settle();
             }},
            {"bars placed", [&] { scroll->get_h_scrollbar()->add_style_override("scroll", box(2, 20, 0, 0, 0, 0)); },
             h, "item_rect_changed", [&] { (void)scroll->call("_update_scrollbar_position"); }},
    };
    for (const Case &k : cases) {
        if (scroll) {
            memdelete(scroll); // a case whose signal never came
        }
        build();
        c = content(Size2(300, 200)); // both bars show
        if (k.prepare) {
            k.prepare();
        }
        expect_free_in_handler_ends_call(scroll, k.source(), k.signal, k.act, k.name);
        settle(); // calls deferred to the freed container go nowhere
    }
}
