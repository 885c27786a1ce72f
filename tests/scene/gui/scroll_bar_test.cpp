#include "scene/gui/scroll_bar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/os/keyboard.h"
#include "main/input_default.h"
#include "tests/scene/gui/range_controls_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A horizontal bar 100 x 12: decrease arrow 6 wide, increase arrow 10 wide, a track whose margins
// take 3 + 5 pixels and a grabber of minimum length 8. The grabber's start thus travels
// 100 - 8 - 10 - 6 - 8 = 68 pixels. Range 0..100, page 25.
class ScrollBarTest : public RangeControlsTest {
protected:
    static void theme(ScrollBar *p_bar, bool p_vertical) {
        auto size = [&](int p_along, int p_across) {
            return p_vertical ? Size2(p_across, p_along) : Size2(p_along, p_across);
        };
        const Size2 track = size(8, 2);
        p_bar->add_style_override("scroll", p_vertical ? box(track.x, track.y, 1, 3, 1, 5) : box(track.x, track.y, 3, 1, 5, 1));
        p_bar->add_style_override("scroll_focus", p_vertical ? box(track.x, track.y, 1, 3, 1, 5) : box(track.x, track.y, 3, 1, 5, 1));
        const Size2 grabber = size(8, 2);
        for (const char *name : {"grabber", "grabber_highlight", "grabber_pressed"}) {
            p_bar->add_style_override(name, p_vertical ? box(grabber.x, grabber.y, 0, 4, 0, 4) : box(grabber.x, grabber.y, 4, 0, 4, 0));
        }
        for (const char *name : {"decrement", "decrement_highlight", "decrement_pressed"}) {
            const Size2 s = size(6, 12);
            p_bar->add_icon_override(name, blank_texture(s.x, s.y));
        }
        for (const char *name : {"increment", "increment_highlight", "increment_pressed"}) {
            const Size2 s = size(10, 12);
            p_bar->add_icon_override(name, blank_texture(s.x, s.y));
        }
    }
    template <class T> T *bar(double p_value = 40) {
        const bool vertical = std::is_same<T, VScrollBar>::value;
        T *b = in_tree<T>(vertical ? Size2(12, 100) : Size2(100, 12));
        theme(b, vertical);
        b->set_page(25);
        b->set_value(p_value);
        log->listen(b, "scrolling");
        return b;
    }
    // Presses the left button at p_along and releases it there.
    static void click(ScrollBar *p_bar, float p_along) {
        const Vector2 at = p_bar->get_orientation() == ScrollBar::VERTICAL ? Vector2(6, p_along) : Vector2(p_along, 6);
        p_bar->_gui_input(mouse(BUTTON_LEFT, true, at));
        p_bar->_gui_input(mouse(BUTTON_LEFT, false, at));
    }
};

TEST_F(ScrollBarTest, GrabberSizeAndPositionFollowPageAndValue) {
    HScrollBar *h = bar<HScrollBar>();
    EXPECT_EQ(h->get_minimum_size(), Size2(32, 12)); // 10 + 6 + 8 + 8; the increase icon's height
    EXPECT_DOUBLE_EQ(h->_min_grabber_length(), 8);
    EXPECT_DOUBLE_EQ(h->_track_length(), 68);
    EXPECT_DOUBLE_EQ(h->_grabber_length(), 25); // 25 / 100 of 68, plus 8
    EXPECT_NEAR(h->_grabber_start(), 27.2, 1e-5);
    // Decrease arrow, track between the arrows, increase arrow, then the grabber shifted by the
    // arrow and the track's left margin.
    const std::vector<Rect2> drawn = drawn_rects(h);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0], Rect2(0, 0, 6, 12));
    EXPECT_EQ(drawn[1], Rect2(6, 0, 84, 12));
    EXPECT_EQ(drawn[2], Rect2(90, 0, 10, 12));
    EXPECT_EQ(drawn[3], Rect2(6 + 3 + 27.2f, 0, 25, 12));

    VScrollBar *v = bar<VScrollBar>(75);
    EXPECT_EQ(v->get_minimum_size(), Size2(12, 32));
    const std::vector<Rect2> v_drawn = drawn_rects(v);
    ASSERT_EQ(v_drawn.size(), 4u);
    EXPECT_EQ(v_drawn[3], Rect2(0, 6 + 3 + 51, 12, 25)); // ratio 0.75 of 68

    h->set_max(0); // an empty range: no grabber length
    EXPECT_DOUBLE_EQ(h->_grabber_length(), 0);
}

