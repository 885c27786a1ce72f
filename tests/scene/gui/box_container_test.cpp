/*
 * Checks how box containers measure and place their children, and how the base container queues
 * sorts and fits a child into a cell. Layout is deferred: changes queue a sort, and flush() runs
 * the message queue so that positions can be read afterwards. The row() helper builds a box,
 * flushes, copies the resulting spans and frees the box, which lets one table drive many layouts
 * in the same tree. The 4 in the expected numbers is the separation between neighbours.
 */
#include "scene/gui/box_container.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/gui/label.h"
#include "scene/gui/margin_container.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct Child {
    float min = 0;
    int flags = Control::SIZE_FILL;
    float ratio = 1;
};

struct Span {
    float from, length;
    bool operator==(const Span &p_other) const { return from == p_other.from && length == p_other.length; }
};

std::ostream &operator<<(std::ostream &p_out, const Span &p_span) {
    return p_out << p_span.from << "+" << p_span.length;
}

class BoxContainerTest : public SceneTreeTest {
protected:
    void flush() { MessageQueue::get_singleton()->flush(); }

    Control *control(const Size2 &p_min) {
        Control *c = memnew(Control);
        c->set_custom_minimum_size(p_min);
        return c;
    }

    // A row 100 x 10 (or p_width wide) with the children given, laid out; spans along x.
    std::vector<Span> row(const std::vector<Child> &p_children, BoxContainer::AlignMode p_align, int p_width = 100) {
        HBoxContainer *box = memnew(HBoxContainer);
        root()->add_child(box);
        box->set_size(Size2(p_width, 10));
        for (const Child &c : p_children) {
            Control *child = control(Size2(c.min, 1));
            child->set_h_size_flags(c.flags);
            child->set_stretch_ratio(c.ratio);
            box->add_child(child);
        }
        box->set_alignment(p_align);
        // Nothing is placed until the queued sort runs, so the spans must be read after this.
        flush();
        std::vector<Span> spans;
        for (int i = 0; i < box->get_child_count(); i++) {
            const Control *child = Object::cast_to<Control>(box->get_child(i));
            spans.push_back({child->get_position().x, child->get_size().x});
            EXPECT_EQ(child->get_size().y, 10);
        }
        // The spans are plain copies, so they outlive the box. Removing it keeps one case from
        // leaving its box in the tree for the next.
        root()->remove_child(box);
        memdelete(box);
        return spans;
    }
};

