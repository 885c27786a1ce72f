/*
 * Checks where a split container puts its divider and its two children, given their minimum sizes,
 * expand flags, stretch ratios and the split offset, and how the mouse moves the divider. Layout
 * is deferred, so a test changes properties or sends events, calls flush() and then reads
 * positions. A drag changes the offset at once, and the next layout brings it back within bounds.
 * An even split of 200 with a divider of 12 lies at 94, the base from which many of the offsets
 * below are counted.
 */
#include "scene/gui/split_container.h"

#include <gtest/gtest.h>

#include "tests/scene/gui/range_controls_test_utils.h"

namespace {

// An HSplitContainer 200 x 100 with "separation" 12, a grabber 6 x 10 and "autohide" off.
class SplitContainerTest : public RangeControlsTest {
protected:
    // p_grabber is the icon's thickness along the split axis, so width and height swap for a
    // VSplitContainer. With autohide at 0 the grabber is drawn without the pointer over it, which
    // lets drawn_rects() see it in an untouched container.
    template <class T = HSplitContainer> T *split(const Size2 &p_size = Size2(200, 100), int p_grabber = 6) {
        T *s = in_tree<T>(p_size);
        s->add_constant_override("separation", 12);
        s->add_constant_override("autohide", 0);
        s->add_icon_override("grabber", std::is_same<T, VSplitContainer>::value ? blank_texture(10, p_grabber)
                                                                                 : blank_texture(p_grabber, 10));
        log->listen(s, "dragged");
        return s;
    }
    // The order of the calls decides which child is the first and which the second, because the
    // container takes its visible children in tree order.
    static Control *child(SplitContainer *p_split, const Size2 &p_min, int p_flags = Control::SIZE_EXPAND_FILL) {
        Control *c = memnew(Control);
        c->set_custom_minimum_size(p_min);
        c->set_h_size_flags(p_flags);
        c->set_v_size_flags(p_flags);
        p_split->add_child(c);
        return c;
    }
    static Rect2 rect_of(const Control *p_control) { return Rect2(p_control->get_position(), p_control->get_size()); }
};

TEST_F(SplitContainerTest, DividerFromMinimumSizesExpandFlagsAndOffset) {
    // The second child starts at the divider plus 12. The divider is the base plus the offset,
    // kept between the first child's minimum and the length - 12 - the second's minimum: for a
    // second minimum of 50 the upper bound is 200 - 12 - 50 = 138. When only the first child
    // expands, the base is that upper bound, 200 - 12 - 30 = 158. In the last row the upper bound
    // is 100 - 12 - 60 = 28, below the lower bound of 60, and the lower one wins.
    const struct {
        const char *name;
        float min1;
        int flags1;
        float min2;
        int flags2;
        int container_width;
        int offset;
        int divider;
        float second_x;
    } cases[] = {
        {"both expand: half minus half the divider", 0, Control::SIZE_EXPAND_FILL, 0, Control::SIZE_EXPAND_FILL, 200, 0, 94, 106},
        {"the offset shifts it", 0, Control::SIZE_EXPAND_FILL, 0, Control::SIZE_EXPAND_FILL, 200, 30, 124, 136},
        {"clamped by the first child's minimum", 50, Control::SIZE_EXPAND_FILL, 0, Control::SIZE_EXPAND_FILL, 200, -100, 50, 62},
        {"clamped by the second child's minimum", 0, Control::SIZE_EXPAND_FILL, 50, Control::SIZE_EXPAND_FILL, 200, 100, 138, 150},
        {"only the first expands", 0, Control::SIZE_EXPAND_FILL, 30, Control::SIZE_FILL, 200, 0, 158, 170},
        {"neither expands: the first's minimum, truncated", 40.6f, Control::SIZE_FILL, 0, Control::SIZE_FILL, 200, 0, 40, 52},
        {"crossing bounds: the first keeps its minimum", 60, Control::SIZE_EXPAND_FILL, 60, Control::SIZE_EXPAND_FILL, 100, 0, 60, 72},
    };
    for (const auto &c : cases) {
        HSplitContainer *s = split(Size2(c.container_width, 100));
        Control *first = child(s, Size2(c.min1, 0), c.flags1);
        Control *second = child(s, Size2(c.min2, 0), c.flags2);
        s->set_split_offset(c.offset);
        flush();
        EXPECT_EQ(s->get_divider_position(), c.divider) << c.name;
        EXPECT_EQ(first->get_position(), Point2()) << c.name;
        EXPECT_EQ(second->get_position(), Point2(c.second_x, 0)) << c.name;
        EXPECT_EQ(s->get_split_offset(), c.offset) << c.name; // kept unless a clamp is asked for
        memdelete(s);
    }
}

TEST_F(SplitContainerTest, ChildRectsAndPendingClamp) {
    HSplitContainer *s = split();
    Control *first = child(s, Size2(50, 0));
    Control *second = child(s, Size2());
    flush();
    EXPECT_EQ(rect_of(first), Rect2(0, 0, 94, 100));
    EXPECT_EQ(rect_of(second), Rect2(106, 0, 94, 100));
    s->set_split_offset(-100);
    // This only asks for the clamp; the layout run by the flush rewrites the offset.
    s->clamp_split_offset();
    flush();
    EXPECT_EQ(s->get_split_offset(), -44); // 50 - 94
    EXPECT_EQ(rect_of(first), Rect2(0, 0, 50, 100));

    s->set_collapsed(true); // the divider stays at its base; a clamp waits
    s->set_split_offset(500);
    s->clamp_split_offset();
    flush();
    EXPECT_EQ(s->get_divider_position(), 94);
    EXPECT_EQ(s->get_split_offset(), 500);
    // No new clamp is requested here: the one made while collapsed is still pending and cuts 500
    // down to 94.
    s->set_collapsed(false);
    flush();
    EXPECT_EQ(s->get_split_offset(), 94); // 200 - 0 - 12 - 94
    EXPECT_EQ(s->get_divider_position(), 188);

    // The same split turned by a quarter: 94 + 12 + 94 fills the height of 200.
    VSplitContainer *v = split<VSplitContainer>(Size2(100, 200));
    Control *top = child(v, Size2());
    Control *bottom = child(v, Size2());
    flush();
    EXPECT_EQ(rect_of(top), Rect2(0, 0, 100, 94));
    EXPECT_EQ(rect_of(bottom), Rect2(0, 106, 100, 94));
}

TEST_F(SplitContainerTest, StretchRatiosAddingUpToNothingSplitInHalves) {
    HSplitContainer *s = split();
    Control *first = child(s, Size2());
    Control *second = child(s, Size2());
    // Two ratios of 0 add up to 0, so a share computed from them would divide by zero; the
    // container splits evenly instead.
    first->set_stretch_ratio(0);
    second->set_stretch_ratio(0);
    flush();
    EXPECT_EQ(s->get_divider_position(), 94);
    EXPECT_EQ(second->get_position(), Point2(106, 0));
    // A full share of 200 less half the divider would be 194, and the upper bound 200 - 12 brings
    // it to 188.
    first->set_stretch_ratio(3); // a plain ratio still counts: 3 / 3 of the length
    flush();
    EXPECT_EQ(s->get_divider_position(), 188);
}

TEST_F(SplitContainerTest, MinimumSizeAddsTheDividerBetweenTwoVisibleChildren) {
    HSplitContainer *s = split();
    EXPECT_EQ(s->get_minimum_size(), Size2());
    child(s, Size2(40.7f, 20));
    EXPECT_EQ(s->get_minimum_size(), Size2(40, 20)); // one child: no divider
    // Stands between the two visible children, so it shows that hidden ones are skipped and the
    // next visible child becomes the second.
    Control *hidden = child(s, Size2(500, 500));
    hidden->hide();
    child(s, Size2(30.2f, 25.9f));
    child(s, Size2(900, 900)); // a third is never counted
    // Minimums add up along the split axis, while across it the larger one counts, here 25.9 over
    // 20.
    EXPECT_EQ(s->get_minimum_size(), Size2(82, 25)); // int(30.2 + (40 + 12)), int(25.9)

    VSplitContainer *v = split<VSplitContainer>(Size2(100, 200), 20);
    child(v, Size2(10, 5));
    child(v, Size2(30, 7));
    // Along the axis 5 + 20 + 7 = 32. Once the dragger is collapsed, separation and grabber both
    // drop out and 5 + 7 = 12 remains.
    EXPECT_EQ(v->get_minimum_size(), Size2(30, 32)); // the grabber's 20 beats the separation
    v->set_dragger_visibility(SplitContainer::DRAGGER_HIDDEN_COLLAPSED);
    EXPECT_EQ(v->get_minimum_size(), Size2(30, 12));
}

TEST_F(SplitContainerTest, WideGrabberWidensTheDividerButNotTheBand) {
    // The divider's thickness is the larger of separation and grabber, here 20, and it sets the
    // layout. The band that reacts to the mouse is only as thick as the separation, from 90 to
    // 102.
    HSplitContainer *s = split(Size2(200, 100), 20);
    child(s, Size2());
    Control *second = child(s, Size2());
    flush();
    EXPECT_EQ(s->get_divider_position(), 90); // 100 - 20 / 2
    EXPECT_EQ(second->get_position(), Point2(110, 0));
    EXPECT_EQ(drawn_rects(s), (std::vector<Rect2>{Rect2(86, 45, 20, 10)})); // 90 + (12 - 20) / 2
    EXPECT_EQ(s->get_cursor_shape(Point2(101, 50)), Control::CURSOR_HSPLIT);
    EXPECT_EQ(s->get_cursor_shape(Point2(105, 50)), Control::CURSOR_ARROW); // past the 12-pixel band
    // This point lies on the drawn grabber, which spans 86 to 106, but outside the band, so no
    // drag starts.
    s->_gui_input(mouse(BUTTON_LEFT, true, Vector2(105, 50)));
    EXPECT_FALSE(s->is_dragging());

    s->add_constant_override("autohide", 1); // drawn only while hovered or dragged
    EXPECT_TRUE(drawn_rects(s).empty());
    // Inside the band, so the motion counts as hovering and the grabber is drawn again.
    s->_gui_input(motion(Vector2(95, 50)));
    EXPECT_EQ(drawn_rects(s).size(), 1u);
}

TEST_F(SplitContainerTest, DraggingTheDividerReportsTheUnclampedOffset) {
    HSplitContainer *s = split();
    child(s, Size2());
    // The minimum of 50 gives the drag an upper bound to run into: 200 - 50 - 12 = 138.
    child(s, Size2(50, 0));
    flush();
    for (float edge : {94.0f, 106.0f}) { // the band's edges are outside it
        s->_gui_input(mouse(BUTTON_LEFT, true, Vector2(edge, 50)));
        EXPECT_FALSE(s->is_dragging()) << edge;
    }
    s->_gui_input(mouse(BUTTON_LEFT, true, Vector2(100, 50)));
    EXPECT_EQ(s->get_cursor_shape(Point2(0, 0)), Control::CURSOR_HSPLIT); // anywhere while dragging
    // The offset follows the distance from the press at 100, truncated: 30.7 becomes 30.
    s->_gui_input(motion(Vector2(130.7f, 50)));
    EXPECT_EQ(s->get_split_offset(), 30);
    flush();
    EXPECT_EQ(s->get_divider_position(), 124);
    s->_gui_input(motion(Vector2(300, 50)));
    // Read before the flush on purpose: until the layout runs, the offset holds the raw 300 - 100.
    EXPECT_EQ(s->get_split_offset(), 200);
    flush();
    EXPECT_EQ(s->get_split_offset(), 44); // clamped by the layout: 200 - 50 - 12 - 94
    EXPECT_EQ(s->get_divider_position(), 138);
    s->_gui_input(mouse(BUTTON_RIGHT, false, Vector2(300, 50))); // only the left release ends it
    EXPECT_TRUE(s->is_dragging());
    s->_gui_input(mouse(BUTTON_LEFT, false, Vector2(300, 50)));
    EXPECT_FALSE(s->is_dragging());
    // One signal for each motion, with the offset as dragged. The layout's correction to 44 emits
    // none.
    EXPECT_EQ(log->entries, (std::vector<std::string>{"dragged(30)", "dragged(200)"}));
}

TEST_F(SplitContainerTest, HiddenCollapsedDraggerTakesNoRoomAndIgnoresInput) {
    HSplitContainer *s = split();
    child(s, Size2());
    Control *second = child(s, Size2());
    s->set_dragger_visibility(SplitContainer::DRAGGER_HIDDEN_COLLAPSED);
    flush();
    // The divider has no thickness now, so the base is exactly 200 / 2 and the second child starts
    // right there.
    EXPECT_EQ(s->get_divider_position(), 100);
    EXPECT_EQ(second->get_position(), Point2(100, 0));
    EXPECT_TRUE(drawn_rects(s).empty());
    // One pixel past the divider, where a visible dragger's band would catch the press, so it is
    // the visibility that refuses it.
    s->_gui_input(mouse(BUTTON_LEFT, true, Vector2(101, 50)));
    EXPECT_FALSE(s->is_dragging());
    EXPECT_EQ(s->get_cursor_shape(Point2(101, 50)), Control::CURSOR_ARROW);
    s->set_dragger_visibility(SplitContainer::DraggerVisibility(7)); // acts as hidden: keeps the thickness
    flush();
    // The thickness of 12 is back, which puts the second child at 94 + 12.
    EXPECT_EQ(second->get_position(), Point2(106, 0));
    EXPECT_TRUE(drawn_rects(s).empty());
}

TEST_F(SplitContainerTest, OneVisibleChildCoversTheContainer) {
    HSplitContainer *s = split();
    Control *only = child(s, Size2());
    Control *hidden = child(s, Size2());
    hidden->hide();
    // The offset has no effect while a single child is visible: that child still gets the full
    // rectangle.
    s->set_split_offset(30);
    flush();
    EXPECT_EQ(rect_of(only), Rect2(0, 0, 200, 100));
    EXPECT_EQ(s->get_divider_position(), 0); // left as it was
    EXPECT_TRUE(drawn_rects(s).empty());
    // With the divider at 0, x = 5 would fall inside a 12-pixel band, so the press is refused for
    // want of a second visible child.
    s->_gui_input(mouse(BUTTON_LEFT, true, Vector2(5, 50)));
    EXPECT_FALSE(s->is_dragging());
}

} // namespace