TEST_F(ScrollBarTest, LeftClicksOnArrowsAndTrack) {
    // The grabber covers 33.2 .. 58.2 at value 40.
    const struct {
        const char *name;
        double step;
        float custom_step;
        double value;
        float at;
        double expected;
    } cases[] = {
        {"a new bar's step is 0", 0, -1, 40, 3, 40},
        {"decrease arrow by the step", 5, -1, 40, 3, 35},
        {"increase arrow by the step", 5, -1, 40, 95, 45},
        {"custom step 0 moves by 0", 5, 0, 40, 95, 40},
        {"custom step wins", 0, 7, 40, 95, 47},
        {"the step still snaps", 5, 7, 40, 95, 45},
        {"track before the grabber pages back", 0, -1, 40, 10, 15},
        {"paging back stops at the minimum", 0, -1, 10, 7, 0},
        {"track after the grabber pages forward", 0, -1, 40, 80, 65},
        {"paging forward stops at max - page", 0, -1, 60, 89, 75},
        {"on the grabber nothing moves", 0, -1, 40, 40, 40},
    };
    for (const auto &c : cases) {
        HScrollBar *h = bar<HScrollBar>();
        h->set_step(c.step);
        h->set_custom_step(c.custom_step);
        h->set_value(c.value);
        click(h, c.at);
        EXPECT_DOUBLE_EQ(h->get_value(), c.expected) << c.name;
        memdelete(h);
    }
}

TEST_F(ScrollBarTest, DraggingTheGrabberMovesByTrackRatio) {
    HScrollBar *h = bar<HScrollBar>();
    h->_gui_input(mouse(BUTTON_LEFT, true, Vector2(40, 6))); // 34 into the track, on the grabber
    h->_gui_input(motion(Vector2(57, 6)));                    // 17 of 68 pixels further: a quarter
    EXPECT_NEAR(h->get_value(), 65, 1e-4);
    h->_gui_input(motion(Vector2(300, 6)));
    EXPECT_DOUBLE_EQ(h->get_value(), 75);
    h->_gui_input(mouse(BUTTON_LEFT, false, Vector2(300, 6)));
    EXPECT_EQ(log->entries, (std::vector<std::string>{"scrolling()", "scrolling()", "scrolling()", "scrolling()"}));
    log->entries.clear();
    h->_gui_input(motion(Vector2(20, 6))); // no drag: only the hover part changes
    EXPECT_DOUBLE_EQ(h->get_value(), 75);
    EXPECT_EQ(h->get_hover_part(), ScrollBar::HOVER_TRACK);
    h->_gui_input(motion(Vector2(2, 6)));
    EXPECT_EQ(h->get_hover_part(), ScrollBar::HOVER_DECREMENT);
    EXPECT_TRUE(log->entries.empty());
}

TEST_F(ScrollBarTest, GrabberDragOnABarWithoutTrackKeepsTheValue) {
    HScrollBar *h = bar<HScrollBar>();
    h->set_size(Size2(32, 12)); // exactly its minimum: the grabber cannot travel
    ASSERT_DOUBLE_EQ(h->_track_length(), 0);
    h->_gui_input(mouse(BUTTON_LEFT, true, Vector2(6, 6)));
    h->_gui_input(motion(Vector2(6, 6))); // 0 / 0
    EXPECT_DOUBLE_EQ(h->get_value(), 40);
    h->_gui_input(motion(Vector2(20, 6))); // 14 / 0
    EXPECT_DOUBLE_EQ(h->get_value(), 40);
}

TEST_F(ScrollBarTest, WheelMovesAQuarterPageWhateverItsFactor) {
    HScrollBar *h = bar<HScrollBar>();
    h->set_page(20);
    Ref<InputEventMouseButton> down = mouse(BUTTON_WHEEL_DOWN, true);
    down->set_factor(3);
    h->_gui_input(down);
    EXPECT_DOUBLE_EQ(h->get_value(), 45);
    h->_gui_input(mouse(BUTTON_WHEEL_UP, true));
    h->_gui_input(mouse(BUTTON_WHEEL_UP, true));
    EXPECT_DOUBLE_EQ(h->get_value(), 35);
    h->_gui_input(mouse(BUTTON_WHEEL_UP, false)); // releases do nothing
    EXPECT_DOUBLE_EQ(h->get_value(), 35);
    h->set_page(0);
    h->_gui_input(mouse(BUTTON_WHEEL_DOWN, true));
    EXPECT_DOUBLE_EQ(h->get_value(), 35);
}

TEST_F(ScrollBarTest, ActionsFollowTheBarsAxis) {
    const struct {
        bool vertical;
        uint32_t scancode;
        double expected;
    } cases[] = {
        {false, KEY_LEFT, 35}, {false, KEY_RIGHT, 45}, {false, KEY_UP, 40},  {false, KEY_DOWN, 40},
        {true, KEY_LEFT, 40},  {true, KEY_RIGHT, 40},  {true, KEY_UP, 35},   {true, KEY_DOWN, 45},
        {false, KEY_HOME, 0},  {true, KEY_END, 75},    {false, KEY_A, 40},
    };
    for (const auto &c : cases) {
        ScrollBar *b = c.vertical ? static_cast<ScrollBar *>(bar<VScrollBar>()) : bar<HScrollBar>();
        b->set_step(5);
        b->_gui_input(key(c.scancode));
        EXPECT_DOUBLE_EQ(b->get_value(), c.expected) << c.vertical << " " << c.scancode;
        b->_gui_input(key(c.scancode, false)); // released: no action
        EXPECT_DOUBLE_EQ(b->get_value(), c.expected) << c.vertical << " " << c.scancode;
        memdelete(b);
    }
    // Every key event announces scrolling, even one that no action takes.
    EXPECT_EQ(log->entries.size(), 2 * (sizeof(cases) / sizeof(cases[0])));
}