TEST_F(BoxContainerTest, RowsShareSpareLengthByRatioAndAlignWhenNothingStretches) {
    const int E = Control::SIZE_EXPAND_FILL;
    const int F = Control::SIZE_FILL;
    struct Case {
        const char *what;
        std::vector<Child> children;
        BoxContainer::AlignMode align;
        int width;
        std::vector<Span> spans;
    };
    // With separation 4, three equal children share 100 - 8 = 92, or 30.67 each: the first is cut
    // to 30 and its 0.67 carries on, so the next two get 31. A minimum of 60 exceeds that share,
    // so that child keeps 60 and the others split 32. Without stretching, 66 is left over:
    // centring starts at 33, end alignment at 66, and a spare of 67 also halves to 33. With ratio
    // 0 the child is centred at (100 - 10) / 2 = 45, yet still runs on to 100.
    const Case cases[] = {
            {"carry gives the second a pixel", {{10, E}, {20, E}, {10, E}}, BoxContainer::ALIGN_BEGIN, 100,
             {{0, 30}, {34, 31}, {69, 31}}},
            {"a child below its share drops out", {{10, E}, {60, E}, {10, E}}, BoxContainer::ALIGN_BEGIN, 100,
             {{0, 16}, {20, 60}, {84, 16}}},
            {"ratios 1 and 3", {{10, E, 1}, {20, E, 3}}, BoxContainer::ALIGN_BEGIN, 100, {{0, 24}, {28, 72}}},
            {"begin", {{10, F}, {20, F}}, BoxContainer::ALIGN_BEGIN, 100, {{0, 10}, {14, 20}}},
            {"center", {{10, F}, {20, F}}, BoxContainer::ALIGN_CENTER, 100, {{33, 10}, {47, 20}}},
            {"center, odd spare", {{10, F}, {20, F}}, BoxContainer::ALIGN_CENTER, 101, {{33, 10}, {47, 20}}},
            {"end", {{10, F}, {20, F}}, BoxContainer::ALIGN_END, 100, {{66, 10}, {80, 20}}},
            {"expand with ratio 0 snaps to the end", {{10, E, 0}}, BoxContainer::ALIGN_CENTER, 100, {{45, 55}}},
            // The last stretching child's cell is 84+16; a control never shrinks below its minimum.
            {"no spare room", {{80, F}, {50, E}}, BoxContainer::ALIGN_BEGIN, 100, {{0, 80}, {84, 50}}},
            {"alignment ignored once something stretches", {{10, E}, {20, F}}, BoxContainer::ALIGN_END, 100,
             {{0, 76}, {80, 20}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(row(c.children, c.align, c.width), c.spans) << c.what;
    }
}

TEST_F(BoxContainerTest, MinimumSizeCountsVisibleControlsWithSeparation) {
    HBoxContainer *hbox = memnew(HBoxContainer);
    VBoxContainer *vbox = memnew(VBoxContainer);
    root()->add_child(hbox);
    root()->add_child(vbox);
    // Both boxes get the same four children, so the two results differ only in which axis is
    // summed and which takes the largest value.
    for (BoxContainer *box : {(BoxContainer *)hbox, (BoxContainer *)vbox}) {
        box->add_child(control(Size2(30, 5)));
        box->add_child(control(Size2(20.9f, 12))); // counts as 20
        Control *hidden = control(Size2(100, 100));
        hidden->hide();
        box->add_child(hidden);
        box->add_child(memnew(Node2D));
    }
    // Along the box the two visible controls add up with one gap, 30 + 4 + 20 = 54 and 5 + 4 + 12
    // = 21; across it the larger one counts. The hidden control and the Node2D add neither length
    // nor a gap.
    EXPECT_EQ(hbox->get_minimum_size(), Size2(54, 12));
    EXPECT_EQ(vbox->get_minimum_size(), Size2(30, 21));

    // True asks for the spacer at the front, so it must turn up as child 0.
    vbox->add_spacer(true);
    Control *spacer = Object::cast_to<Control>(vbox->get_child(0));
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->get_v_size_flags(), Control::SIZE_EXPAND_FILL);
    EXPECT_EQ(spacer->get_h_size_flags(), Control::SIZE_FILL);
    EXPECT_EQ(spacer->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
    EXPECT_EQ(vbox->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
}

// Children wider than the int range count as its end, and two of them still add up: 2 × (2^31 - 1)
// + 4, which a float holds as 2^32; laid out, the second starts past the first.
TEST_F(BoxContainerTest, ChildrenPastTheIntRangeAddUp) {
    HBoxContainer *box = memnew(HBoxContainer);
    root()->add_child(box);
    Control *a = control(Size2(1e30f, 5));
    Control *b = control(Size2(1e30f, 5));
    box->add_child(a);
    box->add_child(b);
    EXPECT_EQ(box->get_minimum_size(), Size2(4294967296.0f, 5));
    flush();
    EXPECT_EQ(a->get_position().x, 0);
    EXPECT_EQ(b->get_position().x, 2147483648.0f); // 2^31 - 1 + 4 rounds to 2^31 as a float
}

TEST_F(BoxContainerTest, RequestsOfAFrameMakeOneSort) {
    // Counts the sorts logged since the log was last cleared, so a repeated 1 further down means
    // that nothing new ran.
    const auto sorts = [] { return event_log().filtered("sort").size(); };
    Container *empty = memnew(Container);
    (void)empty->connect("sort_children", logger, "on0", varray(String("sort")));
    empty->queue_sort();
    flush();
    EXPECT_EQ(sorts(), 0u); // outside the tree: nothing queued
    root()->add_child(empty);
    flush();
    EXPECT_EQ(sorts(), 1u);

    VBoxContainer *box = memnew(VBoxContainer);
    std::vector<Control *> children;
    for (int i = 0; i < 3; i++) {
        children.push_back(control(Size2(10, 10)));
        box->add_child(children.back());
    }
    root()->add_child(box);
    flush(); // settles the children's minimum sizes
    (void)box->connect("sort_children", logger, "on0", varray(String("sort")));
    // The listener is connected after the first layout, and the log is emptied of the earlier
    // container's entry, so the count covers just the changes below.
    event_log().clear();
    // Three flag changes and a resize fall between two flushes, yet make a single sort.
    for (Control *c : children) {
        c->set_h_size_flags(Control::SIZE_SHRINK_CENTER);
    }
    box->set_size(Size2(50, 200));
    flush();
    EXPECT_EQ(sorts(), 1u);
    box->add_child(memnew(Node2D)); // not a Control: no sort
    flush();
    EXPECT_EQ(sorts(), 1u);
    // Its y is one child and one gap down: 10 + 4 = 14.
    EXPECT_EQ(children[1]->get_position(), Point2(20, 14)); // centred across: floor((50 - 10) / 2)
}

TEST_F(BoxContainerTest, FitChildInRectAppliesSizeFlagsAndResetsTheTransform) {
    Container *container = memnew(Container);
    root()->add_child(container);
    Control *child = control(Size2(50, 10));
    container->add_child(child);
    struct Case {
        int h_flags;
        Rect2 cell;
        Rect2 placed;
    };
    // A child 50 wide in a cell 101 wide leaves 51 spare: centring halves that to 25.5 and rounds
    // down to 25, while the end flag wins over the centre flag and starts the child at 51. With no
    // flag it stays at the cell's start at its minimum size.
    const Case cases[] = {
            {Control::SIZE_SHRINK_CENTER, Rect2(0, 0, 101, 10), Rect2(25, 0, 50, 10)},
            {Control::SIZE_SHRINK_END | Control::SIZE_SHRINK_CENTER, Rect2(0, 0, 101, 10), Rect2(51, 0, 50, 10)},
            {0, Rect2(5, 0, 101, 10), Rect2(5, 0, 50, 10)},
            {Control::SIZE_FILL, Rect2(5, 0, 20, 10), Rect2(5, 0, 50, 10)}, // overflows from the start
    };
    for (const Case &c : cases) {
        child->set_h_size_flags(c.h_flags);
        // Spoils the anchor, rotation and scale again for each case, so the checks after the fit
        // prove that the call resets them.
        child->set_anchor(MARGIN_RIGHT, 1);
        child->set_rotation(1);
        child->set_scale(Vector2(2, 2));
        container->fit_child_in_rect(child, c.cell);
        EXPECT_EQ(Rect2(child->get_position(), child->get_size()), c.placed) << c.h_flags;
        EXPECT_EQ(child->get_anchor(MARGIN_RIGHT), 0);
        EXPECT_EQ(child->get_rotation(), 0);
        EXPECT_EQ(child->get_scale(), Vector2(1, 1));
    }

    Control *stranger = control(Size2(1, 1));
    root()->add_child(stranger);
    stranger->set_position(Point2(3, 3));
    ReportCounter reports;
    container->fit_child_in_rect(stranger, Rect2(0, 0, 10, 10));
    container->fit_child_in_rect(nullptr, Rect2());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_child->get_parent() != this\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!p_child\" is true.");
    EXPECT_EQ(stranger->get_position(), Point2(3, 3));
    EXPECT_EQ(container->get_configuration_warning(), "");
}

TEST_F(BoxContainerTest, ACaptionedChildSitsInAMarginContainerAfterItsLabel) {
    VBoxContainer *box = memnew(VBoxContainer);
    root()->add_child(box);
    box->add_child(memnew(Control)); // there before
    Control *section = memnew(Control);
    box->add_captioned_child("Section", section);
    ASSERT_EQ(box->get_child_count(), 3);
    Label *caption = Object::cast_to<Label>(box->get_child(1));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->get_text(), "Section");
    MarginContainer *margins = Object::cast_to<MarginContainer>(box->get_child(2));
    ASSERT_NE(margins, nullptr);
    // The child is handed to the margin container, so the box holds the label and the wrapper but
    // not the child itself.
    EXPECT_EQ(section->get_parent(), margins);
    EXPECT_EQ(margins->get_constant("margin_left"), 0);
    EXPECT_EQ(margins->get_v_size_flags(), Control::SIZE_FILL); // not expanding unless asked

    Control *grown = memnew(Control);
    box->add_captioned_child("Grown", grown, true);
    // The third argument makes the wrapper expand, so the flag is read from the parent and not
    // from the child.
    EXPECT_EQ(Object::cast_to<Control>(grown->get_parent())->get_v_size_flags(), Control::SIZE_EXPAND_FILL);
}

} // namespace
