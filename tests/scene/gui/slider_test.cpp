/*
 * Drives HSlider and VSlider by passing events straight to _gui_input, then checks the value, the
 * drag signals and the drawn rectangles. Each test gets its sliders from slider<T>(), which fixes
 * the geometry so that the expected numbers can be worked out from a travel of 90 pixels. The
 * signals of all sliders in a test go into one log in order, so expectations on it cover every
 * slider made so far.
 */
#include "scene/gui/slider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/os/keyboard.h"
#include "tests/scene/gui/range_controls_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// An HSlider 100 x 20 (or a VSlider 20 x 100): a groove 6 thick, a grabber 10 long and 16 across
// (the disabled one 12 long), ticks 4 x 8; range 0..100 with step 1, value 40. The grabber's
// travel is 100 - 10 = 90 pixels.
class SliderTest : public RangeControlsTest {
protected:
    // The local size() swaps the two lengths for a VSlider, so one set of numbers along and across
    // the slider serves both directions.
    template <class T> T *slider(int p_ticks = 0, bool p_on_borders = false) {
        const bool vertical = std::is_same<T, VSlider>::value;
        T *s = in_tree<T>(vertical ? Size2(20, 100) : Size2(100, 20));
        auto size = [&](int p_along, int p_across) {
            return vertical ? Size2(p_across, p_along) : Size2(p_along, p_across);
        };
        const Size2 groove = size(4, 6);
        for (const char *name : {"slider", "grabber_area", "grabber_area_highlight"}) {
            s->add_style_override(name, box(groove.x, groove.y, 2, 2, 2, 2));
        }
        const Size2 grabber = size(10, 16);
        s->add_icon_override("grabber", blank_texture(grabber.x, grabber.y));
        // Same size as the normal grabber, so a highlighted slider keeps the geometry and the
        // expected values.
        s->add_icon_override("grabber_highlight", blank_texture(grabber.x, grabber.y));
        // Longer than the other two, so the drawn rectangle reveals which icon is in use.
        const Size2 disabled = size(12, 16);
        s->add_icon_override("grabber_disabled", blank_texture(disabled.x, disabled.y));
        const Size2 tick = size(4, 8);
        s->add_icon_override("tick", blank_texture(tick.x, tick.y));
        s->set_value(40);
        s->set_ticks(p_ticks);
        s->set_ticks_on_borders(p_on_borders);
        log->listen(s, "drag_started");
        log->listen(s, "drag_ended");
        return s;
    }
};

TEST_F(SliderTest, DrawsGrooveFillTicksAndGrabber) {
    HSlider *h = slider<HSlider>(3);
    EXPECT_EQ(h->get_minimum_size(), Size2(4, 16)); // the groove's length, the grabber's height
    // The rectangles come in drawing order, with the grabber last and so on top. Groove and
    // grabber are centred across the slider: (20 - 6) / 2 = 7 and (20 - 16) / 2 = 2. Of the three
    // ticks only the middle one appears, since the ends are off by default.
    EXPECT_EQ(drawn_rects(h), (std::vector<Rect2>{
                                  Rect2(0, 7, 100, 6),  // groove
                                  Rect2(0, 7, 41, 6),   // filled to the grabber's centre: 36 + 5
                                  Rect2(48, 7, 4, 8),   // the middle tick: 90 / 2 + (5 - 2)
                                  Rect2(36, 2, 10, 16), // grabber at 0.4 of 90
                              }));

    VSlider *v = slider<VSlider>(3);
    EXPECT_EQ(v->get_minimum_size(), Size2(16, 4));
    // The ratio counts from the bottom: the grabber starts at 90 - 36 = 54, its centre is at 59,
    // and the fill covers the remaining 41 pixels.
    EXPECT_EQ(drawn_rects(v), (std::vector<Rect2>{
                                  Rect2(7, 0, 6, 100),
                                  Rect2(7, 59, 6, 41), // from the bottom (the minimum) up
                                  Rect2(7, 48, 8, 4),
                                  Rect2(2, 54, 16, 10),
                              }));

    v->set_editable(false);
    // A grabber of 12 leaves a travel of 88, so it starts at 88 - 0.4 * 88 = 52.8, truncated to
    // 52.
    EXPECT_EQ(drawn_rects(v).back(), Rect2(2, 52, 16, 12)); // the disabled grabber
}