TEST_F(ScrollBarTest, SmoothPageJumpsRunAtFiveHundredUnitsPerSecond) {
    HScrollBar *h = bar<HScrollBar>(0);
    h->set_max(400);
    h->set_page(100);
    h->enable_smooth_scroll(true);
    // Grabber at 0 .. 25 of 68 pixels (page a quarter): a press past it pages forward twice.
    click(h, 80);
    click(h, 80);
    EXPECT_DOUBLE_EQ(h->get_value(), 0); // nothing moves until the physics steps
    EXPECT_TRUE(h->is_physics_processing_internal());
    for (int i = 0; i < 23; i++) {
        frame();
    }
    EXPECT_LT(h->get_value(), 200); // the second jump went on from the first's target
    EXPECT_GT(h->get_value(), 190);
    frame();
    EXPECT_DOUBLE_EQ(h->get_value(), 200);
    EXPECT_FALSE(h->is_physics_processing_internal());

    h->set_value(0);
    click(h, 80);
    for (int i = 0; i < 11; i++) {
        frame();
    }
    EXPECT_NEAR(h->get_value(), 11 * 500.0 / 60, 1e-3);
    frame(); // the 12th step lands exactly
    EXPECT_DOUBLE_EQ(h->get_value(), 100);
}

TEST_F(ScrollBarTest, DragNodeTouchDragsAndCoasts) {
    InputDefault *input = memnew(InputDefault);
    VScrollBar *v = bar<VScrollBar>(50);
    v->set_max(1000);
    Control *pad = in_tree<Control>(Size2(100, 100));
    pad->set_name("Pad");
    v->attach_drag_node(NodePath("../Pad"));
    EXPECT_EQ(v->get_drag_node(), pad);
    auto feed = [&](const Ref<InputEvent> &p_event) { (void)pad->emit_signal("gui_input", Variant(p_event.ptr())); };

    // Without a touch screen the drag node changes nothing.
    feed(mouse(BUTTON_LEFT, true));
    feed(motion(Vector2(), Vector2(0, 30)));
    feed(mouse(BUTTON_LEFT, false));
    EXPECT_DOUBLE_EQ(v->get_value(), 50);

    input->set_emulate_touch_from_mouse(true);
    feed(mouse(BUTTON_LEFT, true));
    feed(motion(Vector2(), Vector2(0, 30))); // the pointer moves down: the value falls
    EXPECT_DOUBLE_EQ(v->get_value(), 20);
    frame(); // samples -30 per 1/60 s
    feed(mouse(BUTTON_LEFT, false));
    frame(); // 20 - 30 would pass 0: the coast stops there
    EXPECT_DOUBLE_EQ(v->get_value(), 0);
    EXPECT_FALSE(v->is_physics_processing_internal());

    // Upwards by 6: 360 units per second, losing 1000 / 60 in every step, gone in the 22nd.
    feed(mouse(BUTTON_LEFT, true));
    feed(motion(Vector2(), Vector2(0, -6)));
    frame();
    feed(mouse(BUTTON_LEFT, false));
    frame();
    EXPECT_NEAR(v->get_value(), 12, 1e-3);
    for (int i = 0; i < 20; i++) {
        frame();
    }
    EXPECT_TRUE(v->is_physics_processing_internal());
    frame();
    EXPECT_FALSE(v->is_physics_processing_internal());

    // A drag node that leaves the tree lets the bar go.
    root()->remove_child(pad);
    EXPECT_EQ(v->get_drag_node(), nullptr);
    memdelete(pad);
    memdelete(input);
}

TEST_F(ScrollBarTest, HandlerFreeingTheBarEndsTheInput) {
    HScrollBar *h = bar<HScrollBar>();
    const ObjectID id = h->get_instance_id();
    log->on_delivery = [&]() { memdelete(h); };
    h->_gui_input(mouse(BUTTON_LEFT, true, Vector2(95, 6))); // would go on to the increase arrow
    log->on_delivery = nullptr;
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"scrolling()"}));
}

TEST_F(ScrollBarTest, NullEventIsReported) {
    HScrollBar *h = bar<HScrollBar>();
    ReportCounter reports;
    h->_gui_input(Ref<InputEvent>());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_TRUE(log->entries.empty());
}

} // namespace
