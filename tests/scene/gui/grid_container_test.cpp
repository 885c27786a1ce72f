// GridContainer: cells row by row, column widths and row heights from the children's minimum
// sizes, expanded lines sharing the free space with the leftover pixels going to the first ones.
#include "scene/gui/grid_container.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class GridContainerTest : public SceneTreeTest {
protected:
    GridContainer *grid = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        grid = memnew(GridContainer);
        root()->add_child(grid);
        grid->add_constant_override("hseparation", 4);
        grid->add_constant_override("vseparation", 6);
    }
    void layout(const Size2 &p_size) {
        grid->set_size(p_size);
        MessageQueue::get_singleton()->flush();
    }
    Control *cell(const Size2 &p_min, int p_h_flags = Control::SIZE_FILL, int p_v_flags = Control::SIZE_FILL) {
        Control *c = memnew(Control);
        c->set_custom_minimum_size(p_min);
        c->set_h_size_flags(p_h_flags);
        c->set_v_size_flags(p_v_flags);
        grid->add_child(c);
        return c;
    }
    static Rect2 rect_of(const Control *p_control) { return Rect2(p_control->get_position(), p_control->get_size()); }
};

TEST_F(GridContainerTest, ANewGridHasOneColumnAndLetsTheMousePass) {
    EXPECT_EQ(grid->get_columns(), 1);
    EXPECT_EQ(grid->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
    EXPECT_EQ(grid->get_minimum_size(), Size2()); // no child
    ReportCounter reports;
    grid->set_columns(0);
    EXPECT_EQ(reports.last().error, "Condition \"p_columns < 1\" is true.");
    EXPECT_EQ(grid->get_columns(), 1);
}

// Free width 100 - 2 × 4 = 92 over three expanded columns: 30 each and 2 pixels left, which go to
// the first two columns.
TEST_F(GridContainerTest, ExpandedColumnsShareTheFreeWidthWithTheFirstOnesTakingTheLeftover) {
    grid->set_columns(3);
    Control *a = cell(Size2(0, 10), Control::SIZE_EXPAND_FILL);
    Control *b = cell(Size2(0, 10), Control::SIZE_EXPAND_FILL);
    Control *c = cell(Size2(0, 10), Control::SIZE_EXPAND_FILL);
    layout(Size2(100, 40));
    EXPECT_EQ(rect_of(a), Rect2(0, 0, 31, 10));
    EXPECT_EQ(rect_of(b), Rect2(35, 0, 31, 10));
    EXPECT_EQ(rect_of(c), Rect2(70, 0, 30, 10));
}

// Columns that hold no child count as expanded: a lone expanding child gets a third of the width
// (33 and the one leftover pixel); without the flag it keeps its minimum width.
TEST_F(GridContainerTest, EmptyColumnsCountAsExpanded) {
    grid->set_columns(3);
    Control *only = cell(Size2(20, 10), Control::SIZE_EXPAND_FILL);
    layout(Size2(100, 40));
    EXPECT_EQ(rect_of(only), Rect2(0, 0, 34, 10));
    only->set_h_size_flags(Control::SIZE_FILL);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(rect_of(only), Rect2(0, 0, 20, 10));
}

// A billion columns lay out as fast as three: the empty ones are counted, not listed. Free width
// 100 over 10^9 expanded columns: the 20-wide child cannot take its share and keeps its minimum;
// a child without a minimum gets 100 / 10^9, truncated to 0, plus the one leftover pixel it is
// first in line for.
TEST_F(GridContainerTest, AHugeColumnCountCostsNoMoreThanItsChildren) {
    grid->set_columns(1000000000);
    Control *only = cell(Size2(20, 10), Control::SIZE_EXPAND_FILL);
    layout(Size2(100, 40));
    EXPECT_EQ(rect_of(only), Rect2(0, 0, 20, 10));
    only->set_custom_minimum_size(Size2(0, 10));
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(rect_of(only), Rect2(0, 0, 1, 10));
    EXPECT_EQ(grid->get_minimum_size(), Size2(0, 10));
}

// Free width 100 - 4 = 96, share 48: the 60-wide column cannot expand and drops out, leaving 36
// for the other.
TEST_F(GridContainerTest, AnExpandedColumnWiderThanItsShareDropsOut) {
    grid->set_columns(2);
    Control *wide = cell(Size2(60, 10), Control::SIZE_EXPAND_FILL);
    Control *narrow = cell(Size2(10, 10), Control::SIZE_EXPAND_FILL);
    layout(Size2(100, 40));
    EXPECT_EQ(rect_of(wide), Rect2(0, 0, 60, 10));
    EXPECT_EQ(rect_of(narrow), Rect2(64, 0, 36, 10));
}

// Rows: heights from the tallest child, offsets with the separation; a hidden child and a plain
// node take no cell but still count for the separations taken off the free height.
TEST_F(GridContainerTest, RowsStackAndEveryChildNodeCountsForTheSeparations) {
    grid->set_columns(2);
    Control *a = cell(Size2(10, 20));
    Control *b = cell(Size2(30, 5));
    Control *c = cell(Size2(7, 8));
    layout(Size2(100, 100));
    EXPECT_EQ(rect_of(a), Rect2(0, 0, 10, 20));
    EXPECT_EQ(rect_of(b), Rect2(14, 0, 30, 20));
    EXPECT_EQ(rect_of(c), Rect2(0, 26, 10, 8));
    EXPECT_EQ(grid->get_minimum_size(), Size2(10 + 30 + 4, 20 + 8 + 6));

    grid->set_columns(1);
    c->set_v_size_flags(Control::SIZE_EXPAND_FILL);
    a->hide();
    b->hide();
    grid->add_child(memnew(Node));
    layout(Size2(100, 100));
    // Four child nodes in one column: three separations off the height, the expanding row gets it.
    EXPECT_EQ(rect_of(c), Rect2(0, 0, 7, 100 - 3 * 6));
}

// A top-level child takes no cell in the sort but is counted by the minimum size.
TEST_F(GridContainerTest, ATopLevelChildTakesNoCellButCountsForTheMinimumSize) {
    Control *a = cell(Size2(10, 10));
    Control *top = cell(Size2(20, 30));
    top->set_as_toplevel(true);
    Control *b = cell(Size2(10, 10));
    layout(Size2(100, 100));
    EXPECT_EQ(rect_of(a), Rect2(0, 0, 10, 10));
    EXPECT_EQ(rect_of(b), Rect2(0, 16, 10, 10));
    EXPECT_EQ(grid->get_minimum_size(), Size2(20, 10 + 30 + 10 + 2 * 6));
}

} // namespace