TEST_F(SliderTest, TicksSkipTheEndsUnlessOnBorders) {
    // Tick i of n stands at i * 90 / (n - 1) + 3, where 3 is half the grabber minus half the tick.
    // For n = 4 that gives 3, 33, 63 and 93, of which the first and last need on_borders. Counts
    // below 2 draw nothing, so n - 1 is never zero or negative as a divisor.
    const struct {
        int count;
        bool on_borders;
        std::vector<float> xs;
    } cases[] = {
        {0, false, {}},      {1, true, {}},        {2, false, {}},         {2, true, {3, 93}},
        {3, false, {48}},    {3, true, {3, 48, 93}}, {4, false, {33, 63}}, {-5, true, {}},
    };
    for (const auto &c : cases) {
        HSlider *h = slider<HSlider>(c.count, c.on_borders);
        std::vector<float> xs;
        for (const Rect2 &r : drawn_rects(h)) {
            // Ticks are recognised by their size, which neither groove, fill nor grabber shares.
            if (r.size == Size2(4, 8)) {
                xs.push_back(r.position.x);
            }
        }
        EXPECT_EQ(xs, c.xs) << c.count << " " << c.on_borders;
        memdelete(h);
    }
}

// Every tick is drawn: a count past the bound is refused and the slider keeps its ticks.
TEST_F(SliderTest, ATickCountPastTheBoundIsRefused) {
    HSlider *h = slider<HSlider>(3, false);
    ReportCounter reports;
    h->set_ticks(2000000000);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "A slider draws at most 4096 ticks.");
    EXPECT_EQ(h->get_ticks(), 3);
    // The bound itself is accepted and adds no second report.
    h->set_ticks(Slider::MAX_TICKS);
    EXPECT_EQ(h->get_ticks(), 4096);
    EXPECT_EQ(reports.count(), 1);
    memdelete(h);
}

TEST_F(SliderTest, PressJumpsToThePointerAndDragFollows) {
    HSlider *h = slider<HSlider>();
    // The pointer is truncated to whole pixels: (60 - 5) / 90 gives 61.1 and so 61, while 60.7
    // would have given 62.
    h->_gui_input(mouse(BUTTON_LEFT, true, Vector2(60.7f, 10))); // (60 - 5) / 90
    EXPECT_DOUBLE_EQ(h->get_value(), 61);
    // A drag adds the distance from the press to the value at the press: 78 - 60 = 18 pixels are
    // 20 units, and 61 + 20 = 81.
    h->_gui_input(motion(Vector2(78, 10))); // 18 of 90 further
    EXPECT_DOUBLE_EQ(h->get_value(), 81);
    h->_gui_input(mouse(BUTTON_LEFT, false, Vector2(78, 10)));
    h->_gui_input(motion(Vector2(10, 10))); // no drag any more
    EXPECT_DOUBLE_EQ(h->get_value(), 81);
    h->_gui_input(mouse(BUTTON_LEFT, true, Vector2(77.9f, 10))); // (77 - 5) / 90
    h->_gui_input(mouse(BUTTON_LEFT, false, Vector2(77.9f, 10)));
    EXPECT_DOUBLE_EQ(h->get_value(), 80);
    // The argument of drag_ended tells whether the value changed after the press. The second press
    // itself moved it from 81 to 80, but no motion followed, so it reports False.
    EXPECT_EQ(log->entries,
              (std::vector<std::string>{"drag_started()", "drag_ended(True)", "drag_started()", "drag_ended(False)"}));

    VSlider *v = slider<VSlider>();
    // 1 - 25 / 90 is 0.722, so the value becomes 72. Moving up 18 pixels then adds 20.
    v->_gui_input(mouse(BUTTON_LEFT, true, Vector2(10, 30))); // 1 - (30 - 5) / 90
    EXPECT_DOUBLE_EQ(v->get_value(), 72);
    v->_gui_input(motion(Vector2(10, 12))); // upwards is towards the maximum
    EXPECT_DOUBLE_EQ(v->get_value(), 92);
    v->hide(); // ends the drag without a signal
    v->show();
    v->_gui_input(motion(Vector2(10, 90)));
    EXPECT_DOUBLE_EQ(v->get_value(), 92);
    // The four entries of the first slider plus the drag_started of this one; hiding added no
    // drag_ended.
    EXPECT_EQ(log->entries.size(), 5u);
}

TEST_F(SliderTest, SliderNoLongerThanItsGrabberNeverTakesANanValue) {
    HSlider *h = slider<HSlider>();
    // The minimum length is only 4, so this size is accepted and leaves a travel of 10 - 10 = 0.
    h->set_size(Size2(10, 20));
    h->_gui_input(mouse(BUTTON_LEFT, true, Vector2(5, 10))); // 0 / 0 without the guard
    h->_gui_input(motion(Vector2(9, 10)));
    h->_gui_input(mouse(BUTTON_LEFT, false, Vector2(9, 10)));
    EXPECT_DOUBLE_EQ(h->get_value(), 40);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"drag_started()", "drag_ended(False)"}));
}

TEST_F(SliderTest, WheelStepsAndTakesFocusWhileScrollable) {
    HSlider *h = slider<HSlider>();
    h->_gui_input(mouse(BUTTON_WHEEL_UP, true));
    EXPECT_DOUBLE_EQ(h->get_value(), 41);
    EXPECT_TRUE(h->has_focus());
    h->_gui_input(mouse(BUTTON_WHEEL_DOWN, true));
    h->_gui_input(mouse(BUTTON_WHEEL_DOWN, true));
    EXPECT_DOUBLE_EQ(h->get_value(), 39);
    // Focus is dropped here so that the check below can tell whether the refused wheel event took
    // it back.
    h->release_focus();
    h->set_scrollable(false);
    h->_gui_input(mouse(BUTTON_WHEEL_UP, true));
    EXPECT_DOUBLE_EQ(h->get_value(), 39);
    EXPECT_FALSE(h->has_focus());
    h->set_scrollable(true);
    // With a step of 0 the wheel has nothing to add, so the value stays even though scrolling is
    // on again.
    h->set_step(0);
    h->_gui_input(mouse(BUTTON_WHEEL_UP, true));
    EXPECT_DOUBLE_EQ(h->get_value(), 39);
}

TEST_F(SliderTest, KeysFollowTheAxisAndEditableGatesEverything) {
    // Arrow keys work only along the slider's own axis, so the crosswise ones leave the value at
    // 40. Home and End go to the minimum and maximum.
    const struct {
        bool vertical;
        bool editable;
        uint32_t scancode;
        double expected;
    } cases[] = {
        {false, true, KEY_LEFT, 39}, {false, true, KEY_RIGHT, 41}, {false, true, KEY_UP, 40},
        {false, true, KEY_DOWN, 40}, {true, true, KEY_UP, 41},     {true, true, KEY_DOWN, 39},
        {true, true, KEY_LEFT, 40},  {true, true, KEY_RIGHT, 40},  {false, true, KEY_HOME, 0},
        {true, true, KEY_END, 100},  {false, false, KEY_RIGHT, 40}, {true, false, KEY_HOME, 40},
    };
    for (const auto &c : cases) {
        // The cast gives the conditional expression a common type, since VSlider * and HSlider *
        // do not convert to each other.
        Slider *s = c.vertical ? static_cast<Slider *>(slider<VSlider>()) : slider<HSlider>();
        s->set_editable(c.editable);
        s->_gui_input(key(c.scancode));
        EXPECT_DOUBLE_EQ(s->get_value(), c.expected) << c.vertical << " " << c.editable << " " << c.scancode;
        memdelete(s);
    }
    HSlider *locked = slider<HSlider>();
    locked->set_editable(false);
    // On an editable slider this press would jump to (90 - 5) / 90, which is 94.
    locked->_gui_input(mouse(BUTTON_LEFT, true, Vector2(90, 10)));
    locked->_gui_input(mouse(BUTTON_WHEEL_UP, true));
    EXPECT_DOUBLE_EQ(locked->get_value(), 40);
    // The loop's sliders wrote to the same log, so this also shows that keys emit no drag signals.
    EXPECT_TRUE(log->entries.empty());
}

TEST_F(SliderTest, NullEventIsReported) {
    HSlider *h = slider<HSlider>();
    ReportCounter reports;
    // The handler must report the empty reference once and return without using it.
    h->_gui_input(Ref<InputEvent>());
    EXPECT_EQ(reports.count(), 1);
}

} // namespace
